// The value kinds (the byte layout behind a widget's bound value pointer) and the data
// items that constrain such a value (option lists, string limits, numeric ranges with step
// and display base). Data items are allocated zero-filled from the pool by their builder
// and owned by the widget they are bound to (ReleaseDataItem, value_formatter.h).
#pragma once

#include "uefi/uefi.h"

// Value kinds: how to read the bytes a value pointer points at (integers little-endian).
#define VALUE_KIND_UINT8 101
#define VALUE_KIND_UINT16 102
#define VALUE_KIND_UINT32 103
#define VALUE_KIND_UINT64 104
#define VALUE_KIND_TEXT 105     // NUL-terminated UCS-2
#define VALUE_KIND_OPTION 106   // NUL-terminated UCS-2: the selected option
#define VALUE_KIND_BOOLEAN 107  // 1 byte, 0 = false
#define VALUE_KIND_DATE 108     // EFI_TIME: year, month, day
#define VALUE_KIND_TIME 109     // EFI_TIME: hour, minute, second
#define VALUE_KIND_INT8 110
#define VALUE_KIND_INT16 111
#define VALUE_KIND_INT32 112
#define VALUE_KIND_INT64 113
#define VALUE_KIND_PASSWORD 114  // NUL-terminated UCS-2
#define VALUE_KIND_TEXT_ALT 115  // NUL-terminated UCS-2 (formatted like text, not parsed)
#define VALUE_KIND_TIME_HM 116   // EFI_TIME shown as hours and minutes

// Display bases: the IFR numeric display flags.
#define DISPLAY_BASE_SIGNED_DECIMAL 0x00
#define DISPLAY_BASE_UNSIGNED_DECIMAL 0x10
#define DISPLAY_BASE_HEX 0x20

// Data item kinds.
#define DATA_ITEM_STRING_LIMITS 201
#define DATA_ITEM_OPTION_LIST 202
#define DATA_ITEM_OPTION 203
#define DATA_ITEM_INT_RANGE8 204
#define DATA_ITEM_INT_RANGE16 205
#define DATA_ITEM_INT_RANGE32 206
#define DATA_ITEM_INT_RANGE64 207
#define DATA_ITEM_UINT_RANGE8 208
#define DATA_ITEM_UINT_RANGE16 209
#define DATA_ITEM_UINT_RANGE32 210
#define DATA_ITEM_UINT_RANGE64 211

typedef struct {
  UINT32 Kind;           // DATA_ITEM_STRING_LIMITS
  UINT16 MinimumLength;  // characters
  UINT16 MaximumLength;
} DATA_ITEM_STRING_LIMITS_RECORD;
static_assert(sizeof(DATA_ITEM_STRING_LIMITS_RECORD) == 8);
static_assert(offsetof(DATA_ITEM_STRING_LIMITS_RECORD, MinimumLength) == 4);
static_assert(offsetof(DATA_ITEM_STRING_LIMITS_RECORD, MaximumLength) == 6);

typedef struct {
  UINT32 Kind;       // DATA_ITEM_OPTION
  UINT8 Flag;        // 0 when built
  UINT32 ValueKind;  // of the text: VALUE_KIND_TEXT
  CHAR16 *Text;      // null: the option carries no text
} DATA_ITEM_OPTION_RECORD;
static_assert(sizeof(DATA_ITEM_OPTION_RECORD) == 24);
static_assert(offsetof(DATA_ITEM_OPTION_RECORD, Flag) == 4);
static_assert(offsetof(DATA_ITEM_OPTION_RECORD, ValueKind) == 8);
static_assert(offsetof(DATA_ITEM_OPTION_RECORD, Text) == 16);

typedef struct {
  UINT32 Kind;  // DATA_ITEM_OPTION_LIST
  UINT8 Count;
  DATA_ITEM_OPTION_RECORD *Options;  // Count entries
  CHAR16 *Title;                     // null when none
} DATA_ITEM_OPTION_LIST_RECORD;
static_assert(sizeof(DATA_ITEM_OPTION_LIST_RECORD) == 24);
static_assert(offsetof(DATA_ITEM_OPTION_LIST_RECORD, Count) == 4);
static_assert(offsetof(DATA_ITEM_OPTION_LIST_RECORD, Options) == 8);
static_assert(offsetof(DATA_ITEM_OPTION_LIST_RECORD, Title) == 16);

// Numeric ranges: minimum and maximum of the value's width, step and display base.
#define DATA_ITEM_RANGE_RECORD(Name, Type, StepType) \
  typedef struct {                                   \
    UINT32 Kind;                                     \
    Type Minimum;                                    \
    Type Maximum;                                    \
    StepType Step;                                   \
    UINT8 DisplayBase;                               \
  } Name

DATA_ITEM_RANGE_RECORD(DATA_ITEM_INT_RANGE8_RECORD, INT8, UINT8);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_UINT_RANGE8_RECORD, UINT8, UINT8);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_INT_RANGE16_RECORD, INT16, UINT8);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_UINT_RANGE16_RECORD, UINT16, UINT8);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_INT_RANGE32_RECORD, INT32, UINT16);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_UINT_RANGE32_RECORD, UINT32, UINT16);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_INT_RANGE64_RECORD, INT64, UINT32);
DATA_ITEM_RANGE_RECORD(DATA_ITEM_UINT_RANGE64_RECORD, UINT64, UINT32);

static_assert(sizeof(DATA_ITEM_UINT_RANGE8_RECORD) == 8);
static_assert(offsetof(DATA_ITEM_UINT_RANGE8_RECORD, Minimum) == 4);
static_assert(offsetof(DATA_ITEM_UINT_RANGE8_RECORD, Maximum) == 5);
static_assert(offsetof(DATA_ITEM_UINT_RANGE8_RECORD, Step) == 6);
static_assert(offsetof(DATA_ITEM_UINT_RANGE8_RECORD, DisplayBase) == 7);
static_assert(offsetof(DATA_ITEM_UINT_RANGE16_RECORD, Minimum) == 4);
static_assert(offsetof(DATA_ITEM_UINT_RANGE16_RECORD, Maximum) == 6);
static_assert(offsetof(DATA_ITEM_UINT_RANGE16_RECORD, Step) == 8);
static_assert(offsetof(DATA_ITEM_UINT_RANGE16_RECORD, DisplayBase) == 9);
static_assert(offsetof(DATA_ITEM_UINT_RANGE32_RECORD, Minimum) == 4);
static_assert(offsetof(DATA_ITEM_UINT_RANGE32_RECORD, Maximum) == 8);
static_assert(offsetof(DATA_ITEM_UINT_RANGE32_RECORD, Step) == 12);
static_assert(offsetof(DATA_ITEM_UINT_RANGE32_RECORD, DisplayBase) == 14);
static_assert(offsetof(DATA_ITEM_UINT_RANGE64_RECORD, Minimum) == 8);
static_assert(offsetof(DATA_ITEM_UINT_RANGE64_RECORD, Maximum) == 16);
static_assert(offsetof(DATA_ITEM_UINT_RANGE64_RECORD, Step) == 24);
static_assert(offsetof(DATA_ITEM_UINT_RANGE64_RECORD, DisplayBase) == 28);
static_assert(sizeof(DATA_ITEM_INT_RANGE16_RECORD) == sizeof(DATA_ITEM_UINT_RANGE16_RECORD));
static_assert(sizeof(DATA_ITEM_INT_RANGE64_RECORD) == 32);
