// The simulator's window (SDL2): the frame buffer at its own size, keyboard and mouse.
// Keys become UEFI keys: special keys by their scan codes, typed text by its characters
// (as the keyboard layout makes them), Ctrl or Alt with a key as that key's character with
// the modifier, a modifier alone as a partial report; the shift state names the left and
// right modifiers and the toggle state Caps, Num and Scroll Lock. Pointer moves, buttons
// and wheel notches go to the pointer queue in window pixels, which are screen pixels.
// Closing the window ends the boot as halted.
#include <SDL.h>

#include <chrono>
#include <cstdlib>

#include "platform/host/consoles.h"
#include "sim/display.h"

namespace sim {

namespace {

using WallClock = std::chrono::steady_clock;

UINT32 ShiftState(Uint16 mod) {
  UINT32 s = EFI_SHIFT_STATE_VALID;
  if (mod & KMOD_LSHIFT) s |= EFI_LEFT_SHIFT_PRESSED;
  if (mod & KMOD_RSHIFT) s |= EFI_RIGHT_SHIFT_PRESSED;
  if (mod & KMOD_LCTRL) s |= EFI_LEFT_CONTROL_PRESSED;
  if (mod & KMOD_RCTRL) s |= EFI_RIGHT_CONTROL_PRESSED;
  if (mod & KMOD_LALT) s |= EFI_LEFT_ALT_PRESSED;
  if (mod & KMOD_RALT) s |= EFI_RIGHT_ALT_PRESSED;
  if (mod & KMOD_LGUI) s |= EFI_LEFT_LOGO_PRESSED;
  if (mod & KMOD_RGUI) s |= EFI_RIGHT_LOGO_PRESSED;
  return s;
}

UINT8 ToggleState(Uint16 mod) {
  UINT8 t = EFI_TOGGLE_STATE_VALID;
  if (mod & KMOD_CAPS) t |= EFI_CAPS_LOCK_ACTIVE;
  if (mod & KMOD_NUM) t |= EFI_NUM_LOCK_ACTIVE;
  if (mod & KMOD_SCROLL) t |= EFI_SCROLL_LOCK_ACTIVE;
  return t;
}

// The UEFI key of a special key; false for keys that type text.
bool SpecialKey(SDL_Keycode sym, UINT16 *scan, CHAR16 *ch) {
  struct Entry {
    SDL_Keycode sym;
    UINT16 scan;
    CHAR16 ch;
  };
  static const Entry kKeys[] = {
      {SDLK_UP, SCAN_UP, 0},         {SDLK_DOWN, SCAN_DOWN, 0},         {SDLK_RIGHT, SCAN_RIGHT, 0},
      {SDLK_LEFT, SCAN_LEFT, 0},     {SDLK_HOME, SCAN_HOME, 0},         {SDLK_END, SCAN_END, 0},
      {SDLK_INSERT, SCAN_INSERT, 0}, {SDLK_DELETE, SCAN_DELETE, 0},     {SDLK_PAGEUP, SCAN_PAGE_UP, 0},
      {SDLK_PAGEDOWN, SCAN_PAGE_DOWN, 0}, {SDLK_F1, SCAN_F1, 0},        {SDLK_F2, SCAN_F2, 0},
      {SDLK_F3, SCAN_F3, 0},         {SDLK_F4, SCAN_F4, 0},             {SDLK_F5, SCAN_F5, 0},
      {SDLK_F6, SCAN_F6, 0},         {SDLK_F7, SCAN_F7, 0},             {SDLK_F8, SCAN_F8, 0},
      {SDLK_F9, SCAN_F9, 0},         {SDLK_F10, SCAN_F10, 0},           {SDLK_F11, SCAN_F11, 0},
      {SDLK_F12, SCAN_F12, 0},       {SDLK_ESCAPE, SCAN_ESC, 0},        {SDLK_PAUSE, SCAN_PAUSE, 0},
      {SDLK_RETURN, 0, CHAR_CARRIAGE_RETURN}, {SDLK_KP_ENTER, 0, CHAR_CARRIAGE_RETURN},
      {SDLK_TAB, 0, CHAR_TAB},       {SDLK_BACKSPACE, 0, CHAR_BACKSPACE},
  };
  for (const Entry &e : kKeys) {
    if (e.sym == sym) {
      *scan = e.scan;
      *ch = e.ch;
      return true;
    }
  }
  return false;
}

bool IsModifierKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
      return true;
    default:
      return false;
  }
}

std::u16string Utf8ToUtf16(const char *s) { return host::Utf8ToUtf16(s); }

class Window : public Display {
 public:
  explicit Window(host::Machine &machine) : machine_(machine) {
    listener_ = machine_.clock.AddListener([this] { Pump(); });
  }

  ~Window() override {
    machine_.clock.RemoveListener(listener_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

 private:
  void Pump() {
    auto now = WallClock::now();
    if (now - last_pump_ < std::chrono::milliseconds(16)) return;
    last_pump_ = now;
    host::Consoles *consoles = host::FindConsoles(machine_);
    if (!consoles || failed_) return;
    if (!window_ && !Open(consoles)) return;
    HandleEvents();
    Present(consoles);
  }

  bool Open(host::Consoles *consoles) {
    const host::FrameBuffer &f = consoles->display().frame();
    window_ = SDL_CreateWindow(machine_.options().board.name.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, int(f.width), int(f.height), SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      machine_.log.Write("display", "cannot open the window: %s", SDL_GetError());
      failed_ = true;
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      machine_.log.Write("display", "cannot draw in the window: %s", SDL_GetError());
      failed_ = true;
      return false;
    }
    SDL_StartTextInput();
    return true;
  }

  void Present(host::Consoles *consoles) {
    const host::FrameBuffer &f = consoles->display().frame();
    if (!renderer_ || f.width == 0 || f.height == 0) return;
    if (f.width != width_ || f.height != height_ || !texture_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(f.width),
                                   int(f.height));
      if (!texture_) return;
      width_ = f.width;
      height_ = f.height;
      SDL_SetWindowSize(window_, int(width_), int(height_));
      SDL_RenderSetLogicalSize(renderer_, int(width_), int(height_));
      generation_ = f.generation - 1;
    }
    if (f.generation == generation_) return;
    generation_ = f.generation;
    // 0x??RRGGBB pixels: RGB888 leaves the reserved byte out.
    SDL_UpdateTexture(texture_, nullptr, f.pixels.data(), int(f.width * 4));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void PushKey(UINT16 scan, CHAR16 ch, Uint16 mod) {
    host::HostKey k;
    k.scan_code = scan;
    k.unicode = ch;
    k.shift_state = ShiftState(mod);
    k.toggle_state = ToggleState(mod);
    machine_.input.keys.push_back(k);
  }

  void PushPointer(const host::PointerEvent &e) {
    std::deque<host::PointerEvent> &q = machine_.input.pointer;
    host::PointerEvent &state = machine_.input.pointer_state;
    // Moves with the same buttons fold into one report, so a pointer nobody reads does
    // not pile up reports.
    if (!q.empty() && e.wheel == 0 && q.back().wheel == 0 && q.back().left == e.left && q.back().right == e.right &&
        q.back().middle == e.middle && state.left == e.left && state.right == e.right && state.middle == e.middle) {
      q.back().x = e.x;
      q.back().y = e.y;
    } else {
      q.push_back(e);
    }
    state = e;
    state.wheel = 0;
  }

  void HandleEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT: {
          host::BootEnd end;
          end.kind = host::BootEnd::Halted;
          end.detail = "the window was closed";
          machine_.EndBoot(end);
        }
        case SDL_KEYDOWN: {
          SDL_Keycode sym = ev.key.keysym.sym;
          Uint16 mod = ev.key.keysym.mod;
          UINT16 scan;
          CHAR16 ch;
          if (SpecialKey(sym, &scan, &ch)) {
            PushKey(scan, ch, mod);
          } else if (IsModifierKey(sym)) {
            if (!ev.key.repeat) PushKey(0, 0, mod);  // a partial report: the modifier alone
          } else if ((mod & (KMOD_CTRL | KMOD_LALT)) && sym >= 0x20 && sym < 0x7F) {
            // No text comes for Ctrl or Alt with a key: the key's own character.
            char c = char(sym);
            if ((mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            PushKey(0, CHAR16(c), mod);
          }
          break;
        }
        case SDL_TEXTINPUT: {
          Uint16 mod = Uint16(SDL_GetModState());
          if (mod & (KMOD_CTRL | KMOD_LALT)) break;  // sent as the key itself above
          for (char16_t c : Utf8ToUtf16(ev.text.text)) PushKey(0, c, mod);
          break;
        }
        case SDL_MOUSEMOTION: {
          host::PointerEvent e = machine_.input.pointer_state;
          e.x = ev.motion.x;
          e.y = ev.motion.y;
          PushPointer(e);
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          host::PointerEvent e = machine_.input.pointer_state;
          e.x = ev.button.x;
          e.y = ev.button.y;
          bool down = ev.type == SDL_MOUSEBUTTONDOWN;
          if (ev.button.button == SDL_BUTTON_LEFT) e.left = down;
          else if (ev.button.button == SDL_BUTTON_RIGHT) e.right = down;
          else if (ev.button.button == SDL_BUTTON_MIDDLE) e.middle = down;
          else break;
          PushPointer(e);
          break;
        }
        case SDL_MOUSEWHEEL: {
          if (ev.wheel.y == 0) break;
          host::PointerEvent e = machine_.input.pointer_state;
          e.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
          PushPointer(e);
          break;
        }
        default:
          break;
      }
    }
  }

  host::Machine &machine_;
  int listener_ = 0;
  SDL_Window *window_ = nullptr;
  SDL_Renderer *renderer_ = nullptr;
  SDL_Texture *texture_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  uint64_t generation_ = 0;
  bool failed_ = false;
  WallClock::time_point last_pump_{};
};

}  // namespace

std::unique_ptr<Display> StartWindow(host::Machine &machine, std::string *why) {
  // Without a display server SDL would try the console's frame buffer or nothing at all;
  // the terminal serves better then.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER")) {
    *why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return nullptr;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = std::string("SDL cannot start: ") + SDL_GetError();
    return nullptr;
  }
  return std::make_unique<Window>(machine);
}

}  // namespace sim
