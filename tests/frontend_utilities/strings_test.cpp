// The string read whose buffer grows, over a string service that reports sizes of our
// choosing, and the letter-case helper.
#include <cstring>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/text_case.h"
#include "frontend/front_utilities.h"
#include "tests/forms_support/forms_fixture.h"
#include "uefi/protocol/hii_string.h"

namespace forms_test {
namespace {

// A string service with one package in "en-US" whose string reports a size that can grow
// from one read to the next.
struct FakeStrings {
  EFI_HII_STRING_PROTOCOL protocol{};
  std::u16string text = u"Processor Settings";
  EFI_STATUS result = EFI_SUCCESS;  // an error other than the size answer
  UINTN growth_per_read = 0;        // bytes the reported size grows with each read
  std::vector<UINTN> sizes_offered; // the buffer size of every read that had a buffer
  UINTN reads = 0;

  static inline FakeStrings *current = nullptr;

  UINTN Needed() const { return (text.size() + 1) * sizeof(CHAR16) + growth_per_read * reads; }

  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL *, const CHAR8 *, EFI_HII_HANDLE, EFI_STRING_ID,
                                     EFI_STRING String, UINTN *StringSize, EFI_FONT_INFO **) {
    FakeStrings &f = *current;
    if (f.result != EFI_SUCCESS) return f.result;
    if (String) f.sizes_offered.push_back(*StringSize);
    UINTN needed = f.Needed();
    f.reads++;
    if (!String || *StringSize < needed) {
      *StringSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    memcpy(String, f.text.c_str(), (f.text.size() + 1) * sizeof(CHAR16));
    *StringSize = needed;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, CHAR8 *Languages,
                                        UINTN *LanguagesSize) {
    const char list[] = "en-US";
    if (*LanguagesSize < sizeof(list)) {
      *LanguagesSize = sizeof(list);
      return EFI_BUFFER_TOO_SMALL;
    }
    memcpy(Languages, list, sizeof(list));
    return EFI_SUCCESS;
  }
};

class GrowingStringTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    fake.protocol.GetString = &FakeStrings::GetString;
    fake.protocol.GetLanguages = &FakeStrings::GetLanguages;
    FakeStrings::current = &fake;
    saved = gHiiString;
    gHiiString = &fake.protocol;
  }
  void TearDown() override {
    gHiiString = saved;
    FakeStrings::current = nullptr;
    FormsTest::TearDown();
  }

  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)0x1000;
  FakeStrings fake;
  EFI_HII_STRING_PROTOCOL *saved = nullptr;
};

TEST_F(GrowingStringTest, BufferIsGrownOnceToTheReportedSize) {
  const UINTN needed = (fake.text.size() + 1) * sizeof(CHAR16);
  struct Case {
    const char *name;
    UINTN given_size;  // 0: no buffer
    UINTN stated_size; // what the caller claims the buffer holds
    bool reallocated;
  } cases[] = {
      {"no buffer (the size passed in does not count)", 0, 4096, true},
      {"a small buffer is replaced", 6, 6, true},
      {"a large enough buffer is used as it is", needed + 10, needed + 10, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake.sizes_offered.clear();
    fake.reads = 0;
    CHAR16 *buffer = c.given_size ? (CHAR16 *)AllocateZeroedPoolBuffer(c.given_size) : nullptr;
    CHAR16 *given = buffer;
    UINT64 size = c.stated_size;
    size_t before = machine->pool.OutstandingBytes() - c.given_size;
    ASSERT_EQ(GetHiiStringGrowing(handle, 7, &size, &buffer), EFI_SUCCESS);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)buffer), fake.text);
    EXPECT_EQ(size, needed);
    if (c.reallocated) {
      // The buffer of the retry is exactly the size the first read reported.
      ASSERT_FALSE(fake.sizes_offered.empty());
      EXPECT_EQ(fake.sizes_offered.back(), needed);
      EXPECT_EQ(machine->pool.OutstandingBytes() - before, needed);
    } else {
      EXPECT_EQ(buffer, given);
      EXPECT_EQ(fake.sizes_offered, std::vector<UINTN>{c.stated_size});
    }
    FreePoolBuffer(buffer);
  }
}

TEST_F(GrowingStringTest, SecondShortfallAndOtherFailuresGoBackToTheCaller) {
  // A string that grows between the reads: retried once, and the second shortfall returned
  // with the newer size.
  fake.growth_per_read = 8;
  CHAR16 *buffer = nullptr;
  UINT64 size = 0;
  EXPECT_EQ(GetHiiStringGrowing(handle, 7, &size, &buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(fake.sizes_offered.size(), 1u);
  EXPECT_EQ(size, fake.Needed() - fake.growth_per_read);
  EXPECT_NE(buffer, nullptr);  // the caller's to free or to try again with
  FreePoolBuffer(buffer);
  buffer = nullptr;

  // Any other result as it is, without a buffer made.
  fake.growth_per_read = 0;
  fake.result = EFI_NOT_FOUND;
  size = 0;
  EXPECT_EQ(GetHiiStringGrowing(handle, 7, &size, &buffer), EFI_NOT_FOUND);
  EXPECT_EQ(buffer, nullptr);
  fake.result = EFI_SUCCESS;

  // No room for the larger buffer.
  fake.text = std::u16string(30000, u'x');
  machine->pool.SetLimit(machine->pool.OutstandingBytes() + 4096);
  size = 0;
  EXPECT_EQ(GetHiiStringGrowing(handle, 7, &size, &buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(buffer, nullptr);
  machine->pool.SetLimit(0);

  EXPECT_EQ(GetHiiStringGrowing(handle, 7, nullptr, &buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetHiiStringGrowing(handle, 7, &size, nullptr), EFI_INVALID_PARAMETER);
}

TEST(UpperCaseWideTest, ConvertsOnlyAsciiLettersWithinTheCount) {
  struct Case {
    std::u16string text;
    UINTN count;
    std::u16string expected;
  } cases[] = {
      {u"abcXyz", 3, u"ABCXyz"},
      {u"pass word9", 10, u"PASS WORD9"},
      {u"az{`@[", 6, u"AZ{`@["},           // the neighbours of the letter ranges stay
      {u"\u00e4b", 2, u"\u00e4B"},         // letters beyond ASCII stay
      {u"ab", 40, u"AB"},                   // a count beyond the text stops at its end
      {u"ab", 0, u"ab"},
  };
  for (const Case &c : cases) {
    std::u16string text = c.text;
    text.push_back(u'\0');
    text.append(u"zz");  // beyond the terminator: never touched
    UpperCaseWide((CHAR16 *)text.data(), c.count);
    EXPECT_EQ(std::u16string(text.c_str()), c.expected);
    EXPECT_EQ(text.substr(text.size() - 2), u"zz");
  }
  UpperCaseWide(nullptr, 5);
}

}  // namespace
}  // namespace forms_test
