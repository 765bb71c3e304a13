// The walk of a form's body: each statement, question and check becomes the control a page
// shows, with its variable, width, defaults, flags and conditions.
#include "tests/forms_support/forms_fixture.h"

#include "forms/form_body.h"
#include "forms/question_values.h"

namespace forms_test {
namespace {

// Builds form bodies in memory with IfrBuilder, publishes them as a driver's package list, runs
// the real parse and compares the resulting control records with what the ops asked for. ParseForm
// does the publishing and parsing and hands back the page of form 1; Controls then gives that
// page's records by position, while ControlOf finds a record by question id. Tests that need
// several forms, a condition around a form or a form map assemble the form set by hand and publish
// it themselves. Results live in the global gFormModel, so a test has to publish before it parses
// and parse before it looks anything up.
class BodyWalkTest : public FormsTest {
 protected:
  // Parses one form set whose first form holds `body`; the page of form 1.
  PAGE_INFO *ParseForm(const std::function<void(IfrBuilder &)> &body) {
    // The body runs with form 1 already open and has to leave one form open at its end, because
    // FormSetList closes the last form and the form set. A body that adds form 2 therefore ends
    // form 1 itself and leaves form 2 unclosed.
    Publish({FormSetList(body)});
    // EXPECT is used since ASSERT cannot return from a function that has a return value. After a
    // failure the test carries on and may receive a null page.
    EXPECT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    PAGE_INFO *page = PageOfForm(1);
    EXPECT_NE(page, nullptr);
    return page;
  }
};

TEST_F(BodyWalkTest, EveryStatementAndQuestionBecomesItsControl) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    b.Subtitle(kPromptA);
    b.Text(kPromptB, kHelp, kPromptC);
    b.OneOf(Q(0x10, 0), EFI_IFR_NUMERIC_SIZE_1).Option(kOptionOff, 0, 0, 0).Option(kOptionOn, 0, 0, 1).End();
    b.CheckBox(Q(0x11, 1), 0);
    // The display flag shares a byte with the size bits, so this case also shows that hexadecimal
    // display does not disturb the width of 2.
    b.Numeric(Q(0x12, 2), EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_HEX, 0, 1000, 5);
    // The maximum counts characters of two bytes each: 20 characters give the expected width of
    // 40, just as the string's maximum of 4 gives 8.
    b.Password(Q(0x13, 4), 0, 20);
    b.Action(Q(0x14, 0, 0), kConfig);
    b.ResetButton(kPromptC, kHelp, EFI_HII_DEFAULT_CLASS_STANDARD);
    b.Ref(Q(0x15, 0, 0), 2);
    // Offsets are laid out so that values do not overlap: the date fills 44 to 47, the time 48 to
    // 50 and the string 51 to 58, before the ordered list at 60.
    b.Date(Q(0x16, 44), QF_DATE_STORAGE_NORMAL);
    b.Time(Q(0x17, 48), QF_TIME_STORAGE_NORMAL);
    b.String(Q(0x18, 51), 0, 4);
    // The width follows the maximum of 4 entries at one byte each, not the two options present, so
    // 4 bytes are expected.
    b.OrderedList(Q(0x19, 60), 4).Option(kOptionOff, 0, 0, 1).Option(kOptionOn, 0, 0, 2).End();
    b.End();  // form 1
    b.Form(2, kPromptB);
  });
  // Rows stand in the order of the ops above, as the loop pairs row i with control i. An op added
  // to the body needs its row at the same place.
  struct Case {
    UINT16 kind;
    UINT16 question;
    UINT16 prompt;
    UINT16 help;
    UINT16 offset;
    UINT16 width;  // GetControlValueWidth
  } cases[] = {
      {CONTROL_KIND_SUBTITLE, 0, kPromptA, 0, 0, 0},    {CONTROL_KIND_TEXT, 0, kPromptB, kHelp, 0, 2},
      {CONTROL_KIND_ONE_OF, 0x10, kPromptA, kHelp, 0, 1}, {CONTROL_KIND_CHECKBOX, 0x11, kPromptA, kHelp, 1, 1},
      {CONTROL_KIND_NUMERIC, 0x12, kPromptA, kHelp, 2, 2}, {CONTROL_KIND_PASSWORD, 0x13, kPromptA, kHelp, 4, 40},
      {CONTROL_KIND_ACTION, 0x14, kPromptA, kHelp, 0, 0},   {CONTROL_KIND_RESET_BUTTON, 0, kPromptC, kHelp, 0, 0},
      {CONTROL_KIND_SUBMENU, 0x15, kPromptA, kHelp, 0, 0},  {CONTROL_KIND_DATE, 0x16, kPromptA, kHelp, 44, 4},
      {CONTROL_KIND_TIME, 0x17, kPromptA, kHelp, 48, 3},    {CONTROL_KIND_STRING, 0x18, kPromptA, kHelp, 51, 8},
      {CONTROL_KIND_ORDERED_LIST, 0x19, kPromptA, kHelp, 60, 4},
  };
  std::vector<CONTROL_INFO *> controls = Controls(page);
  // This has to stop the test on a mismatch, because the code below indexes both lists by fixed
  // positions.
  ASSERT_EQ(controls.size(), std::size(cases));
  UINT32 store = 0;
  // Index 0 means no variable, so the one-of must have a real one before its index serves as the
  // reference for the other stored questions.
  ASSERT_TRUE(controls[2]->VariableIndex != 0);
  store = controls[2]->VariableIndex;
  EXPECT_EQ(std::u16string(GetVariableInfo(store)->Name), u"TestStore");
  for (size_t i = 0; i < controls.size(); i++) {
    SCOPED_TRACE("control " + std::to_string(i));
    const CONTROL_INFO *c = controls[i];
    EXPECT_EQ(c->Kind, cases[i].kind);
    EXPECT_EQ(c->QuestionId, cases[i].question);
    EXPECT_EQ(c->PromptStringId, cases[i].prompt);
    EXPECT_EQ(c->HelpStringId, cases[i].help);
    EXPECT_EQ(GetControlValueWidth(c), cases[i].width);
    EXPECT_EQ(c->PageIndex, 1);
    EXPECT_TRUE(c->Flags & CONTROL_FLAG_PARSED);
    // Storage is compared just for controls that have some. A text has width 2 yet no variable, so
    // width alone cannot decide.
    if (cases[i].width && c->Kind != CONTROL_KIND_TEXT) {
      EXPECT_EQ(c->VariableIndex, store);
      EXPECT_EQ(GetControlVarOffset(c), cases[i].offset);
    }
  }
  // A REF leads to the page its form becomes; other controls lead nowhere.
  UINT32 form2;
  // PageOfForm fills form2, and the ASSERT keeps the uninitialised index from being compared when
  // the form has no page.
  ASSERT_NE(PageOfForm(2, &form2), nullptr);
  EXPECT_EQ(controls[8]->TargetPageIndex, form2);
  EXPECT_EQ(controls[2]->TargetPageIndex, CONTROL_TARGET_NONE);
  // The ACTION and the RESET_BUTTON have no storage of their own.
  EXPECT_EQ(controls[7]->VariableIndex, 0u);
}

TEST_F(BodyWalkTest, RefFieldsAreReadOnlyWhenTheOpHoldsThem) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    // The op header takes 2 bytes and the question header 11, which makes 13. A form id brings the
    // op to 15 and a question id to 17, so the op's length tells which fields exist.
    b.Ref5(Q(0x20, 0, 0));                // 13 bytes: no form id
    b.Ref(Q(0x21, 0, 0), 2);              // 15 bytes
    b.Ref2(Q(0x22, 0, 0), 2, 0x0777);     // 17 bytes: a question of the target
    b.Ref(Q(0x23, 0, 0), 0);              // form id 0: the form itself
    b.End();
    b.Form(2, kPromptB);
  });
  std::vector<CONTROL_INFO *> c = Controls(page);
  ASSERT_EQ(c.size(), 4u);
  UINT32 form2;
  ASSERT_NE(PageOfForm(2, &form2), nullptr);
  // Reading a form id here would take bytes of the following op as the target.
  EXPECT_EQ(c[0]->TargetPageIndex, CONTROL_TARGET_NONE);
  EXPECT_EQ(c[0]->RefQuestionId, 0);
  EXPECT_EQ(c[1]->TargetPageIndex, form2);
  EXPECT_EQ(c[1]->RefQuestionId, 0);
  EXPECT_EQ(c[2]->TargetPageIndex, form2);
  EXPECT_EQ(c[2]->RefQuestionId, 0x0777);
  // Page 1 belongs to form 1, which holds the REF, so form id 0 resolves to the page the control
  // is on.
  EXPECT_EQ(c[3]->TargetPageIndex, 1);
}

TEST_F(BodyWalkTest, ResetButtonIsAStatementWithoutQuestionOrStorage) {
  // The default id 0x1234 sits where a question would have its id. Taking it for one would give a
  // QuestionId of 0x1234 instead of 0.
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) { b.ResetButton(kPromptC, kHelp, 0x1234); });
  std::vector<CONTROL_INFO *> c = Controls(page);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->Kind, CONTROL_KIND_RESET_BUTTON);
  EXPECT_EQ(c[0]->QuestionId, 0) << "the default id at +6 is not a question id";
  EXPECT_EQ(c[0]->PromptStringId, kPromptC);
  EXPECT_EQ(c[0]->ValueWidth, 0);
}

TEST_F(BodyWalkTest, QuestionShorterThanItsLayoutMakesNoControl) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    b.CheckBox(Q(0x30, 0), 0);
    // A NUMERIC of 8-byte values cut off after its minimum.
    Bytes body = {kPromptA, 0, kHelp, 0, 0x31, 0, kStoreId, 0, 8, 0, 0, EFI_IFR_NUMERIC_SIZE_8, 1, 2, 3, 4, 5, 6, 7, 8};
    // The body has 20 bytes, so the op is 22 long where a NUMERIC with three 8-byte values needs
    // 38. Its length is consistent with the bytes present, which lets the walk step over it to the
    // next op.
    b.Op(EFI_IFR_NUMERIC_OP, body);
    b.CheckBox(Q(0x32, 1), 0);
  });
  std::vector<CONTROL_INFO *> c = Controls(page);
  // The checkbox after the short op proves that one unusable question costs its own control and
  // not the rest of the form.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->QuestionId, 0x30);
  EXPECT_EQ(c[1]->QuestionId, 0x32);
}

TEST_F(BodyWalkTest, ConditionOfAControlIsItsOutermostEnclosingCondition) {
  const UINT8 *ops = nullptr;
  size_t suppress = 0, grayout = 0;
  PAGE_INFO *page = ParseForm([&](IfrBuilder &b) {
    b.CheckBox(Q(0x40, 0), 0);  // outside any condition
    // Taken before the op is written, so the offset is that of the SUPPRESS_IF itself and can be
    // compared with the Condition pointer later.
    suppress = b.Offset();
    b.SuppressIf().EqIdVal(0x40, 1);
    b.CheckBox(Q(0x41, 1), 0);
    grayout = b.Offset();
    b.GrayOutIf().EqIdVal(0x40, 0);
    b.CheckBox(Q(0x42, 2), 0);
    // The first End closes the GRAY_OUT_IF and the second the SUPPRESS_IF, leaving the last
    // checkbox outside both.
    b.End();
    b.End();
    b.CheckBox(Q(0x43, 3), 0);
  });
  // Builder offsets count from the first op, while FormsPackage starts with the 4-byte package
  // header, hence the 4.
  ops = gFormModel.PackageLists[0].FormsPackage + 4;
  std::vector<CONTROL_INFO *> c = Controls(page);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0]->Condition, nullptr);
  EXPECT_EQ(c[1]->Condition, ops + suppress);
  EXPECT_EQ(c[2]->Condition, ops + suppress) << "nested conditions keep the outermost one";
  EXPECT_EQ(c[3]->Condition, nullptr) << "the condition closed before it";
  (void)grayout;
}

TEST_F(BodyWalkTest, ConditionAroundAWholeFormIsTheConditionOfEachOfItsControls) {
  // Assembled by hand because FormSetList opens form 1 itself and leaves no room for a condition
  // around a form.
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  b.Form(1, kTitle).Ref(Q(0x50, 0, 0), 2).End();
  size_t suppress = b.Offset();
  b.SuppressIf().True();
  // The two Ends close the GRAY_OUT_IF and form 2. The SUPPRESS_IF stays open until the End that
  // follows, so form 3 lies outside it.
  b.Form(2, kPromptA).CheckBox(Q(0x51, 0), 0).GrayOutIf().False().CheckBox(Q(0x52, 1), 0).End().End();
  b.End();
  b.Form(3, kPromptB).CheckBox(Q(0x53, 2), 0).End();
  b.End();
  Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  const UINT8 *ops = gFormModel.PackageLists[0].FormsPackage + 4;
  // The condition is a constant TRUE and the control still has its record: the parse notes where
  // the condition is and does not drop what it hides.
  EXPECT_EQ(ControlOf(0x51)->Condition, ops + suppress);
  // This checkbox is also inside a GRAY_OUT_IF within the form, yet the condition around the form
  // is further out and wins.
  EXPECT_EQ(ControlOf(0x52)->Condition, ops + suppress);
  EXPECT_EQ(ControlOf(0x53)->Condition, nullptr);
}

TEST_F(BodyWalkTest, LockedOpMakesThatAndEveryLaterControlOfTheFormReadOnly) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    b.CheckBox(Q(0x60, 0), 0);
    b.Locked();
    b.CheckBox(Q(0x61, 1), 0);
    b.OneOf(Q(0x62, 2), 0).Option(kOptionOff, 0, 0, 0).End();
  });
  std::vector<CONTROL_INFO *> c = Controls(page);
  // Three questions make four records, because the LOCKED op takes a place in the list as a record
  // of kind NONE.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_FALSE(c[0]->Flags & CONTROL_FLAG_READ_ONLY);
  EXPECT_EQ(c[1]->Kind, CONTROL_KIND_NONE);
  EXPECT_TRUE(c[1]->Flags & CONTROL_FLAG_READ_ONLY);
  EXPECT_TRUE(c[2]->Flags & CONTROL_FLAG_READ_ONLY);
  EXPECT_TRUE(c[3]->Flags & CONTROL_FLAG_READ_ONLY);
}

TEST_F(BodyWalkTest, ChecksInAQuestionsScopeFollowItAsRecordsOfTheirOwn) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    // The option leaves the ONE_OF scope open, so the check that follows is inside it. The chained
    // End closes the check and the separate End the question.
    b.OneOf(Q(0x70, 0), 0).Option(kOptionOff, 0, 0, 0);
    b.InconsistentIf(kError).EqIdVal(0x70, 3).End();
    b.End();
    // The last argument opens a scope, without which the two checks would stand beside the
    // question instead of inside it.
    b.Numeric(Q(0x71, 2), EFI_IFR_NUMERIC_SIZE_1, 0, 9, 1, true);
    b.InconsistentIf(kError).EqIdVal(0x71, 4).End();
    b.NoSubmitIf(kError).EqIdVal(0x71, 5).End();
    b.End();
    b.CheckBox(Q(0x72, 3), 0);
  });
  std::vector<UINT16> kinds;
  for (CONTROL_INFO *c : Controls(page)) kinds.push_back(c->Kind);
  // A scope holding both kinds of check is walked once for each kind.
  std::vector<UINT16> expected = {CONTROL_KIND_ONE_OF,       CONTROL_KIND_INCONSISTENT, CONTROL_KIND_NUMERIC,
                                  CONTROL_KIND_INCONSISTENT, CONTROL_KIND_NO_SUBMIT,    CONTROL_KIND_INCONSISTENT,
                                  CONTROL_KIND_NO_SUBMIT,    CONTROL_KIND_CHECKBOX};
  EXPECT_EQ(kinds, expected);
  CONTROL_INFO *check = Controls(page)[1];
  // A check is no question, so there is no question op to point at; its own op is reached through
  // Condition.
  EXPECT_EQ(check->QuestionOp, nullptr);
  ASSERT_NE(check->Condition, nullptr);
  EXPECT_EQ(check->Condition[0], EFI_IFR_INCONSISTENT_IF_OP) << "a check outside other conditions points at itself";
  // Ops inside the scopes of earlier questions are counted for the ones that follow.
  EXPECT_EQ(Controls(page)[0]->Sequence, 0);
  // Position 7 is the final checkbox and position 2 the first NUMERIC. The checks between them
  // must move the sequence on, even though they are not questions.
  EXPECT_GT(Controls(page)[7]->Sequence, Controls(page)[2]->Sequence);
}

TEST_F(BodyWalkTest, DefaultsOfBothStoresAndEveryDefaultOp) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    // Two DEFAULT ops: the standard store and the manufacturing store of this family (0x20).
    b.Numeric(Q(0x80, 0), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1, true);
    b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_16, 40);
    b.Default(0x20, EFI_IFR_TYPE_NUM_SIZE_16, 60);
    b.End();
    // The standard's own manufacturing store id.
    b.Numeric(Q(0x81, 2), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true);
    b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_NUM_SIZE_8, 7);
    b.Default(EFI_HII_DEFAULT_CLASS_MANUFACTURING, EFI_IFR_TYPE_NUM_SIZE_8, 9);
    b.End();
    // Only a standard default: the manufacturing value is the standard one.
    b.OneOf(Q(0x82, 3), 0).Option(kOptionOff, 0, 0, 0).Option(kOptionOn, EFI_IFR_OPTION_DEFAULT, 0, 1).End();
    // Check box flags.
    b.CheckBox(Q(0x83, 4), EFI_IFR_CHECKBOX_DEFAULT_MFG);
    // A default from the VALUE expression in its scope.
    b.Numeric(Q(0x84, 5), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true);
    // Of the two chained Ends the first closes VALUE and the second DEFAULT; the question's own
    // scope is closed by the End below. The constant 33 also serves as the manufacturing value, as
    // no such default is given.
    b.DefaultExpression(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_OTHER).Value().Uint8(33).End().End();
    b.End();
    // A default of type "other" without a constant to take is an expression default.
    b.Numeric(Q(0x85, 6), EFI_IFR_NUMERIC_SIZE_1, 0, 100, 1, true);
    // THIS has no constant to fold, so both values stay 0 and the expression flag is set, while
    // the op still counts as one entry.
    b.DefaultExpression(EFI_HII_DEFAULT_CLASS_STANDARD, EFI_IFR_TYPE_OTHER).Value().This().End().End();
    b.End();
  });
  struct Case {
    UINT16 question;
    UINT16 width;
    UINT64 standard;
    UINT64 manufacturing;
    UINT8 entries;
    BOOLEAN expression;
  } cases[] = {
      {0x80, 2, 40, 60, 2, FALSE}, {0x81, 1, 7, 9, 2, FALSE}, {0x82, 1, 1, 1, 0, FALSE},
      {0x83, 1, 0, 1, 0, FALSE},   {0x84, 1, 33, 33, 1, FALSE}, {0x85, 1, 0, 0, 1, TRUE},
  };
  (void)page;
  for (const Case &k : cases) {
    SCOPED_TRACE("question " + std::to_string(k.question));
    CONTROL_INFO *c = ControlOf(k.question);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->DefaultWidth, k.width);
    // Zeroed first because the copy fills just the low 1 or 2 bytes, and the comparison covers all
    // 64 bits.
    UINT64 standard = 0, manufacturing = 0;
    memcpy(&standard, StdDefault(c), c->DefaultWidth);
    memcpy(&manufacturing, MfgDefault(c), c->DefaultWidth);
    EXPECT_EQ(standard, k.standard);
    EXPECT_EQ(manufacturing, k.manufacturing);
    EXPECT_EQ(c->DefaultCount, k.entries);
    EXPECT_EQ((c->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) != 0, k.expression != 0);
  }
  // The entries keep their store ids and values in op order.
  CONTROL_INFO *c = ControlOf(0x80);
  // Two values of DefaultWidth bytes come first, then the entries, each a 2-byte store id and a
  // value. With width 2 the first entry is at byte 4 and the second at byte 8.
  const UINT8 *entry = c->Defaults + 2 * c->DefaultWidth;
  UINT16 store, value;
  memcpy(&store, entry, 2);
  memcpy(&value, entry + 2, 2);
  EXPECT_EQ(store, 0);
  EXPECT_EQ(value, 40);
  memcpy(&store, entry + 4, 2);
  memcpy(&value, entry + 6, 2);
  EXPECT_EQ(store, 0x20);
  EXPECT_EQ(value, 60);
}

TEST_F(BodyWalkTest, QuestionFlagsAndRefreshPeriods) {
  static const EFI_GUID kGroup = {0x11AA22BB, 0x33CC, 0x44DD, {1, 2, 3, 4, 5, 6, 7, 8}};
  ParseForm([](IfrBuilder &b) {
    b.CheckBox(Q(0x90, 0, kStoreId, EFI_IFR_FLAG_READ_ONLY | EFI_IFR_FLAG_CALLBACK | EFI_IFR_FLAG_RESET_REQUIRED), 0);
    // A period of 2 seconds is stored as 10, five units to the second. The 60 seconds of the next
    // question would make 300, which is held at 255, the most the table expects.
    b.Numeric(Q(0x91, 1), 0, 0, 9, 1, true).Refresh(2).End();
    b.Numeric(Q(0x92, 2), 0, 0, 9, 1, true).Refresh(60).End();
    // Neither this date nor the ACTION below has a REFRESH op, yet both get a period: 5 for a date
    // kept in the system clock, 1 for the ACTION inside the condition.
    b.Date(Q(0x93, 0, 0), QF_DATE_STORAGE_TIME);
    b.SuppressIf().EqIdVal(0x90, 11);
    b.Action(Q(0x94, 0, 0), 0);
    b.End();
    // Refresh by event group sets a flag and leaves the period at 0, so the two ways of refreshing
    // stay distinguishable.
    b.OneOf(Q(0x95, 3), 0).Option(kOptionOff, 0, 0, 0).RefreshId(kGroup).End();
    // The GUID op must lie in the checkbox's scope to mark it, hence the scope argument and the
    // End.
    b.CheckBox(Q(0x96, 4), 0, true).Guid(gMarkedCheckboxGuid).End();
  });
  struct Case {
    UINT16 question;
    UINT32 refresh;
    UINT32 flags;
  } cases[] = {
      {0x90, 0, CONTROL_FLAG_READ_ONLY | CONTROL_FLAG_INTERACTIVE | CONTROL_FLAG_RESET_REQUIRED},
      {0x91, 10, 0},
      {0x92, 255, 0},
      {0x93, 5, 0},
      {0x94, 1, 0},
      {0x95, 0, CONTROL_FLAG_REFRESH_ID},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE("question " + std::to_string(k.question));
    CONTROL_INFO *c = ControlOf(k.question);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((c->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT, k.refresh);
    // Masked to the flags under test, since every parsed control may carry others, such as the
    // parsed flag.
    EXPECT_EQ(c->Flags & (CONTROL_FLAG_READ_ONLY | CONTROL_FLAG_INTERACTIVE | CONTROL_FLAG_RESET_REQUIRED |
                          CONTROL_FLAG_REFRESH_ID),
              k.flags);
  }
  EXPECT_EQ(ControlOf(0x96)->Kind, CONTROL_KIND_MARKED_CHECKBOX);
  EXPECT_EQ(ControlOf(0x90)->Kind, CONTROL_KIND_CHECKBOX);
}

TEST_F(BodyWalkTest, StatementsInASubtitlesScopeAreControlsOfTheForm) {
  PAGE_INFO *page = ParseForm([](IfrBuilder &b) {
    b.Subtitle(kPromptA, 0, EFI_IFR_FLAGS_HORIZONTAL, true);
    b.CheckBox(Q(0xA0, 0), 0);
    b.CheckBox(Q(0xA1, 1), 0);
    // Closes the subtitle's scope and not the form, so the text after it still belongs to the same
    // page.
    b.End();
    b.Text(kPromptB, kHelp);
  });
  std::vector<UINT16> kinds;
  for (CONTROL_INFO *c : Controls(page)) kinds.push_back(c->Kind);
  EXPECT_EQ(kinds, (std::vector<UINT16>{CONTROL_KIND_SUBTITLE, CONTROL_KIND_CHECKBOX, CONTROL_KIND_CHECKBOX,
                                        CONTROL_KIND_TEXT}));
}

TEST_F(BodyWalkTest, ValueExpressionsOfAStandardFormMapPage) {
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  // A form map lists pairs of title and method GUID. The standard form GUID stands second here, so
  // the parser has to look past the first pair to find it.
  b.FormMap(7, {{kPromptA, kStoreGuid}, {kPromptB, gEfiHiiStandardFormGuid}});
  // The first End closes READ and the second the question. The READ expression is what earns this
  // control its flag.
  b.Numeric(Q(0xB0, 0), 0, 0, 9, 1, true).Read().Get(kStoreId, 1, EFI_IFR_TYPE_NUM_SIZE_8).End().End();
  // This question has a scope as well, but it holds a REFRESH op, so a scope alone must not set
  // the value expression flag.
  b.Numeric(Q(0xB1, 1), 0, 0, 9, 1, true).Refresh(1).End();
  b.End();
  b.End();
  Publish({fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages())});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  PAGE_INFO *page = PageOfForm(7);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Flags & PAGE_FLAG_FORM_MAP);
  EXPECT_TRUE(ControlOf(0xB0)->Flags & CONTROL_FLAG_VALUE_EXPRESSIONS);
  EXPECT_FALSE(ControlOf(0xB1)->Flags & CONTROL_FLAG_VALUE_EXPRESSIONS);
}

}  // namespace
}  // namespace forms_test
