// Script parsing.
#include "sim/script.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/board.h"
#include "platform/host/storage_config.h"

namespace sim {

namespace {

// Strips blanks, tabs and carriage returns from both ends, so a line that ends in CRLF parses like
// one that ends in LF. Inner blanks stay.
std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Upper bound for coordinates and rectangle sides, checked on the 64-bit value before it is
// narrowed to int32_t.
constexpr uint64_t kMaxPixel = 65535;
constexpr int64_t kMaxNotches = 1000;

// An optional '-' and decimal digits.
bool ParseSigned(const std::string &text, int64_t *value) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude;
  // The sign comes off first and the rest must be digits alone, so "-", "+5" and "--3" all fail.
  std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  // The bound lets a caller narrow the result to int32_t and keeps the negation from overflowing.
  if (!host::ParseUnsigned(digits, &magnitude) || magnitude > uint64_t(INT32_MAX)) return false;
  *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

std::string Upper(std::string s) {
  // toupper needs a value in the range of unsigned char; a UTF-8 byte above 0x7F could be negative
  // as a plain char.
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// Cuts a comment off a line: '#' at the start or after a blank, outside double quotes.
std::string StripComment(const std::string &line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    // Steps over the character after a backslash inside quotes, as ParseTextArgument does, so \"
    // does not end the quoted part: in "a\" #b" the # stays text.
    if (quoted && c == '\\' && i + 1 < line.size()) {
      i++;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// A text argument and what follows it: a double-quoted string (with \" and \\) and the
// words after it, or, unquoted, the whole rest with no tail.
bool ParseTextArgument(const std::string &rest, std::string *out, std::string *tail, std::string *why) {
  std::string r = Trim(rest);
  tail->clear();
  if (r.empty()) {
    *why = "missing text";
    return false;
  }
  if (r[0] != '"') {
    *out = r;
    return true;
  }
  std::string v;
  for (size_t i = 1; i < r.size(); i++) {
    if (r[i] == '\\' && i + 1 < r.size()) {
      // A backslash takes the next character as it stands: \n gives the letter n, not a line
      // break.
      v += r[++i];
    } else if (r[i] == '"') {
      *tail = Trim(r.substr(i + 1));
      *out = v;
      return true;
    } else {
      v += r[i];
    }
  }
  *why = "unterminated quote";
  return false;
}

// Splits at runs of white space, so a text rebuilt from the words loses its original spacing.
std::vector<std::string> Words(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// "in X Y W H" at the end of an unquoted text (or as the whole tail of a quoted one): the
// words it took from the end, or 0.
size_t TakeRectangle(const std::vector<std::string> &words, Command *c, std::string *why) {
  // The word "in" in fifth place from the end makes a rectangle. An unquoted text that ends like
  // that, such as "listed in the order of age", is read as one and fails on its numbers; in quotes
  // it stays text.
  if (words.size() < 5 || words[words.size() - 5] != "in") return 0;
  uint64_t v[4];
  for (int i = 0; i < 4; i++) {
    if (!host::ParseUnsigned(words[words.size() - 4 + i], &v[i]) || v[i] > kMaxPixel) {
      *why = "in needs a pixel rectangle X Y W H (0 to " + std::to_string(kMaxPixel) + ")";
      // size_t(-1) marks an error with *why set, as opposed to 0 for no rectangle. The caller has
      // to test for it before using the count.
      return size_t(-1);
    }
  }
  if (v[2] == 0 || v[3] == 0) {
    *why = "the rectangle after in is empty";
    return size_t(-1);
  }
  // The command is changed only from here on, after the four numbers have passed, so a failure
  // leaves it as it was.
  c->in_rect = true;
  c->rect_x = int32_t(v[0]);
  c->rect_y = int32_t(v[1]);
  c->rect_width = int32_t(v[2]);
  c->rect_height = int32_t(v[3]);
  return 5;
}

// Case does not matter. An empty word counts as Left, which lets a click, press or release line
// leave the button out. On failure *button keeps its value.
bool ParseButton(const std::string &word, Command::Button *button) {
  std::string b = Upper(word);
  if (b == "" || b == "LEFT") *button = Command::Left;
  else if (b == "RIGHT") *button = Command::Right;
  else if (b == "MIDDLE") *button = Command::Middle;
  else return false;
  return true;
}

// Puts the first count words back together with one blank between them, leaving off the words
// taken from the end.
std::string JoinWords(const std::vector<std::string> &words, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; i++) s += (i ? " " : "") + words[i];
  return s;
}

}  // namespace

// Tries modifiers, then named keys, then F1 to F12, then a single character. Names are compared in
// upper case but the character is taken as written, so "a" and "A" stay different keys.
bool ParseKeyName(const std::string &name, host::HostKey *key) {
  struct Named {
    const char *name;
    UINT16 scan;
    CHAR16 ch;
  };
  static const Named kNames[] = {
      {"DEL", SCAN_DELETE, 0},       {"DELETE", SCAN_DELETE, 0},   {"ESC", SCAN_ESC, 0},
      {"ENTER", 0, CHAR_CARRIAGE_RETURN}, {"TAB", 0, CHAR_TAB},    {"SPACE", 0, u' '},
      {"BACKSPACE", 0, CHAR_BACKSPACE}, {"UP", SCAN_UP, 0},        {"DOWN", SCAN_DOWN, 0},
      {"LEFT", SCAN_LEFT, 0},        {"RIGHT", SCAN_RIGHT, 0},     {"HOME", SCAN_HOME, 0},
      {"END", SCAN_END, 0},          {"PGUP", SCAN_PAGE_UP, 0},    {"PGDN", SCAN_PAGE_DOWN, 0},
      {"PAGEUP", SCAN_PAGE_UP, 0},   {"PAGEDOWN", SCAN_PAGE_DOWN, 0}, {"INSERT", SCAN_INSERT, 0},
      {"PAUSE", SCAN_PAUSE, 0},
  };
  std::string u = Upper(name);
  *key = host::HostKey{};
  struct Modifier {
    const char *name;
    UINT32 bit;
  };
  static const Modifier kModifiers[] = {
      {"SHIFT", EFI_LEFT_SHIFT_PRESSED}, {"RSHIFT", EFI_RIGHT_SHIFT_PRESSED}, {"CTRL", EFI_LEFT_CONTROL_PRESSED},
      {"RCTRL", EFI_RIGHT_CONTROL_PRESSED}, {"ALT", EFI_LEFT_ALT_PRESSED}, {"RALT", EFI_RIGHT_ALT_PRESSED},
  };
  for (const Modifier &m : kModifiers) {
    if (u == m.name) {
      // Just the bit: ParseScript merges it with the modifiers that follow on the line and adds
      // the valid flag itself.
      key->shift_state = m.bit;
      return true;
    }
  }
  for (const Named &n : kNames) {
    if (u == n.name) {
      key->scan_code = n.scan;
      key->unicode = n.ch;
      return true;
    }
  }
  if (u.size() >= 2 && u[0] == 'F' && isdigit((unsigned char)u[1])) {
    int f = atoi(u.c_str() + 1);
    // Comparing with the number printed back rejects what atoi lets through: "F01" and "F1X" both
    // give 1, but neither equals "F1".
    if (f >= 1 && f <= 12 && u == "F" + std::to_string(f)) {
      // The scan codes of the function keys follow one another, so F10 is SCAN_F1 + 9.
      key->scan_code = (UINT16)(SCAN_F1 + f - 1);
      return true;
    }
  }
  // The size counts UTF-16 units, so a character that needs a surrogate pair is no key name. An
  // empty name fails here too.
  std::u16string wide = host::Utf8ToUtf16(name);
  if (wide.size() == 1) {
    key->unicode = wide[0];
    return true;
  }
  return false;
}

// Stops at the first bad line. The script is cleared at the start but not on failure, so after
// false it holds the lines up to the bad one and the commands before it.
bool ParseScript(const std::string &text, const std::string &file, Script *script, std::string *error) {
  script->file = file;
  script->commands.clear();
  script->lines.clear();
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  // Captures by reference, so the message carries the value line_no has when fail is called.
  auto fail = [&](const std::string &why) {
    *error = file + ":" + std::to_string(line_no) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    line_no++;
    // Blank and comment lines are stored too, so line n of the file is lines[n - 1], which
    // DescribeCommand relies on.
    script->lines.push_back(Trim(raw));
    std::string line = Trim(StripComment(raw));
    if (line.empty()) continue;
    // For a verb alone this is npos: substr then takes the whole line, and rest stays empty.
    size_t sp = line.find_first_of(" \t");
    std::string verb = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    Command c{};
    c.line = line_no;
    std::string why;
    if (verb == "wait" || verb == "expect-timeout") {
      uint64_t ms;
      // At most one day, 86,400,000 ms, which still fits 64 bits with ease when turned into
      // nanoseconds.
      if (!host::ParseUnsigned(rest, &ms) || ms > 24ull * 3600 * 1000) return fail("bad milliseconds '" + rest + "'");
      c.kind = verb == "wait" ? Command::Wait : Command::ExpectTimeout;
      c.number = ms;
    } else if (verb == "key") {
      std::string name, mod, after;
      // Quotes allow a character that the line syntax would swallow: key "#" works, while in key #
      // StripComment has already removed the argument.
      if (!rest.empty() && rest[0] == '"') {
        if (!ParseTextArgument(rest, &name, &after, &why)) return fail(why);
      } else {
        size_t end = rest.find_first_of(" \t");
        name = rest.substr(0, end);
        after = end == std::string::npos ? "" : rest.substr(end);
      }
      std::istringstream words(after);
      if (name.empty()) return fail("key needs a name");
      if (!ParseKeyName(name, &c.key)) return fail("unknown key '" + name + "'");
      UINT32 shift = c.key.shift_state;  // a modifier pressed alone
      // Modifiers add up, in any case and order; key SHIFT ctrl gives both bits and no character.
      while (words >> mod) {
        std::string m = Upper(mod);
        if (m == "SHIFT") shift |= EFI_LEFT_SHIFT_PRESSED;
        else if (m == "RSHIFT") shift |= EFI_RIGHT_SHIFT_PRESSED;
        else if (m == "CTRL") shift |= EFI_LEFT_CONTROL_PRESSED;
        else if (m == "RCTRL") shift |= EFI_RIGHT_CONTROL_PRESSED;
        else if (m == "ALT") shift |= EFI_LEFT_ALT_PRESSED;
        else if (m == "RALT") shift |= EFI_RIGHT_ALT_PRESSED;
        else return fail("unknown modifier '" + mod + "'");
      }
      // Both valid flags are set even when no modifier was named, so the report says that none is
      // held instead of leaving the state unknown.
      c.key.shift_state = EFI_SHIFT_STATE_VALID | shift;
      c.key.toggle_state = EFI_TOGGLE_STATE_VALID;
      c.kind = Command::Key;
    } else if (verb == "type" || verb == "expect-text" || verb == "expect-no-text" || verb == "click-text") {
      std::string t, tail;
      if (!ParseTextArgument(rest, &t, &tail, &why)) return fail(why);
      // rest has a first character here, since ParseTextArgument refuses an empty one.
      bool quoted = rest[0] == '"';
      c.kind = verb == "type"             ? Command::Type
               : verb == "expect-text"    ? Command::ExpectText
               : verb == "expect-no-text" ? Command::ExpectNoText
                                          : Command::ClickText;
      // What may follow the text: a rectangle (expect-text), a button (click-text).
      std::vector<std::string> words = Words(quoted ? tail : t);
      // Counts the words claimed from the end as options. It stays 0 for type and expect-no-text,
      // so their unquoted text keeps its spacing and its last words.
      size_t taken = 0;
      if (c.kind == Command::ExpectText) {
        taken = TakeRectangle(words, &c, &why);
        if (taken == size_t(-1)) return fail(why);
      } else if (c.kind == Command::ClickText && !words.empty() && ParseButton(words.back(), &c.button)) {
        // An unquoted last word that names a button is taken as one: click-text Turn Right looks
        // for "Turn" and uses the right button. Quotes around the whole keep it in the text.
        taken = 1;
      }
      // After a quoted text the options must account for every word; for type and expect-no-text
      // that means nothing may follow.
      if (quoted && taken != words.size()) return fail("text after the closing quote");
      if (!quoted && taken) {
        // The option used up all the words, as in click-text left.
        if (taken == words.size()) return fail("missing text");
        // "Boot Menu in 0 0 640 480" has 7 words; 5 are taken and "Boot Menu" remains.
        t = JoinWords(words, words.size() - taken);
      }
      c.text = host::Utf8ToUtf16(t);
      // type accepts "", but the commands that search the screen need something to find.
      if (c.text.empty() && c.kind != Command::Type) return fail("missing text");
    } else if (verb == "mouse" || verb == "click" || verb == "press" || verb == "release") {
      std::istringstream words(rest);
      std::string xs, ys, button, extra;
      // Missing words leave their strings empty; extra is there to catch one argument too many.
      words >> xs >> ys >> button >> extra;
      uint64_t x, y;
      if (!host::ParseUnsigned(xs, &x) || !host::ParseUnsigned(ys, &y) || x > kMaxPixel || y > kMaxPixel)
        return fail(verb + " needs a pixel X Y (0 to " + std::to_string(kMaxPixel) + ")");
      c.x = int32_t(x);
      c.y = int32_t(y);
      c.kind = verb == "mouse"   ? Command::Mouse
               : verb == "click" ? Command::Click
               : verb == "press" ? Command::Press
                                 : Command::Release;
      // Has to come before ParseButton, which would accept a valid button name and let it pass
      // unnoticed.
      if (c.kind == Command::Mouse && !button.empty()) return fail("mouse takes only X and Y");
      if (!ParseButton(button, &c.button)) return fail("unknown button '" + button + "' (left, right or middle)");
      if (!extra.empty()) return fail(verb + " takes X, Y and a button");
    } else if (verb == "wheel") {
      int64_t n = 0;
      if (!ParseSigned(rest, &n) || n == 0 || n < -kMaxNotches || n > kMaxNotches)
        return fail("wheel needs a number of notches from -" + std::to_string(kMaxNotches) + " to " +
                    std::to_string(kMaxNotches) + ", not 0");
      c.notches = int32_t(n);
      c.kind = Command::Wheel;
    } else if (verb == "screenshot" || verb == "dump-text" || verb == "dump-nvram") {
      if (rest.empty()) return fail(verb + " needs a file name");
      // The whole rest of the line is the name, so it may contain blanks; quotes are not taken
      // off.
      c.path = rest;
      c.kind = verb == "screenshot" ? Command::Screenshot : verb == "dump-text" ? Command::DumpText : Command::DumpNvram;
    } else if (verb == "hii-add" || verb == "dump-form-model") {
      if (rest.empty()) return fail(verb + " needs a file name");
      c.path = rest;
      c.kind = verb == "hii-add" ? Command::HiiAdd : Command::DumpFormModel;
    } else if (verb == "hii-update") {
      size_t space = rest.find_first_of(" \t");
      std::string guid = rest.substr(0, space);
      // Hides the parameter of the same name in this block. fail was bound to the parameter, so
      // messages still name the script.
      std::string file = space == std::string::npos ? "" : Trim(rest.substr(space));
      if (!host::ParseGuid(guid, &c.guid))
        return fail("hii-update needs a package-list GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX), not '" + guid + "'");
      if (file.empty()) return fail("hii-update needs a file name after the GUID");
      c.path = file;
      c.kind = Command::HiiUpdate;
    } else if (verb == "hii-remove") {
      if (!host::ParseGuid(rest, &c.guid))
        return fail("hii-remove needs a package-list GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX), not '" + rest + "'");
      c.kind = Command::HiiRemove;
    } else if (verb == "image-outcome" || verb == "image-load-failure") {
      size_t space = rest.find_first_of(" \t");
      std::string what = rest.substr(0, space);
      // The match runs to the end of the line and may contain blanks.
      std::string match = space == std::string::npos ? "" : Trim(rest.substr(space));
      if (what.empty() || match.empty()) return fail(verb + " needs what happens and a path text to match");
      c.path = match;
      c.kind = verb == "image-outcome" ? Command::ImageOutcome : Command::ImageLoadFailure;
      EFI_STATUS status = EFI_SUCCESS;
      // take-over is a word of image-outcome alone. EFI_SUCCESS is accepted as an outcome but
      // refused as a load failure.
      if (c.kind == Command::ImageOutcome && what == "take-over") {
        c.take_over = true;
      } else if (!host::ParseStatusName(what, &status) ||
                 (c.kind == Command::ImageLoadFailure && status == EFI_SUCCESS)) {
        return fail("unknown status '" + what + "'" +
                    (c.kind == Command::ImageOutcome ? " (take-over or a status name)" : " (an error status name)"));
      }
      c.status = status;
    } else if (verb == "quit") {
      if (!rest.empty()) return fail("quit takes no argument");
      c.kind = Command::Quit;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    script->commands.push_back(c);
  }
  return true;
}

std::string DescribeCommand(const Script &script, const Command &c) {
  std::string where = script.file + ":" + std::to_string(c.line);
  // A line number outside the stored lines gives just FILE:LINE. The stored line still has its
  // comment, which is cut off here.
  if (c.line >= 1 && size_t(c.line) <= script.lines.size())
    return where + ": " + Trim(StripComment(script.lines[size_t(c.line) - 1]));
  return where;
}

bool LoadScript(const std::string &path, Script *script, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the script " + path + ": " + strerror(errno);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // The path doubles as the file name in error messages.
  return ParseScript(ss.str(), path, script, error);
}

}  // namespace sim
