// The engine's popups over the simulated machine's text console: the driver's strings in
// a package of their own, the text screen, and a key feeder that types one key at a time
// while a popup waits (the key reader drops keys typed ahead, as a user would not type
// faster than the popup reads).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/popups.h"
#include "engine/text_screen.h"
#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/simple_text_in_ex.h"

namespace popup_test {

// The driver strings the popups use, and a few of the test's own.
constexpr EFI_STRING_ID kItemAlpha = 0x0100;
constexpr EFI_STRING_ID kItemBravo = 0x0101;
constexpr EFI_STRING_ID kItemCharlie = 0x0102;
constexpr EFI_STRING_ID kItemHidden = 0x0103;
constexpr EFI_STRING_ID kListTitle = 0x0110;
constexpr EFI_STRING_ID kMenuTitle = 0x0111;
constexpr EFI_STRING_ID kPromptPort = 0x0112;
constexpr EFI_STRING_ID kPromptName = 0x0113;
constexpr EFI_STRING_ID kLastTestString = 0x0113;

inline host::HostKey Key(UINT16 scan, CHAR16 ch = 0, UINT32 shift = 0) {
  host::HostKey k;
  k.scan_code = scan;
  k.unicode = ch;
  k.shift_state = EFI_SHIFT_STATE_VALID | shift;
  k.toggle_state = EFI_TOGGLE_STATE_VALID;
  return k;
}
inline host::HostKey Char(CHAR16 ch) { return Key(SCAN_NULL, ch); }
inline host::HostKey Enter() { return Char(u'\r'); }
inline host::HostKey Esc() { return Key(SCAN_ESC); }

// What the live grid showed at one moment.
struct GridShot {
  std::vector<std::u16string> rows;
  std::vector<std::vector<uint8_t>> attributes;

  bool Has(const std::u16string &text) const {
    for (const std::u16string &row : rows)
      if (row.find(text) != std::u16string::npos) return true;
    return false;
  }
  // The attribute of the first cell of text (0xFFFF when the text is not shown).
  unsigned AttributeOf(const std::u16string &text) const {
    for (size_t r = 0; r < rows.size(); r++) {
      size_t c = rows[r].find(text);
      if (c != std::u16string::npos) return attributes[r][c];
    }
    return 0xFFFF;
  }
  int RowOf(const std::u16string &text) const {
    for (size_t r = 0; r < rows.size(); r++)
      if (rows[r].find(text) != std::u16string::npos) return (int)r;
    return -1;
  }
  size_t Count(size_t row, char16_t ch) const {
    size_t n = 0;
    for (char16_t c : rows[row]) n += c == ch;
    return n;
  }
};

inline GridShot TakeGridShot() {
  GridShot shot;
  for (UINT16 r = 0; r < gScreenRows; r++) {
    const CHAR16 *chars = &gScreenBuffer->Characters[(UINTN)r * gScreenColumns];
    const UINT8 *attrs = &gScreenBuffer->Attributes[(UINTN)r * gScreenColumns];
    std::u16string row;
    for (UINT16 c = 0; c < gScreenColumns; c++) row.push_back(chars[c] ? (char16_t)chars[c] : u' ');
    shot.rows.push_back(row);
    shot.attributes.emplace_back(attrs, attrs + gScreenColumns);
  }
  return shot;
}

// Types the keys one after another, each once the previous one was read and a little
// time has passed, and takes a picture of the grid just before each key. A popup that is
// still open when the keys are used up gets the rescue key every second (and the test
// learns it overran) so that a faulty loop fails the test instead of hanging it.
class KeyFeeder {
 public:
  KeyFeeder(host::Machine &machine, host::Consoles *consoles, std::vector<host::HostKey> keys,
            host::HostKey rescue = Esc())
      : machine_(machine), consoles_(consoles), keys_(std::move(keys)), rescue_(rescue) {
    next_ns_ = machine_.clock.NowNs() + kSpacingNs;
    rescue_ns_ = machine_.clock.NowNs() + kRescueAfterNs;
    listener_ = machine_.clock.AddListener([this] { Step(); });
  }
  ~KeyFeeder() { machine_.clock.RemoveListener(listener_); }
  KeyFeeder(const KeyFeeder &) = delete;
  KeyFeeder &operator=(const KeyFeeder &) = delete;

  size_t typed() const { return typed_; }
  bool overran() const { return overran_; }
  // The grid just before key i was typed.
  const GridShot &before(size_t i) const { return shots_.at(i); }
  bool all_read() const { return typed_ == keys_.size() && Idle(); }

 private:
  static constexpr uint64_t kSpacingNs = 200'000'000ull;
  static constexpr uint64_t kRescueAfterNs = 5'000'000'000ull;

  bool Idle() const { return machine_.input.keys.empty() && consoles_->keys().buffered() == 0; }
  void Step() {
    uint64_t now = machine_.clock.NowNs();
    if (!Idle() || now < next_ns_) return;
    if (typed_ < keys_.size()) {
      shots_.push_back(TakeGridShot());
      machine_.input.keys.push_back(keys_[typed_++]);
      next_ns_ = now + kSpacingNs;
      rescue_ns_ = now + kRescueAfterNs;
    } else if (now >= rescue_ns_) {
      overran_ = true;
      machine_.input.keys.push_back(rescue_);
      rescue_ns_ = now + 1'000'000'000ull;
    }
  }

  host::Machine &machine_;
  host::Consoles *consoles_;
  std::vector<host::HostKey> keys_;
  host::HostKey rescue_;
  std::vector<GridShot> shots_;
  size_t typed_ = 0;
  uint64_t next_ns_ = 0;
  uint64_t rescue_ns_ = UINT64_MAX;
  bool overran_ = false;
  int listener_ = 0;
};

class PopupTest : public setup_test::SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ForgetPopupState();
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(LoadSystemFont());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    gScreenColumns = (UINT16)consoles->text().columns();
    gScreenRows = (UINT16)consoles->text().rows();
    gDirtyRowFirst = gDirtyRowLast = SCREEN_ROW_NONE;
    RegisterDriverStrings();
    baseline_serial_ = machine->pool.allocation_count();
  }
  void TearDown() override {
    CloseInfoBox();
    ExpectNothingLeft();
    FreeScreenBuffers();
    gScreenRows = 31;
    gScreenColumns = 100;
    ForgetPopupState();
    SetupDriverTest::TearDown();
  }

  void RegisterDriverStrings() {
    const char *source =
        "language en-US\n"
        "0x0001 STR_LANGUAGE \"English\"\n"
        "0x0038 STR_BUTTON_OK \"Ok\"\n"
        "0x0039 STR_BUTTON_CANCEL \"Cancel\"\n"
        "0x003A STR_BUTTON_YES \"Yes\"\n"
        "0x003B STR_BUTTON_NO \"No\"\n"
        "0x0076 STR_PROGRESS_TITLE \"Progress\"\n"
        "0x0077 STR_PROGRESS_MESSAGE \"Please wait...\"\n"
        "0x0100 STR_ALPHA \"Alpha item\"\n"
        "0x0101 STR_BRAVO \"Bravo item\"\n"
        "0x0102 STR_CHARLIE \"Charlie item\"\n"
        "0x0103 STR_HIDDEN \"Hidden item\"\n"
        "0x0110 STR_LIST_TITLE \"Pick one\"\n"
        "0x0111 STR_MENU_TITLE \"Network port\"\n"
        "0x0112 STR_PORT \"Port\"\n"
        "0x0113 STR_NAME \"Name\"\n";
    fwtools::StringSource parsed;
    std::string error;
    ASSERT_TRUE(fwtools::ParseStringSource(source, "popups", &parsed, &error)) << error;
    fwtools::Bytes list;
    EFI_GUID guid = {0x5C1E7A20, 0x3B4D, 0x4F61, {0x9A, 0x2E, 0x71, 0x0C, 0x4D, 0x58, 0x6B, 0x93}};
    ASSERT_TRUE(fwtools::CompileStringPackageList({parsed}, guid, &list, &error)) << error;
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
  }

  std::u16string DriverString(EFI_STRING_ID id) {
    CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, id, nullptr);
    std::u16string out = text ? std::u16string((const char16_t *)text) : u"";
    FreePoolBuffer(text);
    return out;
  }
  bool DriverStringExists(EFI_STRING_ID id) {
    CHAR16 *text = GetHiiStringWithFallback(gDriverHiiHandle, id, nullptr);
    FreePoolBuffer(text);
    return text != nullptr;
  }

  KeyFeeder Feed(std::vector<host::HostKey> keys, host::HostKey rescue = Esc()) {
    return KeyFeeder(*machine, consoles, std::move(keys), rescue);
  }

  // Every popup gives back what it took once it is closed (the engine's lazily made glyph
  // width table aside).
  void ExpectNothingLeft() {
    for (const host::Pool::Allocation &a : machine->pool.Outstanding()) {
      if (a.serial <= baseline_serial_ || a.address == gGlyphWidths) continue;
      ADD_FAILURE() << "pool allocation " << a.serial << " of " << a.size << " bytes still held";
    }
  }

  host::Consoles *consoles = nullptr;

 private:
  uint64_t baseline_serial_ = 0;
};

}  // namespace popup_test
