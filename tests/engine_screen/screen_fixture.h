// The engine's text screen over the simulated machine's text console, with the system
// font for glyph widths.
#pragma once

#include <random>
#include <string>

#include "engine/text_screen.h"
#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"

// Gives a test the engine's live grid and a simulated text console of the same size, so that what
// was drawn can be compared with what was written. SetUp connects the consoles first, because the
// grid's size is read from them, and leaves no row marked for flushing. A test then draws, marks
// rows, flushes, and compares cells or recorded calls.
class ScreenTest : public setup_test::SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    gScreenColumns = (UINT16)consoles->text().columns();
    gScreenRows = (UINT16)consoles->text().rows();
    gDirtyRowFirst = gDirtyRowLast = SCREEN_ROW_NONE;
  }
  void TearDown() override {
    FreeScreenBuffers();
    // These sizes are globals that outlast the test, so the console's values must not carry over
    // into the next one.
    gScreenRows = 31;
    gScreenColumns = 100;
    SetupDriverTest::TearDown();
  }

  // The console's cells equal the live grid, except the bottom-right cell.
  void ExpectConsoleMatchesGrid() {
    const host::TextConsole &text = consoles->text();
    for (UINT16 r = 0; r < gScreenRows; r++) {
      for (UINT16 c = 0; c < gScreenColumns; c++) {
        // The flush leaves this cell out, so the console may rightly differ from the grid there.
        if (r + 1 == gScreenRows && c + 1 == gScreenColumns) continue;
        const host::TextCell &cell = text.cell(c, r);
        // The right half of a wide character has no character of its own to compare.
        if (cell.kind == host::TextCell::WideRight) continue;
        UINTN i = (UINTN)r * gScreenColumns + c;
        ASSERT_EQ(cell.ch, gScreenBuffer->Characters[i]) << "cell " << c << "," << r;
        ASSERT_EQ(cell.attribute, gScreenBuffer->Attributes[i]) << "cell " << c << "," << r;
      }
    }
  }

  std::vector<std::string> CallsOfKind(host::TextOutputCall::Kind kind) {
    std::vector<std::string> out;
    for (const host::TextOutputCall &call : consoles->text().calls())
      if (call.kind == kind) out.push_back(call.ToString());
    return out;
  }

  host::Consoles *consoles = nullptr;
};
