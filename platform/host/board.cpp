// The board description reader: board.ini with its sections, the NVRAM seed file it
// names, and the text helpers (GUIDs, numbers, UTF-8 and UTF-16) that the board and
// script readers share. Every malformed line is refused with a message that names the
// file and the line; nothing in a description can make the reader crash.
#include "platform/host/board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

namespace host {

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Characters and UTF-8

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for any other character, so callers
// test for a negative result before they shift or combine digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns a view into the caller's text, not a copy, so the text must outlive the result. Text
// made only of blanks comes back empty. A carriage return is not a blank here, which is why
// SplitLines removes it first.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Decodes one UTF-8 sequence at text[*i]; false for a malformed one (stray continuation
// byte, truncated sequence, overlong form, surrogate, or beyond U+10FFFF).
bool DecodeCodePoint(std::string_view text, size_t *i, char32_t *out) {
  unsigned char lead = static_cast<unsigned char>(text[*i]);
  int extra;
  char32_t cp;
  if (lead < 0x80) {
    *out = lead;
    ++*i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return false;
  }
  // The lead byte plus its extra bytes must all lie inside the text, otherwise the loop below
  // would read past the end. With two bytes left and extra = 2 the test is 2 <= 2, so the sequence
  // is refused as truncated.
  if (text.size() - *i <= static_cast<size_t>(extra)) return false;
  for (int k = 1; k <= extra; k++) {
    unsigned char c = static_cast<unsigned char>(text[*i + k]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The smallest code point that needs each number of extra bytes, indexed by extra. Anything
  // lower is an overlong form: C0 80 decodes to 0, which is below 0x80, and is refused. Entry 0
  // only keeps the index aligned, because ASCII has already returned.
  static const char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  *i += extra + 1;
  *out = cp;
  return true;
}

// The code point must be at most U+10FFFF, which DecodeCodePoint ensures. Above U+FFFF the
// remaining 20 bits are split into two halves of 10: U+1F600 leaves 0xF600, whose upper part 0x3D
// gives D83D and whose lower part 0x200 gives DE00.
void AppendUtf16(char32_t cp, std::u16string *out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The branches choose the shortest form, which is the only one DecodeCodePoint accepts back.
// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC. Surrogates are not
// checked here, so the caller must have replaced them already, as Utf16ToUtf8 does.
void AppendUtf8(char32_t cp, std::string *out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Text the firmware shows or stores as UCS-2: valid UTF-8 of the basic multilingual plane.
bool Utf8ToUcs2(std::string_view text, std::u16string *out, std::string *why) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    // Decoding moves i on, so the start of the sequence is kept for the message about characters
    // that are too large.
    size_t at = i;
    char32_t cp;
    if (!DecodeCodePoint(text, &i, &cp)) {
      *why = "malformed UTF-8 at byte " + std::to_string(at);
      return false;
    }
    if (cp > 0xFFFF) {
      *why = "character beyond U+FFFF at byte " + std::to_string(at) + " (UCS-2 cannot hold it)";
      return false;
    }
    out->push_back(static_cast<char16_t>(cp));
  }
  return true;
}

std::string Hex(uint64_t value) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << value;
  return s.str();
}

// ---------------------------------------------------------------------------------------
// Line reading: comments, quoted strings, tokens

// A cursor over one line. '#' outside a quoted string starts a comment. A quoted string
// is "..." in which \" is a quote and \\ a backslash; any other backslash is itself (so
// firmware paths such as "\EFI\BOOT\BOOTX64.EFI" need no doubling).
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) pos_++;
  }
  // Nothing but blanks and a comment is left.
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size() || text_[pos_] == '#';
  }
  // The '\0' returned at the end of the line lets callers compare with a wanted character without
  // checking the length first.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // Characters up to a blank, a comment or (when given) the stop character.
  std::string_view Token(char stop = '\0') {
    // The stop character is left unread for the caller to check with Expect. The result is empty
    // when the cursor already stands on the stop character, on a '#' or at the end.
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '#' &&
           (stop == '\0' || text_[pos_] != stop)) {
      pos_++;
    }
    return text_.substr(start, pos_ - start);
  }

  // Characters up to a blank ('#' included).
  std::string_view Word() {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) pos_++;
    return text_.substr(start, pos_ - start);
  }

  // Blanks are not skipped first, so the character must follow directly: in a seed line "hex:01"
  // passes and "hex :01" is refused.
  bool Expect(char c) {
    if (Peek() != c) return false;
    pos_++;
    return true;
  }

  // A value: a quoted string (nothing but a comment may follow it) or the rest of the
  // line before a comment, trimmed.
  bool Value(std::string *out, std::string *why) {
    SkipBlanks();
    if (Peek() == '"') {
      if (!Quoted(out, why)) return false;
      if (!AtEnd()) {
        *why = "unexpected text after the closing quote";
        return false;
      }
      return true;
    }
    // Without quotes a '#' ends the value even when no blank stands before it, so a#b gives just
    // "a". A value containing '#', or with blanks to keep at either end, has to be quoted. An
    // empty value is accepted here, and the handlers decide whether they allow it.
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '#') {
      if (text_[pos_] == '"') {
        *why = "a quote inside an unquoted value (quote the whole value)";
        return false;
      }
      pos_++;
    }
    *out = std::string(Trim(text_.substr(start, pos_ - start)));
    return true;
  }

  // The cursor must stand on the opening quote, because that character is skipped without a test;
  // both callers peek for it first. What follows the closing quote is left for the caller to
  // judge.
  bool Quoted(std::string *out, std::string *why) {
    out->clear();
    pos_++;  // the opening quote
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      // Only these two pairs are escapes, so a backslash right before the closing quote must be
      // doubled: "\EFI\" never closes, while "\EFI\\" gives \EFI\.
      if (c == '\\' && pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\\')) {
        c = text_[pos_++];
      }
      out->push_back(c);
    }
    *why = "unterminated quoted string";
    return false;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Splits text into lines (LF or CRLF), dropping a UTF-8 byte-order mark at the start.
std::vector<std::string_view> SplitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string At(const std::string &file, size_t line, const std::string &message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

bool ReadWholeFile(const std::string &path, std::string *text, std::string *why) {
  // Binary mode hands the bytes over unchanged on every platform; SplitLines deals with CRLF line
  // ends itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    *why = "read error";
    return false;
  }
  *text = s.str();
  return true;
}

// ---------------------------------------------------------------------------------------
// Values

bool ParseBounded(std::string_view text, uint64_t limit, const char *what, uint64_t *value,
                  std::string *why) {
  std::string s(Trim(text));
  if (!ParseUnsigned(s, value)) {
    *why = "'" + s + "' is not a number (decimal or 0x hexadecimal, up to 64 bits)";
    return false;
  }
  if (*value > limit) {
    *why = std::string(what) + " " + s + " is above " + Hex(limit);
    return false;
  }
  return true;
}

// Bytes written as hexadecimal pairs, in blank-separated groups ("DE AD BE EF" or
// "DEADBEEF").
bool ParseHexBytes(std::string_view text, std::vector<uint8_t> *out, std::string *why) {
  out->clear();
  LineCursor cursor(text);
  while (!cursor.AtEnd()) {
    std::string_view group = cursor.Token();
    if (group.size() % 2 != 0) {
      *why = "odd number of hex digits in '" + std::string(group) + "'";
      return false;
    }
    for (size_t i = 0; i < group.size(); i += 2) {
      int high = HexValue(group[i]);
      int low = HexValue(group[i + 1]);
      if (high < 0 || low < 0) {
        *why = "'" + std::string(group) + "' is not hex bytes";
        return false;
      }
      out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
  }
  if (out->empty()) {
    *why = "no bytes given";
    return false;
  }
  return true;
}

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// YYYY-MM-DD HH:MM:SS, a real date between 1900 and 9999.
bool ParseDateTime(std::string_view text, EFI_TIME *time, std::string *why) {
  // Each 'd' stands for one digit and every other character must match exactly. The fixed length
  // of 19 and this check are what let number() below read fixed positions and subtract '0' without
  // further tests.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  bool shape = text.size() == sizeof(kPattern) - 1;
  for (size_t i = 0; shape && i < text.size(); i++) {
    shape = kPattern[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kPattern[i];
  }
  if (!shape) {
    *why = "'" + std::string(text) + "' is not YYYY-MM-DD HH:MM:SS";
    return false;
  }
  auto number = [&](size_t at, size_t digits) {
    unsigned value = 0;
    for (size_t i = 0; i < digits; i++) value = value * 10 + (text[at + i] - '0');
    return value;
  };
  unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
  unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // The order matters: the month is known to be 1 to 12 before DaysInMonth uses it as an index.
  // The upper year bound needs no test, since four digits cannot exceed 9999. A leap second
  // written as :60 is refused.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    *why = "'" + std::string(text) + "' is not a valid date and time (years 1900 to 9999)";
    return false;
  }
  // Only the fields from Year to Nanosecond are written; the other fields of *time keep what the
  // caller had in them.
  time->Year = static_cast<UINT16>(year);
  time->Month = static_cast<UINT8>(month);
  time->Day = static_cast<UINT8>(day);
  time->Hour = static_cast<UINT8>(hour);
  time->Minute = static_cast<UINT8>(minute);
  time->Second = static_cast<UINT8>(second);
  time->Nanosecond = 0;
  return true;
}

// ---------------------------------------------------------------------------------------
// board.ini

// The directory as an absolute, normalised path without a trailing separator.
fs::path BoardDirectory(const std::string &dir) {
  fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
  std::error_code ec;
  fs::path absolute = fs::absolute(base, ec);
  fs::path normal = (ec ? base : absolute).lexically_normal();
  // Normalising "/work/boards/" keeps the trailing separator, which shows as an empty file name;
  // taking the parent drops just that separator. A bare root has no relative part and is left
  // alone.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// The state of one pass over board.ini: the description being filled in, and the line on which
// each entry was first given. The line maps exist to find duplicates and name the earlier line,
// and they are dropped with the reader once the board is moved out.
struct BoardReader {
  std::string file;  // for messages
  fs::path dir;
  BoardDescription board;
  std::map<std::string, size_t> single_keys;  // "section.key" -> line, for known keys
  std::map<uint64_t, size_t> port_lines, msr_lines;
  std::map<std::pair<uint32_t, uint32_t>, size_t> cpuid_lines;
  // ApplyMmio appends to both vectors together; index i must mean the same range in each, or an
  // overlap message would name the wrong line.
  std::vector<size_t> mmio_lines;  // parallel to board.mmio

  // Relative paths are taken from the board's directory, not the process's working directory.
  // Normalising works on the text alone, so "x/../a.fv" and "a.fv" compare equal, but links are
  // not followed and the file need not exist.
  std::string Resolve(const std::string &path) const {
    fs::path p(path);
    if (p.is_relative()) p = dir / p;
    return p.lexically_normal().string();
  }
};

using KeyHandler =
    std::function<bool(BoardReader &, const std::string &value, size_t line, std::string *why)>;

// Keys of [board], [time], [firmware] and [nvram]: each given at most once, except the
// repeatable ones.
struct NamedKey {
  const char *section;
  const char *key;
  bool repeatable;
  KeyHandler apply;
};

// The table is built on the first call and shared from then on. The handlers keep nothing of their
// own: all results go into the reader passed in. They put only the bare reason in *why, and
// ParseBoardDescription adds the file, line, section and key in front.
const std::vector<NamedKey> &NamedKeys() {
  static const std::vector<NamedKey> keys = {
      {"board", "name", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         // The converted text is thrown away; the conversion only proves that the name is valid
         // and fits UCS-2. The board keeps the UTF-8 form.
         std::u16string check;
         if (!Utf8ToUcs2(v, &check, why)) return false;
         r.board.name = v;
         return true;
       }},
      {"board", "firmware-vendor", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         return Utf8ToUcs2(v, &r.board.firmware_vendor, why);
       }},
      {"board", "firmware-revision", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         uint64_t n;
         if (!ParseBounded(v, MAX_UINT32, "revision", &n, why)) return false;
         r.board.firmware_revision = static_cast<uint32_t>(n);
         return true;
       }},
      {"board", "boot-mode", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         uint64_t n;
         if (!ParseBounded(v, MAX_UINT32, "boot mode", &n, why)) return false;
         r.board.boot_mode = static_cast<uint32_t>(n);
         return true;
       }},
      {"time", "start", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         return ParseDateTime(v, &r.board.rtc_start, why);
       }},
      {"firmware", "volume", true,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         if (v.empty()) {
           *why = "no file named";
           return false;
         }
         // The resolved path is what gets stored and compared, so two spellings of one path count
         // as the same volume. Whether the file exists is not asked here; IsBuiltBoard does that.
         std::string path = r.Resolve(v);
         // The same volume twice would publish its drivers twice.
         for (const std::string &known : r.board.firmware_volumes) {
           if (known == path) {
             *why = "volume " + path + " is already listed";
             return false;
           }
         }
         r.board.firmware_volumes.push_back(path);
         return true;
       }},
      {"nvram", "seed", false,
       [](BoardReader &r, const std::string &v, size_t, std::string *why) {
         if (v.empty()) {
           *why = "no file named";
           return false;
         }
         std::string path = r.Resolve(v);
         // The seed is read while its key is being handled, so an unreadable or malformed seed
         // makes the whole board description fail to load.
         std::string text, read_error;
         if (!ReadWholeFile(path, &text, &read_error)) {
           *why = "cannot read the NVRAM seed " + path + ": " + read_error;
           return false;
         }
         // The seed's own errors name the seed file and its line.
         return ParseNvramSeed(text, path, &r.board.seed_variables, why);
       }},
  };
  return keys;
}

// [ports], [mmio], [msr], [cpuid]: the key is an address or index; each at most once.
bool ApplyPort(BoardReader &r, const std::string &key, const std::string &value, size_t line,
               std::string *why) {
  uint64_t port, byte;
  // Duplicates are looked up by number, not by spelling, so 0x80 and 128 are the same port and the
  // second is refused.
  if (!ParseBounded(key, MAX_UINT16, "I/O port", &port, why)) return false;
  if (!ParseBounded(value, MAX_UINT8, "port value", &byte, why)) return false;
  if (auto it = r.port_lines.find(port); it != r.port_lines.end()) {
    *why = "port " + Hex(port) + " already given on line " + std::to_string(it->second);
    return false;
  }
  r.port_lines[port] = line;
  r.board.ports[port] = static_cast<uint8_t>(byte);
  return true;
}

bool ApplyMmio(BoardReader &r, const std::string &key, const std::string &value, size_t line,
               std::string *why) {
  uint64_t address;
  std::vector<uint8_t> bytes;
  if (!ParseBounded(key, MAX_UINT64, "address", &address, why)) return false;
  if (!ParseHexBytes(value, &bytes, why)) return false;
  // Written as a subtraction because address + size could wrap round to a small number. A single
  // byte at the very last address still fits: 0 > 0 is false.
  if (bytes.size() - 1 > MAX_UINT64 - address) {
    *why = "the bytes run past the end of the address space";
    return false;
  }
  uint64_t last = address + (bytes.size() - 1);
  for (size_t i = 0; i < r.board.mmio.size(); i++) {
    uint64_t other = r.board.mmio[i].first;
    uint64_t other_last = other + (r.board.mmio[i].second.size() - 1);
    // Both ends are inclusive, so two ranges overlap when each starts no later than the other
    // ends. Four bytes at 0x1000 reach 0x1003: a range starting at 0x1003 is refused and one
    // starting at 0x1004 is accepted. Inclusive ends also let a range touch the top of the address
    // space without wrapping.
    if (address <= other_last && other <= last) {
      *why = "bytes at " + Hex(address) + " overlap those at " + Hex(other) + " (line " +
             std::to_string(r.mmio_lines[i]) + ")";
      return false;
    }
  }
  r.board.mmio.emplace_back(address, std::move(bytes));
  r.mmio_lines.push_back(line);
  return true;
}

bool ApplyMsr(BoardReader &r, const std::string &key, const std::string &value, size_t line,
              std::string *why) {
  uint64_t index, content;
  if (!ParseBounded(key, MAX_UINT32, "MSR index", &index, why)) return false;
  if (!ParseBounded(value, MAX_UINT64, "MSR value", &content, why)) return false;
  if (auto it = r.msr_lines.find(index); it != r.msr_lines.end()) {
    *why = "MSR " + Hex(index) + " already given on line " + std::to_string(it->second);
    return false;
  }
  r.msr_lines[index] = line;
  r.board.msrs[static_cast<uint32_t>(index)] = content;
  return true;
}

bool ApplyCpuid(BoardReader &r, const std::string &key, const std::string &value, size_t line,
                std::string *why) {
  // The key is LEAF or LEAF.SUBLEAF, and a missing sub-leaf means 0. So "7" and "7.0" name the
  // same entry and clash, while "7.1" is separate. A dot with nothing after it is refused, because
  // empty text is not a number.
  uint64_t leaf, subleaf = 0;
  size_t dot = key.find('.');
  if (!ParseBounded(key.substr(0, dot), MAX_UINT32, "CPUID leaf", &leaf, why)) return false;
  if (dot != std::string::npos &&
      !ParseBounded(key.substr(dot + 1), MAX_UINT32, "CPUID sub-leaf", &subleaf, why)) {
    return false;
  }
  std::array<uint32_t, 4> registers{};
  LineCursor cursor(value);
  static const char *const kNames[] = {"eax", "ebx", "ecx", "edx"};
  for (size_t i = 0; i < 4; i++) {
    if (cursor.AtEnd()) {
      *why = "four register values (eax ebx ecx edx) expected, " + std::to_string(i) + " given";
      return false;
    }
    uint64_t n;
    if (!ParseBounded(cursor.Token(), MAX_UINT32, kNames[i], &n, why)) return false;
    registers[i] = static_cast<uint32_t>(n);
  }
  // The loop stops after four values, so anything left over is caught here; a trailing comment is
  // still allowed.
  if (!cursor.AtEnd()) {
    *why = "more than four register values (eax ebx ecx edx)";
    return false;
  }
  auto id = std::make_pair(static_cast<uint32_t>(leaf), static_cast<uint32_t>(subleaf));
  if (auto it = r.cpuid_lines.find(id); it != r.cpuid_lines.end()) {
    *why = "CPUID " + Hex(leaf) + "." + Hex(subleaf) + " already given on line " +
           std::to_string(it->second);
    return false;
  }
  r.cpuid_lines[id] = line;
  r.board.cpuid[id] = registers;
  return true;
}

using EntryHandler = bool (*)(BoardReader &, const std::string &key, const std::string &value,
                              size_t line, std::string *why);

// A null result means the section has no numeric keys, and ApplyKey then looks the key up by name.
EntryHandler EntrySection(const std::string &section) {
  if (section == "ports") return &ApplyPort;
  if (section == "mmio") return &ApplyMmio;
  if (section == "msr") return &ApplyMsr;
  if (section == "cpuid") return &ApplyCpuid;
  return nullptr;
}

// Numeric sections are tried first because their keys are free-form and cannot be listed in the
// table. For the others, the first matching row decides, and a key that may appear once has its
// line recorded before the handler runs.
bool ApplyKey(BoardReader &r, const std::string &section, const std::string &key,
              const std::string &value, size_t line, std::string *why) {
  if (EntryHandler entry = EntrySection(section)) return entry(r, key, value, line, why);
  for (const NamedKey &named : NamedKeys()) {
    if (section != named.section || key != named.key) continue;
    std::string id = section + "." + key;
    if (!named.repeatable) {
      if (auto it = r.single_keys.find(id); it != r.single_keys.end()) {
        *why = "[" + section + "] " + key + " already given on line " + std::to_string(it->second);
        return false;
      }
      r.single_keys[id] = line;
    }
    return named.apply(r, value, line, why);
  }
  // An unknown section or key is accepted, so a misspelt key causes no error here; its value can
  // be found only in board.raw.
  return true;  // a key for a later part of the machine: kept in raw only
}

// "[name]" with an optional comment after it.
bool ParseSectionHeader(std::string_view text, std::string *name, std::string *why) {
  size_t close = text.find(']');
  if (close == std::string_view::npos) {
    *why = "section header without ']'";
    return false;
  }
  std::string_view inside = Trim(text.substr(1, close - 1));
  if (inside.empty()) {
    *why = "empty section name";
    return false;
  }
  for (char c : inside) {
    if (IsBlank(c) || c == '[' || c == '"' || c == '#') {
      *why = "bad section name '" + std::string(inside) + "'";
      return false;
    }
  }
  LineCursor rest(text.substr(close + 1));
  if (!rest.AtEnd()) {
    *why = "unexpected text after the section header";
    return false;
  }
  *name = std::string(inside);
  return true;
}

bool ParseKeyLine(std::string_view text, std::string *key, std::string *value, std::string *why) {
  size_t equals = text.find('=');
  size_t comment = text.find('#');
  // A '#' before the first '=' means that the '=' belongs to a comment, so the line holds no
  // assignment. A '#' after it is left to the cursor, which knows whether it stands inside quotes.
  // Further '=' characters are part of the value.
  if (equals == std::string_view::npos || (comment != std::string_view::npos && comment < equals)) {
    *why = "expected 'key = value' or '[section]'";
    return false;
  }
  std::string_view name = Trim(text.substr(0, equals));
  if (name.empty()) {
    *why = "missing key before '='";
    return false;
  }
  for (char c : name) {
    if (IsBlank(c) || c == '"' || c == '[' || c == ']') {
      *why = "bad key '" + std::string(name) + "'";
      return false;
    }
  }
  LineCursor cursor(text.substr(equals + 1));
  if (!cursor.Value(value, why)) return false;
  *key = std::string(name);
  return true;
}

// ---------------------------------------------------------------------------------------
// NVRAM seed

constexpr uint32_t kKnownAttributes = 0xFF;

bool CheckAttributes(uint32_t attributes, std::string *why) {
  if (attributes == 0) {
    *why = "attributes 0 would store nothing";
    return false;
  }
  // Any bit above the low eight is refused, and the message shows only the offending bits: 0x107
  // is reported as 0x100.
  if (attributes & ~kKnownAttributes) {
    *why = "unknown attribute bits " + Hex(attributes & ~kKnownAttributes);
    return false;
  }
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) &&
      !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) {
    *why = "runtime access without boot-service access";
    return false;
  }
  return true;
}

// Little-endian numbers of Width bytes, comma-separated.
bool ParseNumberList(std::string_view text, size_t width, std::vector<uint8_t> *out,
                     std::string *why) {
  out->clear();
  // Width 8 is handled apart because shifting a 64-bit number by 64 is undefined. For the smaller
  // widths the shift gives the largest value, such as 0xFFFF for width 2.
  uint64_t limit = width == 8 ? MAX_UINT64 : (1ull << (8 * width)) - 1;
  std::string type = "u" + std::to_string(8 * width);
  if (Trim(text).empty()) {
    *why = "no numbers given";
    return false;
  }
  for (;;) {
    size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    // A trailing comma ends up here too: the text after it is empty, so "1,2," is refused instead
    // of being read as two numbers.
    if (item.empty()) {
      *why = "empty number in the list";
      return false;
    }
    uint64_t n;
    if (!ParseBounded(item, limit, (type + " value").c_str(), &n, why)) return false;
    // The lowest byte goes first whatever the host's byte order: 0x1234 as u16 is stored as 34 12.
    for (size_t i = 0; i < width; i++) out->push_back(static_cast<uint8_t>(n >> (8 * i)));
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// The cursor must stand just after the ':' of TYPE:VALUE. The text types append a terminating zero
// that the seed file does not write, while hex and the number types store exactly the bytes given.
bool ParseSeedValue(const std::string &type, LineCursor *cursor, std::vector<uint8_t> *out,
                    std::string *why) {
  if (type == "utf16" || type == "ascii") {
    std::string text;
    if (!cursor->Value(&text, why)) return false;
    out->clear();
    if (type == "ascii") {
      for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
          *why = "non-ASCII byte in an ascii value";
          return false;
        }
        out->push_back(static_cast<uint8_t>(c));
      }
      out->push_back(0);
      return true;
    }
    std::u16string wide;
    if (!Utf8ToUcs2(text, &wide, why)) return false;
    for (char16_t ch : wide) {
      out->push_back(static_cast<uint8_t>(ch));
      out->push_back(static_cast<uint8_t>(ch >> 8));
    }
    // The terminator is one 16-bit zero, so "A" becomes the four bytes 41 00 00 00, and an empty
    // string still stores two bytes.
    out->push_back(0);
    out->push_back(0);
    return true;
  }
  std::string text;
  if (!cursor->Value(&text, why)) return false;
  if (type == "hex") return ParseHexBytes(text, out, why);
  static const std::pair<const char *, size_t> kNumbers[] = {
      {"u8", 1}, {"u16", 2}, {"u32", 4}, {"u64", 8}};
  for (const auto &number : kNumbers) {
    if (type == number.first) return ParseNumberList(text, number.second, out, why);
  }
  *why = "unknown value type '" + type + "' (hex, u8, u16, u32, u64, utf16 or ascii)";
  return false;
}

// A variable name: UTF-8 of the basic multilingual plane in which \uXXXX stands for that
// UCS-2 character (the variable store's listing writes blanks, backslashes and
// non-ASCII characters that way); any other backslash is itself. NUL is refused: the
// firmware's names end at the first one.
bool DecodeVariableName(std::string_view text, std::u16string *name, std::string *why) {
  name->clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 6 <= text.size() && text[i + 1] == 'u') {
      int value = 0;
      bool hex = true;
      for (size_t k = 2; k < 6 && hex; k++) {
        int digit = HexValue(text[i + k]);
        hex = digit >= 0;
        value = value << 4 | digit;
      }
      if (hex) {
        if (value == 0) {
          *why = "\\u0000 in a variable name";
          return false;
        }
        name->push_back(static_cast<char16_t>(value));
        i += 6;
        continue;
      }
    }
    size_t at = i;
    char32_t cp;
    if (!DecodeCodePoint(text, &i, &cp)) {
      *why = "malformed UTF-8 at byte " + std::to_string(at);
      return false;
    }
    if (cp > 0xFFFF) {
      *why = "character beyond U+FFFF at byte " + std::to_string(at) + " (UCS-2 cannot hold it)";
      return false;
    }
    name->push_back(static_cast<char16_t>(cp));
  }
  if (name->empty()) {
    *why = "empty variable name";
    return false;
  }
  return true;
}

// Reads GUID, NAME, ATTRIBUTES and TYPE:VALUE in that order from one cursor. The AtEnd calls
// between them do two jobs: they give a missing field its own message and move the cursor onto the
// next one. The caller must have skipped empty lines, and on failure *variable may be half filled.
bool ParseSeedLine(std::string_view text, SeedVariable *variable, std::string *why) {
  LineCursor cursor(text);
  std::string guid_text(cursor.Token());
  if (!ParseGuid(guid_text, &variable->guid)) {
    *why = "bad GUID '" + guid_text + "' (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX expected)";
    return false;
  }
  if (cursor.AtEnd()) {
    *why = "missing variable name";
    return false;
  }
  std::string name;
  if (cursor.Peek() == '"') {
    if (!cursor.Quoted(&name, why)) return false;
  } else {
    name = std::string(cursor.Word());
  }
  if (!DecodeVariableName(name, &variable->name, why)) {
    *why = "variable name: " + *why;
    return false;
  }
  if (cursor.AtEnd()) {
    *why = "missing attributes";
    return false;
  }
  uint64_t attributes;
  if (!ParseBounded(cursor.Token(), MAX_UINT32, "attributes", &attributes, why)) return false;
  variable->attributes = static_cast<uint32_t>(attributes);
  if (!CheckAttributes(variable->attributes, why)) return false;
  if (cursor.AtEnd()) {
    *why = "missing TYPE:VALUE";
    return false;
  }
  std::string type(cursor.Token(':'));
  if (!cursor.Expect(':')) {
    *why = "'" + type + "' is not TYPE:VALUE";
    return false;
  }
  return ParseSeedValue(type, &cursor, &variable->data, why);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Public entry points

bool ParseNvramSeed(const std::string &text, const std::string &file_name,
                    std::vector<SeedVariable> *out, std::string *error) {
  // Variables are gathered locally and handed over only at the end, so after an error *out is
  // unchanged.
  std::vector<SeedVariable> variables;
  std::map<std::pair<std::string, std::u16string>, size_t> seen;  // GUID text, name -> line
  std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); i++) {
    size_t line = i + 1;
    // Blank and comment lines are skipped but still counted, which keeps line equal to the number
    // an editor shows.
    if (LineCursor(lines[i]).AtEnd()) continue;
    SeedVariable variable;
    std::string why;
    if (!ParseSeedLine(lines[i], &variable, &why)) {
      *error = At(file_name, line, why);
      return false;
    }
    // The key uses the GUID as GuidToString prints it, so braces or letter case in the seed file
    // do not hide a duplicate. The same name under another GUID is a different variable.
    auto key = std::make_pair(GuidToString(variable.guid), variable.name);
    if (auto it = seen.find(key); it != seen.end()) {
      *error = At(file_name, line,
                  "variable " + Utf16ToUtf8(variable.name) + " of " + key.first +
                      " already given on line " + std::to_string(it->second));
      return false;
    }
    seen[key] = line;
    variables.push_back(std::move(variable));
  }
  *out = std::move(variables);
  return true;
}

// The text is already loaded and dir serves to resolve paths and name the file in messages, though
// a seed key does read its own file on the way. The first error stops the pass, and *board is
// replaced only on success.
bool ParseBoardDescription(const std::string &text, const std::string &dir, BoardDescription *board,
                           std::string *error) {
  BoardReader reader;
  reader.dir = BoardDirectory(dir);
  reader.file = (reader.dir / "board.ini").string();
  reader.board.dir = reader.dir.string();

  // The current section lasts until the next header. A section may be opened again later, but the
  // once-only keys still clash, because duplicates are tracked for the whole file.
  std::string section;
  std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); i++) {
    size_t line = i + 1;
    std::string_view content = Trim(lines[i]);
    if (content.empty() || content.front() == '#') continue;
    std::string why;
    if (content.front() == '[') {
      if (!ParseSectionHeader(content, &section, &why)) {
        *error = At(reader.file, line, why);
        return false;
      }
      continue;
    }
    std::string key, value;
    if (!ParseKeyLine(content, &key, &value, &why)) {
      *error = At(reader.file, line, why);
      return false;
    }
    if (section.empty()) {
      *error = At(reader.file, line, "'" + key + "' comes before any [section]");
      return false;
    }
    if (!ApplyKey(reader, section, key, value, line, &why)) {
      *error = At(reader.file, line, "[" + section + "] " + key + ": " + why);
      return false;
    }
    // Reached only once the key has been accepted. Known and unknown keys alike are kept, in file
    // order, so repeated keys give several values; IsBuiltBoard takes the system font from here.
    reader.board.raw[section + "." + key].push_back(value);
  }
  *board = std::move(reader.board);
  return true;
}

bool LoadBoardDescription(const std::string &dir, BoardDescription *board, std::string *error) {
  // An empty dir gives plain "board.ini" in the working directory, in line with BoardDirectory,
  // which treats an empty name as ".".
  std::string path = (fs::path(dir) / "board.ini").string();
  std::string text, why;
  if (!ReadWholeFile(path, &text, &why)) {
    *error = "cannot read the board description " + path + ": " + why;
    return false;
  }
  return ParseBoardDescription(text, dir, board, error);
}

// A board counts as built when its description loads and every firmware volume, plus the system
// font if one is named, is a regular file. Only the first problem is reported, and missing may be
// null when the caller needs no reason.
bool IsBuiltBoard(const std::string &dir, std::string *missing) {
  BoardDescription board;
  std::string error;
  if (!LoadBoardDescription(dir, &board, &error)) {
    if (missing) *missing = error;
    return false;
  }
  std::vector<std::string> needed = board.firmware_volumes;
  auto font = board.raw.find("hii.system-font");
  if (font != board.raw.end() && !font->second.empty()) {
    // The font key has no handler, so its path is still raw and is resolved here by the same rule
    // as BoardReader::Resolve. If the key appears more than once, the last value counts.
    fs::path p(font->second.back());
    needed.push_back((p.is_relative() ? fs::path(board.dir) / p : p).lexically_normal().string());
  }
  for (const std::string &file : needed) {
    std::error_code ec;
    // The overload with an error code reports a failed lookup as false instead of throwing, so a
    // file that cannot be examined counts as missing.
    if (!fs::is_regular_file(file, ec)) {
      if (missing) *missing = file + " is missing: the board's build makes it";
      return false;
    }
  }
  return true;
}

// Accepts the 36-character form in either letter case, with or without braces. The whole shape is
// checked before anything is written, so *guid is unchanged on failure and field() meets nothing
// but hex digits.
bool ParseGuid(const std::string &input, EFI_GUID *guid) {
  std::string_view text = input;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  static const char kShape[] = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  if (text.size() != sizeof(kShape) - 1) return false;
  for (size_t i = 0; i < text.size(); i++) {
    if (kShape[i] == '-' ? text[i] != '-' : HexValue(text[i]) < 0) return false;
  }
  auto field = [&](size_t at, size_t digits) {
    uint64_t value = 0;
    for (size_t i = 0; i < digits; i++) value = value << 4 | HexValue(text[at + i]);
    return value;
  };
  // The offsets count the dashes at positions 8, 13, 18 and 23. The first three fields are stored
  // as numbers, while Data4 takes its bytes in the order they are written.
  guid->Data1 = static_cast<uint32_t>(field(0, 8));
  guid->Data2 = static_cast<uint16_t>(field(9, 4));
  guid->Data3 = static_cast<uint16_t>(field(14, 4));
  guid->Data4[0] = static_cast<uint8_t>(field(19, 2));
  guid->Data4[1] = static_cast<uint8_t>(field(21, 2));
  for (size_t i = 0; i < 6; i++) guid->Data4[2 + i] = static_cast<uint8_t>(field(24 + 2 * i, 2));
  return true;
}

std::string StatusText(EFI_STATUS status) {
  const char *name = EfiStatusName(status);
  if (name) return name;
  char text[32];
  std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long)status);
  return text;
}

std::string GuidToString(const EFI_GUID &guid) {
  // 32 digits, 4 dashes and the terminating zero make exactly 37 characters. The output is upper
  // case and unbraced, and ParseGuid reads it back to the same value.
  char text[37];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// The whole text must be digits: signs, blanks and suffixes are refused, and a leading zero does
// not mean octal, so "010" is 10. A lone "0x" is too short to count as hexadecimal and fails at
// the 'x'. *value is written only on success.
bool ParseUnsigned(const std::string &text, uint64_t *value) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  size_t start = hex ? 2 : 0;
  uint64_t base = hex ? 16 : 10;
  if (text.size() == start) return false;
  uint64_t result = 0;
  for (size_t i = start; i < text.size(); i++) {
    int digit = HexValue(text[i]);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return false;
    // Tests before multiplying, since the product itself could wrap. At 1844674407370955161 a next
    // digit of 5 just fits and gives the 64-bit maximum, while a 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (result > (MAX_UINT64 - digit) / base) return false;  // overflow
    result = result * base + digit;
  }
  *value = result;
  return true;
}

// Unlike Utf8ToUcs2 this cannot fail, and it keeps characters above U+FFFF as surrogate pairs.
// Each byte that starts no valid sequence gives its own replacement character, so a truncated E2
// 82 becomes two of them.
std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    if (!DecodeCodePoint(text, &i, &cp)) {
      cp = 0xFFFD;  // a malformed byte becomes the replacement character
      i++;
    }
    AppendUtf16(cp, &out);
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The increment inside the expression consumes the low half, so the loop does not see it
      // again as a lone surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, the reverse
      // of AppendUtf16.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

}  // namespace host
