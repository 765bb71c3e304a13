// The board's display description: graphics modes, the monitor's EDID values, text modes.
#include "platform/host/display_config.h"

#include <sstream>

namespace host {

namespace {

// The values of a key: every line's value split at blanks and commas, in order.
std::vector<std::string> Words(const BoardDescription &board, const std::string &key) {
  std::vector<std::string> out;
  // Raw keys carry the section name as a prefix, so gop-modes is looked up as display.gop-modes.
  auto it = board.raw.find("display." + key);
  if (it == board.raw.end()) return out;
  for (const std::string &line : it->second) {
    std::string word;
    // The added blank flushes the last word of the line, and empty words are skipped, so "800x600,
    // 640x480" yields exactly two words.
    for (char c : line + " ") {
      if (c == ' ' || c == '\t' || c == ',') {
        if (!word.empty()) out.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return out;
}

// The single value of a key ("" when absent); false when it is given more than once.
bool Single(const BoardDescription &board, const std::string &key, std::string *value, std::string *error) {
  auto it = board.raw.find("display." + key);
  // Cleared first because callers reuse one string for several keys; otherwise an absent key would
  // seem to have the previous key's value.
  value->clear();
  if (it == board.raw.end()) return true;
  if (it->second.size() > 1) {
    *error = "[display] " + key + " is given more than once";
    return false;
  }
  *value = it->second.front();
  return true;
}

bool Decimal(const std::string &text, uint64_t *value) {
  // At most nine digits keeps the result at or below 999999999, so callers can narrow it to 32
  // bits without loss. Signs and blanks are refused by the digit test below.
  if (text.empty() || text.size() > 9) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  *value = v;
  return true;
}

// Both size types are reduced to a pair so that ChooseMode can compare either kind with a parsed
// size.
std::pair<uint32_t, uint32_t> Dims(const Resolution &r) { return {r.width, r.height}; }
std::pair<uint32_t, uint32_t> Dims(const TextModeSize &t) { return {t.columns, t.rows}; }

// A mode chosen by number or by its size.
template <typename Size>
bool ChooseMode(const std::string &key, const std::string &value, const std::vector<Size> &modes,
                uint32_t *chosen, std::string *error) {
  // An absent key leaves *chosen as the caller set it.
  if (value.empty()) return true;
  uint64_t n;
  // A plain number is tried first; a size always contains an x, so it can never be mistaken for
  // one. With five modes, 4 is the highest number accepted.
  if (Decimal(value, &n)) {
    if (n >= modes.size()) {
      *error = "[display] " + key + " " + value + ": there are only " + std::to_string(modes.size()) + " modes";
      return false;
    }
    *chosen = uint32_t(n);
    return true;
  }
  uint32_t a, b;
  if (!ParseResolution(value, &a, &b)) {
    *error = "[display] " + key + ": '" + value + "' is neither a mode number nor a size";
    return false;
  }
  // The first match wins, so a text size listed twice resolves to its lower mode number.
  for (size_t i = 0; i < modes.size(); i++) {
    if (Dims(modes[i]) == std::make_pair(a, b)) {
      *chosen = uint32_t(i);
      return true;
    }
  }
  *error = "[display] " + key + ": " + value + " is not among the listed modes";
  return false;
}

bool ParseGopModes(const BoardDescription &board, DisplayConfig *config, std::string *error) {
  std::vector<std::string> words = Words(board, "gop-modes");
  // Without any words the default list stays; otherwise the board's list replaces it entirely and
  // is never added to it.
  if (words.empty()) return true;
  config->gop_modes.clear();
  for (const std::string &w : words) {
    Resolution r;
    if (!ParseResolution(w, &r.width, &r.height)) {
      *error = "[display] gop-modes: '" + w + "' is not WIDTHxHEIGHT";
      return false;
    }
    // The limits themselves are allowed: 640x480 and 7680x4320 both pass.
    if (r.width < kMinDisplayWidth || r.height < kMinDisplayHeight || r.width > kMaxDisplayWidth ||
        r.height > kMaxDisplayHeight) {
      *error = "[display] gop-modes: " + w + " is outside 640x480 .. 7680x4320";
      return false;
    }
    // Repeats are refused so that a size names exactly one graphics mode.
    for (const Resolution &other : config->gop_modes) {
      if (other == r) {
        *error = "[display] gop-modes: " + w + " is listed twice";
        return false;
      }
    }
    config->gop_modes.push_back(r);
  }
  return true;
}

bool ParseTextModes(const BoardDescription &board, DisplayConfig *config, std::string *error) {
  std::vector<std::string> words = Words(board, "text-modes");
  if (words.empty()) return true;
  config->text_modes.clear();
  for (const std::string &w : words) {
    TextModeSize t;
    // The limits follow from the largest display and the 8 x 19 cell: 7680 / 8 = 960 columns and
    // 4320 / 19 = 227 whole rows.
    if (!ParseResolution(w, &t.columns, &t.rows) || t.columns > kMaxTextColumns || t.rows > kMaxTextRows) {
      *error = "[display] text-modes: '" + w + "' is not COLUMNSxROWS (at most 960x227)";
      return false;
    }
    config->text_modes.push_back(t);
  }
  // front() is valid here, since there was at least one word and each accepted word added a mode.
  if (!(config->text_modes.front() == TextModeSize{80, 25})) {
    *error = "[display] text-modes: mode 0 must be 80x25";
    return false;
  }
  return true;
}

bool ParseMonitor(const BoardDescription &board, DisplayConfig *config, std::string *error) {
  std::string value;
  if (!Single(board, "edid-native", &value, error)) return false;
  // "none" only turns the EDID off; edid_native keeps its earlier value, and the name and vendor
  // keys are still checked.
  if (value == "none") {
    config->has_edid = false;
  } else if (!value.empty()) {
    Resolution r;
    // An EDID detailed timing stores each active size in 12 bits, hence the ceiling of 4095, which
    // is lower than that of the graphics modes.
    if (!ParseResolution(value, &r.width, &r.height) || r.width > 4095 || r.height > 4095) {
      *error = "[display] edid-native: '" + value + "' is not WIDTHxHEIGHT up to 4095x4095, nor none";
      return false;
    }
    config->edid_native = r;
  }
  if (!Single(board, "monitor-name", &value, error)) return false;
  if (!value.empty()) {
    // The EDID text descriptor has room for 13 characters, and BuildEdidBlock would drop the rest.
    if (value.size() > 13) {
      *error = "[display] monitor-name: longer than 13 characters";
      return false;
    }
    for (char c : value) {
      // Bytes above 0x7E are refused whether char is signed or not: as negative values they fall
      // below 0x20 instead.
      if (c < 0x20 || c > 0x7E) {
        *error = "[display] monitor-name: only printable ASCII characters";
        return false;
      }
    }
    config->monitor_name = value;
  }
  if (!Single(board, "monitor-vendor", &value, error)) return false;
  if (!value.empty()) {
    // BuildEdidBlock indexes exactly three letters and packs each into five bits as 1 to 26, so
    // another length or character would spoil the id.
    if (value.size() != 3 || value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
      *error = "[display] monitor-vendor: three capital letters A-Z";
      return false;
    }
    config->monitor_vendor = value;
  }
  return true;
}

}  // namespace

bool ParseResolution(const std::string &text, uint32_t *first, uint32_t *second) {
  // The text is split at the first x. A second one, as in 800x600x2, lands in the latter part and
  // makes Decimal refuse it.
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  uint64_t a, b;
  // Both outputs are written only after both halves have passed, so a failed call leaves them
  // untouched.
  if (!Decimal(text.substr(0, x), &a) || !Decimal(text.substr(x + 1), &b) || a == 0 || b == 0) return false;
  *first = uint32_t(a);
  *second = uint32_t(b);
  return true;
}

bool ParseDisplayConfig(const BoardDescription &board, DisplayConfig *config, std::string *error) {
  // All parsing works on a copy, so a failure at any step leaves the caller's configuration as it
  // was, even if a list was already half replaced.
  DisplayConfig c = *config;
  std::string value;
  // The lists must be read before the starting modes, because ChooseMode checks a number or size
  // against the final lists.
  if (!ParseGopModes(board, &c, error) || !ParseTextModes(board, &c, error) || !ParseMonitor(board, &c, error))
    return false;
  if (!Single(board, "gop-mode", &value, error) || !ChooseMode("gop-mode", value, c.gop_modes, &c.gop_mode, error))
    return false;
  if (!Single(board, "text-mode", &value, error) ||
      !ChooseMode("text-mode", value, c.text_modes, &c.text_mode, error))
    return false;
  // Indexing relies on each mode number being within its list: a given one was checked by
  // ChooseMode, and the default 0 fits because no list is left empty.
  const Resolution &start = c.gop_modes[c.gop_mode];
  const TextModeSize &text = c.text_modes[c.text_mode];
  // The starting text mode must fit in pixels. 100x31 needs 800 x 589, which fits 800x600 but not
  // 640x480; 80x50 needs 640 x 950, too tall for 1024x768. Other listed text modes are not tested
  // here.
  if (uint64_t(text.columns) * 8 > start.width || uint64_t(text.rows) * 19 > start.height) {
    *error = "[display] text-mode " + std::to_string(text.columns) + "x" + std::to_string(text.rows) +
             " does not fit the starting graphics mode " + std::to_string(start.width) + "x" +
             std::to_string(start.height);
    return false;
  }
  *config = std::move(c);
  return true;
}

}  // namespace host
