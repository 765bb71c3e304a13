// How the consoles come up: through the protocol database after the drivers, in the
// order firmware brings them, with the system table naming the splitter before its text
// input arrives; and the board's [display] section that describes them.
#include <vector>

#include "console_fixture.h"
#include "platform/host/device_path_text.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/pointer_device.h"

namespace {

// One protocol to wait for. The Watch is also the context pointer of its notify event, so
// OnArrival can tell which protocol came; it has to stay at its address until the event is closed.
struct Watch {
  const char *name;
  EFI_GUID *guid;
  EFI_EVENT event = nullptr;
  // Filled in by RegisterProtocolNotify. LocateHandleBuffer needs it to find the handles that are
  // new for this one registration.
  void *registration = nullptr;
};

// What the notify function saw, kept in a global because its single context argument is already
// taken by the Watch.
struct Arrivals {
  host::Machine *machine = nullptr;
  std::vector<std::string> order;
  bool gop_had_path = false;
  bool text_in_found_everything = false;
};
Arrivals g_arrivals;

// Records one arrival at the moment it is signalled. The lookups are made here rather than after
// ConnectConsoles because only here do they show what was already in place when the protocol
// appeared.
VOID EFIAPI OnArrival(EFI_EVENT, VOID *context) {
  auto *w = static_cast<Watch *>(context);
  EFI_BOOT_SERVICES *bs = g_arrivals.machine->boot_services();
  EFI_SYSTEM_TABLE *st = g_arrivals.machine->system_table();
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // Returning without a record is enough to fail the test: the name is then missing from the order
  // it compares.
  if (bs->LocateHandleBuffer(ByRegisterNotify, w->guid, w->registration, &count, &handles) != EFI_SUCCESS) return;
  // The handle is taken out first because the buffer is pool memory that the caller must free.
  EFI_HANDLE h = handles[0];
  bs->FreePool(handles);
  g_arrivals.order.push_back(w->name);
  void *itf = nullptr;
  // True only if the device path was on the handle by the time the graphics protocol was
  // announced; a path added later would leave it false.
  if (EfiGuidEqual(w->guid, &gEfiGraphicsOutputProtocolGuid))
    g_arrivals.gop_had_path = bs->HandleProtocol(h, &gEfiDevicePathProtocolGuid, &itf) == EFI_SUCCESS;
  if (EfiGuidEqual(w->guid, &gEfiSimpleTextInProtocolGuid)) {
    // What a driver told of the text input relies on: the system table names the console
    // and the key readers are on its handle.
    EFI_SYSTEM_TABLE copy = *st;
    // The header's checksum is computed with its own field as zero. Working on a copy leaves the
    // live table as it is.
    copy.Hdr.CRC32 = 0;
    // The CRC comparison catches a table whose console fields were filled in without the checksum
    // being brought up to date.
    g_arrivals.text_in_found_everything =
        st->ConIn && st->ConOut && st->ConsoleInHandle == h && st->ConsoleOutHandle == h &&
        bs->HandleProtocol(h, &gKeyCodeProtocolGuid, &itf) == EFI_SUCCESS &&
        bs->HandleProtocol(h, &gEfiSimpleTextInputExProtocolGuid, &itf) == EFI_SUCCESS &&
        host::Crc32(&copy, copy.Hdr.HeaderSize) == st->Hdr.CRC32;
  }
}

TEST(ConsoleArrival, ConsolesArriveInFirmwareOrderAfterTheSystemTableNamesThem) {
  host::Machine machine{host::MachineOptions{}};
  g_arrivals = {};
  g_arrivals.machine = &machine;
  EFI_BOOT_SERVICES *bs = machine.boot_services();
  Watch watches[] = {{"text out", &gEfiSimpleTextOutProtocolGuid}, {"text in", &gEfiSimpleTextInProtocolGuid},
                     {"console control", &gEfiConsoleControlProtocolGuid},
                     {"pointer", &gPointerDeviceProtocolGuid}, {"graphics", &gEfiGraphicsOutputProtocolGuid}};
  // By reference, since the address of each element goes into its event and the registration is
  // written back into it.
  for (Watch &w : watches) {
    ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &OnArrival, &w, &w.event), EFI_SUCCESS);
    ASSERT_EQ(bs->RegisterProtocolNotify(w.guid, w.event, &w.registration), EFI_SUCCESS);
  }
  EXPECT_EQ(machine.system_table()->ConOut, nullptr);
  std::string error;
  host::Consoles *consoles = host::ConnectConsoles(machine, &error);
  ASSERT_NE(consoles, nullptr) << error;
  // The watches were registered in a different order, text out first and graphics fourth after it,
  // so this list does not merely mirror the registrations.
  EXPECT_EQ(g_arrivals.order,
            (std::vector<std::string>{"graphics", "pointer", "console control", "text out", "text in"}));
  EXPECT_TRUE(g_arrivals.gop_had_path);
  EXPECT_TRUE(g_arrivals.text_in_found_everything);
  EXPECT_EQ(host::ConnectConsoles(machine, &error), consoles);  // once per machine
  // The events point into the local array, so they are closed before it goes out of scope.
  for (Watch &w : watches) bs->CloseEvent(w.event);

  EFI_SYSTEM_TABLE *st = machine.system_table();
  EXPECT_EQ(st->StdErr, st->ConOut);
  EXPECT_EQ(st->StandardErrorHandle, consoles->console_handle());
  void *path = nullptr;
  // The console handle stands for no single device and has no path; the display and pointer
  // handles below each have one.
  EXPECT_EQ(bs->HandleProtocol(consoles->console_handle(), &gEfiDevicePathProtocolGuid, &path), EFI_UNSUPPORTED);
  ASSERT_EQ(bs->HandleProtocol(consoles->display_handle(), &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
  EXPECT_EQ(host::DevicePathText(path), "PciRoot(0x0)/Pci(0x1,0x0)/AcpiAdr(0x80010300)");
  ASSERT_EQ(bs->HandleProtocol(consoles->pointer_handle(), &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
  EXPECT_EQ(host::DevicePathText(path), "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)");
}

TEST_F(ConsoleTest, TheScreenViewsShowTheCellGridAndTheFrameBuffer) {
  Put(4, 7, u"Version 1.00");
  std::vector<std::u16string> rows = machine->screen.text_rows();
  // 25 rows because the fixture starts in text mode 0, 80x25.
  ASSERT_EQ(rows.size(), 25u);
  // Row 7 from column 4 on: the text is 12 characters long, so substr(4, 12) covers exactly the
  // cells Put wrote.
  EXPECT_EQ(rows[7].substr(4, 12), u"Version 1.00");
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(machine->screen.frame(&w, &h, &pixels));
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  EXPECT_EQ(pixels.size(), size_t(w) * h);
}

TEST(DisplayConfig, TheBoardsDisplaySectionIsCheckedKeyByKey) {
  struct Case {
    const char *section;
    // Only a part of the message, looked for with find, so the wording around it may change.
    const char *error;  // empty: accepted
  };
  // Without a gop-modes key the built-in list applies, hence "only 5 modes" for index 9. The "does
  // not fit" case needs 100 x 8 = 800 pixels across on a screen 640 wide.
  const Case cases[] = {
      {"", ""},
      {"gop-modes = 800x600, 1920x1080\ngop-modes = 1024x768\ngop-mode = 1920x1080\n", ""},
      {"gop-modes = 1024x768\ntext-modes = 80x25 100x31\ntext-mode = 100x31\n", ""},
      {"gop-modes = 1024x768 wide\n", "'wide' is not WIDTHxHEIGHT"},
      {"gop-modes = 320x200\n", "outside 640x480"},
      {"gop-modes = 8000x4000\n", "outside 640x480"},
      {"gop-modes = 800x600 800x600\n", "listed twice"},
      {"gop-mode = 9\n", "there are only 5 modes"},
      {"gop-mode = 1x1\n", "not among the listed modes"},
      {"gop-mode = 0\ngop-mode = 1\n", "more than once"},
      {"text-modes = 100x31 80x25\n", "mode 0 must be 80x25"},
      {"text-modes = 80x25 0x10\n", "not COLUMNSxROWS"},
      {"gop-modes = 640x480\ntext-modes = 80x25 100x31\ntext-mode = 1\n", "does not fit"},
      {"edid-native = 5000x4000\n", "edid-native"},
      {"edid-native = none\n", ""},
      {"monitor-name = A name far too long\n", "longer than 13"},
      {"monitor-vendor = zep\n", "three capital letters"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    host::BoardDescription board;
    std::string error;
    // The board parser accepts even the bad sections, since it does not look into the values; the
    // refusals expected below come from ParseDisplayConfig.
    ASSERT_TRUE(host::ParseBoardDescription(std::string("[display]\n") + c.section, "", &board, &error)) << error;
    host::DisplayConfig config;
    bool ok = host::ParseDisplayConfig(board, &config, &error);
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  host::BoardDescription board;
  std::string error;
  ASSERT_TRUE(host::ParseBoardDescription("[display]\ngop-modes = 800x600, 1920x1080\ngop-modes = 1024x768\n"
                                          "gop-mode = 1920x1080\n",
                                          "", &board, &error));
  host::DisplayConfig config;
  ASSERT_TRUE(host::ParseDisplayConfig(board, &config, &error)) << error;
  // Repeated gop-modes keys add to one list in the order written, with commas and spaces both
  // separating entries.
  EXPECT_EQ(config.gop_modes, (std::vector<host::Resolution>{{800, 600}, {1920, 1080}, {1024, 768}}));
  // The mode was given as a resolution and is stored as its index: 1920x1080 is the second entry,
  // so 1.
  EXPECT_EQ(config.gop_mode, 1u);
}

TEST(DisplayConfig, AMachineWithABadDisplaySectionGetsNoConsoles) {
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::ParseBoardDescription("[display]\ntext-modes = 100x31\n", "", &options.board, &error));
  // The machine itself comes up with the bad section; it is ConnectConsoles that refuses it.
  host::Machine machine(options);
  EXPECT_EQ(host::ConnectConsoles(machine, &error), nullptr);
  EXPECT_NE(error.find("mode 0 must be 80x25"), std::string::npos) << error;
  // A refusal must leave nothing half done: no consoles to find, no text output in the system
  // table and no graphics protocol in the database.
  EXPECT_EQ(host::FindConsoles(machine), nullptr);
  EXPECT_EQ(machine.system_table()->ConOut, nullptr);
  EXPECT_TRUE(machine.protocols.HandlesWith(gEfiGraphicsOutputProtocolGuid).empty());
}

}  // namespace
