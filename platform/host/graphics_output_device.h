// The display controller of the simulated machine: its frame buffer and the
// EFI_GRAPHICS_OUTPUT_PROTOCOL over it (UEFI 2.x section 12.9), with the EDID discovered
// and active protocols of its monitor. The modes come from the board's [display] section;
// pixels are 32-bit blue, green, red, reserved in memory (PixelBlueGreenRedReserved8BitPerColor)
// with no padding between rows.
//
// The screen's texts (Machine::screen_texts) follow every Blt: a buffer-to-video copy
// brings the runs of the buffer's rectangle to the screen after dropping those it covers,
// a fill drops the runs it covers, a video-to-video copy moves them, a video-to-buffer copy
// gives the buffer the screen's runs, and a mode change clears them. The device installs
// the 2D kit's draw observer of the machine's tracker while it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/display_config.h"
#include "uefi/protocol/edid.h"
#include "uefi/protocol/graphics_output.h"

namespace host {

class Machine;

// Pixels of the screen; every change moves `generation` so a window knows to repaint.
struct FrameBuffer {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB: bytes blue, green, red, reserved
  uint64_t generation = 0;

  uint32_t &at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  void Resize(uint32_t w, uint32_t h);  // black
  void Touch() { generation++; }
};

class GraphicsOutputDevice {
 public:
  GraphicsOutputDevice(Machine &machine, const DisplayConfig &config);
  ~GraphicsOutputDevice();
  GraphicsOutputDevice(const GraphicsOutputDevice &) = delete;
  GraphicsOutputDevice &operator=(const GraphicsOutputDevice &) = delete;

  EFI_GRAPHICS_OUTPUT_PROTOCOL *protocol() { return &instance_.protocol; }
  EFI_EDID_DISCOVERED_PROTOCOL *edid_discovered() { return &discovered_; }
  EFI_EDID_ACTIVE_PROTOCOL *edid_active() { return &active_; }

  // What the platform's EDID override protocol says, when one is installed: called once
  // the device exists, as a graphics driver does when it starts. The active block becomes
  // the override's unless it answers EFI_EDID_OVERRIDE_DONT_OVERRIDE.
  void ApplyEdidOverride(EFI_HANDLE device);

  FrameBuffer &frame() { return frame_; }
  const FrameBuffer &frame() const { return frame_; }
  uint32_t mode_count() const { return uint32_t(modes_.size()); }
  const Resolution &current() const { return modes_[mode_.Mode]; }

  // Host-side drawing into the frame buffer outside Blt (the graphics console's cells)
  // painted the rectangle: the screen's texts it covers are gone.
  void Painted(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

  // Runs after every successful SetMode (the screen was cleared).
  void SetModeChangeHook(std::function<void()> hook) { mode_hook_ = std::move(hook); }

  EFI_STATUS QueryMode(UINT32 mode, UINTN *size, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info);
  EFI_STATUS SetMode(UINT32 mode);
  EFI_STATUS Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sx,
                 UINTN sy, UINTN dx, UINTN dy, UINTN width, UINTN height, UINTN delta);

 private:
  struct Instance {
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;  // first: the entry points find the device from This
    GraphicsOutputDevice *owner;
  };
  static GraphicsOutputDevice *From(EFI_GRAPHICS_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI QueryModeThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 mode, UINTN *size,
                                          EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info);
  static EFI_STATUS EFIAPI SetModeThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 mode);
  static EFI_STATUS EFIAPI BltThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer,
                                    EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sx, UINTN sy, UINTN dx,
                                    UINTN dy, UINTN width, UINTN height, UINTN delta);
  void FillModeInformation(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info) const;
  void PublishMode();

  Machine &machine_;
  std::vector<Resolution> modes_;
  Instance instance_{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info_{};
  FrameBuffer frame_;
  std::vector<uint8_t> edid_;           // what the monitor reported
  std::vector<uint8_t> active_edid_;    // what the device uses
  EFI_EDID_DISCOVERED_PROTOCOL discovered_{};
  EFI_EDID_ACTIVE_PROTOCOL active_{};
  std::function<void()> mode_hook_;
};

}  // namespace host
