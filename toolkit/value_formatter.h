// The value formatter: display texts of bound values and values of typed texts.
//
// CValueFormatter has no state. Every text or value it hands out is a fresh pool buffer
// that the caller frees; a null result means nothing to show (or not accepted).
#pragma once

#include "toolkit/data_items.h"
#include "uefi/uefi.h"

// UCS-2 units of the buffer a number's text needs (the most negative 64-bit value: 20
// characters and the terminator).
#define VALUE_NUMBER_TEXT_UNITS 21

class CValueFormatter {
 public:
  // The display text of a value of the kind: numbers by display base, texts copied,
  // booleans "1" or "0", dates month/day/year, times HH:MM:SS (or HH:MM for kind 116);
  // null for any other kind.
  VOID FormatDataItemValue(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                           UINT8 DisplayBase) const;
  // The value of a typed text: numbers as a new 8-byte value (decimal for bases 0 and 16,
  // hexadecimal for base 32, null when that does not parse), texts copied; booleans,
  // dates and times leave *OutValue as it was; other kinds give null.
  VOID ParseDataItemText(const CHAR16 *Text, VOID **OutValue, UINT32 ValueKind,
                         UINT8 DisplayBase) const;
  // The text of a numeric value (signed decimal, unsigned decimal, upper-case hexadecimal
  // without prefix; an empty text for another base); null for other kinds.
  VOID FormatNumberByKind(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                          UINT8 DisplayBase) const;
  // Kinds 109 and 116 only (others leave *OutText untouched): "HH:MM" with the flag set,
  // "HH:MM:SS" without.
  VOID FormatTimeValue(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                       BOOLEAN HoursAndMinutes) const;
  // Characters of the number's text (a minus sign counted in base 0); 0 for the value 0
  // and for other bases.
  UINT16 CountValueDigits(const VOID *Value, UINT8 DisplayBase, UINT32 ValueKind) const;
  // True with a new 8-byte value when every character is a hexadecimal digit (the empty
  // text gives 0); false, *OutValue untouched, otherwise.
  BOOLEAN ParseHexText(const CHAR16 *Text, VOID **OutValue) const;
  // The numeric value widened to 64 bits (stored in *OutNumber); 1 for a non-numeric kind,
  // which leaves *OutNumber unchanged.
  UINT64 ReadDataItemNumber(const VOID *Value, UINT64 *OutNumber, UINT32 ValueKind) const;
  // The decimal text of Number into a buffer of VALUE_NUMBER_TEXT_UNITS units.
  VOID FormatSignedDecimal(INT64 Number, CHAR16 *Buffer) const;
  // Frees a data item of the kind (an option list with its option array); kinds that are
  // not data items are not freed. Option and title texts are not freed.
  VOID ReleaseDataItem(VOID *Item, UINT32 DataItemKind) const;
};

// True for the numeric value kinds (101-104, 110-113).
BOOLEAN IsNumericValueKind(UINT32 ValueKind);
