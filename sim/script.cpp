// Script parsing.
#include "sim/script.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/host/board.h"
#include "platform/host/storage_config.h"

namespace sim {

namespace {

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

constexpr uint64_t kMaxPixel = 65535;
constexpr int64_t kMaxNotches = 1000;

// An optional '-' and decimal digits.
bool ParseSigned(const std::string &text, int64_t *value) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude;
  std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (!host::ParseUnsigned(digits, &magnitude) || magnitude > uint64_t(INT32_MAX)) return false;
  *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

std::string Upper(std::string s) {
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// A text argument: the rest of the line, or a double-quoted string with \" and \\.
bool ParseTextArgument(const std::string &rest, std::string *out, std::string *why) {
  std::string r = Trim(rest);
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
      v += r[++i];
    } else if (r[i] == '"') {
      if (!Trim(r.substr(i + 1)).empty()) {
        *why = "text after the closing quote";
        return false;
      }
      *out = v;
      return true;
    } else {
      v += r[i];
    }
  }
  *why = "unterminated quote";
  return false;
}

}  // namespace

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
    if (f >= 1 && f <= 12 && u == "F" + std::to_string(f)) {
      key->scan_code = (UINT16)(SCAN_F1 + f - 1);
      return true;
    }
  }
  std::u16string wide = host::Utf8ToUtf16(name);
  if (wide.size() == 1) {
    key->unicode = wide[0];
    return true;
  }
  return false;
}

bool ParseScript(const std::string &text, const std::string &file, Script *script, std::string *error) {
  script->file = file;
  script->commands.clear();
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  auto fail = [&](const std::string &why) {
    *error = file + ":" + std::to_string(line_no) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    line_no++;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find_first_of(" \t");
    std::string verb = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    Command c{};
    c.line = line_no;
    std::string why;
    if (verb == "wait" || verb == "expect-timeout") {
      uint64_t ms;
      if (!host::ParseUnsigned(rest, &ms) || ms > 24ull * 3600 * 1000) return fail("bad milliseconds '" + rest + "'");
      c.kind = verb == "wait" ? Command::Wait : Command::ExpectTimeout;
      c.number = ms;
    } else if (verb == "key") {
      std::istringstream words(rest);
      std::string name, mod;
      if (!(words >> name)) return fail("key needs a name");
      if (!ParseKeyName(name, &c.key)) return fail("unknown key '" + name + "'");
      UINT32 shift = c.key.shift_state;  // a modifier pressed alone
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
      c.key.shift_state = EFI_SHIFT_STATE_VALID | shift;
      c.key.toggle_state = EFI_TOGGLE_STATE_VALID;
      c.kind = Command::Key;
    } else if (verb == "type" || verb == "expect-text" || verb == "expect-no-text") {
      std::string t;
      if (!ParseTextArgument(rest, &t, &why)) return fail(why);
      c.text = host::Utf8ToUtf16(t);
      c.kind = verb == "type" ? Command::Type : verb == "expect-text" ? Command::ExpectText : Command::ExpectNoText;
    } else if (verb == "mouse" || verb == "click") {
      std::istringstream words(rest);
      std::string xs, ys, button, extra;
      words >> xs >> ys >> button >> extra;
      uint64_t x, y;
      if (!host::ParseUnsigned(xs, &x) || !host::ParseUnsigned(ys, &y) || x > kMaxPixel || y > kMaxPixel)
        return fail(verb + " needs a pixel X Y (0 to " + std::to_string(kMaxPixel) + ")");
      c.x = int32_t(x);
      c.y = int32_t(y);
      c.kind = verb == "mouse" ? Command::Mouse : Command::Click;
      std::string b = Upper(button);
      if (c.kind == Command::Mouse && !button.empty()) return fail("mouse takes only X and Y");
      if (b == "" || b == "LEFT") c.button = Command::Left;
      else if (b == "RIGHT") c.button = Command::Right;
      else if (b == "MIDDLE") c.button = Command::Middle;
      else return fail("unknown button '" + button + "' (left, right or middle)");
      if (!extra.empty()) return fail("click takes X, Y and a button");
    } else if (verb == "wheel") {
      int64_t n = 0;
      if (!ParseSigned(rest, &n) || n == 0 || n < -kMaxNotches || n > kMaxNotches)
        return fail("wheel needs a number of notches from -" + std::to_string(kMaxNotches) + " to " +
                    std::to_string(kMaxNotches) + ", not 0");
      c.notches = int32_t(n);
      c.kind = Command::Wheel;
    } else if (verb == "screenshot" || verb == "dump-text" || verb == "dump-nvram") {
      if (rest.empty()) return fail(verb + " needs a file name");
      c.path = rest;
      c.kind = verb == "screenshot" ? Command::Screenshot : verb == "dump-text" ? Command::DumpText : Command::DumpNvram;
    } else if (verb == "image-outcome" || verb == "image-load-failure") {
      size_t space = rest.find_first_of(" \t");
      std::string what = rest.substr(0, space);
      std::string match = space == std::string::npos ? "" : Trim(rest.substr(space));
      if (what.empty() || match.empty()) return fail(verb + " needs what happens and a path text to match");
      c.path = match;
      c.kind = verb == "image-outcome" ? Command::ImageOutcome : Command::ImageLoadFailure;
      EFI_STATUS status = EFI_SUCCESS;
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

bool LoadScript(const std::string &path, Script *script, std::string *error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read script " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseScript(ss.str(), path, script, error);
}

}  // namespace sim
