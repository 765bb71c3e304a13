// Writers of HII packages for the build tools and the tests' fixtures (UEFI 2.x section
// 33.3): package lists, string packages block by block (every SIBT form, including the
// ones the string compiler itself never emits), and generic packages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uefi/hii.h"

namespace fwtools {

using Bytes = std::vector<uint8_t>;

// A package: the 4-byte header (length, type) followed by `body`.
Bytes HiiPackage(uint8_t type, const Bytes &body);
// A package list: header with `guid` and the total length, the packages, an END package.
Bytes HiiPackageList(const EFI_GUID &guid, const std::vector<Bytes> &packages);

// One string package, written block by block in the order of the calls. Ids count from 1
// in block order, as the reader counts them; next_id() tells the id the next string gets.
class StringPackageWriter {
 public:
  explicit StringPackageWriter(const std::string &language, uint16_t language_name_id = 0);

  void Ucs2(const std::u16string &text);                               // STRING_UCS2
  void Ucs2Font(uint8_t font_id, const std::u16string &text);          // STRING_UCS2_FONT
  void Ucs2Run(const std::vector<std::u16string> &texts);              // STRINGS_UCS2
  void Ucs2RunFont(uint8_t font_id, const std::vector<std::u16string> &texts);  // STRINGS_UCS2_FONT
  void Scsu(const std::string &bytes);                                 // STRING_SCSU
  void Duplicate(uint16_t id);                                         // DUPLICATE
  void Skip1(uint8_t count);                                           // SKIP1
  void Skip2(uint16_t count);                                          // SKIP2
  void Skip(size_t count);  // SKIP1 / SKIP2 blocks covering `count` ids
  void Font(uint8_t font_id, uint16_t size, uint32_t style, const std::u16string &name);  // EXT2 FONT
  // An extended block (EXT1, EXT2 or EXT4 by `block_type`) of type `type2` around `body`.
  void Extended(uint8_t block_type, uint8_t type2, const Bytes &body);
  void Raw(const Bytes &bytes);  // bytes as they are (for malformed fixtures)
  void End();                    // END (Finish adds one when it was not written)
  void LeaveUnended() { ended_ = true; }  // Finish adds no END (for malformed fixtures)

  uint16_t next_id() const { return uint16_t(next_id_); }
  // The whole package, header included.
  Bytes Finish() const;

 private:
  std::string language_;
  uint16_t language_name_id_;
  Bytes blocks_;
  size_t next_id_ = 1;
  bool ended_ = false;
};

// Little helpers shared by the writers.
void PutU16(Bytes *b, uint16_t v);
void PutU32(Bytes *b, uint32_t v);
void PutUcs2z(Bytes *b, const std::u16string &text);

}  // namespace fwtools
