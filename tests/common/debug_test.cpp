// The debug print and status-code reports: the record the status-code protocol receives,
// the cut of an over-long message, and the look-up of the protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/debug.h"
#include "common/globals.h"
#include "tests/common/fake_firmware.h"

namespace {

// Drives the debug print and the status-code report against a fake firmware and checks what
// arrives at the other end. The fixture points the library's globals at the fake's tables; a test
// then prints or reports, and the fake keeps a byte copy that Decode takes apart into header,
// error level and text. The looked-up protocol pointer outlives a call, so some tests count
// look-ups or swap the tables to see when it is kept and when it is fetched again.
constexpr size_t kMarkLength = sizeof(DEBUG_OVERFLOW_MARK) - 1;
// The text starts right behind the fixed record, so this offset spans the status-code header and
// the 32-bit error level after it.
constexpr size_t kTextOffset = sizeof(EFI_DEBUG_INFO_RECORD);

// The parts of a debug report as the protocol saw them.
struct DebugRecord {
  EFI_STATUS_CODE_DATA header;
  UINT32 error_level;
  std::string text;   // up to the terminator
  size_t text_bytes;  // bytes after the error level, terminator included
};

DebugRecord Decode(const fake::Report &report) {
  DebugRecord record{};
  EXPECT_TRUE(report.has_data);
  // The extra byte is the terminator, which even an empty message carries.
  EXPECT_GE(report.data.size(), kTextOffset + 1);
  std::memcpy(&record.header, report.data.data(), sizeof(record.header));
  std::memcpy(&record.error_level, report.data.data() + sizeof(record.header), 4);
  record.text_bytes = report.data.size() - kTextOffset;
  const char *text = reinterpret_cast<const char *>(report.data.data() + kTextOffset);
  // The scan stops at the record's end even if no terminator is there. Comparing text.size() + 1
  // with text_bytes then exposes both a missing terminator and stray bytes after it.
  record.text.assign(text, strnlen(text, record.text_bytes));
  return record;
}

class DebugPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        RunLibraryConstructors(reinterpret_cast<EFI_HANDLE>(0x1000), firmware_.system_table()),
        EFI_SUCCESS);
  }
  // The fixture's members outlive TearDown, so the destructors still run against live tables.
  void TearDown() override { RunLibraryDestructors(gImageHandle, gST); }

  fake::Firmware firmware_;
};

TEST_F(DebugPrint, ReportsOneDebugRecordWithTheText) {
  PrintDebugMessage(DEBUG_INFO, "varopppoe->Discovery = %r\n", EFI_TIMEOUT);
  ASSERT_EQ(firmware_.reports.size(), 1u);
  const fake::Report &report = firmware_.reports[0];
  EXPECT_EQ(report.type, EFI_DEBUG_CODE);
  EXPECT_EQ(report.value, 0x03050000u);
  EXPECT_EQ(report.instance, 0u);
  DebugRecord record = Decode(report);
  const std::string text = "varopppoe->Discovery = Time out\n";
  EXPECT_EQ(record.header.HeaderSize, sizeof(EFI_STATUS_CODE_DATA));
  // Size leaves out the header itself: the text has 32 characters, so 4 + 32 + 1 gives 37.
  EXPECT_EQ(record.header.Size, 4 + text.size() + 1) << "error level, text, terminator";
  EXPECT_TRUE(EfiGuidEqual(&record.header.Type, &gEfiStatusCodeDataTypeDebugGuid));
  EXPECT_EQ(record.error_level, DEBUG_INFO);
  EXPECT_EQ(record.text, text);
  EXPECT_EQ(record.text_bytes, text.size() + 1) << "the terminator is the record's last byte";
}

TEST_F(DebugPrint, LevelWithEveryBitSetIsKeptAsThirtyTwoBits) {
  PrintDebugMessage(MAX_UINTN, "Open Udp4 Protocol Fail\n");
  ASSERT_EQ(firmware_.reports.size(), 1u);
  EXPECT_EQ(Decode(firmware_.reports[0]).error_level, 0xFFFFFFFFu);
}

// Messages around the buffer's size: up to 2007 characters fit whole; longer ones keep
// their start and end with the mark, terminated in the buffer's last byte.
TEST_F(DebugPrint, OverLongMessageIsCutAndEndsWithTheMark) {
  // The lengths straddle the limit by one on each side; 0 checks that an empty message still sends
  // a record holding just the terminator.
  struct Case {
    size_t length;
    bool cut;
  } cases[] = {{0, false}, {2006, false}, {2007, false}, {2008, true}, {2009, true}, {5000, true}};
  for (const Case &c : cases) {
    // Without this, reports[0] would still be the record of the previous length.
    firmware_.reports.clear();
    std::string message;
    // A running alphabet, unlike one repeated letter, shows a kept part that was shifted or taken
    // from the wrong place.
    for (size_t i = 0; i < c.length; i++) message.push_back(static_cast<char>('a' + i % 26));
    PrintDebugMessage(DEBUG_ERROR, "%a", message.c_str());
    ASSERT_EQ(firmware_.reports.size(), 1u) << c.length;
    DebugRecord record = Decode(firmware_.reports[0]);
    EXPECT_LE(record.text.size() + 1, static_cast<size_t>(DEBUG_MESSAGE_BUFFER_SIZE));
    EXPECT_EQ(record.text_bytes, record.text.size() + 1) << c.length;
    EXPECT_EQ(record.header.Size, 4 + record.text.size() + 1) << c.length;
    if (!c.cut) {
      EXPECT_EQ(record.text, message) << c.length;
      continue;
    }
    // Kept text, mark and terminator together fill the buffer exactly, so the mark replaces the
    // tail of the text instead of lengthening it.
    const size_t kept = DEBUG_MESSAGE_BUFFER_SIZE - 1 - kMarkLength;
    ASSERT_EQ(record.text.size(), static_cast<size_t>(DEBUG_MESSAGE_BUFFER_SIZE - 1)) << c.length;
    EXPECT_EQ(record.text.substr(0, kept), message.substr(0, kept)) << c.length;
    EXPECT_EQ(record.text.substr(kept), DEBUG_OVERFLOW_MARK) << c.length;
  }
}

TEST_F(DebugPrint, PaddingThatOverflowsIsCutTheSameWay) {
  // The field alone is 2999 spaces and the digit, 3006 characters with "value=", so the digit
  // falls into the part that is cut and only padding stands before the mark.
  PrintDebugMessage(DEBUG_WARN, "value=%3000d", 5);
  ASSERT_EQ(firmware_.reports.size(), 1u);
  DebugRecord record = Decode(firmware_.reports[0]);
  ASSERT_EQ(record.text.size(), static_cast<size_t>(DEBUG_MESSAGE_BUFFER_SIZE - 1));
  EXPECT_EQ(record.text.substr(0, 8), "value=  ");
  EXPECT_EQ(record.text.substr(record.text.size() - kMarkLength), DEBUG_OVERFLOW_MARK);
}

TEST_F(DebugPrint, TheProtocolIsLookedUpOnceAndKept) {
  PrintDebugMessage(DEBUG_INFO, "one\n");
  PrintDebugMessage(DEBUG_INFO, "two\n");
  EXPECT_EQ(ReportStatusCodeValue(EFI_PROGRESS_CODE, 0x03050007, 0, nullptr), EFI_SUCCESS);
  // Two prints and one direct report share a single look-up, so both paths use the same kept
  // pointer.
  EXPECT_EQ(firmware_.locate_calls, 1);
  EXPECT_EQ(firmware_.reports.size(), 3u);
}

TEST_F(DebugPrint, NothingHappensUntilTheProtocolExistsThenReportsFlow) {
  // A failed look-up must not be remembered: the second print has to ask again once the protocol
  // is there.
  firmware_.status_code_installed = false;
  PrintDebugMessage(DEBUG_INFO, "lost\n");
  EXPECT_EQ(ReportStatusCodeValue(EFI_PROGRESS_CODE, 0x03050007, 0, nullptr), EFI_NOT_FOUND);
  EXPECT_TRUE(firmware_.reports.empty());
  firmware_.status_code_installed = true;
  PrintDebugMessage(DEBUG_INFO, "found\n");
  ASSERT_EQ(firmware_.reports.size(), 1u);
  EXPECT_EQ(Decode(firmware_.reports[0]).text, "found\n");
}

TEST_F(DebugPrint, WithoutBootServicesNothingIsCalled) {
  EFI_BOOT_SERVICES *saved = gBS;
  // Drops any kept pointer first; otherwise a report could go out through it without needing boot
  // services.
  ForgetStatusCodeProtocol();
  gBS = nullptr;
  PrintDebugMessage(DEBUG_INFO, "nowhere\n");
  EXPECT_EQ(ReportStatusCodeValue(EFI_PROGRESS_CODE, 1, 0, nullptr), EFI_NOT_READY);
  // Put back before TearDown, which runs the library destructors.
  gBS = saved;
  EXPECT_EQ(firmware_.locate_calls, 0);
  EXPECT_TRUE(firmware_.reports.empty());
}

TEST_F(DebugPrint, StatusCodeValuePassesThroughWithItsData) {
  // Size is 0, so the fake copies the bare header and the recorded data must equal this struct
  // byte for byte.
  EFI_STATUS_CODE_DATA data = {sizeof(EFI_STATUS_CODE_DATA), 0, gEfiStatusCodeDataTypeStringGuid};
  firmware_.report_status = EFI_DEVICE_ERROR;
  EXPECT_EQ(ReportStatusCodeValue(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x03051001, 7, &data),
            EFI_DEVICE_ERROR);
  ASSERT_EQ(firmware_.reports.size(), 1u);
  const fake::Report &report = firmware_.reports[0];
  EXPECT_EQ(report.type, EFI_ERROR_CODE | EFI_ERROR_MAJOR);
  EXPECT_EQ(report.value, 0x03051001u);
  EXPECT_EQ(report.instance, 7u);
  ASSERT_EQ(report.data.size(), sizeof(data));
  EXPECT_EQ(std::memcmp(report.data.data(), &data, sizeof(data)), 0);
}

// A new set of tables (the next image, or another test's firmware) never reaches the
// protocol found through the old ones.
TEST_F(DebugPrint, NewTablesLookTheProtocolUpAgain) {
  PrintDebugMessage(DEBUG_INFO, "first\n");
  fake::Firmware second;
  ASSERT_EQ(RunLibraryConstructors(gImageHandle, second.system_table()), EFI_SUCCESS);
  PrintDebugMessage(DEBUG_INFO, "second\n");
  // The fake's callbacks go to the newest Firmware, so a report sent through the old pointer would
  // land in second.reports too. The look-up count is what proves that the pointer was fetched
  // anew.
  EXPECT_EQ(second.locate_calls, 1);
  ASSERT_EQ(second.reports.size(), 1u);
  EXPECT_EQ(Decode(second.reports[0]).text, "second\n");
  RunLibraryDestructors(gImageHandle, gST);
}

}  // namespace
