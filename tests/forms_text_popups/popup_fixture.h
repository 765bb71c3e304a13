// The text-mode object classes over the simulated machine: its text console and keyboard,
// HII services with the system font, the engine's text screen buffer, and a string package
// registered as the driver's own package. Objects are driven through an action source
// whose pending action a test fills in, or through keys typed into the machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/hii_strings.h"
#include "engine/post_status.h"
#include "engine/text_screen.h"
#include "forms/text_objects.h"
#include "forms/text_popups.h"
#include "platform/host/consoles.h"
#include "platform/host/input.h"
#include "tests/support/setup_driver.h"
#include "uefi/protocol/simple_text_in_ex.h"

namespace popup_test {

// Strings of the test package (the driver's own package in these tests).
enum : uint16_t {
  kTitle = 0x0010,
  kShortMessage,
  kLongMessage,  // 60 cells, wraps at word boundaries
  kPrompt,
  kHelp,         // two lines
  kOk = 0x0038,
  kCancel,
  kYes,
  kNo,
  kItemFirst = 0x0100,  // kItemFirst + i: ItemText(i)
};
inline constexpr uint16_t kItemStrings = 48;

inline const char16_t kLongMessageText[] = u"All changed settings were saved, and apply after the reboots";

inline std::string Utf8(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      char buffer[8];
      snprintf(buffer, sizeof(buffer), "\\u%04x", unsigned(c));
      out += buffer;
    }
  }
  return out;
}

inline std::u16string ItemText(uint16_t i) {
  std::u16string text = u"Item ";
  text += char16_t(u'A' + i % 26);
  text += char16_t(u'0' + i / 26);
  return text;
}

inline fwtools::Bytes PopupPackageList() {
  std::vector<std::pair<uint16_t, std::u16string>> strings = {
      {1, u"English"},
      {5, u"Enabled"},
      {6, u"Disabled"},
      {kTitle, u"Warning"},
      {kShortMessage, u"Saved"},
      {kLongMessage, kLongMessageText},
      {kPrompt, u"Password"},
      {kOk, u"Ok"},
      {kCancel, u"Cancel"},
      {kYes, u"Yes"},
      {kNo, u"No"},
  };
  for (uint16_t i = 0; i < kItemStrings; i++) strings.push_back({uint16_t(kItemFirst + i), ItemText(i)});
  std::string text = "language en-US\n";
  for (auto &s : strings) text += std::to_string(s.first) + " STR_" + std::to_string(s.first) + " \"" + Utf8(s.second) + "\"\n";
  // The help text holds a line break.
  text += std::to_string(kHelp) + " STR_HELP \"Up and Down to move\\r\\nENTER to select\"\n";
  fwtools::StringSource source;
  std::string error;
  EXPECT_TRUE(fwtools::ParseStringSource(text, "en-US", &source, &error)) << error;
  fwtools::Bytes list;
  EFI_GUID guid = {0x6D1E7B30, 0x2A94, 0x4C58, {0x91, 0x0D, 0x3E, 0x52, 0x7F, 0x08, 0xB6, 0x1C}};
  EXPECT_TRUE(fwtools::CompileStringPackageList({source}, guid, &list, &error)) << error;
  return list;
}

// Records every callback an object makes.
struct CallbackLog {
  struct Call {
    VOID *container, *object, *cookie;
    UINT16 index;  // *cookie read as a u16, when the cookie is not null
  };
  std::vector<Call> calls;
  static VOID Record(VOID *Container, VOID *Object, VOID *Cookie) {
    CallbackLog *log = static_cast<CallbackLog *>(current);
    if (log) log->calls.push_back({Container, Object, Cookie, Cookie ? *(UINT16 *)Cookie : (UINT16)0xFFFF});
  }
  static inline CallbackLog *current = nullptr;
};

class PopupTest : public setup_test::SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_EQ(RunLibraryConstructors(machine->firmware_image_handle(), machine->system_table()), EFI_SUCCESS);
    const char language[] = "en-US";
    ASSERT_TRUE(SetPlatformLang(language));
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    fwtools::Bytes list = PopupPackageList();
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
    ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    gScreenColumns = 100;
    gScreenRows = 31;
    gDirtyRowFirst = gDirtyRowLast = SCREEN_ROW_NONE;
    gPostStatus = POST_STATUS_IN_SETUP;
    source.Class = &gActionSourceClass;
    CallbackLog::current = &log;
  }
  void TearDown() override {
    CallbackLog::current = nullptr;
    FreeScreenBuffers();
    FreeGlyphWidthTable();
    gHiiDatabase->RemovePackageList(gHiiDatabase, gDriverHiiHandle);
    gDriverHiiHandle = nullptr;
    ForgetHiiProtocols();
    ForgetCurrentLanguage();
    if (machine) {
      EXPECT_EQ(machine->pool.OutstandingBytes(), 0u) << machine->pool.LeakReport();
    }
    SetupDriverTest::TearDown();
  }

  // --- Actions ---
  void Key(UINT16 scan, CHAR16 ch, UINT32 shift = 0, UINT32 efi_key = 0) {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_KEY;
    source.Action.Data.Key.ScanCode = scan;
    source.Action.Data.Key.UnicodeChar = ch;
    source.Action.Data.Key.ShiftState = shift ? (EFI_SHIFT_STATE_VALID | shift) : 0;
    source.Action.Data.Key.EfiKey = efi_key;
  }
  void Timer(UINT32 ticks) {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_TIMER;
    source.Action.Data.Ticks = ticks;
  }
  void Click(UINT32 column, UINT32 row, UINT32 kind) {
    ClearAction(&source);
    source.Action.Kind = ACTION_KIND_CLICK;
    source.Action.Data.Click.Column = column;
    source.Action.Data.Click.Row = row;
    source.Action.Data.Click.ClickKind = kind;
  }
  // A key pressed on the machine's keyboard.
  void Press(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
    host::HostKey k;
    k.scan_code = scan;
    k.unicode = ch;
    k.shift_state = shift ? (EFI_SHIFT_STATE_VALID | shift) : 0;
    k.toggle_state = EFI_TOGGLE_STATE_VALID;
    machine->input.keys.push_back(k);
  }

  // --- Screen ---
  static CHAR16 Char(UINTN column, UINTN row) { return gScreenBuffer->Characters[row * gScreenColumns + column]; }
  static UINT8 Attr(UINTN column, UINTN row) { return gScreenBuffer->Attributes[row * gScreenColumns + column]; }
  static std::u16string RowText(UINTN row, UINTN from, UINTN count) {
    std::u16string s;
    for (UINTN c = from; c < from + count && c < gScreenColumns; c++) s += Char(c, row);
    return s;
  }
  static UINTN CountInRow(UINTN row, CHAR16 ch) {
    UINTN n = 0;
    for (UINTN c = 0; c < gScreenColumns; c++) n += Char(c, row) == ch;
    return n;
  }
  // The row (from `from`) whose text contains `text`; -1 when none.
  static int FindRow(const std::u16string &text, UINTN *column = nullptr) {
    for (UINTN r = 0; r < gScreenRows; r++) {
      std::u16string row = RowText(r, 0, gScreenColumns);
      size_t at = row.find(text);
      if (at != std::u16string::npos) {
        if (column) *column = at;
        return (int)r;
      }
    }
    return -1;
  }
  // Fills the grid with a pattern a popup must put back.
  static void FillPattern() {
    for (UINTN i = 0; i < (UINTN)gScreenRows * gScreenColumns; i++) {
      gScreenBuffer->Characters[i] = (CHAR16)(u'a' + i % 26);
      gScreenBuffer->Attributes[i] = (UINT8)(i % 0x70);
    }
  }
  static bool GridHasPattern() {
    for (UINTN i = 0; i < (UINTN)gScreenRows * gScreenColumns; i++) {
      if (gScreenBuffer->Characters[i] != (CHAR16)(u'a' + i % 26)) return false;
      if (gScreenBuffer->Attributes[i] != (UINT8)(i % 0x70)) return false;
    }
    return true;
  }

  // --- Records ---
  // A CONTROL_INFO of a popup not bound to a form question.
  CONTROL_INFO PopupInfo(POPUP_TEXT_RECORD *record) {
    CONTROL_INFO info{};
    info.HiiHandle = MAX_UINT64;
    info.Flags = CONTROL_FLAG_PARSED;
    info.QuestionOp = (UINT8 *)record;
    return info;
  }
  // A CONTROL_INFO of kind 19 over a STRING op built for an input box.
  CONTROL_INFO StringInfo(UINT8 *op, UINT16 prompt, UINT8 max_size) {
    memset(op, 0, 16);
    op[0] = 0x1C;
    op[1] = 16;
    op[2] = (UINT8)prompt;
    op[3] = (UINT8)(prompt >> 8);
    op[10] = 0x24;  // offset 0x24 in the varstore
    op[14] = max_size;
    CONTROL_INFO info{};
    info.HiiHandle = MAX_UINT64;
    info.Kind = CONTROL_KIND_STRING;
    info.Flags = CONTROL_FLAG_PARSED;
    info.VariableIndex = 7;
    info.ValueWidth = (UINT16)(max_size * 2);
    info.QuestionOp = op;
    return info;
  }

  host::Consoles *consoles = nullptr;
  ACTION_SOURCE source{};
  CallbackLog log;
};

}  // namespace popup_test
