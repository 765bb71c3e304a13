// UEFI-style formatted output. One formatting core serves every entry point: it reads the
// format through a cursor that knows the width of the format's characters (CHAR8 or
// CHAR16) and writes through a sink that knows the width of the output's characters, so
// the wide and ASCII variants share every line of the conversion code.
//
// The sink never stores past its room: a bounded buffer of N characters holds at most
// N - 1 characters and the terminator. Characters that do not fit are still counted, which
// is how the measuring entry points work.
#include "common/format.h"

#include <string.h>

namespace {

// ---------------------------------------------------------------------------------------
// Output

struct OutputSink {
  VOID *Buffer;    // null: count only
  UINTN CharSize;  // 1 (CHAR8) or 2 (CHAR16)
  UINTN Room;      // characters that may be stored before the terminator
  UINTN Stored;    // characters stored so far
  UINTN Produced;  // characters the format produced, stored or not
};

// An output character that an ASCII buffer cannot hold becomes '?'.
VOID StoreChar(OutputSink *Sink, CHAR16 Ch) {
  if (Sink->CharSize == sizeof(CHAR8)) {
    ((CHAR8 *)Sink->Buffer)[Sink->Stored] = (CHAR8)(Ch > 0xFF ? u'?' : Ch);
  } else {
    ((CHAR16 *)Sink->Buffer)[Sink->Stored] = Ch;
  }
}

VOID PutRepeated(OutputSink *Sink, CHAR16 Ch, UINTN Count) {
  Sink->Produced += Count;
  if (Sink->Buffer == nullptr) return;
  UINTN Free = Sink->Room - Sink->Stored;
  UINTN Take = Count < Free ? Count : Free;
  for (UINTN i = 0; i < Take; i++) {
    StoreChar(Sink, Ch);
    Sink->Stored++;
  }
}

VOID PutChar(OutputSink *Sink, CHAR16 Ch) {
  PutRepeated(Sink, Ch, 1);
}

VOID Terminate(OutputSink *Sink) {
  if (Sink->Buffer != nullptr) StoreChar(Sink, 0);
}

// ---------------------------------------------------------------------------------------
// Input: format text and string arguments of either character width

struct TextCursor {
  const VOID *Text;
  UINTN CharSize;  // 1 (CHAR8) or 2 (CHAR16)
};

CHAR16 CharAt(const TextCursor *Cursor, UINTN Index) {
  if (Cursor->CharSize == sizeof(CHAR8)) return (UINT8)((const CHAR8 *)Cursor->Text)[Index];
  return ((const CHAR16 *)Cursor->Text)[Index];
}

// Characters before the terminator, at most Limit.
UINTN BoundedLength(const TextCursor *Cursor, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && CharAt(Cursor, Length) != 0) Length++;
  return Length;
}

// The argument list travels by pointer so every helper consumes the same list.
struct ArgumentList {
  va_list Args;
};

// ---------------------------------------------------------------------------------------
// Directives

struct Directive {
  BOOLEAN LeftJustify;
  BOOLEAN ZeroPad;
  BOOLEAN Commas;
  BOOLEAN Plus;
  BOOLEAN Space;
  BOOLEAN Long;  // 'l', 'L' or "ll": a 64-bit argument
  BOOLEAN HasPrecision;
  UINTN Width;
  UINTN Precision;
};

// Widths and precisions beyond this are taken as this; the sink still never overruns.
constexpr UINTN kMaxFieldWidth = 0x7FFFFFFF;

UINTN ClampField(UINT64 Value) {
  return Value > kMaxFieldWidth ? kMaxFieldWidth : (UINTN)Value;
}

// Reads decimal digits at *Index; the value saturates at kMaxFieldWidth.
UINTN ReadDecimalField(const TextCursor *Format, UINTN *Index) {
  UINT64 Value = 0;
  for (CHAR16 Ch = CharAt(Format, *Index); Ch >= u'0' && Ch <= u'9';
       Ch = CharAt(Format, ++*Index)) {
    Value = Value * 10 + (UINT64)(Ch - u'0');
    if (Value > kMaxFieldWidth) Value = kMaxFieldWidth;
  }
  return (UINTN)Value;
}

// Pads a field of Length characters to the directive's width, on the side the directive
// says, around Emit.
template <typename EmitBody>
VOID EmitPadded(OutputSink *Sink, const Directive *Spec, UINTN Length, EmitBody Emit) {
  UINTN Pad = Spec->Width > Length ? Spec->Width - Length : 0;
  if (!Spec->LeftJustify) PutRepeated(Sink, u' ', Pad);
  Emit();
  if (Spec->LeftJustify) PutRepeated(Sink, u' ', Pad);
}

// A string argument (either width); the precision limits the characters taken.
VOID EmitText(OutputSink *Sink, const Directive *Spec, const TextCursor *Text) {
  UINTN Length = BoundedLength(Text, Spec->HasPrecision ? Spec->Precision : MAX_UINTN);
  EmitPadded(Sink, Spec, Length, [&] {
    for (UINTN i = 0; i < Length; i++) PutChar(Sink, CharAt(Text, i));
  });
}

VOID EmitAsciiText(OutputSink *Sink, const Directive *Spec, const CHAR8 *Text) {
  TextCursor Cursor = {Text, sizeof(CHAR8)};
  EmitText(Sink, Spec, &Cursor);
}

const CHAR8 kNullString[] = "<null string>";
const CHAR8 kNullGuid[] = "<null guid>";
const CHAR8 kDigitsLower[] = "0123456789abcdef";
const CHAR8 kDigitsUpper[] = "0123456789ABCDEF";

// Digits of Value in Base (10 or 16), most significant first, with ',' between groups of
// three when Commas is set; returns the characters written (separators included) and
// sets *DigitCount to the digits alone. Out holds at least 32 characters (20 decimal
// digits and 6 separators at most).
UINTN NumberDigits(UINT64 Value, UINTN Base, BOOLEAN Upper, BOOLEAN Commas, CHAR8 *Out,
                   UINTN *DigitCount) {
  const CHAR8 *Digits = Upper ? kDigitsUpper : kDigitsLower;
  CHAR8 Reversed[32];
  UINTN Count = 0;
  UINTN Raw = 0;
  do {
    if (Commas && Raw != 0 && Raw % 3 == 0) Reversed[Count++] = ',';
    Reversed[Count++] = Digits[Value % Base];
    Value /= Base;
    Raw++;
  } while (Value != 0);
  for (UINTN i = 0; i < Count; i++) Out[i] = Reversed[Count - 1 - i];
  if (DigitCount != nullptr) *DigitCount = Raw;
  return Count;
}

// A number: sign, then zeros from the precision (minimum digits) or the '0' flag, then
// the digits, padded with blanks to the width.
VOID EmitNumber(OutputSink *Sink, const Directive *Spec, UINT64 Magnitude, BOOLEAN Negative,
                BOOLEAN Signed, UINTN Base, BOOLEAN Upper) {
  CHAR8 Digits[32];
  BOOLEAN Commas = Spec->Commas && Base == 10;
  UINTN RawDigits = 0;
  UINTN DigitCount = NumberDigits(Magnitude, Base, Upper, Commas, Digits, &RawDigits);

  CHAR16 Sign = 0;
  if (Negative) {
    Sign = u'-';
  } else if (Signed && Spec->Plus) {
    Sign = u'+';
  } else if (Signed && Spec->Space) {
    Sign = u' ';
  }
  UINTN SignCount = Sign != 0 ? 1 : 0;

  UINTN Zeros = 0;
  if (Spec->HasPrecision && Spec->Precision > RawDigits) Zeros = Spec->Precision - RawDigits;
  if (Spec->ZeroPad && !Spec->LeftJustify && !Spec->HasPrecision &&
      Spec->Width > SignCount + DigitCount) {
    Zeros = Spec->Width - SignCount - DigitCount;
  }

  EmitPadded(Sink, Spec, SignCount + Zeros + DigitCount, [&] {
    if (Sign != 0) PutChar(Sink, Sign);
    PutRepeated(Sink, u'0', Zeros);
    for (UINTN i = 0; i < DigitCount; i++) PutChar(Sink, (CHAR16)Digits[i]);
  });
}

// Upper-case hexadecimal of Value into Out, Width digits with leading zeros (Width <= 16);
// returns the pointer past the last digit.
CHAR8 *HexField(CHAR8 *Out, UINT64 Value, UINTN Width) {
  for (UINTN i = 0; i < Width; i++) {
    Out[i] = kDigitsUpper[(Value >> (4 * (Width - 1 - i))) & 0xF];
  }
  return Out + Width;
}

// 8-4-4-4-12 upper-case hexadecimal. The GUID is read byte-wise: callers pass GUIDs
// embedded in packed records.
VOID EmitGuid(OutputSink *Sink, const Directive *Spec, const EFI_GUID *Guid) {
  if (Guid == nullptr) {
    EmitAsciiText(Sink, Spec, kNullGuid);
    return;
  }
  EFI_GUID Value;
  memcpy(&Value, Guid, sizeof(Value));
  CHAR8 Text[37];
  CHAR8 *p = HexField(Text, Value.Data1, 8);
  *p++ = '-';
  p = HexField(p, Value.Data2, 4);
  *p++ = '-';
  p = HexField(p, Value.Data3, 4);
  *p++ = '-';
  for (UINTN i = 0; i < 8; i++) {
    if (i == 2) *p++ = '-';
    p = HexField(p, Value.Data4[i], 2);
  }
  *p = 0;
  EmitAsciiText(Sink, Spec, Text);
}

// The status name; a code without a name prints as "Unknown status 0x" and its value in
// upper-case hexadecimal without leading zeros.
VOID EmitStatus(OutputSink *Sink, const Directive *Spec, EFI_STATUS Status) {
  const CHAR8 *Name = EfiStatusName(Status);
  if (Name != nullptr) {
    EmitAsciiText(Sink, Spec, Name);
    return;
  }
  static const CHAR8 kPrefix[] = "Unknown status 0x";
  CHAR8 Text[sizeof(kPrefix) + 32];
  memcpy(Text, kPrefix, sizeof(kPrefix) - 1);
  UINTN Count = NumberDigits(Status, 16, TRUE, FALSE, Text + sizeof(kPrefix) - 1, nullptr);
  Text[sizeof(kPrefix) - 1 + Count] = 0;
  EmitAsciiText(Sink, Spec, Text);
}

// Copies the directive's own text (from '%' to End) to the output: an unknown conversion
// or a format that ends inside a directive shows as written, with no argument taken.
VOID EmitLiteral(OutputSink *Sink, const TextCursor *Format, UINTN Start, UINTN End) {
  for (UINTN i = Start; i < End; i++) PutChar(Sink, CharAt(Format, i));
}

// Parses flags, width, precision and length of the directive whose '%' is at Start;
// returns the index of the conversion character.
UINTN ParseDirective(const TextCursor *Format, UINTN Start, ArgumentList *List, Directive *Spec) {
  *Spec = Directive{};
  UINTN i = Start + 1;
  for (;; i++) {
    CHAR16 Ch = CharAt(Format, i);
    if (Ch == u'-') {
      Spec->LeftJustify = TRUE;
    } else if (Ch == u'0') {
      Spec->ZeroPad = TRUE;
    } else if (Ch == u',') {
      Spec->Commas = TRUE;
    } else if (Ch == u'+') {
      Spec->Plus = TRUE;
    } else if (Ch == u' ') {
      Spec->Space = TRUE;
    } else {
      break;
    }
  }
  // '*' takes an int-sized count; a negative one means left-justified, as in C.
  if (CharAt(Format, i) == u'*') {
    INT32 Width = va_arg(List->Args, INT32);
    if (Width < 0) {
      Spec->LeftJustify = TRUE;
      Spec->Width = ClampField((UINT64)(-(INT64)Width));
    } else {
      Spec->Width = ClampField((UINT64)Width);
    }
    i++;
  } else {
    Spec->Width = ReadDecimalField(Format, &i);
  }
  if (CharAt(Format, i) == u'.') {
    i++;
    Spec->HasPrecision = TRUE;
    if (CharAt(Format, i) == u'*') {
      INT32 Precision = va_arg(List->Args, INT32);
      // A negative precision is taken as none.
      Spec->HasPrecision = Precision >= 0;
      Spec->Precision = Precision >= 0 ? ClampField((UINT64)Precision) : 0;
      i++;
    } else {
      Spec->Precision = ReadDecimalField(Format, &i);
    }
  }
  while (CharAt(Format, i) == u'l' || CharAt(Format, i) == u'L') {
    Spec->Long = TRUE;
    i++;
  }
  return i;
}

// Performs one conversion; false when Conversion is not one.
BOOLEAN Convert(OutputSink *Sink, Directive *Spec, CHAR16 Conversion, ArgumentList *List) {
  switch (Conversion) {
    case u'%':
      PutChar(Sink, u'%');
      return TRUE;
    case u'c': {
      CHAR16 Ch = (CHAR16)va_arg(List->Args, UINT32);
      EmitPadded(Sink, Spec, 1, [&] { PutChar(Sink, Ch); });
      return TRUE;
    }
    case u's': {
      const CHAR16 *Text = va_arg(List->Args, const CHAR16 *);
      if (Text == nullptr) {
        EmitAsciiText(Sink, Spec, kNullString);
      } else {
        TextCursor Cursor = {Text, sizeof(CHAR16)};
        EmitText(Sink, Spec, &Cursor);
      }
      return TRUE;
    }
    case u'a': {
      const CHAR8 *Text = va_arg(List->Args, const CHAR8 *);
      EmitAsciiText(Sink, Spec, Text != nullptr ? Text : kNullString);
      return TRUE;
    }
    case u'g':
      EmitGuid(Sink, Spec, va_arg(List->Args, const EFI_GUID *));
      return TRUE;
    case u'r':
      EmitStatus(Sink, Spec, va_arg(List->Args, EFI_STATUS));
      return TRUE;
    case u'd':
    case u'i': {
      INT64 Value = Spec->Long ? va_arg(List->Args, INT64) : (INT64)va_arg(List->Args, INT32);
      UINT64 Magnitude = Value < 0 ? (UINT64)0 - (UINT64)Value : (UINT64)Value;
      EmitNumber(Sink, Spec, Magnitude, Value < 0, TRUE, 10, FALSE);
      return TRUE;
    }
    case u'u':
    case u'x':
    case u'X': {
      UINT64 Value = Spec->Long ? va_arg(List->Args, UINT64) : (UINT64)va_arg(List->Args, UINT32);
      EmitNumber(Sink, Spec, Value, FALSE, FALSE, Conversion == u'u' ? 10 : 16, Conversion == u'X');
      return TRUE;
    }
    case u'p': {
      // Sixteen upper-case digits; a width pads the field with blanks.
      UINT64 Value = (UINT64)(UINTN)va_arg(List->Args, const VOID *);
      Spec->HasPrecision = TRUE;
      Spec->Precision = 16;
      Spec->Commas = FALSE;
      EmitNumber(Sink, Spec, Value, FALSE, FALSE, 16, TRUE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The formatting core.
VOID FormatCore(OutputSink *Sink, const TextCursor *Format, va_list Args) {
  if (Format->Text == nullptr) return;
  ArgumentList List;
  va_copy(List.Args, Args);
  for (UINTN i = 0;;) {
    CHAR16 Ch = CharAt(Format, i);
    if (Ch == 0) break;
    if (Ch != u'%') {
      PutChar(Sink, Ch);
      i++;
      continue;
    }
    Directive Spec;
    UINTN At = ParseDirective(Format, i, &List, &Spec);
    CHAR16 Conversion = CharAt(Format, At);
    if (Conversion == 0) {
      EmitLiteral(Sink, Format, i, At);
      break;
    }
    if (!Convert(Sink, &Spec, Conversion, &List)) EmitLiteral(Sink, Format, i, At + 1);
    i = At + 1;
  }
  va_end(List.Args);
}

// Bounded output into Buffer of BufferSize bytes; returns the characters stored.
UINTN FormatBounded(VOID *Buffer, UINTN CharSize, UINTN BufferSize, const VOID *Format,
                    UINTN FormatCharSize, va_list Args) {
  UINTN Capacity = BufferSize / CharSize;
  if (Buffer == nullptr || Capacity == 0) return 0;
  OutputSink Sink = {Buffer, CharSize, Capacity - 1, 0, 0};
  TextCursor Cursor = {Format, FormatCharSize};
  FormatCore(&Sink, &Cursor, Args);
  Terminate(&Sink);
  return Sink.Stored;
}

UINTN MeasureFormat(const VOID *Format, UINTN FormatCharSize, va_list Args) {
  OutputSink Sink = {nullptr, sizeof(CHAR16), 0, 0, 0};
  TextCursor Cursor = {Format, FormatCharSize};
  FormatCore(&Sink, &Cursor, Args);
  return Sink.Produced;
}

}  // namespace

UINTN FormatWideStringV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Args) {
  return FormatBounded(Buffer, sizeof(CHAR16), BufferSize, Format, sizeof(CHAR16), Args);
}

UINTN FormatWideString(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  UINTN Count = FormatWideStringV(Buffer, BufferSize, Format, Args);
  va_end(Args);
  return Count;
}

UINTN FormatWideStringFromAsciiV(CHAR16 *Buffer, UINTN BufferSize, const CHAR8 *Format,
                                 va_list Args) {
  return FormatBounded(Buffer, sizeof(CHAR16), BufferSize, Format, sizeof(CHAR8), Args);
}

UINTN FormatWideStringFromAscii(CHAR16 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  UINTN Count = FormatWideStringFromAsciiV(Buffer, BufferSize, Format, Args);
  va_end(Args);
  return Count;
}

UINTN FormatAsciiStringV(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, va_list Args) {
  return FormatBounded(Buffer, sizeof(CHAR8), BufferSize, Format, sizeof(CHAR8), Args);
}

UINTN FormatAsciiString(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  UINTN Count = FormatAsciiStringV(Buffer, BufferSize, Format, Args);
  va_end(Args);
  return Count;
}

UINTN MeasureWideFormatV(const CHAR16 *Format, va_list Args) {
  return MeasureFormat(Format, sizeof(CHAR16), Args);
}

UINTN MeasureAsciiFormatV(const CHAR8 *Format, va_list Args) {
  return MeasureFormat(Format, sizeof(CHAR8), Args);
}

UINTN FormatWideStringUnboundedV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format,
                                 va_list Args) {
  return FormatWideStringV(Buffer, BufferSize, Format, Args);
}

UINTN FormatWideStringUnbounded(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  UINTN Count = FormatWideStringUnboundedV(Buffer, BufferSize, Format, Args);
  va_end(Args);
  return Count;
}

BOOLEAN FormatAsksOnlyForNumbers(const CHAR16 *Format, UINTN MaxNumbers, BOOLEAN *Wide) {
  if (Wide != nullptr) *Wide = FALSE;
  if (Format == nullptr) return FALSE;
  UINTN numbers = 0;
  for (const CHAR16 *p = Format; *p; p++) {
    if (*p != u'%') continue;
    p++;
    if (*p == u'%') continue;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u',' || *p == u'#') p++;
    while ((*p >= u'0' && *p <= u'9') || *p == u'.') p++;
    BOOLEAN wide = FALSE;
    while (*p == u'l' || *p == u'L') {
      wide = TRUE;
      p++;
    }
    if (*p != u'd' && *p != u'i' && *p != u'u' && *p != u'x' && *p != u'X') return FALSE;
    if (++numbers > MaxNumbers) return FALSE;
    if (wide && Wide != nullptr) *Wide = TRUE;
  }
  return TRUE;
}
