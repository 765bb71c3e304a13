// A machine with HII services (a small font of printable ASCII whose glyphs are marked in
// their first pixel row) and its consoles, the graphics output at hand, and the texts on
// its screen as the simulator's scripts see them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/consoles.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/hii/package_writer.h"
#include "tools/hii/simple_font.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/hii_font.h"

namespace host {
inline bool operator==(const ScreenText &a, const ScreenText &b) {
  return a.text == b.text && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline std::ostream &operator<<(std::ostream &out, const ScreenText &t) {
  std::string ascii;
  for (char16_t c : t.text) ascii += c < 0x80 ? char(c) : '?';
  return out << '"' << ascii << "\" at " << t.x << "," << t.y << " " << t.width << "x" << t.height;
}
}  // namespace host

class ScreenFixture : public ::testing::Test {
 public:
  void SetUp() override {
    machine = std::make_unique<host::Machine>(host::MachineOptions{});
    std::string error;
    host::HiiServices *hii = host::InstallHiiServices(*machine, machine->options().board, &error);
    ASSERT_NE(hii, nullptr) << error;
    // Every printable ASCII character: one pixel row, a bar, in its top row.
    std::vector<fwtools::GlyphBitmap> glyphs;
    for (char16_t c = 0x20; c < 0x7F; c++)
      glyphs.push_back(fwtools::GlyphFromPicture(c, {c == u' ' ? "" : "######.."}));
    const EFI_GUID list = {
        0x2F0D4B61, 0x7A3C, 0x4E19, {0xB5, 0x2E, 0x61, 0x0C, 0x93, 0x4A, 0xD7, 0x58}};
    ASSERT_TRUE(hii->LoadSystemFont(
        fwtools::HiiPackageList(list, {fwtools::SimpleFontPackage(glyphs)}), &error))
        << error;
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
    gop = consoles->display().protocol();
    ASSERT_EQ(
        machine->boot_services()->LocateProtocol(&gEfiHiiFontProtocolGuid, nullptr, (void **)&font),
        EFI_SUCCESS);
  }
  void TearDown() override {
    if (!machine) return;
    host::RemoveHiiServices(*machine);
    machine.reset();
  }

  std::vector<host::ScreenText> Texts() const { return machine->screen.texts(); }

  // A blt buffer of width x height pixels (rows of width pixels) and its memory as the
  // screen's texts name it.
  struct Buffer {
    uint32_t width, height;
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
    Buffer(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h) {}
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *data() { return pixels.data(); }
    host::ScreenTexts::Memory memory() const {
      return {pixels.data(), width, height, size_t(width) * 4};
    }
    UINTN delta() const { return UINTN(width) * 4; }
  };

  EFI_STATUS Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION op,
                 UINTN sx, UINTN sy, UINTN dx, UINTN dy, UINTN w, UINTN h, UINTN delta = 0) {
    return gop->Blt(gop, buffer, op, sx, sy, dx, dy, w, h, delta);
  }
  EFI_STATUS Fill(UINTN x, UINTN y, UINTN w, UINTN h) {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour = {0x10, 0x20, 0x30, 0};
    return Blt(&colour, EfiBltVideoFill, 0, 0, x, y, w, h);
  }

  std::unique_ptr<host::Machine> machine;
  host::Consoles *consoles = nullptr;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  EFI_HII_FONT_PROTOCOL *font = nullptr;
};
