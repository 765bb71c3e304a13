// The graphics output protocol of the simulated display controller, with its monitor's
// EDID. Blt follows the standard's parameter rules: an unknown operation, an empty
// rectangle, a missing buffer for an operation that needs one, or a rectangle that does
// not lie wholly inside the screen (or inside a row of the caller's buffer) is
// EFI_INVALID_PARAMETER and nothing is drawn. Delta 0 means rows of Width pixels.
#include "platform/host/graphics_output_device.h"

#include <algorithm>
#include <cstring>

#include "platform/host/edid_block.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// Simulates a display controller over a frame buffer in ordinary memory. Protocol calls enter
// through static thunks, which recover the device from This and pass on to QueryMode, SetMode and
// Blt. The mode structure and the machine's screen texts both hold the address of the pixels, so a
// resize must be followed by PublishMode and ResetScreen. Blt reports each pixel operation to the
// screen texts as well, as a cover or a copy. The EDID is kept twice, as discovered and as active,
// and an override replaces only the active one.
constexpr UINTN kPixelBytes = sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
// The largest EDID an override may hand over: a base block and 255 extensions.
constexpr UINTN kMaxEdidBytes = 256 * EDID_BLOCK_SIZE;

// True when the w x h rectangle at (x, y) lies inside a limit_w x limit_h area.
bool Inside(UINTN x, UINTN y, UINTN w, UINTN h, UINTN limit_w, UINTN limit_h) {
  // Each limit is compared before it is subtracted from, so neither x + w nor the difference can
  // wrap: with limit 800, x 790 and w 20, the test is 20 <= 10 and fails.
  return x <= limit_w && w <= limit_w - x && y <= limit_h && h <= limit_h - y;
}

// True when the caller's buffer rectangle at (x, y) fits its rows of `delta` bytes and
// its last byte can be addressed.
bool BufferRectangleValid(UINTN x, UINTN y, UINTN w, UINTN h, UINTN delta) {
  // Only whole pixels count: a delta of 10 bytes holds 2 pixels a row.
  UINTN row_pixels = delta / kPixelBytes;
  if (x > row_pixels || w > row_pixels - x) return false;
  // Needs h of at least 1, which Blt has already checked; a sum that wraps comes out below y and
  // is refused.
  UINTN last_row = y + h - 1;
  if (last_row < y) return false;
  // The division is never by zero: a delta under 4 gives row_pixels 0, and a w of 1 or more has
  // then failed above. The bound keeps last_row * delta plus one row from wrapping.
  return last_row <= (UINTN(-1) - row_pixels * kPixelBytes) / delta;
}

// The step is in bytes because delta need not be a multiple of the pixel size.
uint8_t *BufferRow(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer, UINTN x, UINTN y, UINTN delta) {
  return reinterpret_cast<uint8_t *>(buffer) + y * delta + x * kPixelBytes;
}

}  // namespace

void FrameBuffer::Resize(uint32_t w, uint32_t h) {
  width = w;
  height = h;
  // Clears the picture to black and may move the storage, so pointers to the old pixels must be
  // renewed by the caller.
  pixels.assign(size_t(w) * h, 0);
  Touch();
}

GraphicsOutputDevice::GraphicsOutputDevice(Machine &machine, const DisplayConfig &config)
    : machine_(machine), modes_(config.gop_modes) {
  instance_.owner = this;
  instance_.protocol.QueryMode = &QueryModeThunk;
  instance_.protocol.SetMode = &SetModeThunk;
  instance_.protocol.Blt = &BltThunk;
  instance_.protocol.Mode = &mode_;
  mode_.MaxMode = uint32_t(modes_.size());
  // The configured mode must be an index into gop_modes, since it picks the starting resolution
  // below.
  mode_.Mode = config.gop_mode;
  mode_.Info = &info_;
  mode_.SizeOfInfo = sizeof(info_);
  const Resolution &start = modes_[config.gop_mode];
  // The frame gets its storage first, because the two steps that follow publish its address.
  frame_.Resize(start.width, start.height);
  PublishMode();
  machine_.screen_texts.ResetScreen(frame_.pixels.data(), frame_.width, frame_.height);
  machine_.screen_texts.InstallKitObserver();

  if (config.has_edid) {
    edid_ = BuildEdidBlock(config);
    active_edid_ = edid_;
    // The published structures point into the vectors, so they must be set again whenever a vector
    // is reassigned.
    discovered_ = {uint32_t(edid_.size()), edid_.data()};
    active_ = {uint32_t(active_edid_.size()), active_edid_.data()};
  }
}

GraphicsOutputDevice::~GraphicsOutputDevice() {
  ScreenTexts &texts = machine_.screen_texts;
  // The screen is withdrawn only if it is still this device's; one registered since by another
  // owner stays.
  if (texts.screen().base == frame_.pixels.data()) texts.ResetScreen(nullptr, 0, 0);
  texts.RemoveKitObserver();
}

void GraphicsOutputDevice::Painted(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  machine_.screen_texts.Cover(machine_.screen_texts.screen(), {x, y, width, height});
}

GraphicsOutputDevice *GraphicsOutputDevice::From(EFI_GRAPHICS_OUTPUT_PROTOCOL *This) {
  // The cast relies on the protocol lying at the very start of Instance.
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI GraphicsOutputDevice::QueryModeThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 mode,
                                                       UINTN *size, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info) {
  GraphicsOutputDevice *d = From(This);
  return d ? d->QueryMode(mode, size, info) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GraphicsOutputDevice::SetModeThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 mode) {
  GraphicsOutputDevice *d = From(This);
  return d ? d->SetMode(mode) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GraphicsOutputDevice::BltThunk(EFI_GRAPHICS_OUTPUT_PROTOCOL *This,
                                                 EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer,
                                                 EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sx, UINTN sy,
                                                 UINTN dx, UINTN dy, UINTN width, UINTN height, UINTN delta) {
  GraphicsOutputDevice *d = From(This);
  return d ? d->Blt(buffer, op, sx, sy, dx, dy, width, height, delta) : EFI_INVALID_PARAMETER;
}

void GraphicsOutputDevice::FillModeInformation(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info) const {
  *info = {};
  info->Version = 0;
  info->HorizontalResolution = modes_[mode].width;
  info->VerticalResolution = modes_[mode].height;
  // A 0x00RRGGBB value stored little-endian has blue in its first byte, which is this format.
  info->PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
  // Rows carry no padding, so the scan line equals the width.
  info->PixelsPerScanLine = modes_[mode].width;
}

void GraphicsOutputDevice::PublishMode() {
  FillModeInformation(mode_.Mode, &info_);
  mode_.FrameBufferBase = (EFI_PHYSICAL_ADDRESS)(uintptr_t)frame_.pixels.data();
  // An 800 x 600 mode reports 800 * 600 * 4 = 1920000 bytes.
  mode_.FrameBufferSize = frame_.pixels.size() * kPixelBytes;
}

void GraphicsOutputDevice::ApplyEdidOverride(EFI_HANDLE device) {
  void *itf = nullptr;
  if (machine_.protocols.LocateProtocol(&gEfiEdidOverrideProtocolGuid, nullptr, &itf) != EFI_SUCCESS || !itf) return;
  auto *override_protocol = static_cast<EFI_EDID_OVERRIDE_PROTOCOL *>(itf);
  if (!override_protocol->GetEdid) return;
  // GetEdid receives the address of a local copy, so it cannot change the caller's handle.
  EFI_HANDLE child = device;
  UINT32 attributes = 0;
  UINTN size = 0;
  UINT8 *edid = nullptr;
  EFI_STATUS s = override_protocol->GetEdid(override_protocol, &child, &attributes, &size, &edid);
  if (EFI_ERROR(s)) {
    machine_.log.Write("display", "EDID override: GetEdid failed (0x%llx), the monitor's EDID stays active",
                       (unsigned long long)s);
    return;
  }
  if (attributes & EFI_EDID_OVERRIDE_DONT_OVERRIDE) return;
  // The override's block must be whole 128-byte blocks.
  if (!edid || size == 0 || size % EDID_BLOCK_SIZE != 0 || size > kMaxEdidBytes) {
    machine_.log.Write("display", "EDID override: a block of %zu bytes is not usable; ignored", (size_t)size);
    return;
  }
  active_edid_.assign(edid, edid + size);
  // The assignment may have moved the bytes, so size and pointer are published anew; the
  // discovered EDID keeps the monitor's own data.
  active_ = {uint32_t(active_edid_.size()), active_edid_.data()};
  machine_.log.Write("display", "EDID override: %zu bytes active", (size_t)size);
}

EFI_STATUS GraphicsOutputDevice::QueryMode(UINT32 mode, UINTN *size, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info) {
  if (!size || !info || mode >= mode_.MaxMode) return EFI_INVALID_PARAMETER;
  void *p = nullptr;
  // Each call hands out a fresh pool block that the caller owns; size and info are written only
  // once the allocation has succeeded.
  if (machine_.pool.Allocate(EfiBootServicesData, sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION), &p) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  auto *out = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(p);
  FillModeInformation(mode, out);
  *size = sizeof(*out);
  *info = out;
  return EFI_SUCCESS;
}

EFI_STATUS GraphicsOutputDevice::SetMode(UINT32 mode) {
  // An unknown mode is refused before anything changes, so the current picture survives.
  if (mode >= mode_.MaxMode) return EFI_UNSUPPORTED;
  mode_.Mode = mode;
  frame_.Resize(modes_[mode].width, modes_[mode].height);
  PublishMode();
  machine_.screen_texts.ResetScreen(frame_.pixels.data(), frame_.width, frame_.height);
  machine_.log.Write("display", "graphics mode %u: %ux%u", mode, modes_[mode].width, modes_[mode].height);
  // The hook runs last, so it already finds the new frame, mode structure and screen texts in
  // place.
  if (mode_hook_) mode_hook_();
  return EFI_SUCCESS;
}

EFI_STATUS GraphicsOutputDevice::Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION op,
                                     UINTN sx, UINTN sy, UINTN dx, UINTN dy, UINTN width, UINTN height,
                                     UINTN delta) {
  // The unsigned comparison also refuses negative operation values.
  if ((unsigned)op >= (unsigned)EfiGraphicsOutputBltOperationMax) return EFI_INVALID_PARAMETER;
  if (width == 0 || height == 0) return EFI_INVALID_PARAMETER;
  if (op != EfiBltVideoToVideo && !buffer) return EFI_INVALID_PARAMETER;
  // Guards the multiplications by the pixel size below, for the default delta and for row_bytes.
  if (width > UINTN(-1) / kPixelBytes) return EFI_INVALID_PARAMETER;
  if (delta == 0) delta = width * kPixelBytes;
  const UINTN screen_w = frame_.width, screen_h = frame_.height;
  const size_t row_bytes = size_t(width) * kPixelBytes;
  ScreenTexts &texts = machine_.screen_texts;
  const ScreenTexts::Memory screen = texts.screen();
  // The caller's buffer as far as this call reaches into it: rows of delta bytes.
  auto buffer_memory = [&](UINTN first_row) {
    // Describes whole buffer rows from row 0, not just the rectangle: first_row 10 and height 20
    // give 30 rows. Counts too large for 32 bits are clamped.
    return ScreenTexts::Memory{buffer, uint32_t(std::min<UINTN>(delta / kPixelBytes, UINT32_MAX)),
                               uint32_t(std::min<UINTN>(first_row + height, UINT32_MAX)), size_t(delta)};
  };
  const ScreenTexts::Rect source{int64_t(sx), int64_t(sy), int64_t(width), int64_t(height)};
  const ScreenTexts::Rect target{int64_t(dx), int64_t(dy), int64_t(width), int64_t(height)};
  // A copy from (10, 20) to (50, 5) shifts by +40 and -15.
  const ScreenTexts::Transform shift =
      ScreenTexts::Transform::Translate(int64_t(dx) - int64_t(sx), int64_t(dy) - int64_t(sy));

  switch (op) {
    case EfiBltVideoFill: {
      if (!Inside(dx, dy, width, height, screen_w, screen_h)) return EFI_INVALID_PARAMETER;
      uint32_t colour;
      // A fill reads only the first pixel of the buffer; sx, sy and delta play no part in it.
      memcpy(&colour, buffer, sizeof(colour));
      for (UINTN y = 0; y < height; y++) {
        uint32_t *row = &frame_.at(uint32_t(dx), uint32_t(dy + y));
        for (UINTN x = 0; x < width; x++) row[x] = colour;
      }
      texts.Cover(screen, target);
      break;
    }
    case EfiBltVideoToBltBuffer:
      if (!Inside(sx, sy, width, height, screen_w, screen_h)) return EFI_INVALID_PARAMETER;
      // Both rectangles are checked before the first row is copied, so a refused call leaves the
      // buffer untouched.
      if (!BufferRectangleValid(dx, dy, width, height, delta)) return EFI_INVALID_PARAMETER;
      for (UINTN y = 0; y < height; y++)
        memcpy(BufferRow(buffer, dx, dy + y, delta), &frame_.at(uint32_t(sx), uint32_t(sy + y)), row_bytes);
      texts.Copy(screen, source, buffer_memory(dy), shift, target, true);
      return EFI_SUCCESS;  // the screen did not change
    case EfiBltBufferToVideo:
      if (!Inside(dx, dy, width, height, screen_w, screen_h)) return EFI_INVALID_PARAMETER;
      if (!BufferRectangleValid(sx, sy, width, height, delta)) return EFI_INVALID_PARAMETER;
      for (UINTN y = 0; y < height; y++)
        memcpy(&frame_.at(uint32_t(dx), uint32_t(dy + y)), BufferRow(buffer, sx, sy + y, delta), row_bytes);
      // The roles are swapped against the read above: here sx and sy address the buffer, and dx
      // and dy the screen.
      texts.Copy(buffer_memory(sy), source, screen, shift, target, true);
      break;
    case EfiBltVideoToVideo: {
      if (!Inside(sx, sy, width, height, screen_w, screen_h) || !Inside(dx, dy, width, height, screen_w, screen_h))
        return EFI_INVALID_PARAMETER;
      // Overlapping rectangles: copy rows in the order that reads each row before it is
      // overwritten; memmove takes care of the overlap within a row.
      bool upward = dy > sy;
      for (UINTN i = 0; i < height; i++) {
        // Moving 3 rows from row 0 to row 1 copies 2 to 3, 1 to 2, then 0 to 1; the other order
        // would repeat row 0.
        UINTN y = upward ? height - 1 - i : i;
        memmove(&frame_.at(uint32_t(dx), uint32_t(dy + y)), &frame_.at(uint32_t(sx), uint32_t(sy + y)), row_bytes);
      }
      texts.Copy(screen, source, screen, shift, target, true);
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  // Reached only by the operations that wrote to the screen.
  frame_.Touch();
  return EFI_SUCCESS;
}

}  // namespace host
