// The string sources of fw-strpkg and their compilation into an HII package list.
//
// One source file per language, UTF-8 text, one item per line; '#' at the start of a
// line (after blanks) makes it a comment, blank lines are ignored:
//
//   language en-US                  # required, before any string: the package's
//                                   # RFC 4646 code; "en-US;en-GB" names secondary ones
//   language-name 1                 # optional: id of the string that names the language
//                                   # (default: 1 when the file has string 1, else none)
//   font 1 "System" 19 normal       # optional: font id, name, size, style (normal, bold,
//                                   # italic, or a number) that strings may name
//   3 STR_SETUP_TITLE "Setup Utility"
//   4 STR_VERSION_LINE "Version %s" " (%s)"
//   0x0005 STR_ENABLED font=1 "Enabled"
//
// A string line is: id (decimal or 0x hex, 1 to 65535), name (a C identifier), an
// optional font=ID, then one or more quoted segments that are joined. Escapes in quotes:
// \\ \" \n \r \t and \uXXXX (four hex digits); text is UCS-2, so characters beyond
// U+FFFF and U+0000 are refused. Ids may be sparse and in any order (the package skips
// the missing ones); each id and each name is given once per file. Across the files a
// name keeps one id and an id one name; a language may lack strings the others have
// (its package skips them, and lookups fall back to another language).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hii/package_writer.h"

namespace fwtools {

struct StringSourceFont {
  uint8_t id = 0;
  std::u16string name;
  uint16_t size = 0;
  uint32_t style = 0;
};

struct StringSourceEntry {
  uint16_t id = 0;
  std::string name;
  std::u16string text;
  int font = -1;  // font id, or -1 for none
  int line = 0;
};

struct StringSource {
  std::string file;
  std::string language;
  int language_name_id = -1;  // -1: not given
  std::vector<StringSourceFont> fonts;
  std::vector<StringSourceEntry> entries;  // in file order
};

// Parses one source; false with "file:line: message" in *error.
bool ParseStringSource(const std::string &text, const std::string &file_name, StringSource *out,
                       std::string *error);

// The string package of one source: FONT blocks, then the strings in id order with SKIP
// blocks over missing ids, then END.
Bytes EncodeStringPackage(const StringSource &source);

// Checks the sources against each other (names and ids agree, languages differ) and
// builds the package list: header with `guid`, one string package per source in the
// given order, END.
bool CompileStringPackageList(const std::vector<StringSource> &sources, const EFI_GUID &guid,
                              Bytes *package_list, std::string *error);

// A C++ header with one constant per string name (the union of all sources), sorted by
// id: `inline constexpr uint16_t STR_SETUP_TITLE = 0x0003;`.
std::string StringIdHeader(const std::vector<StringSource> &sources, const std::string &generated_from);

// UTF-8 to UCS-2; false on malformed UTF-8 or characters beyond U+FFFF.
bool Utf8ToUcs2(const std::string &utf8, std::u16string *out);

}  // namespace fwtools
