// Writers of HII packages (see package_writer.h).
#include "tools/hii/package_writer.h"

#include <cstring>
#include <stdexcept>

namespace fwtools {

// Builds HII packages as byte vectors, with integers appended low byte first, so 0x1234 goes out
// as 34 12. StringPackageWriter collects its blocks in blocks_ in call order, while next_id_
// tracks the id the next string would get. Finish puts the string package header before those
// blocks and passes the result to HiiPackage, which adds the common header. HiiPackageList then
// joins finished packages behind a list header and closes them with an END package.
void PutU16(Bytes *b, uint16_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}

void PutU32(Bytes *b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back(uint8_t(v >> (8 * i)));
}

void PutUcs2z(Bytes *b, const std::u16string &text) {
  for (char16_t c : text) PutU16(b, c);
  PutU16(b, 0);
}

Bytes HiiPackage(uint8_t type, const Bytes &body) {
  size_t length = sizeof(EFI_HII_PACKAGE_HEADER) + body.size();
  if (length > EFI_HII_PACKAGE_MAX_LENGTH) throw std::length_error("HII package longer than 16 MiB");
  Bytes b;
  // The length counts the header too and shares one 32-bit word with the type in the top byte: a
  // 10-byte body of type 4 gives 0x0400000E.
  PutU32(&b, uint32_t(length) | (uint32_t(type) << 24));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes HiiPackageList(const EFI_GUID &guid, const std::vector<Bytes> &packages) {
  // The header starts as zeros because the length is known only once the END package is in; it is
  // patched at the end.
  Bytes b(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  memcpy(b.data(), &guid, sizeof(guid));
  for (const Bytes &p : packages) b.insert(b.end(), p.begin(), p.end());
  Bytes end = HiiPackage(EFI_HII_PACKAGE_END, {});
  b.insert(b.end(), end.begin(), end.end());
  if (b.size() > UINT32_MAX) throw std::length_error("HII package list longer than 4 GiB");
  uint32_t length = uint32_t(b.size());
  memcpy(b.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length, sizeof(length));
  return b;
}

StringPackageWriter::StringPackageWriter(const std::string &language, uint16_t language_name_id)
    : language_(language), language_name_id_(language_name_id) {}

void StringPackageWriter::Ucs2(const std::u16string &text) {
  blocks_.push_back(EFI_HII_SIBT_STRING_UCS2);
  PutUcs2z(&blocks_, text);
  next_id_++;
}

void StringPackageWriter::Ucs2Font(uint8_t font_id, const std::u16string &text) {
  blocks_.push_back(EFI_HII_SIBT_STRING_UCS2_FONT);
  blocks_.push_back(font_id);
  PutUcs2z(&blocks_, text);
  next_id_++;
}

void StringPackageWriter::Ucs2Run(const std::vector<std::u16string> &texts) {
  blocks_.push_back(EFI_HII_SIBT_STRINGS_UCS2);
  PutU16(&blocks_, uint16_t(texts.size()));
  for (const auto &t : texts) PutUcs2z(&blocks_, t);
  next_id_ += texts.size();
}

void StringPackageWriter::Ucs2RunFont(uint8_t font_id, const std::vector<std::u16string> &texts) {
  blocks_.push_back(EFI_HII_SIBT_STRINGS_UCS2_FONT);
  blocks_.push_back(font_id);
  PutU16(&blocks_, uint16_t(texts.size()));
  for (const auto &t : texts) PutUcs2z(&blocks_, t);
  next_id_ += texts.size();
}

void StringPackageWriter::Scsu(const std::string &bytes) {
  blocks_.push_back(EFI_HII_SIBT_STRING_SCSU);
  blocks_.insert(blocks_.end(), bytes.begin(), bytes.end());
  blocks_.push_back(0);
  next_id_++;
}

// Only the id of the existing string is stored; the duplicate takes an id of its own.
void StringPackageWriter::Duplicate(uint16_t id) {
  blocks_.push_back(EFI_HII_SIBT_DUPLICATE);
  PutU16(&blocks_, id);
  next_id_++;
}

void StringPackageWriter::Skip1(uint8_t count) {
  blocks_.push_back(EFI_HII_SIBT_SKIP1);
  blocks_.push_back(count);
  next_id_ += count;
}

void StringPackageWriter::Skip2(uint16_t count) {
  blocks_.push_back(EFI_HII_SIBT_SKIP2);
  PutU16(&blocks_, count);
  next_id_ += count;
}

// Counts over 255 go out in SKIP2 blocks of at most 65535: 65635 becomes a SKIP2 of 65535 and a
// SKIP1 of 100, while 300 is a single SKIP2. A count of 0 writes nothing.
void StringPackageWriter::Skip(size_t count) {
  while (count > 0xFF) {
    size_t n = count > 0xFFFF ? 0xFFFF : count;
    Skip2(uint16_t(n));
    count -= n;
  }
  if (count) Skip1(uint8_t(count));
}

void StringPackageWriter::Font(uint8_t font_id, uint16_t size, uint32_t style, const std::u16string &name) {
  Bytes body;
  body.push_back(font_id);
  PutU16(&body, size);
  PutU32(&body, style);
  PutUcs2z(&body, name);
  Extended(EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT, body);
}

// The length field covers the whole block: two type bytes, the field itself (1, 2 or 4 bytes) and
// the body, hence the 3, 4 and 6 added. A block_type other than EXT1 and EXT2 gets the 4-byte
// field.
void StringPackageWriter::Extended(uint8_t block_type, uint8_t type2, const Bytes &body) {
  blocks_.push_back(block_type);
  blocks_.push_back(type2);
  switch (block_type) {
    case EFI_HII_SIBT_EXT1:
      if (body.size() + 3 > 0xFF) throw std::length_error("EXT1 block longer than 255 bytes");
      blocks_.push_back(uint8_t(body.size() + 3));
      break;
    case EFI_HII_SIBT_EXT2:
      if (body.size() + 4 > 0xFFFF) throw std::length_error("EXT2 block longer than 65535 bytes");
      PutU16(&blocks_, uint16_t(body.size() + 4));
      break;
    default:
      PutU32(&blocks_, uint32_t(body.size() + 6));
      break;
  }
  blocks_.insert(blocks_.end(), body.begin(), body.end());
}

void StringPackageWriter::Raw(const Bytes &bytes) { blocks_.insert(blocks_.end(), bytes.begin(), bytes.end()); }

void StringPackageWriter::End() {
  blocks_.push_back(EFI_HII_SIBT_END);
  ended_ = true;
}

Bytes StringPackageWriter::Finish() const {
  Bytes body;
  // Counted from the package start, common header included, so the blocks follow the language's
  // zero byte directly: "en-US" gives 46 + 5 + 1 = 52.
  size_t hdr_size = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) + language_.size() + 1;
  PutU32(&body, uint32_t(hdr_size));  // HdrSize
  PutU32(&body, uint32_t(hdr_size));  // StringInfoOffset
  body.resize(body.size() + 32, 0);   // LanguageWindow
  PutU16(&body, language_name_id_);
  body.insert(body.end(), language_.begin(), language_.end());
  body.push_back(0);
  body.insert(body.end(), blocks_.begin(), blocks_.end());
  // END goes into the local body, not into blocks_, so Finish leaves the writer unchanged and can
  // be called again.
  if (!ended_) body.push_back(EFI_HII_SIBT_END);
  return HiiPackage(EFI_HII_PACKAGE_STRINGS, body);
}

}  // namespace fwtools
