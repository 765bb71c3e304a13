// Display texts of values and values of typed texts.
#include "toolkit/value_formatter.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "uefi/time.h"

// Turns raw values into UCS-2 display texts and typed texts back into values, chosen by value kind
// and, for numbers, by display base. Numbers pass through one 64-bit form: ReadDataItemNumber
// widens the raw bytes, and the decimal and hexadecimal writers work from that. Parsing goes the
// other way and yields a 64-bit number whatever the width of the kind, so a caller has to narrow
// it. The formatting methods clear the output before they allocate, so a failed allocation reaches
// the caller as null.
BOOLEAN IsNumericValueKind(UINT32 ValueKind) {
  return (ValueKind >= VALUE_KIND_UINT8 && ValueKind <= VALUE_KIND_UINT64) ||
         (ValueKind >= VALUE_KIND_INT8 && ValueKind <= VALUE_KIND_INT64);
}

// Decides only what ParseDataItemText copies as text. VALUE_KIND_TEXT_ALT is not among these
// kinds: FormatDataItemValue copies such a value, while parsing for that kind gives null.
static BOOLEAN IsTextValueKind(UINT32 ValueKind) {
  return ValueKind == VALUE_KIND_TEXT || ValueKind == VALUE_KIND_OPTION ||
         ValueKind == VALUE_KIND_PASSWORD;
}

// A pool copy of a UCS-2 text with its terminator; null on failure.
static CHAR16 *CopyWideText(const CHAR16 *Text) {
  return (CHAR16 *)AllocateCopyPool(WideStringSize(Text), Text);
}

// A zero-filled pool text of Units UCS-2 units.
static CHAR16 *NewWideText(UINTN Units) {
  return (CHAR16 *)AllocateZeroedPoolBuffer(Units * sizeof(CHAR16));
}

// Value must point at as many bytes as the kind is wide. The wider kinds are read with memcpy, so
// the address needs no alignment.
UINT64 CValueFormatter::ReadDataItemNumber(const VOID *Value, UINT64 *OutNumber,
                                           UINT32 ValueKind) const {
  UINT64 Number;
  switch (ValueKind) {
    case VALUE_KIND_UINT8:
      Number = *(const UINT8 *)Value;
      break;
    case VALUE_KIND_UINT16: {
      UINT16 v;
      memcpy(&v, Value, 2);
      Number = v;
      break;
    }
    case VALUE_KIND_UINT32: {
      UINT32 v;
      memcpy(&v, Value, 4);
      Number = v;
      break;
    }
    case VALUE_KIND_UINT64:
    case VALUE_KIND_INT64:
      // Both 64-bit kinds already fill the result, so the same bytes serve signed and unsigned
      // alike.
      memcpy(&Number, Value, 8);
      break;
    case VALUE_KIND_INT8:
      // The step through INT64 extends the sign: the byte 0xFF becomes 2^64 - 1, which signed
      // decimal shows as -1 and unsigned decimal as 18446744073709551615.
      Number = (UINT64)(INT64) * (const INT8 *)Value;
      break;
    case VALUE_KIND_INT16: {
      INT16 v;
      memcpy(&v, Value, 2);
      Number = (UINT64)(INT64)v;
      break;
    }
    case VALUE_KIND_INT32: {
      INT32 v;
      memcpy(&v, Value, 4);
      Number = (UINT64)(INT64)v;
      break;
    }
    default:
      // This return skips the store below, so a caller that set its number to 0 beforehand still
      // has 0 after a non-numeric kind.
      return 1;
  }
  if (OutNumber != nullptr) *OutNumber = Number;
  return Number;
}

// Writes the decimal digits of Magnitude (and a leading '-') into Buffer, terminated.
static VOID WriteDecimal(UINT64 Magnitude, BOOLEAN Negative, CHAR16 *Buffer) {
  UINTN Length = 0;
  // The test comes after the first digit, so 0 is written as "0" and Length is at least 1 when the
  // reversal computes Length - 1.
  do {
    Buffer[Length++] = (CHAR16)(u'0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude != 0);
  if (Negative) Buffer[Length++] = u'-';
  Buffer[Length] = 0;
  // The digits were produced from the last to the first with the sign at the end: -120 stands as
  // "021-" here and becomes "-120".
  for (UINTN i = 0, j = Length - 1; i < j; i++, j--) {
    CHAR16 t = Buffer[i];
    Buffer[i] = Buffer[j];
    Buffer[j] = t;
  }
}

VOID CValueFormatter::FormatSignedDecimal(INT64 Number, CHAR16 *Buffer) const {
  if (Buffer == nullptr) return;
  // The negation is done in unsigned arithmetic because the most negative INT64 has no positive
  // counterpart. It gives 9223372036854775808, which with its sign and terminator fills exactly 21
  // units.
  UINT64 Magnitude = Number < 0 ? 0 - (UINT64)Number : (UINT64)Number;
  WriteDecimal(Magnitude, Number < 0, Buffer);
}

VOID CValueFormatter::FormatNumberByKind(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                                         UINT8 DisplayBase) const {
  if (OutText == nullptr) return;
  *OutText = nullptr;
  if (Value == nullptr || !IsNumericValueKind(ValueKind)) return;
  UINT64 Number = 0;
  ReadDataItemNumber(Value, &Number, ValueKind);
  // The largest unsigned value also has 20 digits, so one buffer size fits both decimal forms. The
  // zero fill makes the text empty already when no case below writes to it.
  CHAR16 *Text = NewWideText(VALUE_NUMBER_TEXT_UNITS);
  if (Text == nullptr) return;
  switch (DisplayBase) {
    case DISPLAY_BASE_SIGNED_DECIMAL:
      FormatSignedDecimal((INT64)Number, Text);
      break;
    case DISPLAY_BASE_UNSIGNED_DECIMAL:
      WriteDecimal(Number, FALSE, Text);
      break;
    case DISPLAY_BASE_HEX:
      FormatWideStringFromAscii(Text, VALUE_NUMBER_TEXT_UNITS * sizeof(CHAR16), "%lX", Number);
      break;
    default:
      break;  // an empty text
  }
  *OutText = Text;
}

VOID CValueFormatter::FormatTimeValue(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                                      BOOLEAN HoursAndMinutes) const {
  if (OutText == nullptr || (ValueKind != VALUE_KIND_TIME && ValueKind != VALUE_KIND_TIME_HM))
    return;
  *OutText = nullptr;
  if (Value == nullptr) return;
  EFI_TIME Time;
  // The whole EFI_TIME is copied even though only the clock fields are used, so Value must point
  // at a complete structure. The copy also frees it from alignment.
  memcpy(&Time, Value, sizeof(Time));
  // The templates "HH:MM" and "HH:MM:SS" with their terminators.
  UINTN Units = HoursAndMinutes ? 6 : 9;
  CHAR16 *Text = NewWideText(Units);
  if (Text == nullptr) return;
  if (HoursAndMinutes) {
    FormatWideStringFromAscii(Text, Units * sizeof(CHAR16), "%02d:%02d", Time.Hour, Time.Minute);
  } else {
    FormatWideStringFromAscii(Text, Units * sizeof(CHAR16), "%02d:%02d:%02d", Time.Hour,
                              Time.Minute, Time.Second);
  }
  *OutText = Text;
}

VOID CValueFormatter::FormatDataItemValue(const VOID *Value, CHAR16 **OutText, UINT32 ValueKind,
                                          UINT8 DisplayBase) const {
  if (OutText == nullptr) return;
  *OutText = nullptr;
  if (Value == nullptr) return;
  if (IsNumericValueKind(ValueKind)) {
    // FormatNumberByKind clears *OutText again and fills it only on success, so the null set above
    // stays when its allocation fails.
    FormatNumberByKind(Value, OutText, ValueKind, DisplayBase);
    return;
  }
  switch (ValueKind) {
    case VALUE_KIND_TEXT:
    case VALUE_KIND_OPTION:
    case VALUE_KIND_PASSWORD:
    case VALUE_KIND_TEXT_ALT:
      *OutText = CopyWideText((const CHAR16 *)Value);
      break;
    case VALUE_KIND_BOOLEAN: {
      CHAR16 *Text = NewWideText(2);
      // Only the first of the two zeroed units is written; the second is the terminator. Any
      // nonzero byte counts as true.
      if (Text != nullptr) Text[0] = *(const UINT8 *)Value != 0 ? u'1' : u'0';
      *OutText = Text;
      break;
    }
    case VALUE_KIND_DATE: {
      EFI_TIME Time;
      // As with times, a complete EFI_TIME is read here, not just the date fields.
      memcpy(&Time, Value, sizeof(Time));
      // The template "DD/MM/YYYY" with its terminator; the text reads month/day/year.
      CHAR16 *Text = NewWideText(11);
      if (Text != nullptr) {
        FormatWideStringFromAscii(Text, 11 * sizeof(CHAR16), "%02d/%02d/%04d", Time.Month, Time.Day,
                                  Time.Year);
      }
      *OutText = Text;
      break;
    }
    case VALUE_KIND_TIME:
      FormatTimeValue(Value, OutText, ValueKind, FALSE);
      break;
    case VALUE_KIND_TIME_HM:
      FormatTimeValue(Value, OutText, ValueKind, TRUE);
      break;
    default:
      break;
  }
}

UINT16 CValueFormatter::CountValueDigits(const VOID *Value, UINT8 DisplayBase,
                                         UINT32 ValueKind) const {
  UINT64 Number = 0;
  // A null Value or a non-numeric kind leaves Number at 0, and the loops below then count no
  // digits.
  if (Value != nullptr) ReadDataItemNumber(Value, &Number, ValueKind);
  UINT16 Digits = 0;
  switch (DisplayBase) {
    case DISPLAY_BASE_SIGNED_DECIMAL: {
      INT64 Signed = (INT64)Number;
      UINT64 Magnitude = Signed < 0 ? 0 - (UINT64)Signed : (UINT64)Signed;
      // Unlike WriteDecimal this loop tests first, so 0 counts as no digits although its text is
      // "0". For -120 it counts 3, and the sign makes it 4.
      for (; Magnitude != 0; Magnitude /= 10) Digits++;
      if (Signed < 0) Digits++;
      break;
    }
    case DISPLAY_BASE_UNSIGNED_DECIMAL:
      for (; Number != 0; Number /= 10) Digits++;
      break;
    case DISPLAY_BASE_HEX:
      // Each hexadecimal digit covers four bits: 0x1F4 becomes 0x1F, 0x1 and 0, which counts 3.
      for (; Number != 0; Number >>= 4) Digits++;
      break;
    default:
      break;
  }
  return Digits;
}

// The hexadecimal value of a text, last character weight 16^0 (modulo 2^64).
template <typename CHAR>
static BOOLEAN ReadHexText(const CHAR *Text, UINT64 *Value) {
  UINTN Length = 0;
  while (Text[Length] != 0) Length++;
  // The text is read from its end with a growing weight: "1F" adds 15 * 1, then 1 * 16, which
  // makes 31. An empty text skips the loop and gives 0.
  UINT64 Result = 0, Weight = 1;
  for (UINTN i = Length; i > 0; i--) {
    UINT32 c = (UINT32)Text[i - 1];
    UINT32 Digit;
    if (c >= '0' && c <= '9') {
      Digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      Digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      Digit = c - 'a' + 10;
    } else {
      // One foreign character rejects the whole text, so a sign, a space or a "0x" prefix is not
      // accepted. *Value has not been written at this point.
      return FALSE;
    }
    Result += (UINT64)Digit * Weight;
    // After 16 digits the weight wraps to 0. Digits further left are still checked but add
    // nothing, so a longer text keeps its low 16 digits.
    Weight *= 16;
  }
  *Value = Result;
  return TRUE;
}

BOOLEAN CValueFormatter::ParseHexText(const CHAR16 *Text, VOID **OutValue) const {
  if (Text == nullptr || OutValue == nullptr) return FALSE;
  UINT64 Number;
  // Parsing comes before the allocation, so a rejected text needs no buffer to be freed.
  if (!ReadHexText(Text, &Number)) return FALSE;
  UINT64 *Value = (UINT64 *)AllocateZeroedPoolBuffer(sizeof(UINT64));
  if (Value == nullptr) return FALSE;
  *Value = Number;
  *OutValue = Value;
  return TRUE;
}

// The decimal reading of a narrow text: white space, a sign, spaces, tabs and zeros, then
// digits up to the first other character; beyond 2^64 - 1 the value saturates there, and
// a minus sign negates modulo 2^64.
static UINT64 ReadDecimalText(const CHAR8 *Text) {
  const CHAR8 *p = Text;
  while (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r' || *p == ' ') p++;
  BOOLEAN Negative = FALSE;
  // The comparison sees the sign character while the increment steps past it, so '+' is consumed
  // too and leaves Negative false.
  if (*p == '+' || *p == '-') Negative = *p++ == '-';
  while (*p == ' ' || *p == '\t' || *p == '0') p++;
  UINT64 Value = 0;
  BOOLEAN Saturated = FALSE;
  for (; *p >= '0' && *p <= '9'; p++) {
    UINT64 Digit = (UINT64)(*p - '0');
    // Tests for overflow before multiplying. With Value at 1844674407370955161, the digit 5 still
    // passes and gives 2^64 - 1 exactly; the digit 6 lowers the limit to 1844674407370955160 and
    // saturates.
    if (!Saturated && (Value > (MAX_UINT64 - Digit) / 10)) Saturated = TRUE;
    // Saturated must stay set: Value stops changing once a digit is refused, and a smaller digit
    // later in the text could otherwise pass the test and be appended.
    if (!Saturated) Value = Value * 10 + Digit;
  }
  if (Saturated) Value = MAX_UINT64;
  // The result is a bit pattern: "-5" gives 2^64 - 5, which reads as -5 when taken as INT64.
  return Negative ? 0 - Value : Value;
}

VOID CValueFormatter::ParseDataItemText(const CHAR16 *Text, VOID **OutValue, UINT32 ValueKind,
                                        UINT8 DisplayBase) const {
  if (OutValue == nullptr) return;
  if (Text == nullptr) {
    *OutValue = nullptr;
    return;
  }
  UINTN Length = WideStringLength(Text);
  // The extra zeroed byte terminates the narrow copy, on which both number readers rely to find
  // the end.
  CHAR8 *Narrow = (CHAR8 *)AllocateZeroedPoolBuffer(Length + 1);
  if (Narrow == nullptr) {
    // Running out of memory follows the same rule as the normal ending below: these three kinds
    // leave *OutValue alone, and the others report null.
    if (ValueKind != VALUE_KIND_BOOLEAN && ValueKind != VALUE_KIND_DATE &&
        ValueKind != VALUE_KIND_TIME) {
      *OutValue = nullptr;
    }
    return;
  }
  // The narrow copy serves only the number readers; text kinds are copied from the untouched wide
  // Text.
  for (UINTN i = 0; i < Length; i++) Narrow[i] = (CHAR8)(Text[i] & 0xFF);
  if (IsNumericValueKind(ValueKind)) {
    if (DisplayBase == DISPLAY_BASE_SIGNED_DECIMAL ||
        DisplayBase == DISPLAY_BASE_UNSIGNED_DECIMAL) {
      UINT64 *Value = (UINT64 *)AllocateZeroedPoolBuffer(sizeof(UINT64));
      // Decimal reading does not reject anything: "12ab" gives 12 and "abc" gives 0. A null result
      // in this branch therefore means a failed allocation.
      if (Value != nullptr) *Value = ReadDecimalText(Narrow);
      *OutValue = Value;
    } else if (DisplayBase == DISPLAY_BASE_HEX) {
      UINT64 Number;
      // Stays null both when the text is not hexadecimal and when the allocation fails; the caller
      // cannot tell the two apart.
      UINT64 *Value = nullptr;
      if (ReadHexText(Narrow, &Number)) {
        Value = (UINT64 *)AllocateZeroedPoolBuffer(sizeof(UINT64));
        if (Value != nullptr) *Value = Number;
      }
      *OutValue = Value;
    } else {
      *OutValue = nullptr;
    }
  } else if (IsTextValueKind(ValueKind)) {
    *OutValue = CopyWideText(Text);
  } else if (ValueKind != VALUE_KIND_BOOLEAN && ValueKind != VALUE_KIND_DATE &&
             ValueKind != VALUE_KIND_TIME) {
    *OutValue = nullptr;
  }
  FreePoolBuffer(Narrow);
}

VOID CValueFormatter::ReleaseDataItem(VOID *Item, UINT32 DataItemKind) const {
  if (Item == nullptr) return;
  switch (DataItemKind) {
    case DATA_ITEM_OPTION_LIST: {
      DATA_ITEM_OPTION_LIST_RECORD *List = (DATA_ITEM_OPTION_LIST_RECORD *)Item;
      // The option array is freed before the record that points to it. With a Count of 0 the
      // Options pointer is not looked at.
      if (List->Count != 0) FreeAndNullPointer(&List->Options);
      FreePoolBuffer(Item);
      break;
    }
    case DATA_ITEM_STRING_LIMITS:
    case DATA_ITEM_INT_RANGE8:
    case DATA_ITEM_INT_RANGE16:
    case DATA_ITEM_INT_RANGE32:
    case DATA_ITEM_INT_RANGE64:
    case DATA_ITEM_UINT_RANGE8:
    case DATA_ITEM_UINT_RANGE16:
    case DATA_ITEM_UINT_RANGE32:
    case DATA_ITEM_UINT_RANGE64:
      FreePoolBuffer(Item);
      break;
    default:
      break;
  }
}
