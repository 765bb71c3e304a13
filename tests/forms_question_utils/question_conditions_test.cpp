// What the conditions in front of a question name without evaluating them: the tested
// question's variable, the compared value and the engine data's record of that variable;
// a control's private IFR copy with room for options.
#include "tests/forms_support/forms_fixture.h"

#include <cstring>

#include "common/pool.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"

namespace forms_test {
namespace {

constexpr EFI_GUID kEfiStoreGuid = {0x0B7D21C4, 0x5F6A, 0x4E38, {0xA1, 0x9C, 0x27, 0x3E, 0x40, 0x5B, 0x6D, 0x83}};
constexpr EFI_GUID kOtherListGuid = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x11}};
enum : uint16_t { kEfiStoreId = 3 };

// Question ids of the fixture. The tested questions: kMode (buffer store, form 1), kFar
// (EFI store, form 2), kFan (name/value store, form 1); kElsewhere exists only in another
// package list. The others are the controls whose conditions are read.
enum : uint16_t {
  kMode = 0x10,
  kSuppressed = 0x20,   // SUPPRESS_IF EQ_ID_VAL(kMode, 3)
  kGreyedNot,           // GRAY_OUT_IF NOT EQ_ID_VAL(kMode, 5)
  kListed,              // SUPPRESS_IF EQ_ID_VAL_LIST(kMode, 7 8)
  kOtherPage,           // SUPPRESS_IF EQ_ID_VAL(kFar, 9)
  kPlain,               // no condition
  kDisabled,            // DISABLE_IF TRUE
  kUnknown,             // SUPPRESS_IF EQ_ID_VAL(kElsewhere, 1)
  kNoTest,              // SUPPRESS_IF TRUE
  kNested,              // SUPPRESS_IF EQ_ID_VAL(kFan, 1) GRAY_OUT_IF EQ_ID_VAL(kMode, 12)
  kFanOnly,             // SUPPRESS_IF EQ_ID_VAL(kFan, 1)
  kFar = 0x30,
  kFan = 0x40,
  kElsewhere = 0x99,
};

class QuestionConditionsTest : public FormsTest {
 protected:
  void TearDown() override {
    FreeControlIfrCopies();
    FormsTest::TearDown();
  }

  // The engine data's GUID-keyed table gets one record per GUID: the GUID and a tag byte.
  void UseKeyedRecords(const std::vector<std::pair<EFI_GUID, uint8_t>> &records) {
    template_model.guid_keyed.clear();
    for (auto [guid, tag] : records) {
      std::vector<uint8_t> r(sizeof(EFI_GUID) + 4, tag);
      memcpy(r.data(), &guid, sizeof(guid));
      template_model.guid_keyed.push_back(r);
    }
    UseTemplate(template_model);
  }

  void PublishAndParse() {
    IfrBuilder b;
    b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
    b.VarstoreNameValue(kNameValueId, kNameValueGuid);
    b.VarstoreEfi(kEfiStoreId, kEfiStoreGuid, 7, 16, "EfiStore");
    b.Form(1, kTitle);
    b.OneOf(Q(kMode, 0), EFI_IFR_NUMERIC_SIZE_1);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 0).Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1).End();
    b.Numeric(Q(kFan, kNameFan, kNameValueId), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1);
    b.SuppressIf().EqIdVal(kMode, 3).CheckBox(Q(kSuppressed, 1), 0).End();
    b.GrayOutIf().Not().EqIdVal(kMode, 5).CheckBox(Q(kGreyedNot, 2), 0).End();
    b.SuppressIf().EqIdValList(kMode, {7, 8}).CheckBox(Q(kListed, 3), 0).End();
    b.SuppressIf().EqIdVal(kFar, 9).CheckBox(Q(kOtherPage, 4), 0).End();
    b.CheckBox(Q(kPlain, 5), 0);
    b.DisableIf().True().CheckBox(Q(kDisabled, 6), 0).End();
    b.SuppressIf().EqIdVal(kElsewhere, 1).CheckBox(Q(kUnknown, 7), 0).End();
    b.SuppressIf().True().CheckBox(Q(kNoTest, 8), 0).End();
    b.SuppressIf().EqIdVal(kFan, 1).GrayOutIf().EqIdVal(kMode, 12).CheckBox(Q(kNested, 9), 0).End().End();
    b.SuppressIf().EqIdVal(kFan, 1).CheckBox(Q(kFanOnly, 10), 0).End();
    b.End();
    b.Form(2, kTitle);
    b.Numeric(Q(kFar, 2, kEfiStoreId), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1);
    b.End();
    b.End();
    driver = &Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
    // Another package list holds the only question kElsewhere.
    Publish({FormSetList([](IfrBuilder &o) { o.CheckBox(Q(kElsewhere, 0), 0); }, kOtherFormSetGuid, 1,
                         kOtherListGuid)});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  }

  // The control of a question of the fixture's own package list.
  CONTROL_INFO *Control(uint16_t question) {
    UINT64 handle = (UINT64)(UINTN)driver->hii_handles()[0];
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      if (page->HiiHandle != handle) continue;
      for (CONTROL_INFO *c : Controls(page))
        if (c->QuestionOp && c->QuestionId == question) return c;
    }
    ADD_FAILURE() << "no control of question " << question;
    return nullptr;
  }
  UINT32 VariableOf(uint16_t question) { return Control(question)->VariableIndex; }

  // The first op of the control's condition with that opcode (null when none).
  UINT8 *ConditionOp(uint16_t question, uint8_t opcode) {
    CONTROL_INFO *c = Control(question);
    for (UINT8 *p = c->Condition; p && p < c->QuestionOp; p = p + IfrOpLength(p))
      if (p[0] == opcode) return p;
    return nullptr;
  }

  fwtools::HiiFormsDriver *driver = nullptr;
};

TEST_F(QuestionConditionsTest, ConditionsNameTheVariableOfTheQuestionTheyTest) {
  PublishAndParse();
  ASSERT_NE(VariableOf(kMode), VariableOf(kFar));
  ASSERT_NE(VariableOf(kMode), VariableOf(kFan));
  struct Case {
    uint16_t control;
    UINT32 variable;
  } cases[] = {
      {kSuppressed, VariableOf(kMode)},
      {kGreyedNot, VariableOf(kMode)},   // NOT in front of the test
      {kListed, VariableOf(kMode)},
      {kOtherPage, VariableOf(kFar)},    // the tested question is on form 2
      {kFanOnly, VariableOf(kFan)},
      {kNested, VariableOf(kFan)},       // the outer condition's test
      {kPlain, 0},
      {kDisabled, 0},                    // neither SUPPRESS_IF nor GRAY_OUT_IF
      {kUnknown, 0},                     // only another package list has that question
      {kNoTest, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(GetConditionQuestionVarIndex(Control(c.control)), c.variable) << c.control;
  EXPECT_EQ(GetConditionQuestionVarIndex(nullptr), 0u);
}

TEST_F(QuestionConditionsTest, CompareValuesAndRecordsOfVariablesTheEngineDataKnows) {
  UseKeyedRecords({{kStoreGuid, 'S'}, {kEfiStoreGuid, 'E'}, {kStoreGuid, 'X'}});
  PublishAndParse();
  struct Case {
    uint16_t control;
    UINT16 value;
    uint8_t record;  // tag of the record handed out; 0: none
  } cases[] = {
      {kSuppressed, 3, 'S'},     // the first record of the GUID, not the later one
      {kGreyedNot, 5, 'S'},
      {kListed, 7, 'S'},         // the list's first value
      {kOtherPage, 9, 'E'},
      {kNested, 12, 'S'},        // the fan store has no record: the nested test is used
      {kFanOnly, 0xFFFE, 0},     // no record and nothing nested
      {kPlain, 0xFFFE, 0},
      {kDisabled, 0xFFFE, 0},
      {kUnknown, 0xFFFE, 0},
      {kNoTest, 0xFFFE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control);
    const UINT8 *record = (const UINT8 *)1;
    EXPECT_EQ(GetConditionCompareValue(Control(c.control), &record), c.value);
    if (!c.record) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[sizeof(EFI_GUID)], c.record);
  }
  EXPECT_EQ(GetConditionCompareValue(Control(kSuppressed), nullptr), 3);
}

TEST_F(QuestionConditionsTest, EqualityOpsAreHandedOutOnlyForKnownVariables) {
  UseKeyedRecords({{kStoreGuid, 'S'}});
  PublishAndParse();
  const UINT8 *record = nullptr;
  // The caller's variable decides whether the engine data knows it.
  UINT32 variable = VariableOf(kMode);
  EXPECT_EQ(FindConditionEqualityOp(Control(kSuppressed), &variable, &record),
            ConditionOp(kSuppressed, EFI_IFR_EQ_ID_VAL_OP));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(memcmp(record, &kStoreGuid, sizeof(EFI_GUID)), 0);
  for (UINT32 unknown : {VariableOf(kFar), 0u, GetVariableCount(), GetVariableCount() + 100}) {
    SCOPED_TRACE(unknown);
    variable = unknown;
    record = (const UINT8 *)1;
    EXPECT_EQ(FindConditionEqualityOp(Control(kSuppressed), &variable, &record), nullptr);
    EXPECT_EQ(record, nullptr);
  }
  // A nested condition's test is found under its own variable, which is handed back.
  variable = VariableOf(kFan);
  const UINT8 *nested = FindConditionEqualityOp(Control(kNested), &variable, &record);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(IfrU16(nested, 2), kMode);
  EXPECT_EQ(variable, VariableOf(kMode));
  // A condition other than SUPPRESS_IF and GRAY_OUT_IF is its own candidate.
  variable = VariableOf(kMode);
  EXPECT_EQ(FindConditionEqualityOp(Control(kDisabled), &variable, &record), Control(kDisabled)->Condition);
}

TEST_F(QuestionConditionsTest, WithoutRecordsNoControlCompares) {
  PublishAndParse();  // the board's engine data has no record of the fixture's stores
  for (uint16_t c : {kSuppressed, kGreyedNot, kListed, kOtherPage, kNested})
    EXPECT_EQ(GetConditionCompareValue(Control(c), nullptr), 0xFFFE) << c;
}

TEST_F(QuestionConditionsTest, TruncatedOpsAreNotReadPast) {
  UseKeyedRecords({{kStoreGuid, 'S'}, {kEfiStoreGuid, 'E'}});
  PublishAndParse();
  // Length bytes of the model's copy are changed in place, one case at a time.
  struct Case {
    const char *name;
    uint16_t control;
    uint8_t opcode;       // the op whose length byte changes
    uint8_t length;       // its new length (the scope bit is kept)
    UINT32 variable;      // GetConditionQuestionVarIndex
    UINT16 value;         // GetConditionCompareValue
    bool found;           // FindConditionEqualityOp under the tested question's variable
  } cases[] = {
      {"EQ_ID_VAL without its question id", kSuppressed, EFI_IFR_EQ_ID_VAL_OP, 3, 0, 0xFFFE, true},
      {"EQ_ID_VAL without its value", kSuppressed, EFI_IFR_EQ_ID_VAL_OP, 4, VariableOf(kMode), 0xFFFE, true},
      {"EQ_ID_VAL past the question op", kSuppressed, EFI_IFR_EQ_ID_VAL_OP, 0x7F, 0, 0xFFFE, false},
      {"EQ_ID_VAL of length 0", kSuppressed, EFI_IFR_EQ_ID_VAL_OP, 0, 0, 0xFFFE, false},
      {"list without values", kListed, EFI_IFR_EQ_ID_VAL_LIST_OP, 6, VariableOf(kMode), 0xFFFE, true},
      {"condition past the question op", kOtherPage, EFI_IFR_SUPPRESS_IF_OP, 0x7F, 0, 0xFFFE, false},
      {"condition of length 1", kOtherPage, EFI_IFR_SUPPRESS_IF_OP, 1, 0, 0xFFFE, false},
      {"NOT past the question op", kGreyedNot, EFI_IFR_NOT_OP, 0x7F, 0, 0xFFFE, false},
      {"an expression op of length 0", kNoTest, EFI_IFR_TRUE_OP, 0, 0, 0xFFFE, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    UINT8 *op = ConditionOp(c.control, c.opcode);
    ASSERT_NE(op, nullptr);
    UINT8 saved = op[1];
    op[1] = (UINT8)((saved & EFI_IFR_SCOPE_BIT) | c.length);
    EXPECT_EQ(GetConditionQuestionVarIndex(Control(c.control)), c.variable);
    EXPECT_EQ(GetConditionCompareValue(Control(c.control), nullptr), c.value);
    UINT32 variable = VariableOf(kMode);
    EXPECT_EQ(FindConditionEqualityOp(Control(c.control), &variable, nullptr) != nullptr, c.found);
    op[1] = saved;
  }
  // Restored, each reads again.
  EXPECT_EQ(GetConditionCompareValue(Control(kSuppressed), nullptr), 3);
  EXPECT_EQ(GetConditionCompareValue(Control(kListed), nullptr), 7);
}

TEST_F(QuestionConditionsTest, PointersOutsideTheModelAreNotRead) {
  UseKeyedRecords({{kStoreGuid, 'S'}});
  PublishAndParse();
  struct Case {
    const char *name;
    bool condition_after_question;
    bool foreign_bytes;
  } cases[] = {
      {"condition behind the question op", true, false},
      {"IFR outside every forms package", false, true},
  };
  // The same bytes as a sound control, in a buffer the model does not know.
  CONTROL_INFO *real = Control(kSuppressed);
  std::vector<UINT8> foreign(real->Condition, real->QuestionOp + IfrOpLength(real->QuestionOp));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CONTROL_INFO probe;
    memcpy(&probe, real, sizeof(probe));
    if (c.condition_after_question) probe.Condition = probe.QuestionOp + IfrOpLength(probe.QuestionOp);
    if (c.foreign_bytes) {
      probe.Condition = foreign.data();
      probe.QuestionOp = foreign.data() + (real->QuestionOp - real->Condition);
    }
    UINT32 variable = VariableOf(kMode);
    EXPECT_EQ(GetConditionQuestionVarIndex(&probe), 0u);
    EXPECT_EQ(FindConditionEqualityOp(&probe, &variable, nullptr), nullptr);
    EXPECT_EQ(GetConditionCompareValue(&probe, nullptr), 0xFFFE);
    EXPECT_EQ(ExtendControlIfrBuffer(2, &probe), nullptr);
  }
}

TEST_F(QuestionConditionsTest, ExtendedCopyHoldsConditionQuestionAndRoomForOptions) {
  UseKeyedRecords({{kStoreGuid, 'S'}});
  PublishAndParse();
  struct Case {
    uint16_t control;
    UINT32 options;
  } cases[] = {{kSuppressed, 3}, {kNested, 0}, {kPlain, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control);
    CONTROL_INFO *control = Control(c.control);
    const UINT8 *from = control->Condition ? control->Condition : control->QuestionOp;
    std::vector<UINT8> before(from, (const UINT8 *)control->QuestionOp + IfrOpLength(control->QuestionOp));
    size_t lead = control->QuestionOp - from;
    bool had_condition = control->Condition != nullptr;

    UINT8 *question = ExtendControlIfrBuffer(c.options, control);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question, control->QuestionOp);
    const UINT8 *start = had_condition ? control->Condition : control->QuestionOp;
    if (!had_condition) {
      EXPECT_EQ(control->Condition, nullptr);
    }
    EXPECT_EQ(question - start, (ptrdiff_t)lead);
    EXPECT_EQ(std::vector<UINT8>(start, start + before.size()), before);
    // The copy ends after 28 bytes per option, the condition bytes and 40 more.
    const UINT8 *end = FindControlIfrCopyEnd(question);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(FindControlIfrCopyEnd(start), end);
    EXPECT_EQ((size_t)(end - start), c.options * sizeof(EFI_IFR_ONE_OF_OPTION) + lead + 40);
    for (const UINT8 *p = start + before.size(); p < end; p++) ASSERT_EQ(*p, 0) << "room is zeroed";
  }
  // The conditions read the same from the copies.
  EXPECT_EQ(GetConditionCompareValue(Control(kSuppressed), nullptr), 3);
  EXPECT_EQ(GetConditionCompareValue(Control(kNested), nullptr), 12);
  EXPECT_EQ(GetConditionQuestionVarIndex(Control(kSuppressed)), VariableOf(kMode));
  // A copy can be extended again, from the copy.
  CONTROL_INFO *control = Control(kSuppressed);
  const UINT8 *first = control->QuestionOp;
  UINT8 *again = ExtendControlIfrBuffer(1, control);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(GetConditionCompareValue(control, nullptr), 3);
  EXPECT_EQ(FindControlIfrCopyEnd(nullptr), nullptr);
  EXPECT_EQ(FindControlIfrCopyEnd(Control(kMode)->QuestionOp), nullptr) << "not a copy";
}

TEST_F(QuestionConditionsTest, AFailedExtensionLeavesTheControlAsItWas) {
  PublishAndParse();
  CONTROL_INFO *control = Control(kSuppressed);
  CONTROL_INFO before;
  memcpy(&before, control, sizeof(before));
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
  EXPECT_EQ(ExtendControlIfrBuffer(4, control), nullptr);
  machine->pool.FailAllocationNumber(0);
  EXPECT_EQ(memcmp(&before, control, sizeof(before)), 0);
  EXPECT_EQ(ExtendControlIfrBuffer(4, nullptr), nullptr);
  // A question op longer than the usual room still fits with its END.
  CONTROL_INFO *plain = Control(kPlain);
  UINT8 saved = plain->QuestionOp[1];
  UINT8 *original = plain->QuestionOp;
  // Claim a 60-byte op: the bytes after the checkbox are ops of the same package.
  plain->QuestionOp[1] = (UINT8)((saved & EFI_IFR_SCOPE_BIT) | 60);
  UINT8 *question = ExtendControlIfrBuffer(0, plain);
  original[1] = saved;
  ASSERT_NE(question, nullptr);
  EXPECT_GE(FindControlIfrCopyEnd(question) - question, 62);
}

}  // namespace
}  // namespace forms_test
