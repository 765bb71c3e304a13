// The simulated on-screen input panel: its keypad picture, the Blts that show it through
// the display record it was given, and the clicks it turns into keys.
#include "platform/host/input_panel.h"

#include <cstring>

#include "platform/host/machine.h"

namespace host {

namespace {

// Draws a small keypad into an in-memory picture, pushes it to a display with Blts and turns
// pointer presses into entries of machine_.input.keys. The protocol entries recover the panel from
// This, change its state and then call the drawing and sending helpers. The key list is rebuilt
// from the mode whenever it is needed, so drawing, hit testing and size agree as long as picture_
// is redrawn after a mode change. A caller starts the panel, gives it a display, shows it, and
// then hands over the pointer source once for each pointer change it wants read.
constexpr uint32_t kBackground = 0xFF303840;
constexpr uint32_t kKeyFace = 0xFFE0E0E0;
// Pixels are 0xXXRRGGBB, which in little-endian memory is the blue, green, red, reserved byte
// order of a Blt pixel: this one is red FF, green C0, blue 40.
constexpr uint32_t kKeyPressed = 0xFFFFC040;
constexpr uint32_t kEnterFace = 0xFF60C060;
constexpr uint32_t kInk = 0xFF202020;
constexpr CHAR16 kBackspace = 0x0008;
constexpr CHAR16 kEnter = 0x000D;

// 3 x 5 glyphs, one row a byte (bit 2 the left column).
struct Glyph {
  char c;
  uint8_t rows[5];
};
// Holds just the characters that key labels use; DrawKey leaves a blank for a character that is
// not listed.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {7, 4, 4, 4, 7}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'<', {1, 2, 4, 2, 1}}, {'O', {7, 5, 5, 5, 7}}, {'K', {5, 5, 6, 5, 5}},
};

const Glyph *FindGlyph(char c) {
  for (const Glyph &g : kGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

}  // namespace

// With a 1024 x 768 screen the panel is 6 * 44 + 4 = 268 wide and the tallest keypad 3 * 44 + 4 =
// 136 high, so left is 1024 - 268 - 24 = 732 and top is 768 - 136 - 24 = 608.
InputPanel::InputPanel(Machine &machine, uint32_t screen_width, uint32_t screen_height)
    : machine_(machine), screen_width_(screen_width), screen_height_(screen_height) {
  INPUT_PANEL_PROTOCOL &p = instance_.protocol;
  p.Start = Start;
  // The reserved slots get a real function, so a call through one returns a status instead of
  // jumping through a null pointer.
  p.Reserved1 = p.Reserved2 = p.Reserved6 = p.Reserved9 = p.Reserved15 = Unused;
  p.Show = Show;
  p.Hide = Hide;
  p.SetPosition = SetPosition;
  p.SetMode = SetMode;
  p.GetSize = GetSize;
  p.GetPosition = GetPosition;
  p.SetPointerSource = SetPointerSource;
  p.Shown = 0;
  p.Stop = Stop;
  p.SetDisplay = SetDisplay;
  p.GetPixels = GetPixels;
  instance_.owner = this;
  // The bottom-right corner, as high as the tallest keypad so that a mode change keeps
  // the panel in place.
  uint32_t tallest = 3 * (kKeySize + kGap) + kGap;
  // The comparison comes before the subtraction because the values are unsigned: on a screen too
  // small for panel and margin the difference would wrap to a huge coordinate.
  left_ = screen_width_ > width() + kMargin ? screen_width_ - width() - kMargin : 0;
  top_ = screen_height_ > tallest + kMargin ? screen_height_ - tallest - kMargin : 0;
  Draw();
}

// The cast holds because protocol is the first member of Instance, so both share one address. This
// must therefore be the pointer that protocol() returned, not a copy of the record.
InputPanel *InputPanel::From(INPUT_PANEL_PROTOCOL *This) {
  return This == nullptr ? nullptr : reinterpret_cast<Instance *>(This)->owner;
}

// Position follows from the index in the string: in decimal mode Backspace is index 10, so column
// 10 % 6 = 4 and row 10 / 6 = 1. The 12 or 18 keys fill exactly the 2 or 3 rows that Rows()
// reports; a longer string needs Rows() changed too, or DrawKey writes past the picture.
std::vector<InputPanel::Key> InputPanel::Keys() const {
  static const char16_t kDecimal[] = u"1234567890\b\r";
  static const char16_t kText[] = u"1234567890ABCDEF\b\r";
  const char16_t *order = mode_ == INPUT_PANEL_MODE_TEXT ? kText : kDecimal;
  std::vector<Key> keys;
  for (uint32_t i = 0; order[i] != 0; i++) keys.push_back(Key{order[i], i % kColumns, i / kColumns});
  return keys;
}

CHAR16 InputPanel::KeyAt(uint32_t x, uint32_t y) const {
  // Points left of or above the panel are refused first, since the unsigned subtractions below
  // would wrap.
  if (x < left_ || y < top_) return 0;
  uint32_t rx = x - left_, ry = y - top_;
  for (const Key &k : Keys()) {
    uint32_t kx = kGap + k.column * (kKeySize + kGap), ky = kGap + k.row * (kKeySize + kGap);
    // Half-open ranges keep the gaps dead: the first key covers offsets 4 to 43, and 44 to 47
    // belong to no key.
    if (rx >= kx && rx < kx + kKeySize && ry >= ky && ry < ky + kKeySize) return k.character;
  }
  return 0;
}

bool InputPanel::KeyCentre(CHAR16 key, uint32_t *x, uint32_t *y) const {
  for (const Key &k : Keys()) {
    if (k.character != key) continue;
    *x = left_ + kGap + k.column * (kKeySize + kGap) + kKeySize / 2;
    *y = top_ + kGap + k.row * (kKeySize + kGap) + kKeySize / 2;
    return true;
  }
  return false;
}

// Paints into picture_ alone; the caller sends the result. picture_ must already have the size of
// the current mode, as Draw leaves it.
void InputPanel::DrawKey(const Key &key, bool pressed) {
  uint32_t w = width();
  uint32_t kx = kGap + key.column * (kKeySize + kGap), ky = kGap + key.row * (kKeySize + kGap);
  uint32_t face = pressed ? kKeyPressed : key.character == kEnter ? kEnterFace : kKeyFace;
  for (uint32_t y = 0; y < kKeySize; y++) {
    for (uint32_t x = 0; x < kKeySize; x++) picture_[(ky + y) * w + kx + x] = face;
  }
  std::string label = key.character == kBackspace ? "<" : key.character == kEnter ? "OK" : std::string(1, (char)key.character);
  uint32_t scale = label.size() == 1 ? 4 : 3;
  // Each character takes 4 columns, 3 of glyph and 1 of space, less the space after the last. "OK"
  // at scale 3 is 2 * 12 - 3 = 21 pixels wide and starts (40 - 21) / 2 = 9 pixels into the key; a
  // single character at scale 4 is 12 wide and starts at 14.
  uint32_t total = (uint32_t)label.size() * 4 * scale - scale;
  uint32_t ox = kx + (kKeySize - total) / 2, oy = ky + (kKeySize - 5 * scale) / 2;
  for (size_t i = 0; i < label.size(); i++) {
    const Glyph *g = FindGlyph(label[i]);
    if (g == nullptr) continue;
    for (uint32_t row = 0; row < 5; row++) {
      for (uint32_t col = 0; col < 3; col++) {
        // Column 0 tests bit 2, the leftmost; a clear bit leaves the key face showing.
        if (((g->rows[row] >> (2 - col)) & 1) == 0) continue;
        for (uint32_t dy = 0; dy < scale; dy++) {
          for (uint32_t dx = 0; dx < scale; dx++) {
            uint32_t px = ox + (uint32_t)i * 4 * scale + col * scale + dx, py = oy + row * scale + dy;
            picture_[py * w + px] = kInk;
          }
        }
      }
    }
  }
}

// Resizes the picture to the current mode before painting, so it has to run after any change of
// mode_. With pressed_ at 0 no key is highlighted, because no key has character 0.
void InputPanel::Draw() {
  picture_.assign((size_t)width() * height(), kBackground);
  for (const Key &k : Keys()) DrawKey(k, k.character == pressed_);
}

void InputPanel::SendWhole() {
  if (display_ == nullptr || display_->Blt == nullptr || !shown()) return;
  // The last argument, a Delta of 0, tells Blt that the buffer's rows are exactly as wide as the
  // rectangle, which holds because picture_ is width() pixels a row.
  display_->Blt(display_, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(picture_.data()),
                EfiBltBufferToVideo, 0, 0, left_, top_, width(), height(), 0);
}

// Only the key's square goes out: the display merges it into the picture it shows.
void InputPanel::SendKey(const Key &key) {
  if (display_ == nullptr || display_->Blt == nullptr || !shown()) return;
  uint32_t w = width();
  uint32_t kx = kGap + key.column * (kKeySize + kGap), ky = kGap + key.row * (kKeySize + kGap);
  // The key's rows lie width() pixels apart in picture_, so they are gathered into a packed 40 x
  // 40 block, whose row length of 160 bytes is passed as Delta.
  std::vector<uint32_t> block((size_t)kKeySize * kKeySize);
  for (uint32_t y = 0; y < kKeySize; y++)
    std::memcpy(&block[(size_t)y * kKeySize], &picture_[(size_t)(ky + y) * w + kx], kKeySize * 4);
  display_->Blt(display_, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(block.data()), EfiBltBufferToVideo,
                0, 0, left_ + kx, top_ + ky, kKeySize, kKeySize, kKeySize * 4);
}

// A press and a release on the same key queue it as a key press.
void InputPanel::ReadPointer() {
  if (source_ == nullptr || !shown()) return;
  UINT32 x = 0, y = 0, z = 0, code = 0;
  if (source_->GetPosition(source_, &x, &y, &z) != EFI_SUCCESS) return;
  // A button read that fails counts as no button held, while a failed position read above leaves
  // everything unchanged.
  if (source_->GetButtonState(source_, &code) != EFI_SUCCESS) code = 0;
  bool held = code == POINTER_DEVICE_BUTTON_LEFT;
  CHAR16 under = KeyAt(x, y);
  // Finds the key record again from its character, since pressed_ keeps the character alone. The
  // zero record is not reached here: the characters come from KeyAt or from pressed_, which
  // SetMode clears when the layout changes.
  auto key_of = [&](CHAR16 c) {
    for (const Key &k : Keys()) {
      if (k.character == c) return k;
    }
    return Key{0, 0, 0};
  };
  // A press is latched on the first key found under the held button, and moving to another key
  // does not shift it. Pressing on 5 and releasing on 6 lights and restores 5 but queues nothing.
  if (held && pressed_ == 0 && under != 0) {
    pressed_ = under;
    DrawKey(key_of(under), true);
    SendKey(key_of(under));
  } else if (!held && pressed_ != 0) {
    CHAR16 was = pressed_;
    pressed_ = 0;
    DrawKey(key_of(was), false);
    SendKey(key_of(was));
    // The key counts on release, and just the character is filled in; scan code and states stay 0.
    // KeyInput::Pump later takes it from the same queue as any other key.
    if (under == was) {
      HostKey key;
      key.unicode = was;
      machine_.input.keys.push_back(key);
    }
  }
}

EFI_STATUS EFIAPI InputPanel::Start(INPUT_PANEL_PROTOCOL *This) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  p->started_ = true;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::Show(INPUT_PANEL_PROTOCOL *This) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  if (!p->started_) return EFI_NOT_STARTED;
  // Shown is set before the picture goes out because SendWhole does nothing while shown() is
  // false.
  This->Shown = 1;
  p->Draw();
  p->SendWhole();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::Hide(INPUT_PANEL_PROTOCOL *This) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  // The old value is kept so that the hiding Blt, which has no buffer and zero size, goes out just
  // when the panel had been visible.
  bool was = This->Shown != 0;
  This->Shown = 0;
  p->pressed_ = 0;
  if (was && p->display_ != nullptr && p->display_->Blt != nullptr)
    p->display_->Blt(p->display_, nullptr, EfiBltBufferToVideo, 0, 0, p->left_, p->top_, 0, 0, 0);
  return EFI_SUCCESS;
}

// Stores the clamped position without redrawing; later Blts use it. On a 1024-pixel-wide screen
// the largest left is 1024 - 268 = 756, so a request for 2000 becomes 756. Note that top comes
// before left in the arguments.
EFI_STATUS EFIAPI InputPanel::SetPosition(INPUT_PANEL_PROTOCOL *This, UINT32 index, UINT32 top, UINT32 left) {
  InputPanel *p = From(This);
  if (p == nullptr || index != 0) return EFI_INVALID_PARAMETER;
  // The panel stays on the screen whatever it is told.
  uint32_t max_left = p->screen_width_ > p->width() ? p->screen_width_ - p->width() : 0;
  uint32_t max_top = p->screen_height_ > p->height() ? p->screen_height_ - p->height() : 0;
  p->left_ = left < max_left ? left : max_left;
  p->top_ = top < max_top ? top : max_top;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::SetMode(INPUT_PANEL_PROTOCOL *This, UINT32 mode) {
  InputPanel *p = From(This);
  if (p == nullptr || mode > INPUT_PANEL_MODE_TEXT) return EFI_INVALID_PARAMETER;
  if (mode == p->mode_) return EFI_SUCCESS;
  p->mode_ = mode;
  // The pressed key may not exist in the new layout, so the press is dropped before the redraw.
  p->pressed_ = 0;
  p->Draw();
  p->SendWhole();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::GetSize(INPUT_PANEL_PROTOCOL *This, UINT32 *width, UINT32 *height) {
  InputPanel *p = From(This);
  if (p == nullptr || width == nullptr || height == nullptr) return EFI_INVALID_PARAMETER;
  *width = p->width();
  *height = p->height();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::GetPosition(INPUT_PANEL_PROTOCOL *This, UINT32 index, UINT32 *top, UINT32 *left) {
  InputPanel *p = From(This);
  if (p == nullptr || index != 0 || top == nullptr || left == nullptr) return EFI_INVALID_PARAMETER;
  *top = p->top_;
  *left = p->left_;
  return EFI_SUCCESS;
}

// Each call with a source samples the pointer once, and nothing else here does, so the caller
// repeats the call to report movement, press and release.
EFI_STATUS EFIAPI InputPanel::SetPointerSource(INPUT_PANEL_PROTOCOL *This, POINTER_DEVICE_PROTOCOL *source) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  p->source_ = source;
  if (source == nullptr) {
    // The pointer left: a press in progress is forgotten.
    if (p->pressed_ != 0) {
      p->pressed_ = 0;
      p->Draw();
      p->SendWhole();
    }
    return EFI_SUCCESS;
  }
  p->ReadPointer();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::Stop(INPUT_PANEL_PROTOCOL *This) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  p->started_ = false;
  This->Shown = 0;
  return EFI_SUCCESS;
}

// Sends nothing itself: a newly given display gets the picture at the next Show or mode change.
EFI_STATUS EFIAPI InputPanel::SetDisplay(INPUT_PANEL_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_PROTOCOL *display,
                                         UINT8 enable) {
  InputPanel *p = From(This);
  if (p == nullptr) return EFI_INVALID_PARAMETER;
  p->display_ = enable != 0 ? display : nullptr;
  return EFI_SUCCESS;
}

// The caller supplies the memory, which must hold width * height pixels of the current mode: 268 *
// 92 * 4 = 98624 bytes in decimal mode, 268 * 136 * 4 = 145792 in text mode.
EFI_STATUS EFIAPI InputPanel::GetPixels(INPUT_PANEL_PROTOCOL *This, UINT32 **pixels) {
  InputPanel *p = From(This);
  if (p == nullptr || pixels == nullptr || *pixels == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(*pixels, p->picture_.data(), p->picture_.size() * sizeof(uint32_t));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InputPanel::Unused(INPUT_PANEL_PROTOCOL *This) {
  return EFI_UNSUPPORTED;
}

}  // namespace host
