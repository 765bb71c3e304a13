// The board's on-screen input panel: a keypad that another driver offers through
// INPUT_PANEL_PROTOCOL (uefi/protocol/input_panel.h). It keeps a rectangle on the screen,
// draws its keys (digits; A-F too in mode 3; Backspace and Enter) in 32-bit pixels through
// the display record it was given (buffer-to-video Blts into its rectangle; a Blt with no
// buffer when it hides), answers GetPixels with its picture, and reads clicks through the
// pointer source it was given: a press and release on the same key queues that key as a
// key press of the machine's keyboard. It reads the pointer only when its user hands it a
// source (SetPointerSource with non-null), which the setup does while the mouse is inside.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/protocol/input_panel.h"

namespace host {

class Machine;

class InputPanel {
 public:
  static constexpr uint32_t kKeySize = 40;
  static constexpr uint32_t kGap = 4;
  static constexpr uint32_t kColumns = 6;
  static constexpr uint32_t kMargin = 24;  // from the screen's right and bottom edges

  InputPanel(Machine &machine, uint32_t screen_width, uint32_t screen_height);
  InputPanel(const InputPanel &) = delete;
  InputPanel &operator=(const InputPanel &) = delete;

  INPUT_PANEL_PROTOCOL *protocol() { return &instance_.protocol; }

  bool started() const { return started_; }
  bool shown() const { return instance_.protocol.Shown != 0; }
  uint32_t mode() const { return mode_; }
  uint32_t left() const { return left_; }
  uint32_t top() const { return top_; }
  uint32_t width() const { return kColumns * (kKeySize + kGap) + kGap; }
  uint32_t height() const { return Rows() * (kKeySize + kGap) + kGap; }
  EFI_GRAPHICS_OUTPUT_PROTOCOL *display() const { return display_; }
  POINTER_DEVICE_PROTOCOL *pointer_source() const { return source_; }
  const std::vector<uint32_t> &picture() const { return picture_; }

  // The character of the key at a screen point (0: none there): '0'-'9', 'A'-'F', 0x08
  // for Backspace and 0x0D for Enter.
  CHAR16 KeyAt(uint32_t x, uint32_t y) const;
  // The screen centre of the key with that character (false when the mode has none).
  bool KeyCentre(CHAR16 key, uint32_t *x, uint32_t *y) const;

 private:
  struct Instance {
    INPUT_PANEL_PROTOCOL protocol;  // first: the entries find the panel from This
    InputPanel *owner;
  };
  struct Key {
    CHAR16 character;
    uint32_t column, row;
  };

  static InputPanel *From(INPUT_PANEL_PROTOCOL *This);
  static EFI_STATUS EFIAPI Start(INPUT_PANEL_PROTOCOL *This);
  static EFI_STATUS EFIAPI Show(INPUT_PANEL_PROTOCOL *This);
  static EFI_STATUS EFIAPI Hide(INPUT_PANEL_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetPosition(INPUT_PANEL_PROTOCOL *This, UINT32 index, UINT32 top, UINT32 left);
  static EFI_STATUS EFIAPI SetMode(INPUT_PANEL_PROTOCOL *This, UINT32 mode);
  static EFI_STATUS EFIAPI GetSize(INPUT_PANEL_PROTOCOL *This, UINT32 *width, UINT32 *height);
  static EFI_STATUS EFIAPI GetPosition(INPUT_PANEL_PROTOCOL *This, UINT32 index, UINT32 *top, UINT32 *left);
  static EFI_STATUS EFIAPI SetPointerSource(INPUT_PANEL_PROTOCOL *This, POINTER_DEVICE_PROTOCOL *source);
  static EFI_STATUS EFIAPI Stop(INPUT_PANEL_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetDisplay(INPUT_PANEL_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_PROTOCOL *display,
                                      UINT8 enable);
  static EFI_STATUS EFIAPI GetPixels(INPUT_PANEL_PROTOCOL *This, UINT32 **pixels);
  static EFI_STATUS EFIAPI Unused(INPUT_PANEL_PROTOCOL *This);

  uint32_t Rows() const { return mode_ == INPUT_PANEL_MODE_TEXT ? 3 : 2; }
  std::vector<Key> Keys() const;
  void Draw();
  void DrawKey(const Key &key, bool pressed);
  void SendWhole();
  void SendKey(const Key &key);
  void ReadPointer();

  Machine &machine_;
  Instance instance_{};
  uint32_t screen_width_, screen_height_;
  uint32_t left_ = 0, top_ = 0;
  uint32_t mode_ = INPUT_PANEL_MODE_OFF;
  bool started_ = false;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *display_ = nullptr;
  POINTER_DEVICE_PROTOCOL *source_ = nullptr;
  std::vector<uint32_t> picture_;
  CHAR16 pressed_ = 0;  // the key a press began on (0: none)
};

}  // namespace host
