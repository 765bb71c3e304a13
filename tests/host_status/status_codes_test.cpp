// The status-code protocol: reports are recorded, and debug messages are read within the
// bounds their record gives and written to the log.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/log.h"
#include "platform/host/status_codes.h"

namespace {

// A debug record as the debug print sends it: the data header, the error level, then
// `text_bytes` (a terminator only if the caller includes one). Allocated to its exact
// size, so any read past it is caught by the address sanitizer.
struct DebugRecord {
  // Owns the whole allocation, header and payload together, so the pointer that data() returns is
  // valid only while this record lives.
  std::unique_ptr<uint8_t[]> bytes;
  EFI_STATUS_CODE_DATA *data() { return reinterpret_cast<EFI_STATUS_CODE_DATA *>(bytes.get()); }
};

// Size in the header counts the error level and the text but not the header: "abc" with its
// terminator gives 4 + 4 = 8, in an allocation of 20 + 8 = 28 bytes. size_override changes just
// the Size field, never the allocation, so a record can claim less or more than it holds.
// header_size must be at least 20, because a whole EFI_STATUS_CODE_DATA is copied to the front.
DebugRecord MakeDebugRecord(UINT32 level, const std::string &text_bytes, UINT16 header_size = 20,
                            std::optional<UINT16> size_override = std::nullopt) {
  const size_t size = sizeof(UINT32) + text_bytes.size();
  DebugRecord r{std::make_unique<uint8_t[]>(header_size + size)};
  EFI_STATUS_CODE_DATA header{};
  header.HeaderSize = header_size;
  header.Size = size_override ? *size_override : (UINT16)size;
  header.Type = gEfiStatusCodeDataTypeDebugGuid;
  // With a 28-byte header the structure fills the first 20 bytes and the other 8 stay zero; the
  // error level then starts at offset 28, where HeaderSize says the data begins.
  memset(r.bytes.get(), 0, header_size);
  memcpy(r.bytes.get(), &header, sizeof(header));
  memcpy(r.bytes.get() + header_size, &level, sizeof(level));
  memcpy(r.bytes.get() + header_size + sizeof(level), text_bytes.data(), text_bytes.size());
  return r;
}

// Picks the lines of one area in log order, so a test can compare them exactly without lines from
// other areas getting in the way.
std::vector<std::string> LogLines(const host::Log &log, const std::string &area) {
  std::vector<std::string> out;
  for (const auto &line : log.lines()) {
    if (line.area == area) out.push_back(line.text);
  }
  return out;
}

// gtest builds a new fixture for each test, so logs and reports do not carry over between tests.
// The log is declared before the status codes that are constructed from it, and so is also
// destroyed after them.
class StatusCodeTest : public ::testing::Test {
 protected:
  // Sends the record with the debug code type. Together with the debug GUID that MakeDebugRecord
  // puts in the header, this is what makes the report a debug message and not an ordinary status
  // code.
  EFI_STATUS Debug(DebugRecord &r) {
    return sc.ReportStatusCode(EFI_DEBUG_CODE, EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED, 0,
                               nullptr, r.data());
  }
  host::Log log;
  host::StatusCodes sc{log};
};

TEST_F(StatusCodeTest, DebugMessagesReachTheLog) {
  // The terminator is appended as a character because size() does not count the string's own one,
  // and the record is built from size() bytes.
  auto r = MakeDebugRecord(DEBUG_INFO, std::string("PostManager: boot flow 7\n") + '\0');
  EXPECT_EQ(Debug(r), EFI_SUCCESS);
  ASSERT_EQ(sc.reports().size(), 1u);
  EXPECT_EQ(sc.reports()[0].error_level, DEBUG_INFO);
  // The recorded text keeps its newline, while DebugLines() and the log below give the same
  // message as a line without it.
  EXPECT_EQ(sc.reports()[0].debug_text, "PostManager: boot flow 7\n");
  EXPECT_EQ(sc.DebugLines(), std::vector<std::string>{"PostManager: boot flow 7"});
  EXPECT_EQ(LogLines(log, "debug"), std::vector<std::string>{"PostManager: boot flow 7"});
}

TEST_F(StatusCodeTest, DebugTextIsReadWithinTheRecordOnly) {
  struct Case {
    const char *what;
    std::string bytes;
    UINT16 header_size;
    // When set, replaces the record's Size. The value 4 + 3 covers the error level and three
    // characters, so "abcdef" must be cut to "abc" although the rest is present in the buffer.
    std::optional<UINT16> size;
    std::string text;
  } cases[] = {
      {"terminated", std::string("abc") + '\0', 20, {}, "abc"},
      {"text stops at its terminator", std::string("abc\0def", 7), 20, {}, "abc"},
      {"no terminator: up to the record's end", "abcdef", 20, {}, "abcdef"},
      {"size shorter than the text", std::string("abcdef") + '\0', 20, (UINT16)(4 + 3), "abc"},
      {"a longer header is skipped", std::string("xyz") + '\0', 28, {}, "xyz"},
      {"only the error level", "", 20, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's report, so that exactly one report is expected and index 0 is this
    // case's.
    sc.Clear();
    auto r = MakeDebugRecord(DEBUG_ERROR, c.bytes, c.header_size, c.size);
    EXPECT_EQ(Debug(r), EFI_SUCCESS);
    ASSERT_EQ(sc.reports().size(), 1u);
    EXPECT_EQ(sc.reports()[0].debug_text, c.text);
    EXPECT_EQ(sc.reports()[0].error_level, DEBUG_ERROR);
  }
}

TEST_F(StatusCodeTest, MalformedDebugRecordsAreRecordedWithoutText) {
  struct Case {
    const char *what;
    UINT16 header_size;
    // A Size of 2 cannot hold the 4-byte error level. In the other case 8 + 8 = 16 bytes still lie
    // inside the 24 allocated, so it is the header size that must be rejected.
    UINT16 size;
  } cases[] = {
      {"no room for the error level", 20, 2},
      {"header smaller than a header", 8, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sc.Clear();
    // The log is emptied too; otherwise the message from the first case would satisfy the check in
    // the second.
    log.Clear();
    // Built with a full 20-byte header, since the builder copies that much, and HeaderSize is then
    // overwritten in place.
    auto r = MakeDebugRecord(DEBUG_INFO, "", 20, c.size);
    r.data()->HeaderSize = c.header_size;
    EXPECT_EQ(Debug(r), EFI_SUCCESS);
    ASSERT_EQ(sc.reports().size(), 1u);
    EXPECT_EQ(sc.reports()[0].debug_text, "");
    EXPECT_TRUE(log.Contains("malformed debug record"));
  }
}

TEST_F(StatusCodeTest, MultiLineMessagesBecomeOneLogLineEach) {
  auto r = MakeDebugRecord(DEBUG_INFO, std::string("first\nsecond\n") + '\0');
  Debug(r);
  EXPECT_EQ(LogLines(log, "debug"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(StatusCodeTest, ProgressAndErrorCodesAreRecordedAndLogged) {
  sc.ReportStatusCode(EFI_PROGRESS_CODE, 0x03050007, 0, nullptr, nullptr);
  sc.ReportStatusCode(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x03051001, 2, nullptr, nullptr);
  // A debug-type report whose data is not a debug record is an ordinary report.
  EFI_STATUS_CODE_DATA other{20, 0, gEfiStatusCodeDataTypeStringGuid};
  // The string GUID keeps this out of DebugLines(), yet it is still counted as the third report
  // and logged under "status" with type 3.
  sc.ReportStatusCode(EFI_DEBUG_CODE, 0x03050000, 0, nullptr, &other);
  ASSERT_EQ(sc.reports().size(), 3u);
  EXPECT_TRUE(sc.HasValue(0x03050007));
  EXPECT_TRUE(sc.HasValue(0x03051001));
  EXPECT_FALSE(sc.HasValue(0x03051002));
  EXPECT_EQ(sc.reports()[1].type, EFI_ERROR_CODE | EFI_ERROR_MAJOR);
  EXPECT_EQ(sc.reports()[1].instance, 2u);
  EXPECT_TRUE(sc.DebugLines().empty());
  EXPECT_EQ(LogLines(log, "status"),
            (std::vector<std::string>{"status code type 0x00000001 value 0x03050007 instance 0",
                                      "status code type 0x80000002 value 0x03051001 instance 2",
                                      "status code type 0x00000003 value 0x03050000 instance 0"}));
}

TEST_F(StatusCodeTest, ProtocolEntryWithoutAMachineReportsNotReady) {
  EFI_STATUS_CODE_PROTOCOL *protocol = sc.protocol();
  ASSERT_NE(protocol->ReportStatusCode, nullptr);
  // The entry is a plain function pointer with no object argument, so it cannot know about sc. It
  // has to go through the current machine, which is null here, and therefore leaves sc's reports
  // empty.
  EXPECT_EQ(protocol->ReportStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr), EFI_NOT_READY);
  EXPECT_TRUE(sc.reports().empty());
}

}  // namespace
