// EFI_DRIVER_HEALTH_PROTOCOL (UEFI 2.x section 11.10): a driver reports whether the
// controllers it manages are usable and repairs those that need it. Installed on the
// driver's image handle. Boot managers ask it when a boot device's image cannot be
// loaded, repair what reports repair-required, and try the load again.
#pragma once

#include "uefi/base.h"
#include "uefi/hii.h"

inline EFI_GUID gEfiDriverHealthProtocolGuid = {
    0x2A534210, 0x9280, 0x41D8, {0xAE, 0x79, 0xCA, 0xDA, 0x01, 0xA2, 0xB1, 0x27}};

typedef enum {
  EfiDriverHealthStatusHealthy,
  EfiDriverHealthStatusRepairRequired,
  EfiDriverHealthStatusConfigurationRequired,
  EfiDriverHealthStatusFailed,
  EfiDriverHealthStatusReconnectRequired,
  EfiDriverHealthStatusRebootRequired
} EFI_DRIVER_HEALTH_STATUS;
static_assert(sizeof(EFI_DRIVER_HEALTH_STATUS) == 4);

// One message of a status, ended by a record whose HiiHandle is null.
typedef struct {
  EFI_HII_HANDLE HiiHandle;
  EFI_STRING_ID StringId;
  UINT64 MessageCode;
} EFI_DRIVER_HEALTH_HII_MESSAGE;
static_assert(offsetof(EFI_DRIVER_HEALTH_HII_MESSAGE, MessageCode) == 16);
static_assert(sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE) == 24);

struct EFI_DRIVER_HEALTH_PROTOCOL;

// Progress of a repair: Value of Limit steps done.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_HEALTH_REPAIR_NOTIFY)(UINTN Value, UINTN Limit);

// ControllerHandle null: the driver's state over all its controllers. MessageList (pool
// memory the caller frees) and FormHiiHandle may be null.
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_HEALTH_GET_HEALTH_STATUS)(
    EFI_DRIVER_HEALTH_PROTOCOL *This, EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
    EFI_DRIVER_HEALTH_STATUS *HealthStatus, EFI_DRIVER_HEALTH_HII_MESSAGE **MessageList,
    EFI_HII_HANDLE *FormHiiHandle);
typedef EFI_STATUS(EFIAPI *EFI_DRIVER_HEALTH_REPAIR)(EFI_DRIVER_HEALTH_PROTOCOL *This,
                                                     EFI_HANDLE ControllerHandle,
                                                     EFI_HANDLE ChildHandle,
                                                     EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify);

struct EFI_DRIVER_HEALTH_PROTOCOL {
  EFI_DRIVER_HEALTH_GET_HEALTH_STATUS GetHealthStatus;
  EFI_DRIVER_HEALTH_REPAIR Repair;
};
static_assert(sizeof(EFI_DRIVER_HEALTH_PROTOCOL) == 16);
