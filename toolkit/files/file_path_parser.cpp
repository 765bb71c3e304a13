// The path grammar of the file-access layer (see file_path_parser.h).
#include "toolkit/files/file_path_parser.h"

#include "common/strings.h"

namespace {

INTN HexDigitValue(CHAR8 C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The offset of the first colon at or after From, or Length.
UINTN FindColon(const CHAR8 *Text, UINTN From, UINTN Length) {
  for (UINTN i = From; i < Length; i++) {
    if (Text[i] == ':') return i;
  }
  return Length;
}

// The first run of decimal digits in Text[0, Length); false when there is none or it does
// not fit 32 bits (no list is that long).
BOOLEAN FirstDecimalRun(const CHAR8 *Text, UINTN Length, UINTN *Value) {
  UINTN i = 0;
  while (i < Length && !(Text[i] >= '0' && Text[i] <= '9')) i++;
  if (i == Length) return FALSE;
  UINT64 v = 0;
  for (; i < Length && Text[i] >= '0' && Text[i] <= '9'; i++) {
    v = v * 10 + (UINT64)(Text[i] - '0');
    if (v > 0xFFFFFFFFull) return FALSE;
  }
  *Value = (UINTN)v;
  return TRUE;
}

// The two hexadecimal fields after the first and the second colon.
BOOLEAN ParseTwoFields(FILE_PATH_FORM *Form) {
  UINTN second = FindColon(Form->Rest, 0, Form->RestLength);
  if (!ParseHexField(Form->Rest, second, &Form->First)) return FALSE;
  Form->Second = 0;
  if (second < Form->RestLength) {
    const CHAR8 *field = Form->Rest + second + 1;
    UINTN rest = Form->RestLength - second - 1;
    if (!ParseHexField(field, FindColon(field, 0, rest), &Form->Second)) return FALSE;
  }
  return TRUE;
}

// The firmware-volume file name and section type.
BOOLEAN ParseVolumeName(FILE_PATH_FORM *Form) {
  const CHAR8 *name = Form->Rest;
  UINTN length = Form->RestLength;
  if (length > 0 && (name[0] == '/' || name[0] == '\\')) {
    name++;
    length--;
  }
  UINTN cut = FindColon(name, 0, length);
  Form->Name = name;
  Form->NameLength = cut;
  while (cut < length) {
    UINTN next = FindColon(name, cut + 1, length);
    UINT64 type = 0;
    if (!ParseHexField(name + cut + 1, next - cut - 1, &type) || type > 0xFF) return FALSE;
    Form->HasSectionType = TRUE;
    Form->SectionType = (UINT8)type;
    cut = next;
  }
  return TRUE;
}

}  // namespace

UINTN FilePathLength(const CHAR8 *Path, UINTN MaxLength) {
  if (Path == nullptr) return 0;
  for (UINTN i = 0; i <= MaxLength; i++) {
    if (Path[i] == 0) return i;
  }
  return MaxLength + 1;
}

BOOLEAN ParseHexField(const CHAR8 *Text, UINTN Length, UINT64 *Value) {
  UINTN i = 0;
  if (Length >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) i = 2;
  UINT64 v = 0;
  for (; i < Length; i++) {
    INTN d = HexDigitValue(Text[i]);
    if (d < 0) break;
    if (v > (0xFFFFFFFFFFFFFFFFull >> 4)) return FALSE;
    v = (v << 4) | (UINT64)d;
  }
  *Value = v;
  return TRUE;
}

BOOLEAN ParseFilePathForm(const CHAR8 *Path, UINTN Length, FILE_PATH_FORM *Form) {
  *Form = FILE_PATH_FORM{};
  if (Path == nullptr || Length == 0) return FALSE;
  UINTN colon = FindColon(Path, 0, Length);
  if (colon == Length) return FALSE;
  Form->ColonOffset = colon;
  Form->Rest = Path + colon + 1;
  Form->RestLength = Length - colon - 1;
  // The list index is taken from the part before the colon only, so a digit in a file
  // name never picks a volume.
  Form->HasIndex = FirstDecimalRun(Path, colon, &Form->Index);

  UINT32 form = FILE_PATH_FORM_NONE;
  CHAR8 first = LowerAscii(Path[0]);
  CHAR8 second = Length > 1 ? LowerAscii(Path[1]) : 0;
  if (first == 'f' && second == 's') {
    form = FILE_PATH_FORM_FILE_SYSTEM;
  } else if (first == 'f' && second == 'v') {
    form = FILE_PATH_FORM_FIRMWARE_VOLUME;
    if (!ParseVolumeName(Form)) return FALSE;
  } else if (first == 'a') {
    form = FILE_PATH_FORM_MEMORY;
    if (!ParseTwoFields(Form)) return FALSE;
  } else if (first == 'b') {
    form = FILE_PATH_FORM_BLOCK_DEVICE;
    if (!ParseTwoFields(Form)) return FALSE;
  } else if (first == 'l') {
    form = FILE_PATH_FORM_LOAD_FILE;
  } else {
    return FALSE;
  }
  Form->Form = form;
  return TRUE;
}

BOOLEAN VolumeLabelMatches(const CHAR8 *Name, UINTN NameLength, const CHAR16 *Label,
                           UINTN LabelChars) {
  if (Label == nullptr) return FALSE;
  for (UINTN i = 0; i < NameLength; i++) {
    if (i >= LabelChars || Label[i] == 0) return FALSE;
    CHAR8 label = (CHAR8)(Label[i] & 0xFF);
    if (Name[i] == label) continue;
    if (Name[i] == '_' && label == ' ') continue;
    return FALSE;
  }
  return TRUE;
}

BOOLEAN GuidTextMatchesName(const EFI_GUID *Guid, const CHAR8 *Name, UINTN NameLength) {
  // Registry format without the dashes: Data1, Data2 and Data3 as numbers, then the eight
  // bytes of Data4 in order.
  static const CHAR8 kDigits[] = "0123456789abcdef";
  CHAR8 text[32];
  UINTN n = 0;
  for (INTN shift = 28; shift >= 0; shift -= 4) text[n++] = kDigits[(Guid->Data1 >> shift) & 0xF];
  for (INTN shift = 12; shift >= 0; shift -= 4) text[n++] = kDigits[(Guid->Data2 >> shift) & 0xF];
  for (INTN shift = 12; shift >= 0; shift -= 4) text[n++] = kDigits[(Guid->Data3 >> shift) & 0xF];
  for (UINTN i = 0; i < 8; i++) {
    text[n++] = kDigits[Guid->Data4[i] >> 4];
    text[n++] = kDigits[Guid->Data4[i] & 0xF];
  }
  UINTN g = 0;
  for (UINTN i = 0; i < NameLength; i++) {
    if (Name[i] == '-') continue;
    if (g == n) return TRUE;
    if (LowerAscii(Name[i]) != text[g]) return FALSE;
    g++;
  }
  return TRUE;
}

BOOLEAN WideNameEqualsAscii(const CHAR16 *Wide, UINTN Chars, const CHAR8 *Name, UINTN NameLength) {
  if (Wide == nullptr) return FALSE;
  UINTN i = 0;
  for (; i < NameLength; i++) {
    if (i >= Chars || Wide[i] == 0 || Wide[i] > 0x7F) return FALSE;
    if (LowerAscii((CHAR8)Wide[i]) != LowerAscii(Name[i])) return FALSE;
  }
  return i >= Chars || Wide[i] == 0;
}
