// FormatWideString and its family: one table of formats, each checked through every entry
// point (wide format into a wide buffer, ASCII format into a wide buffer, ASCII into
// ASCII, the measuring and the unbounded forms) and truncated at every buffer size.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"

namespace {

// Checks the formatting functions by sending one table of formats through their different entry
// points. A table row stores the expected text and a closure that calls Run with the row's
// arguments; a test picks an entry point and a buffer, and Run turns them into the matching call.
// The same rows then serve for full output, for measuring and for cutting at each buffer size.
// Separate tests cover reuse of an argument list, extreme widths, null arguments and the check
// that a format asks only for numbers.
enum class Entry { Wide, WideFromAscii, Ascii, MeasureWide, MeasureAscii, UnboundedWide };

const char *EntryName(Entry entry) {
  switch (entry) {
    case Entry::Wide:
      return "FormatWideString";
    case Entry::WideFromAscii:
      return "FormatWideStringFromAscii";
    case Entry::Ascii:
      return "FormatAsciiString";
    case Entry::MeasureWide:
      return "MeasureWideFormatV";
    case Entry::MeasureAscii:
      return "MeasureAsciiFormatV";
    case Entry::UnboundedWide:
      return "FormatWideStringUnbounded";
  }
  return "?";
}

bool IsAsciiOutput(Entry entry) {
  // Decided by the output and not by the format: WideFromAscii reads a narrow format but still
  // writes two-byte characters.
  return entry == Entry::Ascii;
}
size_t CharSize(Entry entry) {
  return IsAsciiOutput(entry) ? 1 : 2;
}

// Where one call goes: the entry point and the output buffer.
struct Target {
  Entry entry;
  void *buffer;
  UINTN size;  // bytes
};

std::string Narrow(const char16_t *text) {
  std::string out;
  for (; *text != 0; text++) {
    // Applies to the format alone. Characters beyond ASCII reach the output through arguments, as
    // 0x25BA does through %c.
    EXPECT_LT(*text, 0x80) << "table formats are ASCII";
    out.push_back(static_cast<char>(*text));
  }
  return out;
}

// Runs one format through the chosen entry point; the table's formats are written wide and
// narrowed for the ASCII entries.
UINTN Run(const Target &target, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  // Held in a local so that c_str() stays valid through the call below.
  std::string narrow = Narrow(format);
  UINTN result = 0;
  // One entry point runs per call, so the argument list is read once and needs no copy.
  switch (target.entry) {
    case Entry::Wide:
      result = FormatWideStringV(static_cast<CHAR16 *>(target.buffer), target.size, format, args);
      break;
    case Entry::WideFromAscii:
      result = FormatWideStringFromAsciiV(static_cast<CHAR16 *>(target.buffer), target.size,
                                          narrow.c_str(), args);
      break;
    case Entry::Ascii:
      result = FormatAsciiStringV(static_cast<CHAR8 *>(target.buffer), target.size, narrow.c_str(),
                                  args);
      break;
    case Entry::MeasureWide:
      // The measuring forms take no buffer, so the target's buffer and size go unused.
      result = MeasureWideFormatV(format, args);
      break;
    case Entry::MeasureAscii:
      result = MeasureAsciiFormatV(narrow.c_str(), args);
      break;
    case Entry::UnboundedWide:
      result = FormatWideStringUnboundedV(static_cast<CHAR16 *>(target.buffer), target.size, format,
                                          args);
      break;
  }
  va_end(args);
  return result;
}

struct Case {
  std::u16string expected;
  std::function<UINTN(const Target &)> run;
  // Source line of the row, printed on failure because many rows look alike.
  int line;
};

// A variable argument list cannot be stored, so the row keeps a lambda that passes the arguments
// afresh on each run. The lambda captures nothing, so a row may use constants and objects with
// static storage, such as kGuid, but no locals.
#define FMT(expected, ...)                                                  \
  Case {                                                                    \
    expected, [](const Target &t) { return Run(t, __VA_ARGS__); }, __LINE__ \
  }

const EFI_GUID kGuid = {
    0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};
// Small values in the fields show that each group keeps its leading zeros: 0x0A prints as 0000000A
// and 0x0B as 000B.
const EFI_GUID kLowGuid = {
    0x0000000A, 0x000B, 0x00C0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};

const std::vector<Case> &Cases() {
  // Some rows fix how flags combine. The sign counts towards a zero-padded width, so %05d of -42
  // gives -0042, and a minus flag overrides the zero flag. Precision sets the least number of
  // digits and width pads around it, so %5.2d of 7 is three spaces and 07. Separators count as
  // well: 1,000 takes five places, leaving two spaces under %,7d. A negative width taken from the
  // arguments means left alignment.
  static const std::vector<Case> cases = {
      // Plain text and the percent sign.
      FMT(u"plain text", u"plain text"),
      FMT(u"", u""),
      FMT(u"100%", u"100%%"),
      // Signed decimal, 32-bit arguments.
      FMT(u"0", u"%d", 0),
      FMT(u"42 -42", u"%d %i", 42, -42),
      FMT(u"-2147483648 2147483647", u"%d %d", INT32_MIN, INT32_MAX),
      FMT(u"   42|", u"%5d|", 42),
      FMT(u"42   |", u"%-5d|", 42),
      FMT(u"-0042", u"%05d", -42),
      FMT(u"42   |", u"%-05d|", 42),
      FMT(u"+5 -5", u"%+d %+d", 5, -5),
      FMT(u" 5", u"% d", 5),
      FMT(u"007", u"%.3d", 7),
      FMT(u"   07", u"%5.2d", 7),
      FMT(u"31.12.2026 08:05:09", u"%02d.%02d.%04d %02d:%02d:%02d", 31, 12, 2026, 8, 5, 9),
      // Thousands separators apply to decimal conversions only.
      FMT(u"999 1,000 1,234,567", u"%,d %,d %,d", 999, 1000, 1234567),
      FMT(u"-2,147,483,648", u"%,d", INT32_MIN),
      FMT(u"18,446,744,073,709,551,615", u"%,lu", UINT64_MAX),
      FMT(u"  1,000", u"%,7d", 1000),
      FMT(u"12345678", u"%,x", 0x12345678u),
      // Unsigned and hexadecimal.
      FMT(u"4294967295", u"%u", UINT32_MAX),
      FMT(u"ffffffff FFFFFFFF", u"%x %X", 0xFFFFFFFFu, 0xFFFFFFFFu),
      FMT(u"0 0000BEEF 07 1246", u"%x %08X %02x %04x", 0u, 0xBEEFu, 7u, 0x1246u),
      FMT(u"&OFFSET=1a&WIDTH=4", u"&OFFSET=%x&WIDTH=%x", 0x1Au, 4u),
      // 64-bit arguments with l, L and ll; without them only 32 bits are read.
      FMT(u"123456789abcdef0", u"%lx", 0x123456789ABCDEF0ull),
      FMT(u"123456789ABCDEF0", u"%LX", 0x123456789ABCDEF0ull),
      FMT(u"0000000000000001", u"%016llx", 1ull),
      FMT(u"-9223372036854775808", u"%ld", INT64_MIN),
      FMT(u"18446744073709551615", u"%lu", UINT64_MAX),
      FMT(u"7 8", u"%d %lld", 7, 8ll),
      // Width and precision from the arguments.
      FMT(u"    42", u"%*d", 6, 42),
      FMT(u"7   |", u"%-*d|", 4, 7),
      FMT(u"7   |", u"%*d|", -4, 7),
      FMT(u"abc", u"%.*s", 3, u"abcdef"),
      FMT(u"  abc", u"%*.*a", 5, 3, "abcdef"),
      // Characters.
      FMT(u"A", u"%c", u'A'),
      FMT(u"  x|", u"%3c|", u'x'),
      FMT(u"\u25BA Boot", u"%c %s", 0x25BA, u"Boot"),
      // Strings, wide and ASCII, with width and precision.
      FMT(u"wide ascii", u"%s %a", u"wide", "ascii"),
      FMT(u"<null string>|<null string>", u"%s|%a", static_cast<const CHAR16 *>(nullptr),
          static_cast<const CHAR8 *>(nullptr)),
      FMT(u"      ab|", u"%8s|", u"ab"),
      FMT(u"ab      |", u"%-8a|", "ab"),
      FMT(u"ab", u"%.2a", "abc"),
      FMT(u"", u"%.0s", u"abc"),
      FMT(u"\u4E2D\u6587", u"%s", u"\u4E2D\u6587"),
      // GUIDs.
      FMT(u"D2B2B828-0826-48A7-B3DF-983C006024F0", u"%g", &kGuid),
      FMT(u"0000000A-000B-00C0-0102-030405060708", u"%g", &kLowGuid),
      FMT(u"<null guid>", u"%g", static_cast<const EFI_GUID *>(nullptr)),
      // Status names, known and unknown.
      FMT(u"Success", u"%r", EFI_SUCCESS),
      FMT(u"Not Found", u"%r", EFI_NOT_FOUND),
      FMT(u"Buffer Too Small", u"%r", EFI_BUFFER_TOO_SMALL),
      FMT(u"End of File", u"%r", EFI_END_OF_FILE),
      FMT(u"Warning Stale Data", u"%r", EFI_WARN_STALE_DATA),
      FMT(u"Unknown status 0x800000000000001D", u"%r", EFIERR(29)),
      FMT(u"Unknown status 0x8000000000000100", u"%r", EFIERR(0x100)),
      FMT(u"Unknown status 0x77", u"%r", static_cast<EFI_STATUS>(0x77)),
      FMT(u"Aborted     |", u"%-12r|", EFI_ABORTED),
      FMT(u"Udp Add Route Fail, Status = Time out\n", u"Udp Add Route Fail, Status = %r\n",
          EFI_TIMEOUT),
      // Pointers.
      FMT(u"0000000000001234", u"%p", reinterpret_cast<const void *>(0x1234)),
      FMT(u"  00007FFF00001000", u"%18p", reinterpret_cast<const void *>(0x7FFF00001000ull)),
      // Unknown conversions and unfinished directives print as written, taking nothing.
      FMT(u"%q 5", u"%q %d", 5),
      FMT(u"%-08q", u"%-08q"),
      FMT(u"end%", u"end%"),
      FMT(u"end%-0", u"end%-0"),
      // Mixed.
      FMT(u"DeviceHandle=1f, Udp4: Invalid Parameter", u"DeviceHandle=%x, %a: %r", 0x1Fu, "Udp4",
          EFI_INVALID_PARAMETER),
  };
  return cases;
}

// What an ASCII buffer holds for the expected text: characters above 0xFF become '?'.
std::u16string AsAsciiOutput(const std::u16string &text) {
  std::u16string out = text;
  for (auto &ch : out) {
    if (ch > 0xFF) ch = u'?';
  }
  return out;
}

std::u16string Expected(const Case &c, Entry entry) {
  return IsAsciiOutput(entry) ? AsAsciiOutput(c.expected) : c.expected;
}

// The index counts characters, not bytes: index 3 reads byte 3 of an ASCII buffer but bytes 6 and
// 7 of a wide one. The memcpy avoids reading a byte array through a char16_t pointer.
char16_t CharAt(const std::vector<uint8_t> &buffer, Entry entry, size_t index) {
  if (IsAsciiOutput(entry)) return buffer[index];
  char16_t ch;
  std::memcpy(&ch, buffer.data() + 2 * index, 2);
  return ch;
}

std::string Where(const Case &c, Entry entry) {
  return std::string(EntryName(entry)) + ", table line " + std::to_string(c.line);
}

// Fills buffers before a call. It is not zero, so a terminator that was never written shows up.
constexpr uint8_t kCanary = 0x5A;

TEST(FormatWideString, EveryEntryPointGivesTheTableText) {
  for (const Case &c : Cases()) {
    for (Entry entry : {Entry::Wide, Entry::WideFromAscii, Entry::Ascii, Entry::UnboundedWide}) {
      std::vector<uint8_t> buffer(2048, kCanary);
      UINTN size = buffer.size();
      UINTN count = c.run({entry, buffer.data(), size});
      std::u16string expected = Expected(c, entry);
      std::u16string got;
      // Bounded by the buffer as well as the count, so a wrong count fails the comparison below
      // without reading outside the vector.
      for (size_t i = 0; i < count && i < buffer.size() / CharSize(entry); i++) {
        got.push_back(CharAt(buffer, entry, i));
      }
      EXPECT_EQ(got, expected) << Where(c, entry);
      // Must stop the test on a mismatch, because the next line uses count as an index.
      ASSERT_EQ(count, expected.size()) << Where(c, entry);
      EXPECT_EQ(CharAt(buffer, entry, count), 0) << "terminator, " << Where(c, entry);
    }
  }
}

TEST(FormatWideString, MeasureCountsTheWholeText) {
  for (const Case &c : Cases()) {
    for (Entry entry : {Entry::MeasureWide, Entry::MeasureAscii}) {
      // The measure leaves out the terminator, so a caller sizing a buffer has to add one
      // character.
      EXPECT_EQ(c.run({entry, nullptr, 0}), c.expected.size()) << Where(c, entry);
    }
  }
}

// Every buffer size from 0 bytes to past the full text (odd sizes included for the wide
// buffers): the text is cut to what fits, always terminated, and nothing past the buffer
// is touched.
TEST(FormatWideString, TruncatesAtEveryBufferSizeWithoutOverrun) {
  for (const Case &c : Cases()) {
    for (Entry entry : {Entry::Wide, Entry::WideFromAscii, Entry::Ascii}) {
      std::u16string expected = Expected(c, entry);
      size_t char_size = CharSize(entry);
      size_t full_bytes = (expected.size() + 1) * char_size;
      // For "100%" as wide text full_bytes is 10, so sizes 0 to 12 are tried. At size 7 there is
      // room for 3 characters: "10" and the terminator fill bytes 0 to 5, and the odd byte 6 must
      // stay untouched. From size 10 on the whole text fits.
      for (size_t size = 0; size <= full_bytes + 2; size++) {
        // The vector is larger than the size passed to the call, so an overrun lands in bytes the
        // test can inspect.
        std::vector<uint8_t> buffer(full_bytes + 16, kCanary);
        UINTN count = c.run({entry, buffer.data(), size});
        size_t capacity = size / char_size;
        // One place goes to the terminator. With a capacity of 0, as for one byte of wide output,
        // not even that fits; the guard also keeps capacity - 1 from wrapping around.
        size_t fits = capacity == 0 ? 0 : std::min(expected.size(), capacity - 1);
        std::string where = Where(c, entry) + ", " + std::to_string(size) + " bytes";
        ASSERT_EQ(count, fits) << where;
        for (size_t i = 0; i < fits; i++) {
          ASSERT_EQ(CharAt(buffer, entry, i), expected[i]) << where << ", char " << i;
        }
        // Stays 0 when there is no room for a terminator: then not a single byte may change.
        size_t untouched_from = 0;
        if (capacity > 0) {
          ASSERT_EQ(CharAt(buffer, entry, fits), 0) << "terminator, " << where;
          untouched_from = (fits + 1) * char_size;
        }
        for (size_t i = untouched_from; i < buffer.size(); i++) {
          ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " written, " << where;
        }
      }
    }
  }
}

UINTN MeasureThenFormat(CHAR16 *buffer, UINTN size, UINTN *measured, const CHAR16 *format, ...) {
  va_list args;
  va_start(args, format);
  *measured = MeasureWideFormatV(format, args);
  // Uses the same argument list again without restarting it, so the measuring function has to work
  // on a copy and leave the caller's list where it was.
  UINTN count = FormatWideStringV(buffer, size, format, args);
  va_end(args);
  return count;
}

TEST(FormatWideString, OneArgumentListServesMeasureAndFormat) {
  CHAR16 buffer[64];
  UINTN measured = 0;
  UINTN count =
      MeasureThenFormat(buffer, sizeof(buffer), &measured, u"%a=%d %r", "x", 12, EFI_NOT_READY);
  EXPECT_EQ(std::u16string(buffer), u"x=12 Not Ready");
  // Both are 14: four characters for "x=12", a space and nine for "Not Ready".
  EXPECT_EQ(measured, count);
}

TEST(FormatWideString, HugeWidthStaysInsideTheBuffer) {
  CHAR16 buffer[8];
  std::memset(buffer, kCanary, sizeof(buffer));
  // Eight characters hold seven spaces and the terminator; the digit comes last and is cut off.
  EXPECT_EQ(FormatWideString(buffer, sizeof(buffer), u"%999999999d", 1), 7u);
  EXPECT_EQ(std::u16string(buffer), u"       ");
  UINTN measured = 0;
  MeasureThenFormat(buffer, sizeof(buffer), &measured, u"%99999999999999999999d", 1);
  // The width in the format is larger than 31 bits can hold. It stops at 2147483647 instead of
  // wrapping to a small or negative number, and the one digit is part of that width.
  EXPECT_EQ(measured, 0x7FFFFFFFu) << "widths saturate";
}

TEST(FormatWideString, NullBufferOrFormatWritesNothing) {
  EXPECT_EQ(FormatWideString(nullptr, 64, u"abc"), 0u);
  CHAR16 buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(FormatWideString(buffer, sizeof(buffer), nullptr), 0u);
  // A null format still leaves an empty string behind, so the old contents cannot be taken for a
  // result.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(FormatWideStringUnbounded(nullptr, 64, u"abc"), 0u);
}

// The measured print keeps to the size it is given: a measure that came out short of the
// text cuts the text instead of writing past the buffer.
TEST(FormatWideString, MeasuredPrintStopsAtItsSize) {
  CHAR16 buffer[8];
  for (CHAR16 &c : buffer) c = u'x';
  // The whole text would be "abcdef-42", nine characters. The size is in bytes: 8 bytes are four
  // characters, three of text and the terminator in buffer[3].
  EXPECT_EQ(FormatWideStringUnbounded(buffer, 4 * sizeof(CHAR16), u"%s-%d", u"abcdef", 42), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'x') << "nothing after the given size is touched";
}

// Formats from outside are printed only when they ask for nothing but numbers, and no more
// of them than the caller passes.
TEST(FormatAsksOnlyForNumbers, AcceptsIntegerConversionsUpToTheLimitOnly) {
  // The limit counts conversions that take an argument: %% is free, so "100%% sure" passes with a
  // limit of 0, while "%d of %d" needs two and fails with 1. A star is refused because the width
  // would take an argument of its own. The wide column is set for the row with an l, whose
  // argument is read as 64 bits.
  struct Case {
    const char16_t *format;
    UINTN max;
    bool ok;
    bool wide;
  } cases[] = {
      {u"Boot Option #%d", 1, true, false},
      {u"Slot %02x of 100%%", 1, true, false},
      {u"%-8.3lu", 1, true, true},
      {u"Version %x.%02x.%04x (%04x)", 4, true, false},
      {u"%d of %d", 1, false, false},
      {u"%d%d%d%d%d", 4, false, false},
      {u"Entry %s", 1, false, false},
      {u"%a %c %p %r %g", 4, false, false},
      {u"%*d", 1, false, false},
      {u"cut off at the end %", 1, false, false},
      {u"Plain text", 0, true, false},
      {u"100%% sure", 0, true, false},
  };
  for (const Case &c : cases) {
    // Starts as TRUE so that the rows expecting FALSE fail if the function never writes the
    // result.
    BOOLEAN wide = TRUE;
    EXPECT_EQ(FormatAsksOnlyForNumbers((const CHAR16 *)c.format, c.max, &wide), c.ok ? TRUE : FALSE)
        << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
    // For a refused format the flag is left unchecked, so callers should look at it only after a
    // TRUE result.
    if (c.ok) {
      EXPECT_EQ(wide, c.wide ? TRUE : FALSE);
    }
  }
  EXPECT_FALSE(FormatAsksOnlyForNumbers(nullptr, 4, nullptr));
}

}  // namespace
