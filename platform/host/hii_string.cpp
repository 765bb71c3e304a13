// EFI_HII_STRING_PROTOCOL of the simulated machine (UEFI 2.x section 34.3): strings of
// the string packages of a package list, by language and string id.
//
// Each string package counts its ids on its own, so the same id may hold a string in one
// language and be skipped in another. GetString answers, as the standard says:
// EFI_INVALID_LANGUAGE when the id has a string in some other language of the list but
// not in the one asked for (also when that language has no package), EFI_NOT_FOUND when
// no language of the list has it. NewString reserves the new id for the whole list: it is
// one past the highest id of any of its string packages, and the string is stored under
// it in every string package (in the other languages with the same text, until SetString
// gives them their own), so every language answers for it.
#include <algorithm>
#include <cstring>

#include "platform/host/hii_database.h"
#include "platform/host/machine.h"

namespace host {

namespace {

HiiDatabase *Owner(const EFI_HII_STRING_PROTOCOL *This) {
  return This ? reinterpret_cast<const HiiInstance<EFI_HII_STRING_PROTOCOL> *>(This)->owner : nullptr;
}

// Longest text accepted from a caller (characters); a string package holds at most 16 MiB.
constexpr size_t kMaxStringChars = 4u << 20;

bool ReadCallerText(const CHAR16 *text, std::u16string *out) {
  size_t n = 0;
  while (text[n] != 0) {
    if (++n > kMaxStringChars) return false;
  }
  out->assign(reinterpret_cast<const char16_t *>(text), n);
  return true;
}

bool ReadCallerAscii(const CHAR8 *text, std::string *out) {
  size_t n = 0;
  while (text[n] != 0) {
    if (++n > 256) return false;
  }
  out->assign(text, n);
  return true;
}

HiiStringFont FontFrom(const EFI_FONT_INFO *info) {
  HiiStringFont f;
  f.size = info->FontSize;
  f.style = info->FontStyle;
  const CHAR16 *name = info->FontName;
  for (size_t i = 0; name[i] != 0 && i < 1024; i++) f.name.push_back(name[i]);
  return f;
}

// The answer of a size-probing call: BUFFER_TOO_SMALL with the size when it does not fit.
EFI_STATUS CopyOut(const void *data, size_t bytes, void *out, UINTN *size) {
  if (*size < bytes) {
    *size = bytes;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(out, data, bytes);
  *size = bytes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StrNewString(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                               EFI_STRING_ID *StringId, CONST CHAR8 *Language,
                               CONST CHAR16 *LanguageName, CONST EFI_STRING String,
                               CONST EFI_FONT_INFO *StringFontInfo) {
  HiiDatabase *db = Owner(This);
  return db ? db->NewString(PackageList, StringId, Language, LanguageName, String, StringFontInfo)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI StrGetString(CONST EFI_HII_STRING_PROTOCOL *This, CONST CHAR8 *Language,
                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                               UINTN *StringSize, EFI_FONT_INFO **StringFontInfo) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI StrSetString(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                               EFI_STRING_ID StringId, CONST CHAR8 *Language, CONST EFI_STRING String,
                               CONST EFI_FONT_INFO *StringFontInfo) {
  HiiDatabase *db = Owner(This);
  return db ? db->SetString(PackageList, StringId, Language, String, StringFontInfo)
            : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI StrGetLanguages(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                  CHAR8 *Languages, UINTN *LanguagesSize) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetLanguages(PackageList, Languages, LanguagesSize) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI StrGetSecondaryLanguages(CONST EFI_HII_STRING_PROTOCOL *This,
                                           EFI_HII_HANDLE PackageList, CONST CHAR8 *PrimaryLanguage,
                                           CHAR8 *SecondaryLanguages, UINTN *SecondaryLanguagesSize) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetSecondaryLanguages(PackageList, PrimaryLanguage, SecondaryLanguages,
                                        SecondaryLanguagesSize)
            : EFI_INVALID_PARAMETER;
}

std::vector<HiiPackage *> StringPackages(HiiPackageList *list) {
  std::vector<HiiPackage *> out;
  for (auto &p : list->packages) {
    if (p->strings) out.push_back(p.get());
  }
  return out;
}

HiiPackage *PackageOfLanguage(HiiPackageList *list, const std::string &language) {
  for (HiiPackage *p : StringPackages(list)) {
    if (SameLanguage(p->strings->primary_language(), language)) return p;
  }
  return nullptr;
}

}  // namespace

void InitHiiStringProtocol(HiiInstance<EFI_HII_STRING_PROTOCOL> *instance) {
  EFI_HII_STRING_PROTOCOL &p = instance->protocol;
  p.NewString = StrNewString;
  p.GetString = StrGetString;
  p.SetString = StrSetString;
  p.GetLanguages = StrGetLanguages;
  p.GetSecondaryLanguages = StrGetSecondaryLanguages;
}

EFI_STATUS HiiDatabase::NewString(EFI_HII_HANDLE list, EFI_STRING_ID *id, const CHAR8 *language,
                                  const CHAR16 *language_name, const CHAR16 *text,
                                  const EFI_FONT_INFO *font) {
  if (!id || !language || !text) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string lang;
  std::u16string value, name;
  if (!ReadCallerAscii(language, &lang) || lang.empty() || !ReadCallerText(text, &value))
    return EFI_INVALID_PARAMETER;
  if (language_name && !ReadCallerText(language_name, &name)) return EFI_INVALID_PARAMETER;

  std::vector<HiiPackage *> packages = StringPackages(l);
  size_t next = 1;
  for (HiiPackage *p : packages) next = std::max(next, p->strings->id_count() + 1);

  // A language the list has no package for gets a package of its own.
  HiiPackage *target = PackageOfLanguage(l, lang);
  std::unique_ptr<HiiPackage> created;
  if (!target) {
    created = std::make_unique<HiiPackage>();
    created->type = EFI_HII_PACKAGE_STRINGS;
    created->strings = std::make_unique<HiiStringPackage>(HiiStringPackage::Empty(lang, 0));
    target = created.get();
    packages.push_back(target);
  }
  // The language's printable name, when its package names none yet, under an id of its own.
  bool add_name = language_name && target->strings->language_name_id() == 0;
  size_t string_id = add_name ? next + 1 : next;
  if (string_id > 0xFFFF) return EFI_OUT_OF_RESOURCES;

  // Change copies, so that a failure leaves every package as it was.
  std::vector<HiiStringPackage> changed;
  for (HiiPackage *p : packages) changed.push_back(*p->strings);
  HiiStringFont font_value;
  if (font) font_value = FontFrom(font);
  for (size_t i = 0; i < packages.size(); i++) {
    bool is_target = packages[i] == target;
    if (is_target && add_name) {
      if (!changed[i].Put(uint16_t(next), name, nullptr)) return EFI_OUT_OF_RESOURCES;
      changed[i].set_language_name_id(uint16_t(next));
    }
    if (!changed[i].Put(uint16_t(string_id), value, is_target && font ? &font_value : nullptr))
      return EFI_OUT_OF_RESOURCES;
  }
  std::vector<std::vector<uint8_t>> encoded(packages.size());
  for (size_t i = 0; i < packages.size(); i++) {
    if (!changed[i].Encode(&encoded[i])) return EFI_OUT_OF_RESOURCES;
  }
  for (size_t i = 0; i < packages.size(); i++) {
    *packages[i]->strings = std::move(changed[i]);
    packages[i]->bytes = std::move(encoded[i]);
  }
  *id = EFI_STRING_ID(string_id);
  if (created) AddPackage(l, std::move(created), EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetString(const CHAR8 *language, EFI_HII_HANDLE list, EFI_STRING_ID id,
                                  CHAR16 *text, UINTN *size, EFI_FONT_INFO **font) {
  if (!language || !size || (*size != 0 && !text)) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string lang;
  if (!ReadCallerAscii(language, &lang)) return EFI_INVALID_PARAMETER;
  HiiPackage *pkg = PackageOfLanguage(l, lang);
  const HiiStringEntry *entry = pkg ? pkg->strings->Find(id) : nullptr;
  if (!entry) {
    for (HiiPackage *p : StringPackages(l)) {
      if (p->strings->Find(id)) return EFI_INVALID_LANGUAGE;
    }
    return EFI_NOT_FOUND;
  }
  EFI_STATUS status = CopyOut(entry->text.c_str(), (entry->text.size() + 1) * sizeof(CHAR16), text, size);
  if (status != EFI_SUCCESS || !font) return status;
  *font = nullptr;
  const HiiStringFont *f = entry->has_font ? pkg->strings->FindFont(entry->font_id) : nullptr;
  if (f) {
    size_t bytes = offsetof(EFI_FONT_INFO, FontName) + (f->name.size() + 1) * sizeof(CHAR16);
    void *p = nullptr;
    if (machine_.pool.Allocate(EfiBootServicesData, bytes, &p) != EFI_SUCCESS) return EFI_OUT_OF_RESOURCES;
    auto *info = static_cast<EFI_FONT_INFO *>(p);
    info->FontStyle = f->style;
    info->FontSize = f->size;
    memcpy(info->FontName, f->name.c_str(), (f->name.size() + 1) * sizeof(CHAR16));
    *font = info;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::SetString(EFI_HII_HANDLE list, EFI_STRING_ID id, const CHAR8 *language,
                                  const CHAR16 *text, const EFI_FONT_INFO *font) {
  if (!language || !text) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string lang;
  std::u16string value;
  if (!ReadCallerAscii(language, &lang) || !ReadCallerText(text, &value)) return EFI_INVALID_PARAMETER;
  HiiPackage *pkg = PackageOfLanguage(l, lang);
  if (!pkg) return EFI_NOT_FOUND;
  // The id must be one the list counts: a string of some language, or skipped in this one
  // (a translation not given yet).
  size_t known = 0;
  for (HiiPackage *p : StringPackages(l)) known = std::max(known, p->strings->id_count());
  if (id == 0 || id > known) return EFI_NOT_FOUND;
  HiiStringPackage changed = *pkg->strings;
  HiiStringFont font_value;
  if (font) font_value = FontFrom(font);
  std::vector<uint8_t> encoded;
  if (!changed.Put(id, value, font ? &font_value : nullptr) || !changed.Encode(&encoded))
    return EFI_OUT_OF_RESOURCES;
  *pkg->strings = std::move(changed);
  pkg->bytes = std::move(encoded);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetLanguages(EFI_HII_HANDLE list, CHAR8 *languages, UINTN *size) {
  if (!size || (*size != 0 && !languages)) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string all;
  for (HiiPackage *p : StringPackages(l)) {
    if (!all.empty()) all += ';';
    all += p->strings->primary_language();
  }
  return CopyOut(all.c_str(), all.size() + 1, languages, size);
}

EFI_STATUS HiiDatabase::GetSecondaryLanguages(EFI_HII_HANDLE list, const CHAR8 *primary,
                                              CHAR8 *languages, UINTN *size) {
  if (!primary || !size || (*size != 0 && !languages)) return EFI_INVALID_PARAMETER;
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string lang;
  if (!ReadCallerAscii(primary, &lang)) return EFI_INVALID_PARAMETER;
  HiiPackage *pkg = PackageOfLanguage(l, lang);
  if (!pkg) return EFI_INVALID_LANGUAGE;
  std::string secondary = pkg->strings->secondary_languages();
  return CopyOut(secondary.c_str(), secondary.size() + 1, languages, size);
}

EFI_STATUS HiiDatabase::LookupString(EFI_HII_HANDLE list, EFI_STRING_ID id, const char *language,
                                     std::u16string *text) {
  HiiPackageList *l = Find(list);
  if (!l) return EFI_NOT_FOUND;
  std::string lang = language ? language : "";
  if (lang.empty()) {
    // The platform's current language, as the setup program keeps it.
    char buf[64] = {};
    UINTN n = sizeof(buf) - 1;
    if (machine_.variables.Get(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &n, buf) == EFI_SUCCESS)
      lang.assign(buf, strnlen(buf, n));
    if (lang.empty()) lang = "en-US";
  }
  HiiPackage *pkg = PackageOfLanguage(l, lang);
  const HiiStringEntry *entry = pkg ? pkg->strings->Find(id) : nullptr;
  if (!entry) return EFI_NOT_FOUND;
  *text = entry->text;
  return EFI_SUCCESS;
}

}  // namespace host
