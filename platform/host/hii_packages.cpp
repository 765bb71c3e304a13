// Readers of HII packages (UEFI 2.x section 33.3) and the canonical string-package
// encoder of the simulated machine's HII database.
#include "platform/host/hii_packages.h"

#include <cstring>

#include "platform/host/device_path_text.h"

namespace host {

namespace {

// Builds the "what at offset n" part of an error text; offsets count from the start of the buffer
// being parsed.
std::string At(const char *what, size_t offset) {
  return std::string(what) + " at offset " + std::to_string(offset);
}

// Returns false whatever happens, so a parser can record its message and give up in one return
// statement. A null `error` drops the message.
bool Fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

void PutU8(std::vector<uint8_t> *b, uint8_t v) { b->push_back(v); }
// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. PutU32 follows the
// same order.
void PutU16(std::vector<uint8_t> *b, uint16_t v) {
  b->push_back(v & 0xFF);
  b->push_back(v >> 8);
}
void PutU32(std::vector<uint8_t> *b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back((v >> (8 * i)) & 0xFF);
}
// Writes two bytes per character plus a two-byte zero, so "Ab" takes 6 bytes. ByteCursor::Ucs2z
// reads this form back.
void PutUcs2z(std::vector<uint8_t> *b, const std::u16string &text) {
  for (char16_t c : text) PutU16(b, c);
  PutU16(b, 0);
}

// Folds ASCII letters without consulting the C locale, so language tags compare the same on any
// host.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// SCSU bytes that are not tags: in the initial state they stand for themselves (ASCII and
// the default window 0x80 -> U+0080..U+00FF). NUL, TAB, LF and CR pass through too.
bool IsPlainScsuByte(uint8_t b) { return b >= 0x20 || b == 0x09 || b == 0x0A || b == 0x0D; }

}  // namespace

// --- ByteCursor ---------------------------------------------------------------------------

bool ByteCursor::Skip(size_t n) {
  // Comparing with remaining() rather than testing pos_ + n means a huge n cannot wrap round. As
  // with the other cursor reads, a failure moves nothing.
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

bool ByteCursor::U8(uint8_t *v) {
  if (remaining() < 1) return false;
  *v = data_[pos_++];
  return true;
}

// Assembled from single bytes, so the data may lie at an odd address. On failure `v` keeps its old
// value.
bool ByteCursor::U16(uint16_t *v) {
  if (remaining() < 2) return false;
  *v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return true;
}

bool ByteCursor::U32(uint32_t *v) {
  if (remaining() < 4) return false;
  uint32_t r = 0;
  // Starts at the highest byte and shifts down to the lowest: bytes 34 00 00 04 give 0x04000034.
  for (int i = 3; i >= 0; i--) r = (r << 8) | data_[pos_ + i];
  *v = r;
  pos_ += 4;
  return true;
}

bool ByteCursor::Guid(EFI_GUID *v) {
  if (remaining() < sizeof(EFI_GUID)) return false;
  // Copied with memcpy because a GUID inside a package need not be aligned for EFI_GUID.
  memcpy(v, data_ + pos_, sizeof(EFI_GUID));
  pos_ += sizeof(EFI_GUID);
  return true;
}

// Scans with a local position and commits pos_ and `text` once the terminator is found, so an
// unterminated string changes neither. Bytes 41 00 42 00 00 00 give "AB" and advance the cursor by
// 6. A lone last byte is never taken as half a character.
bool ByteCursor::Ucs2z(std::u16string *text) {
  std::u16string out;
  for (size_t p = pos_; p + 2 <= size_; p += 2) {
    char16_t c = char16_t(data_[p] | (data_[p + 1] << 8));
    if (c == 0) {
      pos_ = p + 2;
      *text = std::move(out);
      return true;
    }
    out.push_back(c);
  }
  return false;
}

bool ByteCursor::Bytesz(std::string *text) {
  // The search stops at the buffer's end, so a missing NUL is a failure and not a read past the
  // data.
  const void *end = memchr(data_ + pos_, 0, remaining());
  if (!end) return false;
  size_t n = static_cast<const uint8_t *>(end) - (data_ + pos_);
  text->assign(reinterpret_cast<const char *>(data_ + pos_), n);
  // Steps over the NUL too, which is not part of `text`.
  pos_ += n + 1;
  return true;
}

// --- Package lists ------------------------------------------------------------------------

bool ParsePackageList(const uint8_t *data, size_t size, std::vector<PackageView> *packages,
                      std::string *error) {
  // Cleared first, so the result never mixes with an earlier list. After a failure the vector
  // still holds the packages found before the bad one.
  packages->clear();
  if (size < sizeof(EFI_HII_PACKAGE_LIST_HEADER))
    return Fail(error, "package list shorter than its header");
  ByteCursor c(data, size);
  // The header's fields are not read here: `size` alone bounds the walk. The check above
  // guarantees that this skip succeeds.
  c.Skip(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  while (true) {
    size_t offset = c.pos();
    uint32_t word;
    if (!c.U32(&word)) return Fail(error, At("package list ends without an END package", offset));
    // The package header is one word, with the length in the low 24 bits and the type in the top
    // byte: 0x04000034 is a type 4 package of 52 bytes, header included.
    size_t length = word & 0xFFFFFF;
    uint8_t type = uint8_t(word >> 24);
    // A length below the header size would make the subtraction at the loop's end wrap, so it is
    // refused first.
    if (length < sizeof(EFI_HII_PACKAGE_HEADER))
      return Fail(error, At("package shorter than its header", offset));
    if (length > size - offset) return Fail(error, At("package runs past the list's end", offset));
    // The END package finishes the list and is not added to `packages`; bytes after it are
    // ignored.
    if (type == EFI_HII_PACKAGE_END) return true;
    // The view holds an offset from the list's start and a length that includes the package
    // header, not a copy of the bytes.
    packages->push_back({type, offset, length});
    c.Skip(length - sizeof(EFI_HII_PACKAGE_HEADER));
  }
}

// Whole tags must agree apart from ASCII case: "en-US" matches "EN-us" but not "en".
bool SameLanguage(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// --- String packages ----------------------------------------------------------------------

namespace {

// Walks the string blocks of one package into `out`.
class StringBlockReader {
 public:
  // The reader appends to the caller's containers, and a string's id is its position in `entries`
  // plus one. `entries` should therefore start empty, as it does in HiiStringPackage::Parse, or
  // the ids would be shifted.
  StringBlockReader(const uint8_t *data, size_t size, size_t start,
                    std::vector<HiiStringEntry> *entries, std::map<uint8_t, HiiStringFont> *fonts)
      : c_(data, size), start_(start), entries_(entries), fonts_(fonts) {}

  bool Run(std::string *error) {
    // Parse has already checked that start_ lies inside the package, so the result of this skip is
    // not tested.
    c_.Skip(start_);
    while (true) {
      // Remembered before the type byte is read, so errors point at the start of the block.
      size_t at = c_.pos();
      uint8_t type;
      if (!c_.U8(&type)) return Fail(error, At("string blocks end without an END block", at));
      bool ok = true;
      switch (type) {
        case EFI_HII_SIBT_END:
          return true;
        case EFI_HII_SIBT_STRING_UCS2:
          ok = Ucs2Strings(1, false);
          break;
        case EFI_HII_SIBT_STRING_UCS2_FONT:
          ok = Ucs2Strings(1, true);
          break;
        case EFI_HII_SIBT_STRINGS_UCS2:
          ok = Ucs2Strings(0, false);
          break;
        case EFI_HII_SIBT_STRINGS_UCS2_FONT:
          ok = Ucs2Strings(0, true);
          break;
        case EFI_HII_SIBT_STRING_SCSU:
          ok = ScsuStrings(1, false);
          break;
        case EFI_HII_SIBT_STRING_SCSU_FONT:
          ok = ScsuStrings(1, true);
          break;
        case EFI_HII_SIBT_STRINGS_SCSU:
          ok = ScsuStrings(0, false);
          break;
        case EFI_HII_SIBT_STRINGS_SCSU_FONT:
          ok = ScsuStrings(0, true);
          break;
        case EFI_HII_SIBT_DUPLICATE: {
          uint16_t id;
          ok = c_.U16(&id);
          // A duplicate names an earlier string of the same package.
          if (ok && (id == 0 || id > entries_->size() || !(*entries_)[id - 1].present)) {
            detail_ = "duplicate of string id " + std::to_string(id) + ", which is not an earlier string";
            ok = false;
          }
          // The copy takes the next free id: with three entries so far, a duplicate of id 2
          // becomes id 4. It carries over the font as well as the text.
          if (ok) {
            HiiStringEntry copy = (*entries_)[id - 1];
            ok = Append(copy);
          }
          break;
        }
        case EFI_HII_SIBT_SKIP1: {
          uint8_t n;
          ok = c_.U8(&n) && SkipIds(n);
          break;
        }
        case EFI_HII_SIBT_SKIP2: {
          uint16_t n;
          ok = c_.U16(&n) && SkipIds(n);
          break;
        }
        case EFI_HII_SIBT_EXT1:
        case EFI_HII_SIBT_EXT2:
        case EFI_HII_SIBT_EXT4:
          ok = Extended(type);
          break;
        default:
          return Fail(error, At(("unknown string block type " + std::to_string(type)).c_str(), at));
      }
      if (!ok) {
        // Helpers set detail_ for a specific fault and leave it empty when a read ran out of
        // bytes, which is why empty selects the general message.
        std::string what = detail_.empty() ? "string block runs past the package's end" : detail_;
        return Fail(error, what + " (block at offset " + std::to_string(at) + ")");
      }
    }
  }

 private:
  bool Append(const HiiStringEntry &e) {
    // Ids are 16 bits wide and 0 is not a valid id, which leaves 65535 entries at most.
    if (entries_->size() >= 0xFFFF) {
      detail_ = "more than 65535 string ids";
      return false;
    }
    entries_->push_back(e);
    return true;
  }

  bool SkipIds(size_t n) {
    if (entries_->size() + n > 0xFFFF) {
      detail_ = "skip past string id 65535";
      return false;
    }
    // Skipped ids become entries that are not present, so later strings keep their numbers. With
    // two entries, a skip of 3 makes the next string id 6.
    entries_->resize(entries_->size() + n);
    return true;
  }

  // count 0: a STRINGS block whose count follows (after the font id for font forms).
  bool Ucs2Strings(size_t count, bool with_font) {
    uint8_t font = 0;
    // The font id comes before the count in the block, so these two reads must stay in this order.
    // One font id applies to the whole block.
    if (with_font && !c_.U8(&font)) return false;
    if (count == 0) {
      uint16_t n;
      if (!c_.U16(&n)) return false;
      count = n;
    }
    for (size_t i = 0; i < count; i++) {
      HiiStringEntry e;
      e.present = true;
      e.has_font = with_font;
      e.font_id = font;
      if (!c_.Ucs2z(&e.text) || !Append(e)) return false;
    }
    return true;
  }

  bool ScsuStrings(size_t count, bool with_font) {
    uint8_t font = 0;
    if (with_font && !c_.U8(&font)) return false;
    if (count == 0) {
      uint16_t n;
      if (!c_.U16(&n)) return false;
      count = n;
    }
    for (size_t i = 0; i < count; i++) {
      std::string bytes;
      if (!c_.Bytesz(&bytes)) return false;
      HiiStringEntry e;
      e.present = true;
      e.has_font = with_font;
      e.font_id = font;
      for (unsigned char b : bytes) {
        // A single tag byte fails the whole package: decoding it would need SCSU state that this
        // reader does not keep.
        if (!IsPlainScsuByte(b)) {
          detail_ = "SCSU string with tag bytes (not supported)";
          return false;
        }
        // Each byte widens to the code point of the same value, so 0xE9 becomes U+00E9.
        e.text.push_back(char16_t(b));
      }
      if (!Append(e)) return false;
    }
    return true;
  }

  // Handles the three extended forms, which differ in the width of their length field. The length
  // covers the whole block, including the bytes already read. An EXT2 font block of length 17 has
  // a 4-byte header, leaving 13 bytes: id 1, size 2, style 4 and a two-letter name with its
  // terminator, 6.
  bool Extended(uint8_t type) {
    uint8_t type2;
    if (!c_.U8(&type2)) return false;
    size_t header = 0;
    size_t length = 0;
    if (type == EFI_HII_SIBT_EXT1) {
      uint8_t n;
      if (!c_.U8(&n)) return false;
      header = sizeof(EFI_HII_SIBT_EXT1_BLOCK), length = n;
    } else if (type == EFI_HII_SIBT_EXT2) {
      uint16_t n;
      if (!c_.U16(&n)) return false;
      header = sizeof(EFI_HII_SIBT_EXT2_BLOCK), length = n;
    } else {
      uint32_t n;
      if (!c_.U32(&n)) return false;
      header = sizeof(EFI_HII_SIBT_EXT4_BLOCK), length = n;
    }
    // Must come before the subtractions below, which are unsigned and would wrap.
    if (length < header) {
      detail_ = "extended block shorter than its header";
      return false;
    }
    if (length - header > c_.remaining()) return false;
    // A cursor of its own keeps the font name from running into the next block. It has to be made
    // before the skip, while here() still points at the body; the skip then passes the whole
    // block, even if the name ends early.
    ByteCursor body(c_.here(), length - header);
    c_.Skip(length - header);
    if (type2 != EFI_HII_SIBT_FONT) return true;  // no other extended block means anything here
    uint8_t font_id;
    HiiStringFont font;
    if (!body.U8(&font_id) || !body.U16(&font.size) || !body.U32(&font.style) ||
        !body.Ucs2z(&font.name)) {
      detail_ = "font block shorter than its font name";
      return false;
    }
    (*fonts_)[font_id] = font;
    return true;
  }

  ByteCursor c_;
  size_t start_;
  std::vector<HiiStringEntry> *entries_;
  std::map<uint8_t, HiiStringFont> *fonts_;
  // Reason for the last failure, empty if the data simply ran out.
  std::string detail_;
};

}  // namespace

bool HiiStringPackage::Parse(const uint8_t *data, size_t size, HiiStringPackage *out,
                             std::string *error) {
  // Everything is parsed into a local package and moved to `out` at the end, so a failure leaves
  // the caller's package as it was.
  HiiStringPackage pkg;
  ByteCursor c(data, size);
  uint32_t word, hdr_size, info_offset;
  if (!c.U32(&word) || !c.U32(&hdr_size) || !c.U32(&info_offset))
    return Fail(error, "string package shorter than its header");
  // `size` must be this package's exact length, as in the views from ParsePackageList, and not the
  // room left in a larger buffer.
  if ((word & 0xFFFFFF) != size || (word >> 24) != EFI_HII_PACKAGE_STRINGS)
    return Fail(error, "string package header does not match the package");
  for (int i = 0; i < 16; i++) {
    uint16_t ch;
    if (!c.U16(&ch)) return Fail(error, "string package shorter than its header");
    pkg.language_window_[i] = ch;
  }
  if (!c.U16(&pkg.language_name_id_)) return Fail(error, "string package shorter than its header");
  if (!c.Bytesz(&pkg.language_))
    return Fail(error, "string package language is not terminated within the package");
  if (pkg.language_.empty()) return Fail(error, "string package names no language");
  // At this point the cursor stands just after the language's NUL, so HdrSize may not be smaller
  // than that. With "en-US" the fixed fields take 46 bytes and the language 6, making 52 the least
  // value allowed.
  if (hdr_size < c.pos() || hdr_size > size)
    return Fail(error, "string package HdrSize " + std::to_string(hdr_size) +
                           " does not cover its language or runs past the package");
  if (info_offset < hdr_size || info_offset >= size)
    return Fail(error, "string package StringInfoOffset " + std::to_string(info_offset) +
                           " lies outside the package's string blocks");
  StringBlockReader reader(data, size, info_offset, &pkg.entries_, &pkg.fonts_);
  if (!reader.Run(error)) return false;
  *out = std::move(pkg);
  return true;
}

HiiStringPackage HiiStringPackage::Empty(const std::string &language, uint16_t language_name_id) {
  HiiStringPackage pkg;
  pkg.language_ = language;
  pkg.language_name_id_ = language_name_id;
  return pkg;
}

// The language field can hold a list separated by semicolons: "en-US;fr" has the primary language
// "en-US" and the secondary "fr". Without a semicolon the whole field is primary.
std::string HiiStringPackage::primary_language() const {
  size_t semi = language_.find(';');
  return semi == std::string::npos ? language_ : language_.substr(0, semi);
}

std::string HiiStringPackage::secondary_languages() const {
  size_t semi = language_.find(';');
  return semi == std::string::npos ? std::string() : language_.substr(semi + 1);
}

// Null covers id 0, ids past the end and skipped ids alike. The pointer goes into a vector, so a
// Put that grows the package can invalidate it.
const HiiStringEntry *HiiStringPackage::Find(uint16_t id) const {
  if (id == 0 || id > entries_.size()) return nullptr;
  const HiiStringEntry &e = entries_[id - 1];
  return e.present ? &e : nullptr;
}

const HiiStringFont *HiiStringPackage::FindFont(uint8_t font_id) const {
  auto it = fonts_.find(font_id);
  return it == fonts_.end() ? nullptr : &it->second;
}

// Reuses the id of an equal font, otherwise takes the lowest free one. Fails when all 256 ids hold
// other fonts.
bool HiiStringPackage::AddFontId(const HiiStringFont &font, uint8_t *font_id) {
  for (auto &f : fonts_) {
    if (f.second == font) {
      *font_id = f.first;
      return true;
    }
  }
  // The counter is wider than the id: a uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (unsigned id = 0; id <= 0xFF; id++) {
    if (!fonts_.count(uint8_t(id))) {
      fonts_[uint8_t(id)] = font;
      *font_id = uint8_t(id);
      return true;
    }
  }
  return false;
}

bool HiiStringPackage::Put(uint16_t id, const std::u16string &text, const HiiStringFont *font) {
  if (id == 0) return false;
  uint8_t font_id = 0;
  // Done before the entries are touched, so running out of font ids leaves the strings unchanged.
  if (font && !AddFontId(*font, &font_id)) return false;
  // Any gap is filled with absent entries: putting id 5 into a package of two strings leaves 3 and
  // 4 absent.
  if (entries_.size() < id) entries_.resize(id);
  HiiStringEntry &e = entries_[id - 1];
  e.present = true;
  e.text = text;
  // A null font keeps whatever font the entry already had; it does not clear it.
  if (font) {
    e.has_font = true;
    e.font_id = font_id;
  }
  return true;
}

// Writes the header, then the font blocks, then one block per string or run of absent ids. Strings
// read from SCSU, multi-string or duplicate blocks all come out as single UCS-2 blocks, with the
// same ids. Returns false, leaving `bytes` alone, if a font block or the package is too long for
// its length field.
bool HiiStringPackage::Encode(std::vector<uint8_t> *bytes) const {
  std::vector<uint8_t> b;
  size_t hdr_size = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + language_.size() + 1;
  PutU32(&b, 0);  // length and type, filled in below
  PutU32(&b, uint32_t(hdr_size));
  // The same value serves as HdrSize and StringInfoOffset, because the blocks start directly after
  // the language.
  PutU32(&b, uint32_t(hdr_size));
  for (char16_t c : language_window_) PutU16(&b, c);
  PutU16(&b, language_name_id_);
  b.insert(b.end(), language_.begin(), language_.end());
  PutU8(&b, 0);
  for (auto &f : fonts_) {
    // Counts the block's own header: 11 bytes precede the name, so a two-letter name gives 11 + 2
    // * 3 = 17. Extended expects the same count.
    size_t length = offsetof(EFI_HII_SIBT_FONT_BLOCK, FontName) + 2 * (f.second.name.size() + 1);
    if (length > 0xFFFF) return false;
    PutU8(&b, EFI_HII_SIBT_EXT2);
    PutU8(&b, EFI_HII_SIBT_FONT);
    PutU16(&b, uint16_t(length));
    PutU8(&b, f.first);
    PutU16(&b, f.second.size);
    PutU32(&b, f.second.style);
    PutUcs2z(&b, f.second.name);
  }
  size_t i = 0;
  while (i < entries_.size()) {
    if (!entries_[i].present) {
      // Absent ids must be written as skips, or the strings after them would be renumbered. A run
      // of 300 exceeds SKIP1's single byte and goes out as SKIP2 with 2C 01; no run exceeds 65535,
      // since ids are 16 bits.
      size_t run = 0;
      while (i + run < entries_.size() && !entries_[i + run].present) run++;
      if (run <= 0xFF) {
        PutU8(&b, EFI_HII_SIBT_SKIP1);
        PutU8(&b, uint8_t(run));
      } else {
        PutU8(&b, EFI_HII_SIBT_SKIP2);
        PutU16(&b, uint16_t(run));
      }
      i += run;
      continue;
    }
    const HiiStringEntry &e = entries_[i];
    if (e.has_font) {
      PutU8(&b, EFI_HII_SIBT_STRING_UCS2_FONT);
      PutU8(&b, e.font_id);
    } else {
      PutU8(&b, EFI_HII_SIBT_STRING_UCS2);
    }
    PutUcs2z(&b, e.text);
    i++;
  }
  PutU8(&b, EFI_HII_SIBT_END);
  if (b.size() > EFI_HII_PACKAGE_MAX_LENGTH) return false;
  // The final size is known only now, so the first four bytes are patched in place, low byte
  // first.
  uint32_t word = uint32_t(b.size()) | (uint32_t(EFI_HII_PACKAGE_STRINGS) << 24);
  for (int k = 0; k < 4; k++) b[k] = (word >> (8 * k)) & 0xFF;
  *bytes = std::move(b);
  return true;
}

// --- Simplified fonts and device paths ------------------------------------------------------

bool ParseSimpleFontPackage(const uint8_t *data, size_t size, SimpleFontView *out,
                            std::string *error) {
  ByteCursor c(data, size);
  uint16_t narrow, wide;
  if (!c.Skip(sizeof(EFI_HII_PACKAGE_HEADER)) || !c.U16(&narrow) || !c.U16(&wide))
    return Fail(error, "simplified font package shorter than its header");
  // Both tables are checked together before any pointer is handed out: 95 narrow glyphs of 22
  // bytes and 2 wide ones of 44 need 2178 bytes. Extra bytes after the tables are accepted.
  size_t need = size_t(narrow) * sizeof(EFI_NARROW_GLYPH) + size_t(wide) * sizeof(EFI_WIDE_GLYPH);
  if (need > c.remaining())
    return Fail(error, "simplified font package holds fewer glyphs than it counts (" +
                           std::to_string(narrow) + " narrow, " + std::to_string(wide) + " wide)");
  // The view points into `data` and copies nothing. RebuildGlyphIndex keeps such pointers in its
  // glyphs, so the package's bytes must stay in place for as long as that index is used.
  out->narrow = c.here();
  out->narrow_count = narrow;
  // The wide glyphs follow the last narrow one with no gap.
  out->wide = c.here() + size_t(narrow) * sizeof(EFI_NARROW_GLYPH);
  out->wide_count = wide;
  return true;
}

bool CheckDevicePathPackage(const uint8_t *data, size_t size, std::string *error) {
  // `size` must be at least the package header's, or this subtraction wraps; packages found by
  // ParsePackageList meet that.
  size_t body = size - sizeof(EFI_HII_PACKAGE_HEADER);
  if (DevicePathSize(data + sizeof(EFI_HII_PACKAGE_HEADER), body) == 0)
    return Fail(error, "device-path package does not hold a well-formed device path");
  return true;
}

}  // namespace host
