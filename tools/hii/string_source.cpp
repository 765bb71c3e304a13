// The string sources of fw-strpkg (see string_source.h).
#include "tools/hii/string_source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace fwtools {

namespace {

bool Fail(std::string *error, const std::string &file, int line, const std::string &what) {
  if (error) *error = file + ":" + std::to_string(line) + ": " + what;
  return false;
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdent(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over one line.
class LineReader {
 public:
  explicit LineReader(const std::string &line) : s_(line) {}
  void Blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) p_++;
  }
  bool AtEnd() {
    Blanks();
    return p_ >= s_.size() || s_[p_] == '#';
  }
  bool Peek(char c) {
    Blanks();
    return p_ < s_.size() && s_[p_] == c;
  }
  // A run of non-blank characters.
  std::string Word() {
    Blanks();
    size_t b = p_;
    while (p_ < s_.size() && s_[p_] != ' ' && s_[p_] != '\t' && s_[p_] != '"') p_++;
    return s_.substr(b, p_ - b);
  }
  // A quoted segment with escapes, decoded to UCS-2.
  bool Quoted(std::u16string *out, std::string *what) {
    Blanks();
    if (p_ >= s_.size() || s_[p_] != '"') return *what = "a quoted text was expected", false;
    p_++;
    std::string utf8;
    std::u16string text;
    auto flush = [&]() -> bool {
      std::u16string part;
      if (!Utf8ToUcs2(utf8, &part)) return *what = "text is not UTF-8 of characters up to U+FFFF", false;
      text += part;
      utf8.clear();
      return true;
    };
    while (true) {
      if (p_ >= s_.size()) return *what = "the quoted text is not closed", false;
      char c = s_[p_++];
      if (c == '"') break;
      if (c != '\\') {
        utf8.push_back(c);
        continue;
      }
      if (p_ >= s_.size()) return *what = "a backslash ends the line", false;
      char e = s_[p_++];
      char16_t ch;
      switch (e) {
        case '\\': ch = u'\\'; break;
        case '"': ch = u'"'; break;
        case 'n': ch = u'\n'; break;
        case 'r': ch = u'\r'; break;
        case 't': ch = u'\t'; break;
        case 'u': {
          if (p_ + 4 > s_.size()) return *what = "\\u needs four hex digits", false;
          unsigned v = 0;
          for (int i = 0; i < 4; i++) {
            int d = HexValue(s_[p_ + i]);
            if (d < 0) return *what = "\\u needs four hex digits", false;
            v = v * 16 + unsigned(d);
          }
          p_ += 4;
          if (v == 0) return *what = "\\u0000 cannot be part of a string", false;
          if (v >= 0xD800 && v <= 0xDFFF) return *what = "\\u of a surrogate code", false;
          ch = char16_t(v);
          break;
        }
        default:
          return *what = std::string("unknown escape \\") + e, false;
      }
      if (!flush()) return false;
      text.push_back(ch);
    }
    if (!flush()) return false;
    *out += text;
    return true;
  }

 private:
  const std::string &s_;
  size_t p_ = 0;
};

bool ParseNumber(const std::string &w, uint64_t max, uint64_t *v) {
  if (w.empty()) return false;
  uint64_t r = 0;
  size_t i = 0;
  int base = 10;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) base = 16, i = 2;
  for (; i < w.size(); i++) {
    int d = HexValue(w[i]);
    if (d < 0 || d >= base) return false;
    r = r * base + uint64_t(d);
    if (r > max) return false;
  }
  *v = r;
  return true;
}

}  // namespace

bool Utf8ToUcs2(const std::string &utf8, std::u16string *out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    uint32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else return false;  // 4-byte forms are beyond U+FFFF
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; k++) {
      unsigned char cc = utf8[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0)
      return false;
    out->push_back(char16_t(cp));
    i += n;
  }
  return true;
}

bool ParseStringSource(const std::string &text, const std::string &file_name, StringSource *out,
                       std::string *error) {
  StringSource src;
  src.file = file_name;
  std::set<uint16_t> ids;
  std::set<std::string> names;
  std::set<uint8_t> font_ids;
  size_t start = 0;
  int line_no = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a UTF-8 byte-order mark
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    line_no++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LineReader r(line);
    if (r.AtEnd()) continue;
    std::string word = r.Word();
    std::string what;
    if (word == "language") {
      if (!src.language.empty()) return Fail(error, file_name, line_no, "the language is given twice");
      src.language = r.Word();
      if (src.language.empty()) return Fail(error, file_name, line_no, "language needs a code");
      for (char c : src.language) {
        if (!(IsIdent(c) || c == '-' || c == ';'))
          return Fail(error, file_name, line_no, "language code \"" + src.language + "\" has a character other than letters, digits, '-' and ';'");
      }
    } else if (word == "language-name") {
      uint64_t v;
      if (!ParseNumber(r.Word(), 0xFFFF, &v) || v == 0)
        return Fail(error, file_name, line_no, "language-name needs a string id from 1 to 65535");
      src.language_name_id = int(v);
    } else if (word == "font") {
      StringSourceFont f;
      uint64_t v;
      if (!ParseNumber(r.Word(), 0xFF, &v)) return Fail(error, file_name, line_no, "font needs an id from 0 to 255");
      f.id = uint8_t(v);
      if (!font_ids.insert(f.id).second) return Fail(error, file_name, line_no, "font " + std::to_string(v) + " is given twice");
      if (!r.Quoted(&f.name, &what)) return Fail(error, file_name, line_no, "font name: " + what);
      if (!ParseNumber(r.Word(), 0xFFFF, &v)) return Fail(error, file_name, line_no, "font needs a size from 0 to 65535");
      f.size = uint16_t(v);
      std::string style = r.Word();
      if (style == "normal") f.style = EFI_HII_FONT_STYLE_NORMAL;
      else if (style == "bold") f.style = EFI_HII_FONT_STYLE_BOLD;
      else if (style == "italic") f.style = EFI_HII_FONT_STYLE_ITALIC;
      else if (ParseNumber(style, 0xFFFFFFFFu, &v)) f.style = uint32_t(v);
      else return Fail(error, file_name, line_no, "font style \"" + style + "\" is not normal, bold, italic or a number");
      src.fonts.push_back(f);
    } else {
      if (src.language.empty()) return Fail(error, file_name, line_no, "a string comes before the language line");
      StringSourceEntry e;
      e.line = line_no;
      uint64_t v;
      if (!ParseNumber(word, 0xFFFF, &v) || v == 0)
        return Fail(error, file_name, line_no, "\"" + word + "\" is not a string id from 1 to 65535");
      e.id = uint16_t(v);
      e.name = r.Word();
      if (e.name.empty() || !IsIdentStart(e.name[0]) || !std::all_of(e.name.begin(), e.name.end(), IsIdent))
        return Fail(error, file_name, line_no, "\"" + e.name + "\" is not a C identifier");
      if (!r.Peek('"')) {
        std::string opt = r.Word();
        if (opt.compare(0, 5, "font=") != 0 || !ParseNumber(opt.substr(5), 0xFF, &v))
          return Fail(error, file_name, line_no, "\"" + opt + "\" is neither font=ID nor a quoted text");
        if (!font_ids.count(uint8_t(v)))
          return Fail(error, file_name, line_no, "font " + std::to_string(v) + " is not declared before");
        e.font = int(v);
      }
      if (!r.Quoted(&e.text, &what)) return Fail(error, file_name, line_no, what);
      while (r.Peek('"')) {
        if (!r.Quoted(&e.text, &what)) return Fail(error, file_name, line_no, what);
      }
      if (!r.AtEnd()) return Fail(error, file_name, line_no, "text after the string");
      if (!ids.insert(e.id).second) return Fail(error, file_name, line_no, "string id " + std::to_string(e.id) + " is given twice");
      if (!names.insert(e.name).second) return Fail(error, file_name, line_no, "name " + e.name + " is given twice");
      src.entries.push_back(std::move(e));
      continue;
    }
    if (!r.AtEnd()) return Fail(error, file_name, line_no, "unexpected text after \"" + word + "\"");
  }
  if (src.language.empty()) {
    if (error) *error = file_name + ": the file names no language";
    return false;
  }
  *out = std::move(src);
  return true;
}

Bytes EncodeStringPackage(const StringSource &source) {
  uint16_t name_id = 0;
  std::vector<const StringSourceEntry *> sorted;
  for (const auto &e : source.entries) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->id < b->id; });
  if (source.language_name_id >= 0) name_id = uint16_t(source.language_name_id);
  else if (!sorted.empty() && sorted.front()->id == 1) name_id = 1;
  StringPackageWriter w(source.language, name_id);
  for (const auto &f : source.fonts) w.Font(f.id, f.size, f.style, f.name);
  for (const StringSourceEntry *e : sorted) {
    if (e->id > w.next_id()) w.Skip(e->id - w.next_id());
    if (e->font >= 0) w.Ucs2Font(uint8_t(e->font), e->text);
    else w.Ucs2(e->text);
  }
  return w.Finish();
}

bool CompileStringPackageList(const std::vector<StringSource> &sources, const EFI_GUID &guid,
                              Bytes *package_list, std::string *error) {
  std::map<std::string, std::pair<uint16_t, const StringSourceEntry *>> by_name;
  std::map<uint16_t, std::pair<std::string, const StringSource *>> by_id;
  std::set<std::string> languages;
  std::vector<Bytes> packages;
  for (const StringSource &s : sources) {
    std::string lower;
    for (char c : s.language) lower.push_back(char(tolower((unsigned char)c)));
    std::string primary = lower.substr(0, lower.find(';'));
    if (!languages.insert(primary).second) {
      if (error) *error = s.file + ": language " + s.language + " is given by another file too";
      return false;
    }
    for (const StringSourceEntry &e : s.entries) {
      auto n = by_name.find(e.name);
      if (n != by_name.end() && n->second.first != e.id) {
        if (error)
          *error = s.file + ":" + std::to_string(e.line) + ": " + e.name + " has id " + std::to_string(e.id) +
                   " here but " + std::to_string(n->second.first) + " in another language";
        return false;
      }
      auto i = by_id.find(e.id);
      if (i != by_id.end() && i->second.first != e.name) {
        if (error)
          *error = s.file + ":" + std::to_string(e.line) + ": id " + std::to_string(e.id) + " is " + e.name +
                   " here but " + i->second.first + " in " + i->second.second->file;
        return false;
      }
      by_name[e.name] = {e.id, &e};
      by_id[e.id] = {e.name, &s};
    }
    Bytes pkg = EncodeStringPackage(s);
    if (pkg.size() > EFI_HII_PACKAGE_MAX_LENGTH) {
      if (error) *error = s.file + ": the string package would be longer than 16 MiB";
      return false;
    }
    packages.push_back(std::move(pkg));
  }
  *package_list = HiiPackageList(guid, packages);
  return true;
}

std::string StringIdHeader(const std::vector<StringSource> &sources, const std::string &generated_from) {
  std::map<uint16_t, std::string> ids;
  for (const StringSource &s : sources) {
    for (const StringSourceEntry &e : s.entries) ids[e.id] = e.name;
  }
  std::string out;
  out += "// String ids of the driver's own HII string packages. Generated by fw-strpkg from\n";
  out += "// " + generated_from + "; do not edit.\n";
  out += "#pragma once\n\n#include <stdint.h>\n\n";
  for (auto &[id, name] : ids) {
    char buf[32];
    snprintf(buf, sizeof(buf), "0x%04X", id);
    out += "inline constexpr uint16_t " + name + " = " + buf + ";\n";
  }
  return out;
}

}  // namespace fwtools
