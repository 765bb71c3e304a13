// A forms machine with the driver's own string package registered (the language names,
// "Disabled", the title and version lines) and a form set of order and language
// questions, each with a single template option, for the option-list builders.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/legacy_order.h"
#include "engine/option_lists.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "tests/forms_support/forms_fixture.h"
#include "tests/support/load_option_builder.h"

namespace option_lists_test {

using forms_test::FormsTest;
using forms_test::IfrBuilder;
using forms_test::Q;

// Question ids of the fixture form set.
enum : uint16_t {
  kBootOrder = 0x100,
  kDriverOrder,
  kLegacyGroup,
  kLanguage,
  kTimeout,
  kPlainOneOf,
  kNoTemplate
};

// Offsets of the questions in the fixture's buffer store.
enum : uint16_t { kBootOrderOffset = 8, kLegacyOffset = 4, kLanguageOffset = 0 };

// One option record read back from a question's IFR.
struct OptionRecord {
  uint16_t string_id;
  uint8_t flags;
  uint16_t value;
  bool operator==(const OptionRecord &o) const {
    return string_id == o.string_id && flags == o.flags && value == o.value;
  }
};

class OptionListsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(),
                                           nullptr, &gDriverHiiHandle),
              EFI_SUCCESS);
    gValueWritten = FALSE;
  }

  void TearDown() override {
    if (machine) {
      FreeOptionListCaches();
      FreePlatformLanguages();
      FreeBootOptionTables();
    }
    CurrentLegacyGroup = nullptr;
    gValueWritten = FALSE;
    FormsTest::TearDown();
  }

  void PutVariable(const char16_t *name, const EFI_GUID &guid, const std::vector<uint8_t> &data) {
    ASSERT_EQ(
        gRT->SetVariable((CHAR16 *)name, (EFI_GUID *)&guid, 7, data.size(), (void *)data.data()),
        EFI_SUCCESS);
  }
  void DeleteVariable(const char16_t *name, const EFI_GUID &guid) {
    gRT->SetVariable((CHAR16 *)name, (EFI_GUID *)&guid, 0, 0, nullptr);
  }
  void PutAscii(const char16_t *name, const std::string &text, bool terminated = true) {
    std::vector<uint8_t> data(text.begin(), text.end());
    if (terminated) data.push_back(0);
    PutVariable(name, gEfiGlobalVariableGuid, data);
  }

  // Boot#### or Driver#### with an EFI file path.
  void PutLoadOption(const std::string &prefix, uint16_t number, const std::u16string &name) {
    char text[16];
    snprintf(text, sizeof(text), "%s%04X", prefix.c_str(), number);
    std::u16string variable(text, text + strlen(text));
    PutVariable(variable.c_str(), gEfiGlobalVariableGuid,
                loadopt::LoadOption(1, name, loadopt::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI")));
  }

  // The fixture form set: every order question is a one-of of 2-byte values with one
  // template option, as the board's form sets carry them.
  // `others` are published with it, before the parse.
  void PublishQuestions(const std::vector<forms_test::Bytes> &others = {}) {
    std::vector<forms_test::Bytes> lists = {forms_test::FormSetList([](IfrBuilder &b) {
      b.OneOf(Q(kBootOrder, kBootOrderOffset, forms_test::kStoreId, 0, forms_test::kPromptA),
              EFI_IFR_NUMERIC_SIZE_2);
      b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
      b.OneOf(Q(kDriverOrder, 10), EFI_IFR_NUMERIC_SIZE_2);
      b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
      b.OneOf(Q(kLegacyGroup, kLegacyOffset), EFI_IFR_NUMERIC_SIZE_2);
      b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
      // The language index is one byte: its template option is 7 bytes long.
      b.OneOf(Q(kLanguage, kLanguageOffset, forms_test::kStoreId, 0, forms_test::kPromptB),
              EFI_IFR_NUMERIC_SIZE_1);
      b.Option(forms_test::kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0).End();
      b.OneOf(Q(kNoTemplate, 12), EFI_IFR_NUMERIC_SIZE_2);
      b.Default(0, EFI_IFR_TYPE_NUM_SIZE_16, 0).End();
    })};
    lists.insert(lists.end(), others.begin(), others.end());
    handle = Publish(lists).hii_handles()[0];
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  }

  CONTROL_INFO *Control(uint16_t question) {
    CONTROL_INFO *c = ControlOf(question);
    EXPECT_NE(c, nullptr) << "no control of question " << question;
    return c;
  }

  // The options written after the question op, up to the END that closes its scope.
  static std::vector<OptionRecord> Options(const CONTROL_INFO *control) {
    std::vector<OptionRecord> out;
    const UINT8 *op = control->QuestionOp;
    const UINT8 *end = FindControlIfrCopyEnd(op);
    if (!end) return out;
    for (const UINT8 *p = IfrNextOp(op); IfrOpFits(p, end); p = IfrNextOp(p)) {
      if (p[0] == EFI_IFR_END_OP) return out;
      if (p[0] != EFI_IFR_ONE_OF_OPTION_OP) continue;
      bool one_byte = p[offsetof(EFI_IFR_ONE_OF_OPTION, Type)] == EFI_IFR_TYPE_NUM_SIZE_8;
      if (IfrOpLength(p) != (one_byte ? 7 : 8))
        ADD_FAILURE() << "option of " << int(IfrOpLength(p)) << " bytes";
      out.push_back({IfrU16(p, offsetof(EFI_IFR_ONE_OF_OPTION, Option)),
                     p[offsetof(EFI_IFR_ONE_OF_OPTION, Flags)],
                     uint16_t(one_byte ? IfrU8(p, offsetof(EFI_IFR_ONE_OF_OPTION, Value))
                                       : IfrU16(p, offsetof(EFI_IFR_ONE_OF_OPTION, Value)))});
    }
    ADD_FAILURE() << "the options are not closed by an END";
    return out;
  }

  // What the engine's own option reader sees of the question.
  static std::vector<uint64_t> EngineValues(const CONTROL_INFO *control) {
    UINT16 *ids = nullptr;
    UINT64 *values = nullptr;
    UINT32 count = 0;
    EXPECT_EQ(GetOneOfOptionList(control, nullptr, &ids, &values, &count, nullptr, nullptr),
              EFI_SUCCESS);
    std::vector<uint64_t> out(values, values + count);
    FreePoolBuffer(ids);
    FreePoolBuffer(values);
    return out;
  }

  static std::u16string Text(EFI_HII_HANDLE package, EFI_STRING_ID id,
                             const char16_t *language = nullptr) {
    CHAR16 *s = GetHiiStringWithFallback(package, id, (const CHAR16 *)language);
    std::u16string out = s ? std::u16string((const char16_t *)s) : u"<none>";
    FreePoolBuffer(s);
    return out;
  }

  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    for (UINT64 i = 0; i < gLanguageCount; i++) out.push_back(gLanguageTable[i].Code);
    return out;
  }

  EFI_HII_HANDLE handle = nullptr;
};

}  // namespace option_lists_test
