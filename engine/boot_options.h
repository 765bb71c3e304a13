// The engine's copy of the platform's load options: a table of boot options from the
// Boot#### variables and one of driver options from the Driver#### variables, rebuilt at
// every post-to-boot handshake. While it rebuilds them the engine also reads the hot-key
// options and brings BootOrder, DriverOrder and the legacy device order into line with the
// options that exist. Everything later (launcher, boot menus, order questions, the front
// end's boot pages) asks these tables.
//
// A boot option whose file-path list starts with a BBS node (type 5, subtype 1) is a
// legacy option: it stands for a group of legacy devices of one BBS device type, kept in
// "LegacyDevOrder". The boot menus count the options as a flat list of entries: an EFI
// option is one entry, a legacy option one entry per device of its group.
#pragma once

#include "uefi/uefi.h"

#define LOAD_OPTION_ACTIVE 0x00000001u
#define LOAD_OPTION_FORCE_RECONNECT 0x00000002u
#define LOAD_OPTION_HIDDEN 0x00000008u
#define LOAD_OPTION_CATEGORY 0x00001F00u

struct LEGACY_DEVICE_RECORD;

typedef struct {
  UINT16 OptionNumber;
  UINT32 Attributes;
  CHAR16 *Name;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // the whole file-path list (FilePathListLength bytes)
  UINT64 FilePathListLength;
  UINT8 *OptionalData;  // null when none
  UINT64 OptionalDataSize;
  UINT64 LegacyGroupOffset;  // legacy options: offset of the group in LegacyDevOrder
  UINT16 LegacyDeviceCount;
  struct LEGACY_DEVICE_RECORD *LegacyDevices;  // LegacyDeviceCount records, in group order
} BOOT_OPTION;
static_assert(offsetof(BOOT_OPTION, Attributes) == 4);
static_assert(offsetof(BOOT_OPTION, Name) == 8);
static_assert(offsetof(BOOT_OPTION, DevicePath) == 16);
static_assert(offsetof(BOOT_OPTION, LegacyGroupOffset) == 48);
static_assert(offsetof(BOOT_OPTION, LegacyDeviceCount) == 56);
static_assert(sizeof(BOOT_OPTION) == 72);

// "BootManager", "DriverManager" and "BootNowCount": option and entry counts for others.
inline EFI_GUID gBootManagerVariableGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline EFI_GUID gDriverManagerVariableGuid = {
    0xC0B4FB05, 0x15E5, 0x4588, {0x9F, 0xE9, 0xB3, 0xD3, 0x9C, 0x06, 0x77, 0x15}};
inline EFI_GUID gBootNowCountVariableGuid = {
    0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};

// Tables in the order the variable enumeration returned the variables (table order).
extern BOOT_OPTION *gBootOptions;
extern UINTN gBootOptionCount;
extern BOOT_OPTION *gDriverOptions;
extern UINTN gDriverOptionCount;
// The highest option numbers no option uses; also the disabled marker in cached orders.
extern UINT16 NextFreeBootOptionNumber;
extern UINT16 NextFreeDriverOptionNumber;
// The legacy option whose device order the legacy-group question edits; null when none.
extern BOOT_OPTION *CurrentLegacyGroup;

// Rebuilds both tables, the hot-key list and (unless "BootFlow" holds 7) BootOrder,
// DriverOrder and the legacy device order. The failure of locating the Unicode collation
// service; EFI_OUT_OF_RESOURCES when memory runs out (the options read so far stay and no
// order variable is rewritten; a variable walk that the store ends with an error leaves the
// orders alone as well); else success.
EFI_STATUS EnumerateBootOptions(VOID);
// Frees both tables and forgets the current legacy group.
VOID FreeBootOptionTables(VOID);

BOOT_OPTION *FindBootOption(UINT16 OptionNumber);
BOOT_OPTION *FindDriverOption(UINT16 OptionNumber);
// True when the option's first device-path node is a BBS node (type 5, subtype 1).
BOOLEAN IsLegacyBootOption(const BOOT_OPTION *Option);
// The option's BBS device type (the 16-bit value after the BBS node header); 0 for an
// EFI option.
UINT16 LegacyOptionDeviceType(const BOOT_OPTION *Option);

// For a legacy option the text GetLegacyDeviceOrderText gives, else the option's name.
// The text belongs to the option (or is a constant): the caller does not free it.
const CHAR16 *GetBootOptionName(const BOOT_OPTION *Option);

// Boot menu entries. InOrder false walks the options in table order; InOrder true in the
// order of the cached BootOrder (variable index 7) made complete: from its first disabled
// marker on, the options it does not list follow in table order, and options still not
// reached come last, so that both walks visit every option exactly once and count the
// same entries. Every entry-number function below uses this one walk.
//
// The option of entry Entry and, in *DevicePosition, the device's position within its
// legacy group (0 for an EFI option); null beyond the last entry, and for InOrder when
// the cached BootOrder is absent.
BOOT_OPTION *FindBootMenuEntry(UINTN Entry, BOOLEAN InOrder, UINTN *DevicePosition);
// The text of entry Entry: the device record's name for a device of a legacy group, the
// option's name otherwise; null where FindBootMenuEntry gives null. Not to be freed.
const CHAR16 *GetBootMenuEntryName(UINTN Entry, BOOLEAN InOrder);
// The number of boot menu entries: 1 per EFI option plus the device count of each legacy
// option.
UINT16 CountBootMenuEntries(VOID);
// Whether entry Entry is disabled. Without UseCache: an EFI option whose active bit is
// clear, a legacy device whose option is inactive or whose slot in the cached group holds
// the disabled marker. With UseCache: an EFI option not among the first (number of boot
// options) entries of the cached BootOrder; a legacy device whose option is so disabled
// or whose BBS index is not among its group's entries in the cached legacy device order.
// An absent cache counts as disabled; an entry beyond the last is not disabled.
BOOLEAN IsBootMenuEntryDisabled(UINTN Entry, BOOLEAN InOrder, BOOLEAN UseCache);
// Makes the N-th legacy option (table order, legacy options only) the current legacy
// group; an N beyond the last leaves it unchanged.
VOID SelectLegacyGroup(UINTN N);

// " (%dMB) " of the whole disk that Path leads to (its block-I/O handle, taken up to the
// whole disk): media present, block size not 0xFFFF. False when there is no such disk.
// TextSize is in bytes.
BOOLEAN FindDiskSizeText(const EFI_DEVICE_PATH_PROTOCOL *Path, CHAR16 *Text, UINTN TextSize);

// Reads a variable into a new buffer (one byte more than its data, zero), telling a
// variable that is not there (EFI_NOT_FOUND) from one that cannot be held in memory
// (EFI_OUT_OF_RESOURCES): callers that rebuild something from a variable must not take
// the second for the first. *Attributes (when given) receives its attributes.
EFI_STATUS ReadVariableChecked(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                               VOID **Data, UINTN *Size);

// Calls Visit for every variable name, walking GetNextVariableName from an empty name
// (the buffer grows when the store asks for more) until the store ends or Visit returns
// FALSE. The vendor GUID is not looked at. EFI_SUCCESS at the end of the store, else the
// store's error or EFI_OUT_OF_RESOURCES.
typedef BOOLEAN (*VARIABLE_NAME_VISITOR)(const CHAR16 *Name, UINTN Length, VOID *Context);
EFI_STATUS WalkVariableNames(VARIABLE_NAME_VISITOR Visit, VOID *Context);

// The order rebuilds of EnumerateBootOptions (exported for the engine's save and delete).
VOID UpdateBootOrder(VOID);
VOID UpdateDriverOrder(VOID);
