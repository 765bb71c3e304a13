// The headless console: mirror and keyboard on the terminal.
#include "sim/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/host/consoles.h"
#include "platform/host/machine.h"
#include "sim/display.h"

namespace sim {

namespace {

// --- Keys --------------------------------------------------------------------------------

constexpr size_t kMaxSequence = 16;

// Builds a report with both valid flags set. As EFI_SHIFT_STATE_VALID is not zero, IsNone does not
// mistake a key made here for an empty one.
host::HostKey Key(UINT16 scan, CHAR16 ch, UINT32 modifiers = 0) {
  host::HostKey k;
  k.scan_code = scan;
  k.unicode = ch;
  k.shift_state = EFI_SHIFT_STATE_VALID | modifiers;
  k.toggle_state = EFI_TOGGLE_STATE_VALID;
  return k;
}

// An empty report is how DecodeOne says that the bytes it used stand for no key; Feed and Flush
// then drop it.
bool IsNone(const host::HostKey &k) { return k.scan_code == 0 && k.unicode == 0 && k.shift_state == 0; }

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 control).
UINT32 Modifiers(int parameter) {
  // Values below 2 mean no modifier, which covers a missing parameter passed as 0.
  if (parameter < 2) return 0;
  // The parameter 6 gives bits 5, which is shift and control.
  int bits = parameter - 1;
  UINT32 m = 0;
  if (bits & 1) m |= EFI_LEFT_SHIFT_PRESSED;
  if (bits & 2) m |= EFI_LEFT_ALT_PRESSED;
  if (bits & 4) m |= EFI_LEFT_CONTROL_PRESSED;
  return m;
}

// Scan code for the first number of a sequence that ends in ~, such as the 3 of ESC [ 3 ~ for
// Delete. The numbering has gaps, 16 and 22 among them; these give SCAN_NULL, and DecodeOne
// reports no key.
UINT16 TildeScan(int n) {
  switch (n) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INSERT;
    case 3: return SCAN_DELETE;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PAGE_UP;
    case 6: return SCAN_PAGE_DOWN;
    case 11: return SCAN_F1;
    case 12: return SCAN_F2;
    case 13: return SCAN_F3;
    case 14: return SCAN_F4;
    case 15: return SCAN_F5;
    case 17: return SCAN_F6;
    case 18: return SCAN_F7;
    case 19: return SCAN_F8;
    case 20: return SCAN_F9;
    case 21: return SCAN_F10;
    case 23: return SCAN_F11;
    case 24: return SCAN_F12;
    default: return SCAN_NULL;
  }
}

// CSI and SS3 sequences share this table, so ESC [ A and ESC O A both mean Up.
UINT16 LetterScan(char c) {
  switch (c) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F2;
    case 'R': return SCAN_F3;
    case 'S': return SCAN_F4;
    default: return SCAN_NULL;
  }
}

// One UTF-8 character; the bytes it takes (0: incomplete), U+FFFD for a malformed one.
size_t DecodeUtf8(const std::string &s, size_t at, bool final, uint32_t *code) {
  unsigned char b = (unsigned char)s[at];
  // The leading bits give the length: 110 two bytes, 1110 three, 11110 four. A stray continuation
  // byte gives 0 and is used up as one malformed character.
  size_t need = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (need == 0) {
    *code = 0xFFFD;
    return 1;
  }
  // Without final the missing bytes may still come. With it the cut-off rest becomes one U+FFFD,
  // so the caller always moves on.
  if (s.size() - at < need) {
    if (!final) return 0;
    *code = 0xFFFD;
    return s.size() - at;
  }
  // The mask keeps the payload of the first byte, 0x1F for two bytes. C3 A9 gives 0x03, then 0x03
  // << 6 | 0x29 = 0xE9.
  uint32_t c = need == 1 ? b : b & (0x7F >> need);
  for (size_t i = 1; i < need; i++) {
    unsigned char n = (unsigned char)s[at + i];
    if ((n & 0xC0) != 0x80) {
      *code = 0xFFFD;
      // Uses up only the bytes before the wrong one, which then starts the next character.
      return i;
    }
    c = (c << 6) | (n & 0x3F);
  }
  *code = c;
  return need;
}

host::HostKey CharacterKey(uint32_t c, UINT32 modifiers) {
  // Backspace, Enter and Tab go first: 0x08, 0x09, 0x0A and 0x0D also lie in the control range
  // below and would come out as Ctrl with h, i, j and m.
  if (c == 0x7F || c == 0x08) return Key(0, CHAR_BACKSPACE, modifiers);
  if (c == 0x0D || c == 0x0A) return Key(0, CHAR_CARRIAGE_RETURN, modifiers);
  if (c == 0x09) return Key(0, CHAR_TAB, modifiers);
  // A terminal sends Ctrl and a letter as 1 to 26, so 0x03 becomes c with the control bit.
  if (c >= 0x01 && c <= 0x1A) return Key(0, CHAR16(u'a' + c - 1), modifiers | EFI_LEFT_CONTROL_PRESSED);
  // A key holds one CHAR16, so surrogates and code points above 0xFFFF give no key; neither do 0
  // and 0x1B to 0x1F.
  if (c < 0x20 || c > 0xFFFF || (c >= 0xD800 && c < 0xE000)) return host::HostKey{};
  return Key(0, CHAR16(c), modifiers);
}

}  // namespace

// Decodes one key from the front of pending_, which must not be empty, and leaves the removal to
// the caller. Returns the number of bytes used, or 0 to wait for more; final says that nothing
// more will come.
size_t TerminalKeyDecoder::DecodeOne(bool final, host::HostKey *key) {
  const std::string &p = pending_;
  *key = host::HostKey{};
  if ((unsigned char)p[0] != 0x1B) {
    uint32_t c;
    size_t n = DecodeUtf8(p, 0, final, &c);
    if (n) *key = CharacterKey(c, 0);
    return n;
  }
  if (p.size() == 1) {
    // A lone ESC is either the Esc key or the start of a sequence. It waits here until more bytes
    // arrive or Flush settles it.
    if (!final) return 0;
    *key = Key(SCAN_ESC, 0);
    return 1;
  }
  char intro = p[1];
  if (intro == '[' || intro == 'O') {
    // CSI: parameters, then a final byte from 0x40 to 0x7E; the Linux console's F1-F5
    // are CSI [ A to E. SS3: one letter.
    size_t i = 2;
    // The second [ lies in the final-byte range itself and would end the scan below at once, so
    // this form is spotted first.
    bool linux_f = intro == '[' && p.size() > 2 && p[2] == '[';
    if (linux_f) i = 3;
    while (i < p.size() && intro == '[' && !linux_f && (p[i] < 0x40 || p[i] > 0x7E)) i++;
    if (i >= p.size()) {
      // Waits for the rest of the sequence, up to kMaxSequence bytes. Past that, or with final,
      // only the ESC is used up and the bytes after it are decoded afresh.
      if (!final && p.size() < kMaxSequence) return 0;
      *key = Key(SCAN_ESC, 0);  // not a sequence after all
      return 1;
    }
    char last = p[i];
    if (linux_f) {
      // ESC [ [ C gives SCAN_F1 + 2, which is F3.
      if (last >= 'A' && last <= 'E') *key = Key(UINT16(SCAN_F1 + (last - 'A')), 0);
      return i + 1;
    }
    std::vector<int> params;
    if (intro == '[') {
      std::string body = p.substr(2, i - 2);
      int value = 0;
      bool any = false;
      // The added ; closes the last number like the others: "1;5" gives 1 and 5, and an empty body
      // gives a single 0.
      for (char c : body + ";") {
        if (c >= '0' && c <= '9') {
          value = value * 10 + (c - '0');
          any = true;
          // Clamping after each digit keeps a long run of digits from overflowing int.
          if (value > 9999) value = 9999;
        } else if (c == ';') {
          params.push_back(any ? value : 0);
          value = 0;
          any = false;
        }
      }
    }
    // In ESC [ 1 ; 5 A the second number, 5, is control, and the final letter then gives Up.
    UINT32 mods = Modifiers(params.size() > 1 ? params[1] : 0);
    if (last == '~') {
      UINT16 scan = TildeScan(params.empty() ? 0 : params[0]);
      if (scan) *key = Key(scan, 0, mods);
    } else if (last == 'Z') {
      *key = Key(0, CHAR_TAB, EFI_LEFT_SHIFT_PRESSED);
    } else if (intro == 'O' && last == 'M') {
      *key = Key(0, CHAR_CARRIAGE_RETURN);
    } else if (UINT16 scan = LetterScan(last)) {
      *key = Key(scan, 0, mods);
    }
    return i + 1;  // an unknown sequence is dropped whole
  }
  // Only the first ESC is used up, as the second may start a sequence of its own.
  if ((unsigned char)intro == 0x1B) {
    *key = Key(SCAN_ESC, 0);
    return 1;
  }
  // ESC and a character: the character with Alt.
  uint32_t c;
  size_t n = DecodeUtf8(p, 1, final, &c);
  if (n == 0) return 0;
  *key = CharacterKey(c, EFI_LEFT_ALT_PRESSED);
  return 1 + n;
}

// Bytes that do not make a key yet stay in pending_ between calls, so a sequence split over two
// reads is still joined.
void TerminalKeyDecoder::Feed(const char *data, size_t size, std::vector<host::HostKey> *keys) {
  pending_.append(data, size);
  while (!pending_.empty()) {
    host::HostKey key;
    size_t used = DecodeOne(false, &key);
    if (used == 0) break;
    pending_.erase(0, used);
    if (!IsNone(key)) keys->push_back(key);
  }
}

// Decodes what is left as if the input had ended, until pending_ is empty.
void TerminalKeyDecoder::Flush(std::vector<host::HostKey> *keys) {
  while (!pending_.empty()) {
    host::HostKey key;
    size_t used = DecodeOne(true, &key);
    // Makes sure that each pass removes something, so the loop ends.
    if (used == 0) used = pending_.size();
    pending_.erase(0, used);
    if (!IsNone(key)) keys->push_back(key);
  }
}

// --- Mirror ------------------------------------------------------------------------------

namespace {

std::string Utf8(char16_t c) {
  std::string out;
  if (c < 0x80) {
    // A control character would act on the terminal instead of filling a cell, so those below 0x20
    // become blanks.
    out += char(c < 0x20 ? ' ' : c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    // Three bytes: U+2500 becomes E2 94 80.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// ANSI colours of the console's colour numbers (UEFI order: black, blue, green, cyan,
// red, magenta, brown, light grey).
std::string Sgr(uint8_t attribute) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low four bits are the foreground, the next three the background. 0x1F gives the codes 97
  // and 44, bright white on blue; bit 3 of the foreground selects the bright range from 90.
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  char buf[48];
  snprintf(buf, sizeof(buf), "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + kAnsi[fg & 7], 40 + kAnsi[bg]);
  return buf;
}

}  // namespace

// Switches to the alternate screen, clears it and hides the cursor; End undoes this and brings the
// previous contents back. Without ANSI both are empty.
std::string TerminalMirror::Begin() const { return ansi_ ? "\x1b[?1049h\x1b[2J\x1b[?25l" : ""; }
std::string TerminalMirror::End() const { return ansi_ ? "\x1b[0m\x1b[?25h\x1b[?1049l" : ""; }

std::string TerminalMirror::Update(const host::TextConsole &text) {
  std::vector<std::u16string> chars(text.rows());
  std::vector<std::string> attrs(text.rows());
  for (uint32_t r = 0; r < text.rows(); r++) {
    for (uint32_t c = 0; c < text.columns(); c++) {
      const host::TextCell &cell = text.cell(c, r);
      // The right half of a wide character adds nothing, since the terminal advances two columns
      // for the left half. Such a row is shorter than the column count, in chars and attrs alike.
      if (cell.kind == host::TextCell::WideRight) continue;
      chars[r] += cell.ch ? cell.ch : u' ';
      attrs[r] += char(cell.attribute);
    }
  }
  const EFI_SIMPLE_TEXT_OUTPUT_MODE &m = text.mode();
  return UpdateGrid(text.columns(), text.rows(), chars, attrs, m.CursorVisible != FALSE, m.CursorColumn, m.CursorRow);
}

std::string TerminalMirror::UpdateTexts(const std::vector<host::ScreenText> &texts, uint32_t screen_width,
                                        uint32_t screen_height, uint32_t columns, uint32_t rows) {
  // Also keeps rows - 1 and columns - 1 below from wrapping around.
  if (columns == 0 || rows == 0) return "";
  std::vector<std::u16string> chars(rows, std::u16string(columns, u' '));
  std::vector<std::string> attrs(rows, std::string(columns, char(0x07)));
  // Each text where it stands on the screen, scaled to the terminal's cells; a later text
  // is written over an earlier one, as it was drawn over it.
  for (const host::ScreenText &t : texts) {
    if (t.x < 0 || t.y < 0 || screen_width == 0 || screen_height == 0) continue;
    // The middle of the text picks the row: with y 380 and height 19 it is 389, and on a screen
    // 768 high with 40 rows 389 * 40 / 768 gives row 20. A middle below the screen is clamped to
    // the last row.
    uint64_t middle = uint64_t(t.y) + uint64_t(t.height > 0 ? t.height : 0) / 2;
    uint32_t row = uint32_t(std::min<uint64_t>(middle * rows / screen_height, rows - 1));
    uint32_t column = uint32_t(std::min<uint64_t>(uint64_t(t.x) * columns / screen_width, columns - 1));
    for (char16_t ch : t.text) {
      // A text too long for the row is cut at the right edge, not wrapped.
      if (column >= columns) break;
      chars[row][column++] = ch < 0x20 ? u' ' : ch;
    }
  }
  return UpdateGrid(columns, rows, chars, attrs, false, -1, -1);
}

std::string TerminalMirror::UpdateGrid(uint32_t columns, uint32_t rows, const std::vector<std::u16string> &chars_now,
                                       const std::vector<std::string> &attrs_now, bool cursor_visible,
                                       int32_t cursor_column, int32_t cursor_row) {
  std::string out;
  // With a new size the remembered rows no longer fit. They are reset so that the loop below sees
  // them as changed, and a terminal is cleared first.
  if (columns != columns_ || rows != rows_) {
    columns_ = columns;
    rows_ = rows;
    chars_.assign(rows_, std::u16string(1, u'\xFFFF'));  // never equal to a real row
    attributes_.assign(rows_, std::string());
    if (ansi_) out += "\x1b[0m\x1b[2J";
  }
  bool drawn = false;
  for (uint32_t r = 0; r < rows_; r++) {
    const std::u16string &chars = chars_now[r];
    const std::string &attrs = attrs_now[r];
    // Attributes count as well, so a row with the same text is sent again when its colours change.
    if (chars == chars_[r] && attrs == attributes_[r]) continue;
    chars_[r] = chars;
    attributes_[r] = attrs;
    if (ansi_) {
      char pos[32];
      snprintf(pos, sizeof(pos), "\x1b[%u;1H", r + 1);
      out += pos;
      // No attribute equals -1, so the first cell sets its colour; later cells send a code only
      // when the attribute changes.
      int current = -1;
      for (size_t i = 0; i < chars.size(); i++) {
        // Relies on attrs having an entry for each entry of chars.
        uint8_t a = uint8_t(attrs[i]);
        if (a != current) {
          out += Sgr(a);
          current = a;
        }
        out += Utf8(chars[i]);
      }
      out += "\x1b[0m";
      drawn = true;
    } else {
      // Plain output cuts trailing blanks. A row that has become blank prints nothing, but it is
      // remembered above, so text that returns to it is printed again.
      size_t end = chars.find_last_not_of(u' ');
      if (end == std::u16string::npos) continue;
      for (size_t i = 0; i <= end; i++) out += Utf8(chars[i]);
      out += "\n";
    }
  }
  if (ansi_) {
    // Drawing rows moves the terminal's cursor, so it is put back after a draw even when the
    // console's own has not moved.
    if (drawn || cursor_visible != cursor_visible_ || cursor_column != cursor_column_ || cursor_row != cursor_row_) {
      cursor_visible_ = cursor_visible;
      cursor_column_ = cursor_column;
      cursor_row_ = cursor_row;
      if (cursor_visible) {
        char pos[48];
        // Terminal positions start at 1, the console's at 0.
        snprintf(pos, sizeof(pos), "\x1b[%d;%dH\x1b[?25h", cursor_row + 1, cursor_column + 1);
        out += pos;
      } else {
        out += "\x1b[?25l";
      }
    }
  }
  return out;
}

// --- The terminal's settings -------------------------------------------------------------

namespace {

// Global because a signal handler has no object to reach it through. The contents count only once
// g_have_saved is set.
struct termios g_saved_termios;
volatile sig_atomic_t g_have_saved = 0;
volatile sig_atomic_t g_alternate_screen = 0;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void WriteAll(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    // write may take fewer bytes than asked for, so the loop goes on from there; a result of 0 or
    // less ends it and drops the rest.
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
}

// Async-signal-safe: puts the terminal back and dies of the signal as it would have.
void RestoreAndDie(int sig) {
  if (g_have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  if (g_alternate_screen) {
    // A constant array and a bare write, because building a std::string could allocate memory,
    // which a signal handler must not do.
    static const char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    ssize_t ignored = write(STDOUT_FILENO, kLeave, sizeof(kLeave) - 1);
    (void)ignored;
  }
  // With the default action back in place the raised signal ends the process, and the parent sees
  // that signal as the cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

TerminalGuard::TerminalGuard() {
  // The flag is set after the settings are stored, so the handler cannot put back a half-filled
  // structure.
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) g_have_saved = 1;
  for (int sig : kSignals) signal(sig, &RestoreAndDie);
}

TerminalGuard::~TerminalGuard() {
  // The settings go back while the handlers are still installed, so a signal during this step
  // restores them as well.
  Restore(false);
  for (int sig : kSignals) signal(sig, SIG_DFL);
}

void TerminalGuard::Restore(bool crashed) {
  if (g_have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  // In a normal run the display's destructor leaves the alternate screen itself; after a crash it
  // may not have run, so the codes are sent here.
  if (crashed && isatty(STDOUT_FILENO)) WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h\x1b[?1049l");
}

// --- The display of one boot -------------------------------------------------------------

namespace {

using WallClock = std::chrono::steady_clock;

// Ties the terminal to one machine: the clock calls Pump, which puts typed keys in the machine's
// input queue and mirrors its screen. Keys need a terminal on stdin and ANSI output one on stdout;
// the two are tested separately, so either can be redirected.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(host::Machine &machine)
      : machine_(machine), ansi_(isatty(STDOUT_FILENO) != 0), mirror_(ansi_) {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
      struct termios raw = saved_;
      // Bytes arrive as they are typed and are not echoed. ISIG is left alone, so Ctrl+C can still
      // raise SIGINT.
      raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
      // Ctrl+S and Ctrl+Q come through as input, Enter stays a carriage return, and the top bit
      // that UTF-8 needs is not stripped.
      raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | ISTRIP);
      // With VMIN and VTIME at 0 read returns at once when nothing was typed; a blocking read
      // would hold up the clock that calls Pump.
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      keys_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    if (ansi_) {
      // Set before the codes go out, so a signal in between still makes the handler leave the
      // alternate screen.
      g_alternate_screen = 1;
      Write(mirror_.Begin());
    }
    // Comes last, since Pump uses what is set up above.
    listener_ = machine_.clock.AddListener([this] { Pump(); });
  }

  ~TerminalDisplay() override {
    // Goes first, because the listener holds a pointer to this object.
    machine_.clock.RemoveListener(listener_);
    Mirror();  // the last state of the screen
    if (ansi_) {
      Write(mirror_.End());
      g_alternate_screen = 0;
    }
    if (keys_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  void Write(const std::string &s) {
    if (s.empty()) return;
    // WriteAll bypasses the buffer of stdout; flushing it first keeps printed text and the mirror
    // in order.
    fflush(stdout);
    WriteAll(STDOUT_FILENO, s);
  }

  // The text console's grid while the screen belongs to it; the texts of the graphical
  // screen, where they stand, while it is in graphics mode.
  void Mirror() {
    const host::Machine::ScreenView &view = machine_.screen;
    host::Consoles *consoles = host::FindConsoles(machine_);
    if (!consoles) return;
    // The two callbacks may be unset, so each is tested before it is called.
    if (view.graphics_mode && view.graphics_mode() && view.texts) {
      const host::FrameBuffer &frame = consoles->display().frame();
      uint32_t columns = 0, rows = 0;
      TerminalSize(&columns, &rows);
      Write(mirror_.UpdateTexts(view.texts(), frame.width, frame.height, columns, rows));
      return;
    }
    // Both modes share mirror_, so a change of mode at the same grid size sends just the rows that
    // differ.
    Write(mirror_.Update(consoles->text()));
  }

  // The grid the terminal shows the graphical screen's texts in: the terminal's size on a
  // terminal, else one cell per 8 by 19 pixels of a 1024 by 768 screen.
  void TerminalSize(uint32_t *columns, uint32_t *rows) const {
    struct winsize ws {};
    if (ansi_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      *columns = ws.ws_col;
      *rows = ws.ws_row;
      return;
    }
    *columns = 128;
    *rows = 40;
  }

  void Pump() {
    auto now = WallClock::now();
    // Done before the drawing limits below, whose early returns would hold the keys back.
    if (keys_) ReadKeys(now);
    // On a terminal the picture follows real time; plain lines follow machine time, so
    // a scripted run writes the same lines every time.
    if (ansi_) {
      // Limits drawing to about 30 pictures a second.
      if (now - last_draw_ < std::chrono::milliseconds(33)) return;
      last_draw_ = now;
    } else {
      uint64_t t = machine_.clock.NowNs();
      // 0 means that nothing has been mirrored yet and lets the first call through; a machine time
      // of 0 is therefore stored as 1.
      if (t - last_lines_ns_ < 100'000'000ull && last_lines_ns_ != 0) return;
      last_lines_ns_ = t ? t : 1;
    }
    Mirror();
  }

  void ReadKeys(WallClock::time_point now) {
    // One read of up to 256 bytes per 10 ms; more input waits in the terminal driver for the next
    // turn.
    if (now - last_read_ < std::chrono::milliseconds(10)) return;
    last_read_ = now;
    std::vector<host::HostKey> keys;
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
    if (n > 0) {
      decoder_.Feed(buf, size_t(n), &keys);
      last_byte_ = now;
    } else if (decoder_.pending() && now - last_byte_ >= std::chrono::milliseconds(50)) {
      // After 50 ms without a further byte a pending ESC is taken as the Esc key. The bytes of an
      // arrow key normally arrive together, so Feed has decoded them before this.
      decoder_.Flush(&keys);
    }
    for (const host::HostKey &k : keys) machine_.input.keys.push_back(k);
  }

  host::Machine &machine_;
  // Must be declared before mirror_, which is built from it: members are initialised in the order
  // of declaration.
  bool ansi_;
  bool keys_ = false;
  struct termios saved_ {};
  TerminalMirror mirror_;
  TerminalKeyDecoder decoder_;
  int listener_ = 0;
  WallClock::time_point last_draw_{}, last_read_{}, last_byte_{};
  uint64_t last_lines_ns_ = 0;
};

}  // namespace

// The display keeps a reference to the machine and uses its clock and screen in the destructor, so
// the machine must outlive it.
std::unique_ptr<Display> StartTerminal(host::Machine &machine) { return std::make_unique<TerminalDisplay>(machine); }

}  // namespace sim
