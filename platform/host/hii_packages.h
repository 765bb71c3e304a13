// Readers of HII packages for the simulated machine's HII database (UEFI 2.x section
// 33.3): the package list and its packages, string packages with every string-information
// block form, simplified font packages, and the canonical re-encoding of a string package
// after strings were changed. Everything comes from drivers and files, so every length,
// count and offset is checked against the bytes actually held; a bad package is refused
// with a message naming what is wrong and where, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/hii.h"

namespace host {

// A bounded little-endian reader over a byte span: every read checks what remains and
// fails (returns false, position unchanged) instead of reading past the end.
class ByteCursor {
 public:
  ByteCursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t *here() const { return data_ + pos_; }

  bool Skip(size_t n);
  bool U8(uint8_t *v);
  bool U16(uint16_t *v);
  bool U32(uint32_t *v);
  bool Guid(EFI_GUID *v);
  // A null-terminated UCS-2 string (terminator consumed, not stored).
  bool Ucs2z(std::u16string *text);
  // A null-terminated byte string (terminator consumed, not stored).
  bool Bytesz(std::string *text);

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// One package of a package list as found in the caller's bytes.
struct PackageView {
  uint8_t type = 0;
  size_t offset = 0;  // from the package-list header
  size_t length = 0;  // the whole package, header included
};

// Largest package list the database takes (the lists of a whole firmware stay far below).
constexpr size_t kMaxPackageListSize = 64u << 20;

// Checks the framing of a package list of `size` bytes: the header, every package header
// (at least 4 bytes, within the list), an END package. Packages after END are ignored.
// The END package itself is not listed.
bool ParsePackageList(const uint8_t *data, size_t size, std::vector<PackageView> *packages,
                      std::string *error);

// A font a string package defines (EFI_HII_SIBT_FONT) and its strings may name.
struct HiiStringFont {
  uint16_t size = 0;
  uint32_t style = 0;
  std::u16string name;
  bool operator==(const HiiStringFont &o) const {
    return size == o.size && style == o.style && name == o.name;
  }
};

// One string id of a string package.
struct HiiStringEntry {
  bool present = false;  // false: the id was skipped in this package
  std::u16string text;
  bool has_font = false;
  uint8_t font_id = 0;
};

// A string package decoded: its header fields and one entry per id, ids counted from 1
// in block order (entry i is id i + 1).
class HiiStringPackage {
 public:
  // Decodes a whole package (header included). SCSU strings are taken only when they use
  // no SCSU tag bytes (then each byte is its own Latin-1 character); other SCSU text is
  // refused. EXT blocks other than FONT are passed over by their length.
  static bool Parse(const uint8_t *data, size_t size, HiiStringPackage *out, std::string *error);
  // A package of its own with no strings.
  static HiiStringPackage Empty(const std::string &language, uint16_t language_name_id);

  // The package in the canonical block forms: the FONT blocks, then UCS2 / UCS2_FONT
  // strings with SKIP1 / SKIP2 over absent ids, then END. False when it would not fit the
  // 24-bit package length.
  bool Encode(std::vector<uint8_t> *bytes) const;

  const std::string &language_field() const { return language_; }  // as stored
  std::string primary_language() const;
  std::string secondary_languages() const;  // after the first ';', or ""
  uint16_t language_name_id() const { return language_name_id_; }
  void set_language_name_id(uint16_t id) { language_name_id_ = id; }

  // Number of ids the package counts (strings and skipped ids, up to the last block).
  size_t id_count() const { return entries_.size(); }
  const HiiStringEntry *Find(uint16_t id) const;
  const HiiStringFont *FindFont(uint8_t font_id) const;
  // Stores `text` under `id`, growing the package with skipped ids up to it. `font` (or
  // null to keep what the id had) names the font; a font not yet defined gets a free id.
  // False when the package has no free font id left.
  bool Put(uint16_t id, const std::u16string &text, const HiiStringFont *font);

 private:
  bool AddFontId(const HiiStringFont &font, uint8_t *font_id);

  std::string language_;
  uint16_t language_name_id_ = 0;
  char16_t language_window_[16] = {};
  std::vector<HiiStringEntry> entries_;
  std::map<uint8_t, HiiStringFont> fonts_;
};

// Case-insensitive comparison of RFC 4646 language tags (ASCII).
bool SameLanguage(const std::string &a, const std::string &b);

// A simplified font package checked against its length: the glyph records it holds.
struct SimpleFontView {
  const uint8_t *narrow = nullptr;  // EFI_NARROW_GLYPH records (unaligned)
  size_t narrow_count = 0;
  const uint8_t *wide = nullptr;  // EFI_WIDE_GLYPH records (unaligned)
  size_t wide_count = 0;
};
bool ParseSimpleFontPackage(const uint8_t *data, size_t size, SimpleFontView *out,
                            std::string *error);

// Checks a device-path package: a well-formed device path fills it.
bool CheckDevicePathPackage(const uint8_t *data, size_t size, std::string *error);

}  // namespace host
