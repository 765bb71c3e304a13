// The load options as the engine sees them: one table read from the Boot#### variables
// and one from the Driver#### variables, both rebuilt on each run of the handshake. The
// rebuild also reloads the hot-key options and repairs BootOrder, DriverOrder and the
// legacy device order so that they name only options that exist. The launcher, the boot
// menus, the order questions and the front end's boot pages all read these tables rather
// than the variables.
//
// Boot options that begin with a BBS device-path node (type 5, subtype 1) are legacy
// options. Each covers every legacy device of its BBS device type, and the order of those
// devices lives in "LegacyDevOrder". For the boot menus such an option expands into one
// entry per device, where an EFI option is a single entry.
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
// The legacy option whose devices setup's legacy-group question is ordering; null if none.
extern BOOT_OPTION *CurrentLegacyGroup;

// Rebuilds both tables and the hot-key list, and repairs BootOrder, DriverOrder and the
// legacy device order unless "BootFlow" is 7 (another driver owns this boot). Returns the
// error of locating Unicode collation, or EFI_OUT_OF_RESOURCES if memory is short; then,
// and also when the variable walk ends in an error, the options read so far are
// kept and no order variable is touched.
EFI_STATUS EnumerateBootOptions(VOID);
// Frees both tables and forgets the current legacy group.
VOID FreeBootOptionTables(VOID);

BOOT_OPTION *FindBootOption(UINT16 OptionNumber);
BOOT_OPTION *FindDriverOption(UINT16 OptionNumber);
// True when the option's first device-path node is a BBS node (type 5, subtype 1).
BOOLEAN IsLegacyBootOption(const BOOT_OPTION *Option);
// The device type of a legacy option (the u16 that follows its BBS node's header); 0 for
// an EFI option.
UINT16 LegacyOptionDeviceType(const BOOT_OPTION *Option);

// For a legacy option the text GetLegacyDeviceOrderText gives, else the option's name.
// The text belongs to the option (or is a constant): the caller does not free it.
const CHAR16 *GetBootOptionName(const BOOT_OPTION *Option);

// Boot menu entries. InOrder false walks the options in table order; InOrder true walks
// the cached BootOrder completed as CompletedCachedOrder does (missing options after the
// first disabled marker, stragglers last). Either walk meets every option once, so both
// count the same entries; every entry-number function below goes through it.
//
// The option of entry Entry and, in *DevicePosition, the device's position within its
// legacy group (0 for an EFI option); null beyond the last entry, and for InOrder when
// the cached BootOrder is absent.
BOOT_OPTION *FindBootMenuEntry(UINTN Entry, BOOLEAN InOrder, UINTN *DevicePosition);
// What entry Entry is called: a legacy device's own name from its device record, or the
// option's name for an EFI option; null where FindBootMenuEntry finds nothing. Not to be
// freed.
const CHAR16 *GetBootMenuEntryName(UINTN Entry, BOOLEAN InOrder);
// The number of boot menu entries: 1 per EFI option plus the device count of each legacy
// option.
UINT16 CountBootMenuEntries(VOID);
// Whether entry Entry is switched off. Without UseCache this asks the options: an EFI
// option with its active bit clear; a legacy device of an inactive option, or one marked
// disabled at its place in the cached group. With UseCache it asks setup's edited
// orders: an EFI option that is not within the first gBootOptionCount numbers of the
// cached BootOrder; a legacy device whose option is off that way, or whose BBS index its
// cached group does not list. Without a cache every entry is off; a number past the last
// entry is never off.
BOOLEAN IsBootMenuEntryDisabled(UINTN Entry, BOOLEAN InOrder, BOOLEAN UseCache);
// Makes the N-th legacy option (counting legacy options only, in table order) the
// current legacy group; an N past the last changes nothing.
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
