// The board description and the NVRAM seed: what a good description gives the machine,
// and the message (file, line, reason) every malformed line gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/board.h"

namespace {

namespace fs = std::filesystem;
using host::BoardDescription;
using host::SeedVariable;

// The EFI global variable GUID, in the binary form of the text
// 8BE4DF61-93CA-11D2-AA0D-00E098032B8C. The first three groups are integers; the last two are
// eight single bytes in the order they are written.
const EFI_GUID kGlobal = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// A second namespace, used to show that a variable is identified by its GUID together with its
// name.
const EFI_GUID kVendor = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

// A board directory of its own for each test.
class BoardDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique suffix over the X characters in place, so it needs a writable
    // buffer; the string then holds the name of the directory made.
    std::string pattern = (fs::temp_directory_path() / "fw-board-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode stores CRLF and UTF-8 bytes just as given. The temporary stream is closed at the
  // end of the statement, so the file is complete when this returns. Subdirectories in the name
  // must exist already, since opening a stream creates none.
  void Write(const std::string &name, const std::string &text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string BoardIni() const { return (dir_ / "board.ini").string(); }

  fs::path dir_;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The bytes a utf16 seed value should give: each unit low byte first, then a two-byte terminator.
// U+00DC becomes DC 00 00 00, and an empty string still gives 00 00.
std::vector<uint8_t> Ucs2(const std::u16string &text) {
  std::vector<uint8_t> out;
  for (char16_t ch : text) {
    out.push_back(static_cast<uint8_t>(ch));
    out.push_back(static_cast<uint8_t>(ch >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST_F(BoardDir, ACompleteDescriptionFillsEveryField) {
  // Parsing the description also reads the seed file it names, so the file has to be there first.
  Write("seed.txt", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C Timeout 7 u16:5\n");
  // The text mixes forms the reader must accept side by side: a leading byte order mark, CRLF and
  // LF line ends, comments after values and after a section header, quoted and bare strings, and
  // decimal and hexadecimal numbers. It also holds a key and a section that have no field of their
  // own.
  const std::string text =
      "\xEF\xBB\xBF# a board for the reader's test\r\n"
      "[board]\r\n"
      "name = \"Test # Board\"   # quoted: the '#' inside is text\n"
      "firmware-vendor = Z\xC3\x9CP\n"
      "firmware-revision = 0x00020003\n"
      "boot-mode = 0x12\n"
      "colour = blue\n"
      "[time]\n"
      "start = 2024-02-29 23:59:58\n"
      "[firmware]\n"
      "volume = main.fv\n"
      "volume = sub/../extra.fv\n"
      "volume = /abs/other.fv\n"
      "[nvram]\n"
      "seed = seed.txt\n"
      "[ports]\n"
      "0xCF9 = 0x0E\n"
      "128 = 7\n"
      "[mmio]\n"
      "0xFED81676 = DE AD\n"
      "0xFEC30000 = 0011 2233\n"
      "[msr]\n"
      "0xC0010010 = 0x0000000000740000\n"
      "[cpuid]\n"
      "0x80000001 = 0x00A20F12 0x20000000 0x75C237FF 0x2FD3FBFF\n"
      "0x7.1 = 1 2 3 4\n"
      "[displays]  # read by a later part of the machine\n"
      "mode = 1024x768\n"
      "mode = 1920x1080\n";
  BoardDescription board;
  std::string error;
  ASSERT_TRUE(host::ParseBoardDescription(text, dir_.string(), &board, &error)) << error;

  EXPECT_EQ(board.dir, dir_.string());
  EXPECT_EQ(board.name, "Test # Board");
  // The two UTF-8 bytes C3 9C become the single UTF-16 unit U+00DC.
  EXPECT_EQ(board.firmware_vendor, u"Z\u00DCP");
  EXPECT_EQ(board.firmware_revision, 0x00020003u);
  EXPECT_EQ(board.boot_mode, 0x12u);
  EXPECT_EQ(board.rtc_start.Year, 2024);
  EXPECT_EQ(board.rtc_start.Month, 2);
  EXPECT_EQ(board.rtc_start.Day, 29);
  EXPECT_EQ(board.rtc_start.Hour, 23);
  EXPECT_EQ(board.rtc_start.Minute, 59);
  EXPECT_EQ(board.rtc_start.Second, 58);
  EXPECT_EQ(board.rtc_start.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
  // Relative names are joined to the board directory and tidied: sub/../extra.fv becomes extra.fv
  // even though the test makes no directory called sub. An absolute name stays as it is.
  EXPECT_EQ(board.firmware_volumes,
            (std::vector<std::string>{(dir_ / "main.fv").string(), (dir_ / "extra.fv").string(),
                                      "/abs/other.fv"}));
  ASSERT_EQ(board.seed_variables.size(), 1u);
  EXPECT_EQ(board.seed_variables[0].name, u"Timeout");
  // Ports are keyed by value, so the decimal key 128 is found as 0x80.
  EXPECT_EQ(board.ports, (std::map<uint64_t, uint8_t>{{0xCF9, 0x0E}, {0x80, 7}}));
  ASSERT_EQ(board.mmio.size(), 2u);
  EXPECT_EQ(board.mmio[0].first, 0xFED81676u);
  // Bytes stay in the order written, the first one at the address given. Blanks only separate
  // digits: "0011 2233" gives the same four bytes as "00 11 22 33" would.
  EXPECT_EQ(board.mmio[0].second, Bytes({0xDE, 0xAD}));
  EXPECT_EQ(board.mmio[1].first, 0xFEC30000u);
  EXPECT_EQ(board.mmio[1].second, Bytes({0x00, 0x11, 0x22, 0x33}));
  EXPECT_EQ(board.msrs, (std::map<uint32_t, uint64_t>{{0xC0010010u, 0x740000u}}));
  using Leaf = std::pair<uint32_t, uint32_t>;
  // The key is the pair of leaf and sub-leaf. A key without a dot gets sub-leaf 0, and "0x7.1"
  // becomes (7, 1). The presence check comes first because operator[] on the map would insert a
  // missing entry.
  ASSERT_EQ(board.cpuid.count(Leaf{0x80000001u, 0}), 1u);
  EXPECT_EQ(board.cpuid[Leaf(0x80000001u, 0)],
            (std::array<uint32_t, 4>{0x00A20F12, 0x20000000, 0x75C237FF, 0x2FD3FBFF}));
  EXPECT_EQ(board.cpuid[Leaf(7, 1)], (std::array<uint32_t, 4>{1, 2, 3, 4}));

  // Every key as read, known or not, values in order.
  EXPECT_EQ(board.raw["board.name"], std::vector<std::string>{"Test # Board"});
  EXPECT_EQ(board.raw["board.colour"], std::vector<std::string>{"blue"});
  EXPECT_EQ(board.raw["firmware.volume"].size(), 3u);
  // Raw keys are the section, a dot and the key as spelled in the text, so a number is not
  // normalised here as it is in the ports map. Values are kept as text too, after quotes and
  // comments are taken off.
  EXPECT_EQ(board.raw["ports.0xCF9"], std::vector<std::string>{"0x0E"});
  EXPECT_EQ(board.raw["displays.mode"], (std::vector<std::string>{"1024x768", "1920x1080"}));
}

TEST_F(BoardDir, AnEmptyDescriptionKeepsTheDefaults) {
  BoardDescription board;
  std::string error;
  ASSERT_TRUE(host::ParseBoardDescription("# nothing\n\n", dir_.string(), &board, &error)) << error;
  // A freshly constructed description supplies the expected values, so this test does not have to
  // repeat the defaults.
  BoardDescription defaults;
  EXPECT_EQ(board.name, defaults.name);
  EXPECT_EQ(board.firmware_vendor, defaults.firmware_vendor);
  EXPECT_EQ(board.rtc_start.Year, defaults.rtc_start.Year);
  EXPECT_TRUE(board.firmware_volumes.empty());
  EXPECT_TRUE(board.raw.empty());
}

// One faulty input and the message it must get, used for both the board description and the seed.
struct BadLine {
  std::string text;
  // Counted from 1, with blank lines and comments included.
  size_t line;
  std::string reason;  // a fragment of the message
};

TEST_F(BoardDir, EveryMalformedLineIsNamedWithItsReason) {
  const BadLine cases[] = {
      // Structure.
      {"[board", 1, "without ']'"},
      {"[ ]", 1, "empty section name"},
      {"[my board]", 1, "bad section name"},
      {"[board] name", 1, "unexpected text after the section header"},
      {"name = x", 1, "before any [section]"},
      {"[board]\njunk", 2, "expected 'key = value'"},
      {"[board]\nname # = x", 2, "expected 'key = value'"},
      {"[board]\n = x", 2, "missing key"},
      {"[board]\nmy name = x", 2, "bad key"},
      {"[board]\nname = \"ZEP", 2, "unterminated quoted string"},
      {"[board]\nname = \"ZEP\" X", 2, "after the closing quote"},
      {"[board]\nname = ZEP\"X", 2, "quote inside an unquoted value"},
      // [board]
      {"[board]\nname = a\n\n[board]\nname = b", 5, "already given on line 2"},
      {"[board]\nname = \xC3", 2, "malformed UTF-8"},
      {"[board]\nfirmware-vendor = \xF0\x9F\x98\x80", 2, "beyond U+FFFF"},
      {"[board]\nfirmware-revision = 0x100000000", 2, "above 0xFFFFFFFF"},
      {"[board]\nfirmware-revision = 1.0", 2, "not a number"},
      {"[board]\nboot-mode = 99999999999999999999", 2, "not a number"},
      {"[board]\nboot-mode =", 2, "not a number"},
      // [time]
      {"[time]\nstart = 2026-1-1 08:00:00", 2, "not YYYY-MM-DD HH:MM:SS"},
      {"[time]\nstart = 2026-01-01", 2, "not YYYY-MM-DD HH:MM:SS"},
      {"[time]\nstart = 2026-02-29 08:00:00", 2, "not a valid date"},
      {"[time]\nstart = 2026-04-31 08:00:00", 2, "not a valid date"},
      {"[time]\nstart = 2026-13-01 08:00:00", 2, "not a valid date"},
      {"[time]\nstart = 2026-12-26 24:00:00", 2, "not a valid date"},
      {"[time]\nstart = 1899-12-31 23:59:59", 2, "not a valid date"},
      {"[time]\nstart = 2026-01-01 08:00:00\nstart = 2026-01-01 08:00:00", 3, "already given"},
      // [firmware] and [nvram]
      {"[firmware]\nvolume =", 2, "no file named"},
      {"[firmware]\nvolume = a.fv\nvolume = ./x/../a.fv", 3, "already listed"},
      {"[nvram]\nseed = absent.txt", 2, "cannot read the NVRAM seed"},
      // [ports]
      {"[ports]\n0x10000 = 0", 2, "I/O port 0x10000 is above 0xFFFF"},
      {"[ports]\n0x80 = 0x100", 2, "port value 0x100 is above 0xFF"},
      {"[ports]\nport80 = 1", 2, "'port80' is not a number"},
      {"[ports]\n0x80 =", 2, "not a number"},
      {"[ports]\n0x80 = 1\n128 = 2", 3, "port 0x80 already given on line 2"},
      // [mmio]
      {"[mmio]\n0xFED80000 = 0G", 2, "not hex bytes"},
      {"[mmio]\n0xFED80000 = 12 345", 2, "odd number of hex digits"},
      {"[mmio]\n0xFED80000 =", 2, "no bytes given"},
      {"[mmio]\n0x1000 = 00 11 22 33\n0x1003 = 44", 3, "overlap those at 0x1000 (line 2)"},
      {"[mmio]\n0x1003 = 44\n0x1000 = 00 11 22 33", 3, "overlap"},
      {"[mmio]\n0xFFFFFFFFFFFFFFFF = 00 11", 2, "past the end of the address space"},
      // [msr]
      {"[msr]\n0x100000000 = 0", 2, "MSR index"},
      {"[msr]\n0x10 = 0x10000000000000000", 2, "not a number"},
      {"[msr]\n0x10 = 1\n16 = 2", 3, "already given on line 2"},
      // [cpuid]
      {"[cpuid]\n0x1 = 1 2 3", 2, "four register values (eax ebx ecx edx) expected, 3 given"},
      {"[cpuid]\n0x1 = 1 2 3 4 5", 2, "more than four"},
      {"[cpuid]\n0x1 = 1 2 3 0x100000000", 2, "edx 0x100000000 is above 0xFFFFFFFF"},
      {"[cpuid]\n0x1.x = 1 2 3 4", 2, "'x' is not a number"},
      {"[cpuid]\n0x1.0x100000000 = 1 2 3 4", 2, "CPUID sub-leaf"},
      {"[cpuid]\n0x7 = 1 2 3 4\n0x7.0 = 1 2 3 4", 3, "already given on line 2"},
  };
  for (const BadLine &c : cases) {
    BoardDescription board;
    // A marker that shows whether a failed parse has written to the caller's object.
    board.name = "untouched";
    std::string error;
    EXPECT_FALSE(host::ParseBoardDescription(c.text, dir_.string(), &board, &error)) << c.text;
    // The text is passed in directly and no board.ini exists here; the reader still names that
    // path in the directory it was given. Comparing the start of the message checks the file and
    // line exactly, while the reason may stand anywhere in it.
    std::string where = BoardIni() + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.substr(0, where.size()), where) << c.text << "\n  got: " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\n  got: " << error;
    EXPECT_EQ(board.name, "untouched") << "a failed read leaves the description alone";
  }
}

TEST_F(BoardDir, RepeatsThatDoNotMatterAreAccepted) {
  // The two bytes at 0x1000 end at 0x1001, so 0x1002 is free. Different ports may hold equal
  // values. A key in a section the reader has no rules for may repeat, and its values collect in
  // order.
  const char *text =
      "[cpuid]\n0x7 = 1 2 3 4\n0x7.1 = 5 6 7 8\n"  // sub-leaves are distinct
      "[mmio]\n0x1000 = 00 11\n0x1002 = 22\n"      // adjacent, not overlapping
      "[ports]\n0x80 = 1\n0x81 = 1\n"
      "[later]\nkey = a\nkey = b\n";
  BoardDescription board;
  std::string error;
  EXPECT_TRUE(host::ParseBoardDescription(text, dir_.string(), &board, &error)) << error;
  EXPECT_EQ(board.raw["later.key"], (std::vector<std::string>{"a", "b"}));
}

TEST_F(BoardDir, LoadReadsTheSeedBesideTheDescription) {
  Write("board.ini", "[nvram]\nseed = vars/seed.txt\n[firmware]\nvolume = main.fv\n");
  // The directory is made before the seed is written, because Write cannot create it. The
  // description can be written first, as nothing reads it until the load.
  fs::create_directory(dir_ / "vars");
  Write("vars/seed.txt", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C Lang 7 ascii:eng\n");
  BoardDescription board;
  std::string error;
  // Unlike the parse function, this one takes only the directory and reads board.ini from it.
  ASSERT_TRUE(host::LoadBoardDescription(dir_.string(), &board, &error)) << error;
  ASSERT_EQ(board.seed_variables.size(), 1u);
  // An ascii value gains a terminating zero byte, so three letters give four bytes.
  EXPECT_EQ(board.seed_variables[0].data, Bytes({'e', 'n', 'g', 0}));
  // The volume is listed although no such file exists: loading resolves the name without asking
  // for the file. Checking that it is there is left to IsBuiltBoard.
  EXPECT_EQ(board.firmware_volumes, std::vector<std::string>{(dir_ / "main.fv").string()});
}

TEST_F(BoardDir, SeedErrorsNameBothFilesAndLines) {
  Write("board.ini", "# board\n[nvram]\nseed = seed.txt\n");
  Write("seed.txt", "# vars\n8BE4DF61-93CA-11D2-AA0D-00E098032B8C Lang 7 u8:256\n");
  BoardDescription board;
  std::string error;
  ASSERT_FALSE(host::LoadBoardDescription(dir_.string(), &board, &error));
  EXPECT_EQ(error.rfind(BoardIni() + ":3: ", 0), 0u) << error;
  EXPECT_NE(error.find((dir_ / "seed.txt").string() + ":2: "), std::string::npos) << error;
  EXPECT_NE(error.find("u8 value 256 is above 0xFF"), std::string::npos) << error;
}

TEST_F(BoardDir, AMissingDescriptionIsReported) {
  BoardDescription board;
  std::string error;
  ASSERT_FALSE(host::LoadBoardDescription(dir_.string(), &board, &error));
  // The directory exists but is empty, so the message has to give the full path that was tried.
  EXPECT_NE(error.find("cannot read the board description " + BoardIni()), std::string::npos)
      << error;
}

TEST(ShippedBoard, TheBoardDescriptionOfTheProjectLoads) {
  // The environment variable takes precedence over the path fixed at build time, so the test can
  // also run against a source tree that has moved.
  const char *source = std::getenv("FW_SOURCE_DIR");
  std::string dir =
      std::string(source != nullptr ? source : FW_SOURCE_DIR_AT_BUILD) + "/boards/x120m";
  BoardDescription board;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(dir, &board, &error)) << error;
  EXPECT_EQ(board.name, "ZEP X120M-NOVA SERIES");
}

TEST_F(BoardDir, ABuiltBoardHasEveryFileItsDescriptionNamesInsideItself) {
  // The fonts directory stays for all the cases, since Write needs it and the loop removes only
  // files.
  fs::create_directories(dir_ / "fonts");
  Write("board.ini", "[firmware]\nvolume = firmware.fv\n[hii]\nsystem-font = fonts/system-font.hpk\n");
  struct Case {
    const char *what;
    std::vector<std::string> files;  // present besides board.ini
    // A fragment of the message expected, which also tells whether the case should succeed.
    const char *missing;             // null: a built board
  };
  const Case cases[] = {
      {"complete", {"firmware.fv", "fonts/system-font.hpk"}, nullptr},
      {"without its volume (a source directory)", {"fonts/system-font.hpk"}, "firmware.fv is missing"},
      {"without its font", {"firmware.fv"}, "system-font.hpk is missing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are removed before each case, so nothing written for the previous one can satisfy
    // this one. Removing a file that is not there is no error.
    fs::remove(dir_ / "firmware.fv");
    fs::remove(dir_ / "fonts/system-font.hpk");
    for (const std::string &f : c.files) Write(f, "x");
    std::string missing;
    // The result must be true exactly when no missing file is expected.
    EXPECT_EQ(host::IsBuiltBoard(dir_.string(), &missing), c.missing == nullptr) << missing;
    if (c.missing) {
      EXPECT_NE(missing.find(c.missing), std::string::npos) << missing;
    }
  }
  // A font given as a directory is no file either.
  fs::remove(dir_ / "fonts/system-font.hpk");
  // The last case left firmware.fv in place, so the directory standing where the font should be is
  // the only reason left to refuse the board.
  fs::create_directories(dir_ / "fonts/system-font.hpk");
  // The message argument may be omitted when only the answer matters.
  EXPECT_FALSE(host::IsBuiltBoard(dir_.string()));
  // A description that does not load says why.
  Write("board.ini", "[board]\nboot-mode = many\n");
  std::string missing;
  EXPECT_FALSE(host::IsBuiltBoard(dir_.string(), &missing));
  EXPECT_NE(missing.find("board.ini"), std::string::npos) << missing;
}

TEST(ShippedBoard, TheSourceDirectoryIsNoBuiltBoard) {
  const char *source = std::getenv("FW_SOURCE_DIR");
  std::string dir = std::string(source != nullptr ? source : FW_SOURCE_DIR_AT_BUILD) + "/boards/x120m";
  std::string missing;
  // The project's own board directory holds a description that loads, but not the volume it names.
  // Loading a board and having it built are therefore separate questions.
  EXPECT_FALSE(host::IsBuiltBoard(dir, &missing));
  EXPECT_NE(missing.find("firmware.fv is missing"), std::string::npos) << missing;
}

// ---------------------------------------------------------------------------------------
// The NVRAM seed

struct GoodSeed {
  std::string line;
  std::u16string name;
  EFI_GUID guid;
  // The UEFI attribute bits: 1 is non-volatile, 2 boot-service access and 4 runtime access. The
  // common value 7 sets all three.
  uint32_t attributes;
  std::vector<uint8_t> data;
};

TEST(NvramSeed, EachValueTypeGivesItsBytes) {
  const std::string g = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";
  const GoodSeed cases[] = {
      {g + " PlatformLang 7 ascii:en-US", u"PlatformLang", kGlobal, 7,
       Bytes({'e', 'n', '-', 'U', 'S', 0})},
      {g + " Title 3 ascii:\"a # b\"", u"Title", kGlobal, 3, Bytes({'a', ' ', '#', ' ', 'b', 0})},
      {"{8be4df61-93ca-11d2-aa0d-00e098032b8c} Timeout 0x7 u16:5", u"Timeout", kGlobal, 7,
       Bytes({5, 0})},
      {g + " BootOrder 7 u16:0x0001, 0x0000,2", u"BootOrder", kGlobal, 7,
       Bytes({1, 0, 0, 0, 2, 0})},
      {g + " Flags 2 u8:0,255,0x7F", u"Flags", kGlobal, 2, Bytes({0, 255, 0x7F})},
      {g + " Word 6 u32:0x12345678", u"Word", kGlobal, 6, Bytes({0x78, 0x56, 0x34, 0x12})},
      {g + " Big 7 u64:18446744073709551615", u"Big", kGlobal, 7,
       Bytes({255, 255, 255, 255, 255, 255, 255, 255})},
      {g + " Raw 7 hex:DE AD be ef", u"Raw", kGlobal, 7, Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {g + " Raw 7 hex:00010203  # four bytes", u"Raw", kGlobal, 7, Bytes({0, 1, 2, 3})},
      {g + " Desc 7 utf16:\"Boot Manager\"", u"Desc", kGlobal, 7, Ucs2(u"Boot Manager")},
      {g + " Path 7 utf16:\"\\EFI\\BOOT\\BOOTX64.EFI\"", u"Path", kGlobal, 7,
       Ucs2(u"\\EFI\\BOOT\\BOOTX64.EFI")},
      {g + " Quote 7 utf16:\"say \\\"hi\\\"\"", u"Quote", kGlobal, 7, Ucs2(u"say \"hi\"")},
      {g + " Lang 7 utf16:\xC3\x9C\xE4\xB8\xAD", u"Lang", kGlobal, 7, Ucs2(u"\u00DC\u4E2D")},
      {g + " Empty 7 utf16:\"\"", u"Empty", kGlobal, 7, Ucs2(u"")},
      {"4034591C-48EA-4CDC-864F-E7CB61CFD0F2 \"My Fav\" 7 u8:1", u"My Fav", kVendor, 7, Bytes({1})},
      {g + " \xC3\x9C"
           "ber 7 u8:1",
       u"\u00DCber", kGlobal, 7, Bytes({1})},
      // Names as the variable store's listing writes them: \uXXXX escapes, '#' kept.
      {g + " Boot\\u0020Order 0x00000007 hex:01AB", u"Boot Order", kGlobal, 7, Bytes({0x01, 0xAB})},
      {g + " Back\\u005Cslash\\u00dc 7 u8:1", u"Back\\slash\u00DC", kGlobal, 7, Bytes({1})},
      {g + " Fan#2 7 u8:1", u"Fan#2", kGlobal, 7, Bytes({1})},
      {g + " Not\\u12 7 u8:1", u"Not\\u12", kGlobal, 7, Bytes({1})},
  };
  for (const GoodSeed &c : cases) {
    std::vector<SeedVariable> vars;
    std::string error;
    // The file name is only a label for messages here; the text comes from memory.
    ASSERT_TRUE(host::ParseNvramSeed(c.line + "\n", "seed.txt", &vars, &error))
        << c.line << "\n  " << error;
    // Fatal on purpose, since the checks below index the first element.
    ASSERT_EQ(vars.size(), 1u) << c.line;
    EXPECT_EQ(vars[0].name, c.name) << c.line;
    // EFI_GUID is a plain C structure without an equality operator, so the helper compares it.
    EXPECT_TRUE(EfiGuidEqual(&vars[0].guid, &c.guid)) << c.line;
    EXPECT_EQ(vars[0].attributes, c.attributes) << c.line;
    EXPECT_EQ(vars[0].data, c.data) << c.line;
  }
}

TEST(NvramSeed, KeepsFileOrderAcrossCommentsAndBlankLines) {
  // Three variables among comments and blank lines, with both kinds of line end. The last line
  // must count even though no newline closes it.
  const std::string text =
      "# factory variables\r\n"
      "\r\n"
      "8BE4DF61-93CA-11D2-AA0D-00E098032B8C Lang 7 ascii:eng\r\n"
      "   # indented comment\n"
      "4034591C-48EA-4CDC-864F-E7CB61CFD0F2 Lang 7 ascii:fra\n"           // same name, other GUID
      "8BE4DF61-93CA-11D2-AA0D-00E098032B8C PlatformLang 7 ascii:en-US";  // no final newline
  std::vector<SeedVariable> vars;
  std::string error;
  ASSERT_TRUE(host::ParseNvramSeed(text, "seed.txt", &vars, &error)) << error;
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].name, u"Lang");
  // The second Lang is accepted next to the first because its GUID differs, and it keeps its place
  // in the middle.
  EXPECT_TRUE(EfiGuidEqual(&vars[1].guid, &kVendor));
  EXPECT_EQ(vars[2].name, u"PlatformLang");
}

TEST(NvramSeed, EveryMalformedLineIsNamedWithItsReason) {
  const std::string g = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";
  const BadLine cases[] = {
      // GUID and name.
      {"8BE4DF61-93CA-11D2-AA0D-00E098032B8 Lang 7 u8:1", 1, "bad GUID"},
      {"8BE4DF6193CA11D2AA0D00E098032B8C Lang 7 u8:1", 1, "bad GUID"},
      {"ZZE4DF61-93CA-11D2-AA0D-00E098032B8C Lang 7 u8:1", 1, "bad GUID"},
      {g, 1, "missing variable name"},
      {g + " \"\" 7 u8:1", 1, "empty variable name"},
      {g + " \"Lang 7 u8:1", 1, "unterminated quoted string"},
      {g + " \xF0\x9F\x98\x80 7 u8:1", 1, "variable name: character beyond U+FFFF"},
      {g + " Bad\\u0000Name 7 u8:1", 1, "\\u0000 in a variable name"},
      // Attributes.
      {g + " Lang", 1, "missing attributes"},
      {g + " Lang seven u8:1", 1, "'seven' is not a number"},
      {g + " Lang 0 u8:1", 1, "attributes 0"},
      {g + " Lang 0x100 u8:1", 1, "unknown attribute bits 0x100"},
      {g + " Lang 4 u8:1", 1, "runtime access without boot-service access"},
      {g + " Lang 0x100000000 u8:1", 1, "attributes 0x100000000 is above 0xFFFFFFFF"},
      // Type and value.
      {g + " Lang 7", 1, "missing TYPE:VALUE"},
      {g + " Lang 7 u8", 1, "'u8' is not TYPE:VALUE"},
      {g + " Lang 7 u8 :1", 1, "'u8' is not TYPE:VALUE"},
      {g + " Lang 7 u12:1", 1, "unknown value type 'u12'"},
      {g + " Lang 7 :1", 1, "unknown value type ''"},
      {g + " Lang 7 u8:256", 1, "u8 value 256 is above 0xFF"},
      {g + " Lang 7 u16:0x10000", 1, "u16 value 0x10000 is above 0xFFFF"},
      {g + " Lang 7 u32:4294967296", 1, "u32 value 4294967296 is above 0xFFFFFFFF"},
      {g + " Lang 7 u64:18446744073709551616", 1, "not a number"},
      {g + " Lang 7 u16:-1", 1, "'-1' is not a number"},
      {g + " Lang 7 u16:1,,2", 1, "empty number in the list"},
      {g + " Lang 7 u16:1,", 1, "empty number in the list"},
      {g + " Lang 7 u16:", 1, "no numbers given"},
      {g + " Lang 7 hex:ABC", 1, "odd number of hex digits"},
      {g + " Lang 7 hex:0xAB", 1, "not hex bytes"},
      {g + " Lang 7 hex:", 1, "no bytes given"},
      {g + " Lang 7 utf16:\"abc", 1, "unterminated quoted string"},
      {g + " Lang 7 utf16:\"abc\" def", 1, "after the closing quote"},
      {g + " Lang 7 utf16:\xF0\x9F\x98\x80", 1, "beyond U+FFFF"},
      {g + " Lang 7 utf16:\xC3(", 1, "malformed UTF-8"},
      {g + " Lang 7 ascii:\xC3\x9C", 1, "non-ASCII byte"},
      // Duplicates, with the line numbers of both.
      {"# two\n" + g + " Lang 7 u8:1\n\n8be4df61-93ca-11d2-aa0d-00e098032b8c Lang 3 u8:2", 4,
       "variable Lang of 8BE4DF61-93CA-11D2-AA0D-00E098032B8C already given on line 2"},
  };
  for (const BadLine &c : cases) {
    // The list starts with one blank entry, so clearing it on failure would show just as much as
    // adding to it.
    std::vector<SeedVariable> vars(1);
    std::string error;
    EXPECT_FALSE(host::ParseNvramSeed(c.text, "seed.txt", &vars, &error)) << c.text;
    std::string where = "seed.txt:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.substr(0, where.size()), where) << c.text << "\n  got: " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << "\n  got: " << error;
    EXPECT_EQ(vars.size(), 1u) << "a failed read leaves the list alone";
  }
}

}  // namespace
