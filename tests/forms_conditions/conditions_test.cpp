// What the conditions of a form set make of its controls as the questions they test
// change: hidden, greyed, shown; the access levels of the user; the checks that keep a
// page from being left or saved and the message they show; value expressions and
// expression defaults; the targets of REF questions.
#include "tests/forms_support/forms_fixture.h"

#include "common/pool.h"
#include "engine/post_to_boot.h"
#include "forms/control_conditions.h"
#include "forms/ifr_expression.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/post_manager.h"

namespace forms_test {
namespace {

// The question every condition of the fixtures tests.
constexpr uint16_t kSwitch = 0x10;

// Base for tests that declare a small form set, set the question its conditions test, and evaluate
// the controls again. Nothing is parsed twice, so a changed result comes from the evaluation
// alone.
class ConditionsTest : public FormsTest {
 protected:
  void TearDown() override {
    // The access level is a global that outlives the fixture, and a test that sets it would
    // otherwise change the condition codes of the next one.
    gAccessLevel = ACCESS_LEVEL_UNDECIDED;
    FormsTest::TearDown();
  }

  // A fatal assertion ends just this helper and not the test that calls it, but the failure is
  // still recorded.
  void ParseAndLoad() {
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  void Set(uint16_t question, UINT64 value) {
    CONTROL_INFO *c = ControlOf(question);
    ASSERT_NE(c, nullptr) << "question " << question;
    // The width follows from the question's opcode. A narrow question takes the low bytes of the
    // 64-bit value, which come first in memory on this little-endian platform.
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), GetQuestionWidth(c->QuestionOp), &value),
              EFI_SUCCESS);
  }
  UINT64 Get(uint16_t question) {
    CONTROL_INFO *c = ControlOf(question);
    // Has to start at zero because a one-byte question fills just the lowest byte.
    UINT64 value = 0;
    EXPECT_EQ(GetQuestionValue(c->VariableIndex, GetControlVarOffset(c), GetQuestionWidth(c->QuestionOp), &value, 0),
              EFI_SUCCESS);
    return value;
  }
  // Returns a copy of the whole cached variable, so later writes do not change what a test has
  // already captured.
  Bytes StoreBytes(UINT32 variable) {
    return Bytes(gVariableCache[variable].Buffer, gVariableCache[variable].Buffer + gVariableCache[variable].Size);
  }

  UINT8 CodeOf(uint16_t question) {
    CONTROL_INFO *c = ControlOf(question);
    EXPECT_NE(c, nullptr) << "question " << question;
    // 0xFF stands for a control that was not found and matches none of the codes the tables
    // expect.
    return c ? EvaluateControlCondition(c) : 0xFF;
  }

  // The check records (INCONSISTENT_IF, NO_SUBMIT_IF) of a page, in page order.
  std::vector<CONTROL_INFO *> Checks(uint16_t form, uint16_t kind) {
    std::vector<CONTROL_INFO *> out;
    // Check records are controls of the page like the visible questions and differ by their Kind,
    // which is why they can be evaluated with the same function.
    for (CONTROL_INFO *c : Controls(PageOfForm(form)))
      if (c->Kind == kind) out.push_back(c);
    return out;
  }
};

TEST_F(ConditionsTest, ControlsHideAndGreyAsTheQuestionTheyTestChanges) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    // The checkbox opens no scope of its own here, so this End closes the condition.
    b.SuppressIf().EqIdVal(kSwitch, 1).CheckBox(Q(0x20, 1), 0).End();
    b.GrayOutIf().EqIdVal(kSwitch, 2).CheckBox(Q(0x21, 2), 0).End();
    b.DisableIf().EqIdVal(kSwitch, 3).CheckBox(Q(0x22, 3), 0).End();
    // Both nesting orders: grey for 4 and 6, hidden for 5 and 6.
    b.GrayOutIf().EqIdValList(kSwitch, {4, 6});
    // With 6 both conditions hold and the question must be hidden, not greyed, whichever of the
    // two is the outer one. The next block tests the reverse nesting.
    b.SuppressIf().EqIdValList(kSwitch, {5, 6}).CheckBox(Q(0x23, 4), 0).End();
    b.End();
    b.SuppressIf().EqIdValList(kSwitch, {5, 6});
    b.GrayOutIf().EqIdValList(kSwitch, {4, 6}).CheckBox(Q(0x24, 5), 0).End();
    b.End();
    // A question after an inner condition that closed: only the outer one governs it.
    b.GrayOutIf().EqIdVal(kSwitch, 7);
    b.SuppressIf().EqIdVal(kSwitch, 7).CheckBox(Q(0x25, 6), 0).End();
    // This checkbox does open a scope, for its default, and the End closes that scope and not the
    // grey-out. Question 0x27 after it is therefore still governed by the outer condition.
    b.CheckBox(Q(0x26, 7), 0, true).Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_BOOLEAN, 0).End();
    b.CheckBox(Q(0x27, 8), 0);
    b.End();
    b.CheckBox(Q(0x28, 9), 0);  // no condition at all
  })});
  ParseAndLoad();
  const uint16_t questions[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
  // The codes stand in the order of questions. 1 means hidden, which a DISABLE_IF gives as well as
  // a SUPPRESS_IF, and 3 means greyed. For 7, question 0x25 is hidden while 0x26 and 0x27 are
  // merely greyed.
  struct Case {
    UINT64 value;
    UINT8 codes[9];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0, 3, 0, 0, 0, 0, 0, 0, 0}},
      {3, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {4, {0, 0, 0, 3, 3, 0, 0, 0, 0}},
      {5, {0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {6, {0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {7, {0, 0, 0, 0, 0, 1, 3, 3, 0}},
  };
  for (const Case &k : cases) {
    Set(kSwitch, k.value);
    for (size_t i = 0; i < std::size(questions); i++)
      EXPECT_EQ(CodeOf(questions[i]), k.codes[i]) << "switch " << k.value << ", question 0x" << std::hex << questions[i];
  }
  EXPECT_EQ(CodeOf(kSwitch), CONDITION_NONE);
}

TEST_F(ConditionsTest, ConditionsNestedBeyondTheScopeRecordStillHideTheirControl) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    // 60 grey-outs that never hold around a SUPPRESS_IF that holds for 1.
    b.SuppressIf().EqIdVal(kSwitch, 2);
    for (int i = 0; i < 60; i++) b.GrayOutIf().EqIdVal(kSwitch, 200);
    b.SuppressIf().EqIdVal(kSwitch, 1).CheckBox(Q(0x2F, 1), 0).End();
    // Closes the grey-outs one by one, which leaves question 0x2E under the outer SUPPRESS_IF
    // alone. If the count of scopes went wrong on the way, its result for 1 or 2 would show it.
    for (int i = 0; i < 60; i++) b.End();
    b.CheckBox(Q(0x2E, 2), 0);
    b.End();
  })});
  ParseAndLoad();
  struct Case {
    UINT64 value;
    UINT8 deep, after;
  } cases[] = {{0, 0, 0}, {1, CONDITION_SUPPRESS, 0}, {2, CONDITION_SUPPRESS, CONDITION_SUPPRESS}};
  for (const Case &k : cases) {
    Set(kSwitch, k.value);
    EXPECT_EQ(CodeOf(0x2F), k.deep) << "switch " << k.value;
    EXPECT_EQ(CodeOf(0x2E), k.after) << "switch " << k.value << ": the deep scopes closed again";
  }
}

// Level 0 leaves the decision to the conditions, even for an administrator. Level 1 shows the
// control although its SUPPRESS_IF holds, level 2 greys it for a user and level 3 hides it from a
// user.
TEST_F(ConditionsTest, TheUsersAccessLevelReplacesTheConditions) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.CheckBox(Q(0x30, 1), 0);
    b.SuppressIf().EqIdVal(kSwitch, 1).CheckBox(Q(0x31, 2), 0).End();
  })});
  ParseAndLoad();
  Set(kSwitch, 1);  // the SUPPRESS_IF holds
  struct Case {
    uint16_t question;
    UINT32 level;
    UINT32 access;
    UINT8 code;
  } cases[] = {
      {0x30, 0, ACCESS_LEVEL_USER, CONDITION_NONE},
      {0x30, 2, ACCESS_LEVEL_USER, CONDITION_GRAYOUT},
      {0x30, 3, ACCESS_LEVEL_USER, CONDITION_SUPPRESS},
      {0x30, 3, ACCESS_LEVEL_ADMINISTRATOR, CONDITION_NONE},
      {0x30, 2, ACCESS_LEVEL_UNDECIDED, CONDITION_NONE},
      {0x31, 0, ACCESS_LEVEL_USER, CONDITION_SUPPRESS},
      {0x31, 0, ACCESS_LEVEL_ADMINISTRATOR, CONDITION_SUPPRESS},
      {0x31, 1, ACCESS_LEVEL_USER, CONDITION_NONE},
      {0x31, 1, ACCESS_LEVEL_ADMINISTRATOR, CONDITION_NONE},
      {0x31, 2, ACCESS_LEVEL_USER, CONDITION_GRAYOUT},
  };
  for (const Case &k : cases) {
    CONTROL_INFO *c = ControlOf(k.question);
    // The old level is cleared before the new one is put in, because the cases use the same two
    // controls again and their bits would otherwise mix.
    c->Flags = (c->Flags & ~(UINT32)CONTROL_FLAG_ACCESS_MASK) | (k.level << CONTROL_FLAG_ACCESS_SHIFT);
    gAccessLevel = k.access;
    EXPECT_EQ(EvaluateControlCondition(c), k.code)
        << "question 0x" << std::hex << k.question << ", level " << k.level << ", access " << k.access;
  }
}

// A post manager whose message boxes are recorded.
struct Boxes {
  struct Box {
    std::u16string title, message;
    UINT8 type;
  };
  // Static because MessageBox is called through a plain function pointer and has no object to
  // record into. It keeps its content between uses, so a test clears it first.
  static inline std::vector<Box> shown;
  static EFI_STATUS EFIAPI MessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
    // The texts are copied into strings of the record's own, so they stay readable whatever the
    // caller does with its buffers.
    shown.push_back({(const char16_t *)Title, (const char16_t *)Message, Type});
    return EFI_SUCCESS;
  }
};

TEST_F(ConditionsTest, ChecksFailWhileTheirExpressionHoldsAndShowTheirError) {
  Publish({FormSetList([](IfrBuilder &b) {
    // The numeric opens a scope, so the check inside belongs to the question. Of the two Ends that
    // follow, the first closes the check's expression and the second closes the question.
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
    b.InconsistentIf(kError).EqIdVal(kSwitch, 9).End();
    b.End();
    b.Numeric(Q(0x11, 1), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
    b.NoSubmitIf(kError).EqIdVal(kSwitch, 8).End();
    b.End();
    // A form-level check inside a SUPPRESS_IF: the SUPPRESS_IF decides, whatever the check.
    b.SuppressIf().EqIdVal(kSwitch, 1);
    // The expression is constantly true, so a result of 0 for this check shows that the enclosing
    // SUPPRESS_IF was used instead of it.
    b.InconsistentIf(kPromptC).True().End();
    b.End();
  })});
  ParseAndLoad();
  std::vector<CONTROL_INFO *> inconsistent = Checks(1, CONTROL_KIND_INCONSISTENT);
  std::vector<CONTROL_INFO *> noSubmit = Checks(1, CONTROL_KIND_NO_SUBMIT);
  // Page order makes entry 0 the check inside the question and entry 1 the one at form level.
  ASSERT_EQ(inconsistent.size(), 2u);
  ASSERT_EQ(noSubmit.size(), 1u);
  struct Case {
    UINT64 value;
    UINT8 question_check, form_check, submit_check;
  } cases[] = {
      {0, 0, 0, 0},
      {9, CONDITION_INCONSISTENT, 0, 0},
      {8, 0, 0, CONDITION_NO_SUBMIT},
      {1, 0, CONDITION_SUPPRESS, 0},
  };
  for (const Case &k : cases) {
    Set(kSwitch, k.value);
    EXPECT_EQ(EvaluateControlCondition(inconsistent[0]), k.question_check) << "switch " << k.value;
    EXPECT_EQ(EvaluateControlCondition(inconsistent[1]), k.form_check) << "switch " << k.value;
    EXPECT_EQ(EvaluateControlCondition(noSubmit[0]), k.submit_check) << "switch " << k.value;
  }

  // Without a post manager to show them, failing checks are passed over.
  UINT32 page = 0;
  PageOfForm(1, &page);
  // The value 9 makes the question's check fail, so the FALSE below comes from the missing post
  // manager and not from a check that passed.
  Set(kSwitch, 9);
  EXPECT_FALSE(ShowInconsistencyError(page));

  POST_MANAGER_PROTOCOL post = {};
  post.MessageBox = Boxes::MessageBox;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(machine->boot_services()->InstallProtocolInterface(&handle, &gPostManagerProtocolGuid, EFI_NATIVE_INTERFACE,
                                                                &post),
            EFI_SUCCESS);
  Boxes::shown.clear();
  // With 9 just the inconsistency check fails, with 8 just the submit check, and with 0 neither.
  // Of the six calls from here on two may therefore show a box, and the form-level check must not
  // add a third.
  EXPECT_TRUE(ShowInconsistencyError(page));
  EXPECT_FALSE(ShowNoSubmitError());
  Set(kSwitch, 8);
  EXPECT_FALSE(ShowInconsistencyError(page));
  EXPECT_TRUE(ShowNoSubmitError());
  Set(kSwitch, 0);
  EXPECT_FALSE(ShowInconsistencyError(page));
  EXPECT_FALSE(ShowNoSubmitError());
  ASSERT_EQ(Boxes::shown.size(), 2u);
  EXPECT_EQ(Boxes::shown[0].title, u"Inconsistency error");
  EXPECT_EQ(Boxes::shown[0].message, u"Values do not fit");
  EXPECT_EQ(Boxes::shown[1].title, u"Submit error");
  EXPECT_EQ(Boxes::shown[1].message, u"Values do not fit");
  for (const Boxes::Box &box : Boxes::shown) EXPECT_EQ(box.type, 1) << "one OK button";
  // The protocol structure lives on this function's stack, so it has to be uninstalled before the
  // function returns.
  machine->boot_services()->UninstallProtocolInterface(handle, &gPostManagerProtocolGuid, &post);
}

TEST_F(ConditionsTest, SuppressedOptionsLeaveTheOptionList) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
    b.OneOf(Q(0x40, 2), EFI_IFR_NUMERIC_SIZE_1);
    b.Option(kOptionOff, 0, EFI_IFR_TYPE_NUM_SIZE_8, 10);
    // The condition encloses a single option and not the question, so the question stays and loses
    // just the value 20.
    b.SuppressIf().EqIdVal(kSwitch, 1).Option(kOptionOn, 0, EFI_IFR_TYPE_NUM_SIZE_8, 20).End();
    b.Option(kPromptC, 0, EFI_IFR_TYPE_NUM_SIZE_8, 30);
    b.End();
  })});
  ParseAndLoad();
  // Going from 1 to 2 brings the option back, which shows that the list is built anew on each call
  // and the option is not removed for good.
  struct Case {
    UINT64 value;
    std::vector<UINT64> options;
  } cases[] = {{0, {10, 20, 30}}, {1, {10, 30}}, {2, {10, 20, 30}}};
  for (const Case &k : cases) {
    Set(kSwitch, k.value);
    UINT16 *ids = nullptr;
    UINT64 *values = nullptr;
    UINT32 count = 0;
    ASSERT_EQ(GetOneOfOptionList(ControlOf(0x40), nullptr, &ids, &values, &count, nullptr, nullptr), EFI_SUCCESS);
    // The values come back as 64-bit numbers although the options are one byte wide. They are
    // copied into a vector for the comparison, and both arrays are the caller's to free.
    EXPECT_EQ(std::vector<UINT64>(values, values + count), k.options) << "switch " << k.value;
    FreePoolBuffer(ids);
    FreePoolBuffer(values);
  }
}

TEST_F(ConditionsTest, ReadExpressionsWriteTheQuestionOnEveryEvaluation) {
  // Built by hand because the form is declared with a FormMap here instead of a plain form.
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  b.FormMap(7, {{kPromptB, gEfiHiiStandardFormGuid}});
  b.Numeric(Q(kSwitch, 0), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1);
  // Reads the byte at offset 5 plus one into the question.
  b.Numeric(Q(0x50, 4), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
  // The expression is in postfix order: the byte at offset 5 is pushed, then 1, and ADD replaces
  // both with their sum. The question itself is at offset 4, so storing the result does not change
  // its source.
  b.Read().Get(kStoreId, 5, EFI_IFR_TYPE_NUM_SIZE_8).Uint8(1).Simple(EFI_IFR_ADD_OP).End();
  b.End();
  b.End();
  b.End();
  Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
  ParseAndLoad();
  CONTROL_INFO *c = ControlOf(0x50);
  ASSERT_TRUE(c->Flags & CONTROL_FLAG_VALUE_EXPRESSIONS);
  UINT8 source = 41;
  ASSERT_EQ(SetQuestionValue(c->VariableIndex, 5, 1, &source), EFI_SUCCESS);
  EXPECT_EQ(EvaluateControlCondition(c), CONDITION_NONE);
  EXPECT_EQ(Get(0x50), 42u);
  // A second source value shows that the expression runs again on each evaluation: 41 gave 42, and
  // 99 must now give 100.
  source = 99;
  ASSERT_EQ(SetQuestionValue(c->VariableIndex, 5, 1, &source), EFI_SUCCESS);
  EvaluateControlCondition(c);
  EXPECT_EQ(Get(0x50), 100u);
  // A question without value expressions is not written.
  Set(kSwitch, 3);
  EvaluateControlCondition(ControlOf(kSwitch));
  EXPECT_EQ(Get(kSwitch), 3u);
}

TEST_F(ConditionsTest, DefaultsOfAStoreAndOfAnExpressionAreApplied) {
  Publish({FormSetList([](IfrBuilder &b) {
    b.Numeric(Q(0x60, 8), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true)
        .Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 11)
        .Default(EFI_HII_DEFAULT_CLASS_MANUFACTURING, EFI_IFR_TYPE_NUM_SIZE_8, 22)
        .End();
    // 1 + 11 as a 64-bit result, written into a one-byte question.
    b.Numeric(Q(0x61, 10), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true);
    // The default carries no value of its own; the Value expression inside its scope supplies it.
    // The Ends close the expression, then the default, then the question.
    b.DefaultExpression(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_OTHER);
    b.Value().Simple(EFI_IFR_ONE_OP).Uint8(11).Simple(EFI_IFR_ADD_OP).End();
    b.End();
    b.End();
  })});
  ParseAndLoad();
  CONTROL_INFO *stored = ControlOf(0x60);
  CONTROL_INFO *expression = ControlOf(0x61);
  ASSERT_TRUE(expression->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION);
  UINT64 number = 0;
  // The return value is the width of the result in bytes, 8 for a 64-bit number, while the
  // question it is meant for holds one byte.
  EXPECT_EQ(EvaluateDefaultCondition(expression, &number), 8u);
  EXPECT_EQ(number, 12u);

  struct Case {
    UINT16 store;
    UINT64 stored_value;
  } cases[] = {{EFI_HII_DEFAULT_CLASS_STANDARD, 11}, {EFI_HII_DEFAULT_CLASS_MANUFACTURING, 22}};
  for (const Case &k : cases) {
    // The fill pattern makes a stray write visible, such as the upper seven bytes of the 64-bit
    // result landing behind offset 10.
    Bytes before(64, 0xAA);
    ASSERT_EQ(SetQuestionValue(stored->VariableIndex, 0, 64, before.data()), EFI_SUCCESS);
    // Defaults are applied to the whole page of the control passed in: the call names question
    // 0x60, and the expression default of 0x61 is written too.
    EXPECT_EQ(ApplyQuestionDefault(stored, k.store), EFI_SUCCESS);
    Bytes after = StoreBytes(stored->VariableIndex);
    EXPECT_EQ(after[8], k.stored_value) << "store " << k.store;
    EXPECT_EQ(after[10], 12u) << "the expression's default, whatever the store";
    Bytes expected = before;
    expected[8] = after[8];
    expected[10] = after[10];
    EXPECT_EQ(after, expected) << "only the questions' own bytes change";
  }
  // The page of a control that no package list holds has no defaults to apply.
  CONTROL_INFO copy = *stored;
  copy.PageIndex = 0;
  EXPECT_EQ(ApplyQuestionDefault(&copy, 0), EFI_UNSUPPORTED);
}

class RefTargetsTest : public ConditionsTest {
 protected:
  // The text form of the device path of a driver's handle.
  std::u16string DriverPathText(const fwtools::HiiFormsDriver &driver) {
    // Turns the handle's device path into text so that a REF can name the driver by a string. The
    // text is copied before its buffer is freed.
    EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
    EXPECT_EQ(GetHiiHandleDevicePath(driver.hii_handles()[0], &path), EFI_SUCCESS);
    CHAR16 *text = nullptr;
    EXPECT_EQ(DevicePathToText(path, &text), EFI_SUCCESS);
    std::u16string out = text ? (const char16_t *)text : u"";
    FreePoolBuffer(text);
    return out;
  }
};

// No package list in the test publishes this GUID, so a reference that carries it must be resolved
// by its device path or fall back.
constexpr EFI_GUID kUnknownFormSet = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

TEST_F(RefTargetsTest, EachFormOfRefLeadsWhereItsFieldsSay) {
  // The other driver's form set: forms 1 and 5, question 0x51 on form 5.
  fwtools::IfrStrings strings = FixtureStrings();
  uint16_t pathString = strings.Add(u"");  // filled in once the driver's path is known
  uint16_t badPathString = strings.Add(u"VenHw(00000000-0000-0000-0000-000000000000)");
  // Opens the first form and leaves the body to fill it. A body may close that form and open
  // others but must leave its last one open, because the two Ends here close that form and the
  // form set.
  auto list = [&](const std::function<void(IfrBuilder &)> &body, const EFI_GUID &guid, const EFI_GUID &listGuid,
                  uint16_t firstForm) {
    IfrBuilder b;
    b.FormSet(guid, kTitle, kHelp).Class(1).SubClass(0);
    b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
    b.Form(firstForm, kTitle);
    body(b);
    b.End();
    b.End();
    return fwtools::FormsPackageList(listGuid, b.FormsPackage(), strings.Packages());
  };
  fwtools::HiiFormsDriver &other = Publish({list(
      [](IfrBuilder &b) {
        b.CheckBox(Q(0x50, 0), 0);
        b.End();
        b.Form(5, kPromptB).CheckBox(Q(0x51, 1), 0);
      },
      kOtherFormSetGuid, kKolluxGuid, 1)});
  std::u16string otherPath = DriverPathText(other);
  ASSERT_FALSE(otherPath.empty());
  // Has to happen before the second list is built, since that is when the strings are packed
  // again. The id handed out earlier stays the same, so the references below can use it.
  strings.Set(pathString, otherPath);

  // Builds the body of a default opcode: two bytes of default id, low byte first, one byte of
  // type, then the packed reference, which is question, form, form set GUID and device path
  // string.
  auto hiiRef = [&](uint16_t question, uint16_t form, const EFI_GUID &formSet, uint16_t devicePath) {
    EFI_HII_REF ref = {question, form, formSet, devicePath};
    Bytes bytes(sizeof(ref));
    memcpy(bytes.data(), &ref, sizeof(ref));
    Bytes op = {uint8_t(EFI_HII_DEFAULT_CLASS_STANDARD), 0, EFI_IFR_TYPE_REF};
    op.insert(op.end(), bytes.begin(), bytes.end());
    return op;
  };
  Publish({list(
      [&](IfrBuilder &b) {
        b.Ref(Q(0x60, 0, 0), 2);
        b.Ref2(Q(0x61, 0, 0), 2, 0x70);
        b.Ref3(Q(0x62, 0, 0), 5, 0x51, kOtherFormSetGuid);
        b.Ref3(Q(0x63, 0, 0), 3, 0x71, kUnknownFormSet);
        // The form set is unknown on purpose, so the device path alone must find the other driver.
        // The next reference reverses this, with a known form set and a path that no driver has.
        b.Ref4(Q(0x64, 0, 0), 5, 0x51, kUnknownFormSet, pathString);
        b.Ref4(Q(0x65, 0, 0), 5, 0x51, kOtherFormSetGuid, badPathString);
        b.Ref4(Q(0x66, 0, 0), 5, 0x51, kOtherFormSetGuid, 0);
        // 13 bytes: the EFI_HII_REF of the standard default names the target.
        b.Ref5(Q(0x67, 20), true).Op(EFI_IFR_DEFAULT_OP, hiiRef(0x51, 5, kOtherFormSetGuid, 0)).End();
        b.Ref5(Q(0x68, 20), true).Op(EFI_IFR_DEFAULT_OP, hiiRef(0x51, 5, kUnknownFormSet, pathString)).End();
        b.Ref5(Q(0x69, 20), true).Op(EFI_IFR_DEFAULT_OP, hiiRef(0x99, 5, kOtherFormSetGuid, 0)).End();
        b.Ref5(Q(0x6A, 20), true).Op(EFI_IFR_DEFAULT_OP, hiiRef(0x51, 5, kUnknownFormSet, 0)).End();
        b.End();
        b.Form(2, kPromptB).CheckBox(Q(0x70, 1), 0).End();
        b.Form(3, kPromptC).CheckBox(Q(0x71, 2), 0);
      },
      kFormSetGuid, kListGuid, 1)});
  // The targets are resolved while parsing, so this test does not load the variable cache.
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);

  UINT32 referring = 0, form2 = 0, form3 = 0;
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    // Both form sets have a form 1, so the handle must tell them apart. Forms 2 and 3 exist just
    // in the second list and form 5 just in the first. Page indexes are searched from 1, so 0 can
    // stand for not found.
    if (page->FormId == 1 && page->HiiHandle == (UINT64)(UINTN)drivers[1]->hii_handles()[0]) referring = p;
    if (page->FormId == 2) form2 = p;
    if (page->FormId == 3) form3 = p;
  }
  UINT32 form5 = 0;
  PageOfForm(5, &form5);
  ASSERT_NE(form5, 0u);
  ASSERT_NE(referring, 0u);
  // The two ways back to the referring page differ in the question id: the unknown device path of
  // 0x65 keeps 0x51, while the failed references of 0x69 and 0x6A end with 0. An unknown form set
  // in 0x63 still finds form 3 in its own set.
  struct Case {
    const char *what;
    uint16_t question;
    UINT32 target;
    uint16_t target_question;
  } cases[] = {
      {"15 bytes: the form", 0x60, form2, 0},
      {"17 bytes: and the question", 0x61, form2, 0x70},
      {"33 bytes: another form set", 0x62, form5, 0x51},
      {"33 bytes, unknown form set: the form of its own set", 0x63, form3, 0x71},
      {"35 bytes: the driver of the device path", 0x64, form5, 0x51},
      {"35 bytes, a path no driver has: back to its own page", 0x65, referring, 0x51},
      {"35 bytes, device path 0: the form set decides", 0x66, form5, 0x51},
      {"13 bytes, form set in the value", 0x67, form5, 0x51},
      {"13 bytes, device path in the value", 0x68, form5, 0x51},
      {"13 bytes, question not on the target", 0x69, referring, 0},
      {"13 bytes, unknown form set", 0x6A, referring, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    CONTROL_INFO *c = ControlOf(k.question);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TargetPageIndex, k.target);
    EXPECT_EQ(c->RefQuestionId, k.target_question);
  }
  EXPECT_EQ(GetPageInfo(form5)->ParentPageIndex, referring) << "a page reached from another form set goes back there";
  // Question 0x70 is a checkbox, so it has no target to build.
  EXPECT_EQ(BuildRefTarget(referring, ControlOf(0x70)), EFI_INVALID_PARAMETER) << "not a REF";
}

}  // namespace
}  // namespace forms_test
