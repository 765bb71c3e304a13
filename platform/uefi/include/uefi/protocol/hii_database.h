// EFI_HII_DATABASE_PROTOCOL (UEFI 2.x section 34.8): the store of every driver's HII
// package lists. Drivers register their lists (strings, forms, fonts, images, ...) and
// get an HII handle; the form browser lists and exports them and is told through
// package notifications when packages come and go.
#pragma once

#include "uefi/hii.h"

inline EFI_GUID gEfiHiiDatabaseProtocolGuid = {
    0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};

typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
#define EFI_HII_DATABASE_NOTIFY_NEW_PACK 0x00000001u
#define EFI_HII_DATABASE_NOTIFY_REMOVE_PACK 0x00000002u
#define EFI_HII_DATABASE_NOTIFY_EXPORT_PACK 0x00000004u
#define EFI_HII_DATABASE_NOTIFY_ADD_PACK 0x00000008u

struct EFI_HII_DATABASE_PROTOCOL;

// Called for each package of the registered type: PackageGuid is the GUID of a GUID
// package (null for other types), Package the package itself, Handle its package list.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NOTIFY)(UINT8 PackageType, CONST EFI_GUID *PackageGuid,
                                                    CONST EFI_HII_PACKAGE_HEADER *Package,
                                                    EFI_HII_HANDLE Handle,
                                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NEW_PACK)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                      CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList,
                                                      CONST EFI_HANDLE DriverHandle OPTIONAL,
                                                      EFI_HII_HANDLE *Handle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REMOVE_PACK)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         EFI_HII_HANDLE Handle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UPDATE_PACK)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                         EFI_HII_HANDLE Handle,
                                                         CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_LIST_PACKS)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                        UINT8 PackageType,
                                                        CONST EFI_GUID *PackageGuid,
                                                        UINTN *HandleBufferLength,
                                                        EFI_HII_HANDLE *Handle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_EXPORT_PACKS)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                                          EFI_HII_PACKAGE_LIST_HEADER *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_REGISTER_NOTIFY)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                             UINT8 PackageType,
                                                             CONST EFI_GUID *PackageGuid,
                                                             CONST EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                             EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                             EFI_HANDLE *NotifyHandle);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_UNREGISTER_NOTIFY)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                               EFI_HANDLE NotificationHandle);
typedef EFI_STATUS(EFIAPI *EFI_HII_FIND_KEYBOARD_LAYOUTS)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                          UINT16 *KeyGuidBufferLength,
                                                          EFI_GUID *KeyGuidBuffer);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_KEYBOARD_LAYOUT)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                        CONST EFI_GUID *KeyGuid,
                                                        UINT16 *KeyboardLayoutLength,
                                                        EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout);
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_KEYBOARD_LAYOUT)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                        CONST EFI_GUID *KeyGuid);
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_GET_PACK_HANDLE)(CONST EFI_HII_DATABASE_PROTOCOL *This,
                                                             EFI_HII_HANDLE PackageListHandle,
                                                             EFI_HANDLE *DriverHandle);

struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists) == 32);
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, FindKeyboardLayouts) == 56);
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 88);
