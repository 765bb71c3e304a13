// A machine with its consoles connected per test, from a [display] section of the test's
// choosing, with a small font of its own so that glyph widths and pixels are known.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/consoles.h"
#include "platform/host/machine.h"

// The test font: printable ASCII and Latin-1 narrow, CJK ideographs (U+4E00-U+9FFF) wide,
// no glyph for the private use area (U+E000-U+F8FF). Each glyph row is a pattern made
// from the character and the row, so a drawn cell can be recognised.
class TestGlyphs : public host::GlyphSource {
 public:
  static uint8_t Row(char16_t c, int y, bool right) {
    return uint8_t((c * 7 + y * 37 + (right ? 101 : 0)) | 0x81);
  }
  bool Find(char16_t c, host::GlyphCell *out) override {
    if (c >= 0xE000 && c <= 0xF8FF) return false;
    *out = host::GlyphCell{};
    out->wide = c >= 0x4E00 && c <= 0x9FFF;
    for (int y = 0; y < host::kGlyphHeight; y++) {
      out->left[y] = c == u' ' ? 0 : Row(c, y, false);
      if (out->wide) out->right[y] = Row(c, y, true);
    }
    return true;
  }
};

// Graphics modes 0 1024x768, 1 800x600, 2 1920x1080; text modes 0 80x25, 1 80x50,
// 2 100x31, 3 240x56 (1 and 3 do not fit 1024x768).
inline const char kTestDisplay[] =
    "gop-modes = 1024x768 800x600 1920x1080\n"
    "edid-native = 1920x1080\n"
    "text-modes = 80x25 80x50 100x31 240x56\n";

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kTestDisplay); }
  void TearDown() override {
    consoles = nullptr;
    machine.reset();
  }

  // A fresh machine whose board has this [display] section.
  void Start(const std::string &display) {
    consoles = nullptr;
    machine.reset();
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseBoardDescription("[display]\n" + display, "", &options.board, &error)) << error;
    machine = std::make_unique<host::Machine>(options);
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
    consoles->SetGlyphSource(std::make_unique<TestGlyphs>());
    st = machine->system_table();
    bs = machine->boot_services();
    out = st->ConOut;
    gop = consoles->display().protocol();
  }

  // Writes text at a cell.
  void Put(UINTN column, UINTN row, const char16_t *text) {
    ASSERT_EQ(out->SetCursorPosition(out, column, row), EFI_SUCCESS);
    out->OutputString(out, (CHAR16 *)text);
  }
  std::u16string Row(uint32_t row) const { return consoles->text().RowText(row); }

  std::unique_ptr<host::Machine> machine;
  host::Consoles *consoles = nullptr;
  EFI_SYSTEM_TABLE *st = nullptr;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = nullptr;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
};
