// Graphics output: the board's modes, SetMode, the Blt rules and the monitor's EDID.
#include <cstring>
#include <vector>

#include "console_fixture.h"
#include "uefi/protocol/edid.h"

namespace {

class GraphicsOutputTest : public ConsoleTest {
 protected:
  uint32_t Pixel(uint32_t x, uint32_t y) const { return consoles->display().frame().at(x, y); }
  // Fills a rectangle through the protocol itself, so the Blt checks apply to it too. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void Fill(uint32_t colour, UINTN x, UINTN y, UINTN w, UINTN h) {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL p;
    // The pixel's bytes are blue, green, red, reserved, so on a little-endian machine 0x123456
    // becomes blue 0x56, green 0x34, red 0x12, the same layout that Pixel reads back.
    memcpy(&p, &colour, sizeof(p));
    ASSERT_EQ(gop->Blt(gop, &p, EfiBltVideoFill, 0, 0, x, y, w, h, 0), EFI_SUCCESS);
  }
};

TEST_F(GraphicsOutputTest, ModesComeFromTheBoardAndSetModeClearsToBlack) {
  // A count, not the highest number: modes 0 to 2 are valid and 3 is the first that is not.
  ASSERT_EQ(gop->Mode->MaxMode, 3u);
  const struct {
    UINT32 w, h;
  } want[] = {{1024, 768}, {800, 600}, {1920, 1080}};
  for (UINT32 m = 0; m < 3; m++) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    ASSERT_EQ(gop->QueryMode(gop, m, &size, &info), EFI_SUCCESS);
    EXPECT_EQ(size, sizeof(*info));
    EXPECT_EQ(info->HorizontalResolution, want[m].w);
    EXPECT_EQ(info->VerticalResolution, want[m].h);
    EXPECT_EQ(info->PixelFormat, PixelBlueGreenRedReserved8BitPerColor);
    EXPECT_EQ(info->PixelsPerScanLine, want[m].w);
    // Success also shows that the record came from the boot services pool.
    EXPECT_EQ(bs->FreePool(info), EFI_SUCCESS);  // the caller's to free
  }
  UINTN size;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info;
  // The same bad number gets a different status from each call: invalid parameter from QueryMode,
  // unsupported from SetMode.
  EXPECT_EQ(gop->QueryMode(gop, 3, &size, &info), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gop->SetMode(gop, 3), EFI_UNSUPPORTED);

  // Painted first, as a screen that was black already could not show that SetMode clears it.
  Fill(0x123456, 0, 0, 1024, 768);
  ASSERT_EQ(gop->SetMode(gop, 2), EFI_SUCCESS);
  EXPECT_EQ(gop->Mode->Mode, 2u);
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1920u);
  EXPECT_EQ(gop->Mode->FrameBufferSize, 1920u * 1080 * 4);
  // The base must be the address of the pixels now in use, so it has to follow the vector if a
  // larger mode moves its storage.
  EXPECT_EQ(gop->Mode->FrameBufferBase, (EFI_PHYSICAL_ADDRESS)(uintptr_t)consoles->display().frame().pixels.data());
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(1919, 1079), 0u);
  Fill(0x123456, 0, 0, 1920, 1080);
  ASSERT_EQ(gop->SetMode(gop, 2), EFI_SUCCESS);  // the same mode again: cleared as well
  EXPECT_EQ(Pixel(100, 100), 0u);
}

TEST_F(GraphicsOutputTest, BltRefusesRectanglesAndArgumentsOutsideTheRules) {
  // 64 x 64 pixels is the largest rectangle the accepted cases read or write, so they stay within
  // the buffer.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> buffer(64 * 64);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *b = buffer.data();
  struct Case {
    const char *what;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL *buffer;
    // An int, cast at the call, so that the table can also hold a value that is not an operation.
    int op;
    UINTN sx, sy, dx, dy, w, h, delta;
    EFI_STATUS status;
  };
  // Used for sums that overflow: 10 + (kMax - 5) wraps around to 4, which a plain "x + width <=
  // 1024" test would let through.
  const UINTN kMax = UINTN(-1);
  // The accepted fill ends exactly on both edges, 1000 + 24 = 1024 and 700 + 68 = 768, and its
  // neighbours go one pixel over. In the short buffer row, delta 64 * 4 gives 64 pixels while 1 +
  // 64 = 65 are needed. A null buffer is refused for a fill but accepted for a screen-to-screen
  // copy, which uses none.
  const Case cases[] = {
      {"fill inside", b, EfiBltVideoFill, 0, 0, 1000, 700, 24, 68, 0, EFI_SUCCESS},
      {"fill to the right edge", b, EfiBltVideoFill, 0, 0, 1023, 0, 1, 768, 0, EFI_SUCCESS},
      {"fill one past the right edge", b, EfiBltVideoFill, 0, 0, 1000, 0, 25, 1, 0, EFI_INVALID_PARAMETER},
      {"fill one past the bottom", b, EfiBltVideoFill, 0, 0, 0, 700, 1, 69, 0, EFI_INVALID_PARAMETER},
      {"fill starting outside", b, EfiBltVideoFill, 0, 0, 1024, 0, 1, 1, 0, EFI_INVALID_PARAMETER},
      {"width that wraps around", b, EfiBltVideoFill, 0, 0, 10, 0, kMax - 5, 1, 0, EFI_INVALID_PARAMETER},
      {"no width", b, EfiBltVideoFill, 0, 0, 0, 0, 0, 1, 0, EFI_INVALID_PARAMETER},
      {"no height", b, EfiBltVideoFill, 0, 0, 0, 0, 1, 0, 0, EFI_INVALID_PARAMETER},
      {"no buffer", nullptr, EfiBltVideoFill, 0, 0, 0, 0, 1, 1, 0, EFI_INVALID_PARAMETER},
      {"unknown operation", b, EfiGraphicsOutputBltOperationMax, 0, 0, 0, 0, 1, 1, 0, EFI_INVALID_PARAMETER},
      {"read inside", b, EfiBltVideoToBltBuffer, 960, 704, 0, 0, 64, 64, 0, EFI_SUCCESS},
      {"read past the screen", b, EfiBltVideoToBltBuffer, 961, 0, 0, 0, 64, 1, 0, EFI_INVALID_PARAMETER},
      {"read into a buffer row too short", b, EfiBltVideoToBltBuffer, 0, 0, 1, 0, 64, 1, 64 * 4,
       EFI_INVALID_PARAMETER},
      {"read into a sub-rectangle", b, EfiBltVideoToBltBuffer, 0, 0, 16, 16, 32, 32, 64 * 4, EFI_SUCCESS},
      {"write past the bottom", b, EfiBltBufferToVideo, 0, 0, 0, 767, 1, 2, 0, EFI_INVALID_PARAMETER},
      {"write inside", b, EfiBltBufferToVideo, 0, 0, 0, 0, 64, 64, 0, EFI_SUCCESS},
      {"buffer rows past the address space", b, EfiBltBufferToVideo, 0, kMax / 2, 0, 0, 1, 1, 4,
       EFI_INVALID_PARAMETER},
      {"copy inside", nullptr, EfiBltVideoToVideo, 0, 0, 10, 10, 100, 100, 0, EFI_SUCCESS},
      {"copy from outside", nullptr, EfiBltVideoToVideo, 1000, 0, 0, 0, 100, 1, 0, EFI_INVALID_PARAMETER},
      {"copy to outside", nullptr, EfiBltVideoToVideo, 0, 0, 0, 700, 1, 100, 0, EFI_INVALID_PARAMETER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Repainted for each case, so no case depends on what an earlier one drew.
    Fill(0x00ABCDEF, 0, 0, 1024, 768);
    // Taken after Fill, which draws too; from here on only the call under test can change it.
    uint64_t generation = consoles->display().frame().generation;
    EXPECT_EQ(gop->Blt(gop, c.buffer, (EFI_GRAPHICS_OUTPUT_BLT_OPERATION)c.op, c.sx, c.sy, c.dx, c.dy, c.w, c.h,
                       c.delta),
              c.status);
    // A refused call must not draw even the part of the rectangle that lies on the screen.
    if (c.status != EFI_SUCCESS) {
      EXPECT_EQ(consoles->display().frame().generation, generation) << "drew anyway";
    }
  }
}

TEST_F(GraphicsOutputTest, BltMovesPixelsBetweenScreenAndBufferWithDelta) {
  // A 4 x 3 picture in a buffer of 6-pixel rows, at (1, 1) of the buffer.
  const UINTN kRow = 6;
  // Everything outside the picture is 0xDEAD, a value no picture pixel has, so a wrong offset or
  // row length shows up.
  std::vector<uint32_t> picture(kRow * 5, 0xDEAD);
  // Each pixel's value tells its place: x = 3, y = 2 is 0x020342 and sits at index (1 + 2) * 6 + 1
  // + 3 = 22.
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) picture[(1 + y) * kRow + 1 + x] = 0x010000 * y + 0x000100 * x + 0x42;
  auto *buf = reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(picture.data());
  // Delta is in bytes, 6 pixels x 4 = 24. The source position is in the buffer here and the
  // destination on the screen; reading back swaps the two.
  ASSERT_EQ(gop->Blt(gop, buf, EfiBltBufferToVideo, 1, 1, 100, 200, 4, 3, kRow * 4), EFI_SUCCESS);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(Pixel(100 + x, 200 + y), picture[(1 + y) * kRow + 1 + x]);
  // The pixel just right of the picture is still black, so no more than the 4 pixels of Width were
  // taken from the 6-pixel row.
  EXPECT_EQ(Pixel(104, 200), 0u);

  // Delta 0: rows of Width pixels.
  std::vector<uint32_t> back(4 * 3, 0);
  ASSERT_EQ(gop->Blt(gop, reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL *>(back.data()), EfiBltVideoToBltBuffer,
                     100, 200, 0, 0, 4, 3, 0),
            EFI_SUCCESS);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(back[y * 4 + x], picture[(1 + y) * kRow + 1 + x]);

  // Overlapping copies, down-right and up-left, come out as if through a buffer.
  ASSERT_EQ(gop->Blt(gop, nullptr, EfiBltVideoToVideo, 100, 200, 101, 201, 4, 3, 0), EFI_SUCCESS);
  // Compared with the picture, not the screen, because the copy overwrites part of its own source:
  // rows 200-202 go to 201-203. A plain top-down copy would read rows it had just written.
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(Pixel(101 + x, 201 + y), picture[(1 + y) * kRow + 1 + x]);
  // The source is the intact result of the copy before, now moved two pixels up and left, so the
  // overlap lies on the other side.
  ASSERT_EQ(gop->Blt(gop, nullptr, EfiBltVideoToVideo, 101, 201, 99, 199, 4, 3, 0), EFI_SUCCESS);
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(Pixel(99 + x, 199 + y), picture[(1 + y) * kRow + 1 + x]);
}

// The preferred (first detailed) timing's active size, read as the EDID standard lays it
// out.
void PreferredTiming(const uint8_t *e, uint32_t *w, uint32_t *h) {
  // Each size is 12 bits: the low 8 in a byte of their own, the top 4 in the high half of another.
  // For 1920 = 0x780, d[2] is 0x80 and d[4] has 7 in its high half, so 0x80 | 0x700.
  const uint8_t *d = e + EDID_FIRST_DETAILED_TIMING_OFFSET;
  *w = d[2] | ((d[4] & 0xF0) << 4);
  *h = d[5] | ((d[7] & 0xF0) << 4);
}

TEST_F(GraphicsOutputTest, TheEdidIsAValidBlockWhosePreferredTimingIsTheNativeResolution) {
  const struct {
    const char *native;
    uint32_t w, h;
  } cases[] = {{"1920x1080", 1920, 1080}, {"2560x1440", 2560, 1440}, {"1024x768", 1024, 768}, {"3840x2160", 3840, 2160}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.native);
    // Start replaces the whole machine, so protocol pointers from the previous round are no longer
    // valid and are looked up again below.
    Start(std::string("edid-native = ") + c.native + "\nmonitor-name = Bench Panel\nmonitor-vendor = QRS\n");
    void *itf = nullptr;
    ASSERT_EQ(bs->HandleProtocol(consoles->display_handle(), &gEfiEdidActiveProtocolGuid, &itf), EFI_SUCCESS);
    auto *active = static_cast<EFI_EDID_ACTIVE_PROTOCOL *>(itf);
    ASSERT_EQ(bs->HandleProtocol(consoles->display_handle(), &gEfiEdidDiscoveredProtocolGuid, &itf), EFI_SUCCESS);
    auto *discovered = static_cast<EFI_EDID_DISCOVERED_PROTOCOL *>(itf);
    // The sizes are asserted first because the memcmp and the loops below read 128 bytes without
    // further checks.
    ASSERT_EQ(active->SizeOfEdid, 128u);
    ASSERT_EQ(discovered->SizeOfEdid, 128u);
    EXPECT_EQ(memcmp(active->Edid, discovered->Edid, 128), 0);
    const uint8_t *e = active->Edid;
    static const uint8_t kHeader[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(memcmp(e, kHeader, 8), 0);
    uint8_t sum = 0;
    // The last byte of the block is a checksum chosen so that all 128 add up to 0 modulo 256.
    for (int i = 0; i < 128; i++) sum = uint8_t(sum + e[i]);
    EXPECT_EQ(sum, 0);
    // Bytes 18 and 19 are the version and revision of the EDID structure, here 1.4.
    EXPECT_EQ(e[18], 1);
    EXPECT_EQ(e[19], 4);
    EXPECT_TRUE(e[EDID_FEATURE_SUPPORT_OFFSET] & EDID_FEATURE_PREFERRED_TIMING);
    uint32_t w, h;
    PreferredTiming(e, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // The first two bytes of the first detailed timing, low byte first. Zero here would mark the
    // 18 bytes as a descriptor and not a timing, and the size read above would mean nothing.
    uint32_t clock_10khz = e[54] | (e[55] << 8);
    EXPECT_GT(clock_10khz, 0u);
    // Manufacturer id: three five-bit letters.
    uint16_t id = uint16_t(e[8] << 8 | e[9]);
    // Letters count from 1, hence 'A' - 1: Q, R, S are 17, 18, 19, packed with the first letter
    // highest into 0x4653 and stored high byte first.
    char vendor[4] = {char('A' - 1 + ((id >> 10) & 31)), char('A' - 1 + ((id >> 5) & 31)), char('A' - 1 + (id & 31)), 0};
    EXPECT_STREQ(vendor, "QRS");
    // The name descriptor (tag 0xFC) holds the monitor's name.
    bool named = false;
    for (int d = 0; d < 4; d++) {
      const uint8_t *desc = e + EDID_FIRST_DETAILED_TIMING_OFFSET + d * EDID_DESCRIPTOR_SIZE;
      // Two zero bytes in place of a pixel clock tell a descriptor from a timing. Its text field
      // is 13 bytes: the 11 letters of the name, a newline, then a space as padding.
      if (desc[0] == 0 && desc[1] == 0 && desc[3] == 0xFC)
        named = std::string((const char *)desc + 5, 13) == "Bench Panel\n ";
    }
    EXPECT_TRUE(named);
  }
}

TEST_F(GraphicsOutputTest, AMonitorWithoutEdidHasEmptyEdidProtocols) {
  Start("edid-native = none\n");
  void *itf = nullptr;
  // The protocol is there even with no EDID; a size of 0 and a null pointer say that the monitor
  // gave none.
  ASSERT_EQ(bs->HandleProtocol(consoles->display_handle(), &gEfiEdidActiveProtocolGuid, &itf), EFI_SUCCESS);
  EXPECT_EQ(static_cast<EFI_EDID_ACTIVE_PROTOCOL *>(itf)->SizeOfEdid, 0u);
  EXPECT_EQ(static_cast<EFI_EDID_ACTIVE_PROTOCOL *>(itf)->Edid, nullptr);
}

// A platform override that hands its own block to the display controller.
std::vector<uint8_t> g_override_block;
// Set by the test before it connects the consoles, since OverrideGetEdid is only asked then.
UINT32 g_override_attributes = 0;
// Returns a pointer into g_override_block, not a copy, so the vector must not be resized while
// that pointer is in use.
EFI_STATUS EFIAPI OverrideGetEdid(EFI_EDID_OVERRIDE_PROTOCOL *, EFI_HANDLE *, UINT32 *attributes, UINTN *size,
                                  UINT8 **edid) {
  *attributes = g_override_attributes;
  *size = g_override_block.size();
  *edid = g_override_block.data();
  return EFI_SUCCESS;
}

TEST_F(GraphicsOutputTest, AnEdidOverrideReplacesTheActiveBlockUnlessItSaysNotTo) {
  for (UINT32 attributes : {0u, (UINT32)EFI_EDID_OVERRIDE_DONT_OVERRIDE}) {
    SCOPED_TRACE(attributes);
    // The pointer is cleared before the machine it belongs to goes away.
    consoles = nullptr;
    machine.reset();
    // Built by hand because Start connects the consoles at once, and the override has to be in the
    // database before that.
    machine = std::make_unique<host::Machine>(host::MachineOptions{});
    // Static, so that it outlives the machine whose database points to it.
    static EFI_EDID_OVERRIDE_PROTOCOL override_protocol = {&OverrideGetEdid};
    // Not a valid EDID, which makes it easy to tell from the monitor's own block: that one has 0
    // and 0xFF as its first two bytes.
    g_override_block.assign(128, 0x5A);
    g_override_attributes = attributes;
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(machine->protocols.Install(&h, &gEfiEdidOverrideProtocolGuid, &override_protocol), EFI_SUCCESS);
    std::string error;
    consoles = host::ConnectConsoles(*machine, &error);
    ASSERT_NE(consoles, nullptr) << error;
    EFI_EDID_ACTIVE_PROTOCOL *active = consoles->display().edid_active();
    EFI_EDID_DISCOVERED_PROTOCOL *discovered = consoles->display().edid_discovered();
    ASSERT_EQ(active->SizeOfEdid, 128u);
    if (attributes & EFI_EDID_OVERRIDE_DONT_OVERRIDE) {
      // With the attribute set, the override is left aside and both protocols show the monitor's
      // block.
      EXPECT_EQ(memcmp(active->Edid, discovered->Edid, 128), 0);
    } else {
      EXPECT_EQ(active->Edid[0], 0x5A);
      // If the active block pointed into the vector, the next assign would change it behind the
      // protocol's back.
      EXPECT_NE(active->Edid, g_override_block.data());  // a copy of its own
      EXPECT_EQ(discovered->Edid[1], 0xFF);              // the monitor's block is still there
    }
  }
}

}  // namespace
