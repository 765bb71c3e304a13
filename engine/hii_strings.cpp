// HII string helpers of the engine.
#include "engine/hii_strings.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/language_table.h"
#include "engine/utilities.h"
#include "forms/form_model.h"

EFI_HII_FONT_PROTOCOL *gHiiFont = nullptr;
EFI_HII_DATABASE_PROTOCOL *gHiiDatabase = nullptr;
EFI_HII_STRING_PROTOCOL *gHiiString = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting = nullptr;
EFI_HII_HANDLE gDriverHiiHandle = nullptr;
CHAR8 gCurrentLanguage[40] = {};
BOOLEAN gConfigRoutingFound = FALSE;
UINT8 *gGlyphWidths = nullptr;

namespace {


const CHAR8 kEnglish[] = "en-US";

EFI_HII_HANDLE ResolveHandle(EFI_HII_HANDLE PackageList) {
  return PackageList == DRIVER_OWN_PACKAGE ? gDriverHiiHandle : PackageList;
}

// A size query of a string in one language: the string routine asked without a buffer
// first, then with a 2-byte one (which holds only an empty string) when the missing buffer
// is refused. EFI_BUFFER_TOO_SMALL with *Size set when the string exists, else the
// routine's status.
EFI_STATUS QueryStringSize(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language, UINTN *Size) {
  UINTN size = 0;
  EFI_STATUS status = gHiiString->GetString(gHiiString, Language, Handle, Id, nullptr, &size, nullptr);
  if (status == EFI_INVALID_PARAMETER) {
    CHAR16 probe[1];
    size = sizeof(probe);
    status = gHiiString->GetString(gHiiString, Language, Handle, Id, probe, &size, nullptr);
    if (status == EFI_SUCCESS) {
      size = sizeof(probe);
      status = EFI_BUFFER_TOO_SMALL;
    }
  }
  if (status == EFI_BUFFER_TOO_SMALL) *Size = size;
  return status;
}

// The size of a string in one language; 0 when not found.
UINTN ProbeStringSize(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language) {
  UINTN size = 0;
  return QueryStringSize(Handle, Id, Language, &size) == EFI_BUFFER_TOO_SMALL ? size : 0;
}

CHAR16 *ReadString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language, UINTN Size) {
  CHAR16 *text = (CHAR16 *)AllocateZeroedPoolBuffer(Size);
  if (!text) return nullptr;
  UINTN size = Size;
  if (EFI_ERROR(gHiiString->GetString(gHiiString, Language, Handle, Id, text, &size, nullptr))) {
    FreePoolBuffer(text);
    return nullptr;
  }
  return text;
}

// The package's own first language, its default.
bool DefaultLanguage(EFI_HII_HANDLE Handle, CHAR8 *Out, UINTN OutSize) {
  CHAR8 buffer[256];
  UINTN size = sizeof(buffer);
  if (EFI_ERROR(gHiiString->GetLanguages(gHiiString, Handle, buffer, &size))) return false;
  UINTN i = 0;
  while (i + 1 < OutSize && i < size && buffer[i] && buffer[i] != ';') {
    Out[i] = buffer[i];
    i++;
  }
  Out[i] = 0;
  return i > 0;
}

bool KeepPlatformLanguage() {
  if (gCurrentLanguage[0]) return true;
  UINTN size = 0;
  CHAR8 *value = (CHAR8 *)ReadVariableAlloc(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &size);
  if (!value) return false;
  // At most 39 characters and the terminator.
  UINTN n = AsciiStringLengthBounded(value, size < sizeof(gCurrentLanguage) - 1 ? size : sizeof(gCurrentLanguage) - 1);
  memcpy(gCurrentLanguage, value, n);
  gCurrentLanguage[n] = 0;
  FreePoolBuffer(value);
  return n > 0;
}

}  // namespace

EFI_STATUS LocateHiiProtocols(VOID) {
  EFI_STATUS status = gBS->LocateProtocol(&gEfiHiiFontProtocolGuid, nullptr, (VOID **)&gHiiFont);
  if (EFI_ERROR(status)) return status;
  status = gBS->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&gHiiDatabase);
  if (EFI_ERROR(status)) return status;
  status = gBS->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (VOID **)&gHiiString);
  if (EFI_ERROR(status)) return status;
  if (gConfigRoutingFound) return EFI_SUCCESS;
  status = gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, (VOID **)&gHiiConfigRouting);
  if (!EFI_ERROR(status)) gConfigRoutingFound = TRUE;
  return status;
}

EFI_STATUS LocateUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL **Collation) {
  if (!Collation) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, (VOID **)Collation);
  if (!EFI_ERROR(status)) return status;
  return gBS->LocateProtocol(&gEfiUnicodeCollationProtocolGuid, nullptr, (VOID **)Collation);
}

VOID ForgetHiiProtocols(VOID) {
  gHiiFont = nullptr;
  gHiiDatabase = nullptr;
  gHiiString = nullptr;
  gHiiConfigRouting = nullptr;
  gConfigRoutingFound = FALSE;
}

VOID ForgetCurrentLanguage(VOID) { gCurrentLanguage[0] = 0; }

CHAR16 *GetHiiStringWithFallback(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Language) {
  if (!gHiiString) return nullptr;
  EFI_HII_HANDLE handle = ResolveHandle(PackageList);
  if (!handle) return nullptr;
  CHAR8 language[40];
  if (Language) {
    WideToAsciiN(language, sizeof(language), Language);
  } else {
    if (!KeepPlatformLanguage()) return nullptr;
    memcpy(language, gCurrentLanguage, sizeof(language));
  }
  UINTN size = ProbeStringSize(handle, StringId, language);
  if (size == 0) {
    // Then the package's default language, then English.
    CHAR8 fallback[40];
    if (DefaultLanguage(handle, fallback, sizeof(fallback)) && CompareAsciiString(fallback, language) != 0) {
      size = ProbeStringSize(handle, StringId, fallback);
      if (size) memcpy(language, fallback, sizeof(language));
    }
    if (size == 0 && CompareAsciiString(language, kEnglish) != 0) {
      size = ProbeStringSize(handle, StringId, kEnglish);
      if (size) memcpy(language, kEnglish, sizeof(kEnglish));
    }
    if (size == 0) return nullptr;
  }
  return ReadString(handle, StringId, language, size);
}

namespace {

// The package list's languages, ';'-separated, as a new buffer (null when it has none or
// they cannot be read).
CHAR8 *ReadPackageLanguages(EFI_HII_HANDLE Handle) {
  UINTN size = 256;
  CHAR8 *languages = (CHAR8 *)AllocateZeroedPoolBuffer(size + 1);
  if (!languages) return nullptr;
  EFI_STATUS status = gHiiString->GetLanguages(gHiiString, Handle, languages, &size);
  if (status == EFI_BUFFER_TOO_SMALL) {
    FreePoolBuffer(languages);
    languages = (CHAR8 *)AllocateZeroedPoolBuffer(size + 1);
    if (!languages) return nullptr;
    status = gHiiString->GetLanguages(gHiiString, Handle, languages, &size);
  }
  if (EFI_ERROR(status) || !languages[0]) {
    FreePoolBuffer(languages);
    return nullptr;
  }
  return languages;
}

// The first language of the list equal (ignoring case) to the first Length characters of
// Tag, copied into Out; false when none is.
bool FindListedLanguage(const CHAR8 *Languages, const CHAR8 *Tag, UINTN Length, CHAR8 *Out, UINTN OutSize) {
  for (const CHAR8 *p = Languages; *p;) {
    const CHAR8 *end = p;
    while (*end && *end != ';') end++;
    UINTN n = (UINTN)(end - p);
    bool same = n == Length && n < OutSize;
    for (UINTN i = 0; same && i < n; i++) same = LowerAscii(p[i]) == LowerAscii(Tag[i]);
    if (same) {
      memcpy(Out, p, n);
      Out[n] = 0;
      return true;
    }
    p = *end ? end + 1 : end;
  }
  return false;
}

// Language-tag lookup: the tag itself, then the tag cut at its last '-', and so on.
bool BestListedLanguage(const CHAR8 *Languages, const CHAR8 *Tag, CHAR8 *Out, UINTN OutSize) {
  UINTN length = AsciiStringLength(Tag);
  while (length > 0) {
    if (FindListedLanguage(Languages, Tag, length, Out, OutSize)) return true;
    while (length > 0 && Tag[length - 1] != '-') length--;
    if (length > 0) length--;  // drop the '-' itself
  }
  return false;
}

// One read of the string in one language into the caller's buffer (or a size query).
EFI_STATUS ReadStringInto(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language, UINT64 *Size,
                          CHAR16 *Buffer) {
  if (Buffer && *Size >= sizeof(CHAR16)) {
    UINTN size = (UINTN)*Size;
    EFI_STATUS status = gHiiString->GetString(gHiiString, Language, Handle, Id, Buffer, &size, nullptr);
    if (status == EFI_SUCCESS || status == EFI_BUFFER_TOO_SMALL) *Size = size;
    return status;
  }
  UINTN size = 0;
  EFI_STATUS status = QueryStringSize(Handle, Id, Language, &size);
  if (status == EFI_BUFFER_TOO_SMALL) *Size = size;
  return status;
}

}  // namespace

EFI_STATUS GetHiiStringInBestLanguage(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, UINT64 *Size,
                                      CHAR16 *Buffer) {
  if (!Size) return EFI_INVALID_PARAMETER;
  EFI_HII_HANDLE handle = ResolveHandle(PackageList);
  if (!handle) return EFI_INVALID_PARAMETER;
  if (!gHiiString) return EFI_NOT_READY;
  CHAR8 *languages = ReadPackageLanguages(handle);
  if (!languages) return EFI_NOT_FOUND;
  CHAR8 best[40] = {};
  CHAR8 english[40] = {};
  bool has_english = FindListedLanguage(languages, kEnglish, sizeof(kEnglish) - 1, english, sizeof(english));
  bool has_best = KeepPlatformLanguage() && BestListedLanguage(languages, gCurrentLanguage, best, sizeof(best));
  FreePoolBuffer(languages);
  if (!has_best && !has_english) return EFI_NOT_FOUND;
  EFI_STATUS status = EFI_NOT_FOUND;
  if (has_best) status = ReadStringInto(handle, StringId, best, Size, Buffer);
  bool missing = status == EFI_NOT_FOUND || status == EFI_INVALID_LANGUAGE;
  if (missing && has_english && (!has_best || CompareAsciiString(best, english) != 0))
    status = ReadStringInto(handle, StringId, english, Size, Buffer);
  return status;
}

EFI_STRING_ID SetHiiString(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Language,
                           const CHAR16 *Text) {
  if (!gHiiString || !Text || !Language) return 0xFFFF;
  EFI_HII_HANDLE handle = ResolveHandle(PackageList);
  CHAR8 language[40];
  WideToAsciiN(language, sizeof(language), Language);
  // The package list's languages; 4096 bytes usually do, otherwise one retry with the
  // size the database asked for.
  UINTN size = 4096;
  CHAR8 *languages = (CHAR8 *)AllocateZeroedPoolBuffer(size);
  if (!languages) return 0xFFFF;
  EFI_STATUS status = gHiiString->GetLanguages(gHiiString, handle, languages, &size);
  if (status == EFI_BUFFER_TOO_SMALL) {
    FreePoolBuffer(languages);
    languages = (CHAR8 *)AllocateZeroedPoolBuffer(size + 1);
    if (!languages) return 0xFFFF;
    status = gHiiString->GetLanguages(gHiiString, handle, languages, &size);
  }
  bool supported = false;
  if (!EFI_ERROR(status)) {
    UINTN length = AsciiStringLength(language);
    for (CHAR8 *p = languages; *p;) {
      CHAR8 *end = p;
      while (*end && *end != ';') end++;
      if ((UINTN)(end - p) == length && memcmp(p, language, length) == 0) supported = true;
      p = *end ? end + 1 : end;
    }
  }
  FreePoolBuffer(languages);
  if (!supported) return 0xFFFF;
  if (StringId != 0) {
    status = gHiiString->SetString(gHiiString, handle, StringId, language, (EFI_STRING)Text, nullptr);
    return EFI_ERROR(status) ? 0xFFFF : StringId;
  }
  EFI_STRING_ID id = 0;
  status = gHiiString->NewString(gHiiString, handle, &id, language, nullptr, (EFI_STRING)Text, nullptr);
  return EFI_ERROR(status) ? 0xFFFF : id;
}

UINTN GetStringDisplayWidth(const CHAR16 *Text) {
  if (!Text) return 0;
  UINTN sum = 0;
  if (!gHiiFont) return 0;
  if (!gGlyphWidths) {
    gGlyphWidths = (UINT8 *)AllocateZeroedPoolBuffer(65536);
    if (!gGlyphWidths) return 0;
  }
  for (const CHAR16 *p = Text; *p; p++) {
    CHAR16 c = *p;
    if (gGlyphWidths[c] == 0) {
      EFI_IMAGE_OUTPUT *glyph = nullptr;
      EFI_STATUS status = gHiiFont->GetGlyph(gHiiFont, c, nullptr, &glyph, nullptr);
      if (EFI_ERROR(status)) break;
      if (!glyph) {
        // No image: measured as a blank, and the blank's width is what this character gets.
        status = gHiiFont->GetGlyph(gHiiFont, u' ', nullptr, &glyph, nullptr);
        if (EFI_ERROR(status) || !glyph) break;
      }
      gGlyphWidths[c] = (UINT8)glyph->Width;
      if (glyph->Image.Bitmap) FreePoolBuffer(glyph->Image.Bitmap);
      FreePoolBuffer(glyph);
    }
    sum += gGlyphWidths[c];
  }
  return (sum / 8) * WIDTH_UNITS_PER_CELL;
}

VOID FreeGlyphWidthTable(VOID) { FreeAndNullPointer(&gGlyphWidths); }

EFI_STATUS GetHiiGlyphInfo(const CHAR16 *Text, EFI_GRAPHICS_OUTPUT_BLT_PIXEL Foreground,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL Background, UINTN *Width,
                           EFI_GRAPHICS_OUTPUT_BLT_PIXEL **Bitmap, UINTN *Height) {
  if (!Text || !Width || !Bitmap || !Height) return EFI_INVALID_PARAMETER;
  if (!gHiiFont) return EFI_NOT_READY;
  EFI_FONT_DISPLAY_INFO info = {};
  info.ForegroundColor = Foreground;
  info.BackgroundColor = Background;
  info.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE;
  // The first call renders into an image of the protocol's making: it gives the size.
  EFI_IMAGE_OUTPUT *sized = nullptr;
  EFI_STATUS status = gHiiFont->StringToImage(gHiiFont, EFI_HII_OUT_FLAG_WRAP, (EFI_STRING)Text, &info, &sized, 0, 0,
                                              nullptr, nullptr, nullptr);
  if (EFI_ERROR(status) || !sized) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  UINTN w = sized->Width, h = sized->Height;
  if (sized->Image.Bitmap) FreePoolBuffer(sized->Image.Bitmap);
  FreePoolBuffer(sized);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *pixels =
      (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)AllocateZeroedPoolBuffer(w * h * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (!pixels) return EFI_OUT_OF_RESOURCES;
  EFI_IMAGE_OUTPUT image = {(UINT16)w, (UINT16)h, {pixels}};
  EFI_IMAGE_OUTPUT *target = &image;
  status = gHiiFont->StringToImage(gHiiFont, EFI_HII_OUT_FLAG_WRAP, (EFI_STRING)Text, &info, &target, 0, 0, nullptr,
                                   nullptr, nullptr);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(pixels);
    return status;
  }
  *Width = w;
  *Height = h;
  *Bitmap = pixels;
  return status;
}

EFI_STATUS GetFormSetTitleHelp(EFI_HII_HANDLE PackageList, EFI_STRING_ID *Title, EFI_STRING_ID *Help) {
  for (UINTN i = 0; gFormModel.PackageLists && i < gFormModel.PackageListCount; i++) {
    PACKAGE_LIST_ENTRY *entry = &gFormModel.PackageLists[i];
    if ((EFI_HII_HANDLE)(UINTN)entry->HiiHandle != PackageList || !entry->FormsPackage) continue;
    // The forms package: a 4-byte header, then the FORM_SET op with its title and help.
    const UINT8 *package = entry->FormsPackage;
    UINT32 length = (UINT32)package[0] | ((UINT32)package[1] << 8) | ((UINT32)package[2] << 16);
    if (length < 26) return EFI_INVALID_PARAMETER;
    if (Title) memcpy(Title, package + 22, 2);
    if (Help) memcpy(Help, package + 24, 2);
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

UINTN ParseAnsiColourSequence(const CHAR16 *Text, UINTN *First, UINTN *Second, UINTN *Last) {
  if (!Text || Text[0] != 0x1B || Text[1] != u'[') return 0;
  if (Text[2] == u'm') return 2;
  // Up to three fields; an empty field leaves its output as it was (absent), except the
  // last one, which reads 255 when 'm' follows a ';' directly.
  UINTN numbers[2] = {0, 0};
  bool present[2] = {false, false};
  UINTN separators = 0;
  UINTN current = 0;
  bool have_digits = false;
  for (UINTN i = 2; i <= 10 && Text[i]; i++) {
    CHAR16 c = Text[i];
    if (c >= u'0' && c <= u'9') {
      current = current * 10 + (c - u'0');
      have_digits = true;
    } else if (c == u';') {
      if (separators < 2) {
        numbers[separators] = current;
        present[separators] = have_digits;
      }
      separators++;
      current = 0;
      have_digits = false;
    } else if (c == u'm') {
      if (First && present[0]) *First = numbers[0];
      if (Second && present[1]) *Second = numbers[1];
      if (Last) *Last = have_digits ? current : 255;
      return i;
    } else {
      return 0;
    }
  }
  return 0;
}

namespace {

// The languages a string made for all languages goes into: the engine's language list, or,
// before that list is filled, the languages the package list itself has. Count is the
// number of languages; Code(i) gives the i-th (null when it cannot be had).
class StringLanguages {
 public:
  explicit StringLanguages(EFI_HII_HANDLE PackageList) {
    if (gLanguageTable && gLanguageCount) return;
    if (!gHiiString) return;
    EFI_HII_HANDLE handle = ResolveHandle(PackageList);
    UINTN size = 0;
    if (gHiiString->GetLanguages(gHiiString, handle, nullptr, &size) != EFI_BUFFER_TOO_SMALL || size == 0) return;
    own_ = (CHAR8 *)AllocateZeroedPoolBuffer(size + 1);
    if (!own_ || EFI_ERROR(gHiiString->GetLanguages(gHiiString, handle, own_, &size))) {
      FreeAndNullPointer(&own_);
      return;
    }
    for (CHAR8 *p = own_; *p;) {
      count_++;
      while (*p && *p != ';') p++;
      if (*p) *p++ = 0;  // the codes become separate strings
    }
  }
  ~StringLanguages() { FreePoolBuffer(own_); }
  StringLanguages(const StringLanguages &) = delete;
  StringLanguages &operator=(const StringLanguages &) = delete;

  UINTN Count() const { return own_ ? count_ : (gLanguageTable ? (UINTN)gLanguageCount : 0); }
  // The i-th code, written into Buffer (40 characters) when it comes from the package.
  const CHAR16 *Code(UINTN Index, CHAR16 *Buffer) const {
    if (!own_) return gLanguageTable[Index].WideCode;
    const CHAR8 *p = own_;
    for (UINTN i = 0; i < Index; i++) p += AsciiStringLength(p) + 1;
    AsciiToWideN(Buffer, 40, p);
    return Buffer;
  }

 private:
  CHAR8 *own_ = nullptr;
  UINTN count_ = 0;
};

}  // namespace

BOOLEAN SetStringInAllLanguages(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR16 *Text) {
  if (!Text) return FALSE;
  if (!gHiiString) LocateHiiProtocols();
  StringLanguages languages(PackageList);
  BOOLEAN written = FALSE;
  CHAR16 buffer[40];
  for (UINTN i = 0; i < languages.Count(); i++) {
    const CHAR16 *code = languages.Code(i, buffer);
    if (code && SetHiiString(PackageList, StringId, code, Text) == StringId) written = TRUE;
  }
  return written;
}

EFI_STRING_ID NewStringAllLanguages(EFI_HII_HANDLE PackageList, const CHAR16 *Text) {
  if (!Text) return 0xFFFF;
  StringLanguages languages(PackageList);
  if (languages.Count() == 0) return 0xFFFF;
  CHAR16 first[40], code[40], other[40];
  const CHAR16 *firstCode = languages.Code(0, first);
  if (!firstCode) return 0xFFFF;
  EFI_STRING_ID id = SetHiiString(PackageList, 0, firstCode, Text);
  if (id == 0xFFFF) return 0xFFFF;
  for (UINTN i = 1; i < languages.Count(); i++) {
    const CHAR16 *language = languages.Code(i, code);
    if (!language || SetHiiString(PackageList, id, language, Text) == id) continue;
    // The language cannot take that id: add the text there, and move every other language,
    // the first one included, to the new id so that all languages share one id.
    EFI_STRING_ID moved = SetHiiString(PackageList, 0, language, Text);
    if (moved == 0xFFFF) return id;
    for (UINTN k = 0; k < languages.Count(); k++) {
      const CHAR16 *again = k == i ? nullptr : languages.Code(k, other);
      if (again) SetHiiString(PackageList, moved, again, Text);
    }
    id = moved;
  }
  return id;
}
