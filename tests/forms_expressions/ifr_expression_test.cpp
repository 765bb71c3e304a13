// The IFR expression evaluator of conditions and VALUE ops, its operators as the
// value-expression evaluator applies them, and its scratch strings.
#include <string>

#include "common/pool.h"
#include "forms/ifr_expression.h"
#include "forms/ifr_walk.h"
#include "tests/forms_support/forms_fixture.h"

namespace forms_test {
namespace {

// Strings of the expression fixtures, after the fixture's own.
enum : uint16_t {
  // Numbering starts at kStringCount because FixtureStrings() supplies the ids below it.
  // ExpressionFormSet adds its texts in exactly this order, so a new name needs its text at the
  // same position there, or the later names point at the wrong strings.
  kHex = kStringCount, kHexMixed, kDigits, kTrueUpper, kTrueLower, kHello, kHelloAgain, kWorld, kLetterL,
  kCsv, kComma, kRangeDigits, kPattern, kPathText,
};

// Wraps the caller's ops in one form set with one 64-byte varstore and form 1, then packs forms
// and strings into a package list. Question offsets plus widths used by the tests have to stay
// within those 64 bytes.
Bytes ExpressionFormSet(const std::function<void(IfrBuilder &)> &body, const std::u16string &path_text = u"") {
  IfrBuilder b;
  b.FormSet(kFormSetGuid, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  b.Form(1, kTitle);
  body(b);
  // The first END closes the form, the second the form set; `body` has to close any scope it opens
  // itself, or these two would close the wrong ones.
  b.End();
  b.End();
  fwtools::IfrStrings s = FixtureStrings();
  // One text per enum name from kHex to kPattern. "Hello" is listed twice so that kHello and
  // kHelloAgain are two ids with the same text, which separates comparing texts from comparing
  // ids.
  for (const char16_t *t : {u"x0x1F", u"0X1f", u"123", u"TRUE", u"true", u"Hello", u"Hello", u"World", u"l",
                            u"a,bb,ccc", u",", u"09", u"H*o"})
    s.Add(t);
  // Added last because kPathText is the last name of the enum. Tests that pass no path still get a
  // text under that id.
  s.Add(path_text.empty() ? u"none" : path_text);
  return fwtools::FormsPackageList(kListGuid, b.FormsPackage(), s.Packages());
}

// What one evaluation returned: its status, the resulting value and the number of IFR bytes
// consumed, counted from the condition's head.
struct Outcome {
  EFI_STATUS status;
  EXPR_VALUE value;
  UINTN length;
};

// Tests go through a fixed order: Build publishes and parses a form, SetQuestion stores the values
// the expression reads, Run evaluates the condition of the TEXT. Text then resolves a string
// result while that form is still published.
class IfrExpressionTest : public FormsTest {
 protected:
  // Publishes a form with questions 0x10 (u16 at 10) and 0x11 (u16 at 12), a string
  // question 0x12 (at 20), then `ops` under a SUPPRESS_IF around a TEXT, and parses it.
  void Build(const std::function<void(IfrBuilder &)> &ops, const std::function<void(IfrBuilder &)> &extra = nullptr,
             const std::u16string &path_text = u"") {
    // A test may call Build several times, and the tables do so for each row, so the machine is
    // restarted first. Set question values after Build and look controls up again rather than
    // keeping pointers from the previous form.
    StopMachine();
    StartMachine();
    Publish({ExpressionFormSet(
        [&](IfrBuilder &b) {
          // The two questions occupy bytes 10-11 and 12-13 of the varstore, so storing one leaves
          // the other unchanged.
          b.Numeric(Q(0x10, 10), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1);
          b.Numeric(Q(0x11, 12), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1);
          // Extra questions and rules come before the SUPPRESS_IF and thus outside its scope.
          // Inside it they would become part of the byte stream whose expression and length are
          // being tested.
          if (extra) extra(b);
          b.SuppressIf();
          // The ops are in postfix order, operands before their operator, and directly follow the
          // SUPPRESS_IF header. The TEXT after them ends the expression and gives the parser a
          // control to attach the condition to.
          ops(b);
          b.Text(kPromptC, kHelp);
          b.End();
        },
        path_text)});
    // A failing ASSERT returns from Build alone and the calling test goes on. That is one reason
    // why Run checks for a missing control instead of dereferencing it at once.
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  // Stores two bytes, which suits questions 0x10 and 0x11. Tests with one-byte or four-byte
  // questions call SetQuestionValue themselves with the matching width.
  void SetQuestion(uint16_t id, UINT64 value) {
    CONTROL_INFO *c = ControlOf(id);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SetQuestionValue(c->VariableIndex, GetQuestionVarOffset(c->QuestionOp), 2, &value), EFI_SUCCESS);
  }

  // The TEXT control under the SUPPRESS_IF.
  CONTROL_INFO *Conditioned() {
    // Takes the first TEXT that has a condition, searching from page 1 on. A second conditioned
    // TEXT placed earlier by `extra` would be found instead of the one Build adds.
    for (UINT32 p = 1; p < GetPageCount(); p++)
      for (CONTROL_INFO *c : Controls(GetPageInfo(p)))
        if (c->Kind == CONTROL_KIND_TEXT && c->Condition) return c;
    // Run reports a null result as a test failure. Text and StringCount dereference the result
    // directly, so they need a Build that succeeded.
    return nullptr;
  }

  // Evaluates the condition of the given control, or of the TEXT from Build when none is given. It
  // can be called repeatedly on one form, with question values changed in between.
  Outcome Run(const CONTROL_INFO *control = nullptr) {
    const CONTROL_INFO *c = control ? control : Conditioned();
    // The preset type 0xEE and length 0xDEAD are values the tests do not expect. A result that the
    // evaluator leaves unwritten therefore shows up as a mismatch, also in the failure cases that
    // expect EFI_IFR_TYPE_OTHER.
    Outcome o{EFI_DEVICE_ERROR, ExprFromNumber(0xEE, 0), 0xDEAD};
    EXPECT_NE(c, nullptr);
    if (!c) return o;
    // The evaluator takes a non-const control, so it gets a copy of the struct. The copy is
    // shallow: Condition and QuestionOp still point into the parsed form.
    CONTROL_INFO copy = *c;
    o.status = EvaluateIfrExpression(&copy, &o.value, &o.length);
    // Checked after failing evaluations too: operands left behind by an error would otherwise be
    // taken as operands by the next expression.
    EXPECT_EQ(ExpressionValueCount(), 0u) << "the value stack is left empty";
    return o;
  }

  // Leaves no step between Build and Run, so it suits expressions that do not depend on a question
  // value set by the test.
  Outcome Evaluate(const std::function<void(IfrBuilder &)> &ops) {
    Build(ops);
    return Run();
  }

  // Resolves a string result through the package list of the conditioned TEXT, since string ids
  // have a meaning only within their own list. A failed lookup gives "<unreadable>", which stays
  // distinct from the empty text that MID or TOKEN may return.
  std::u16string Text(const EXPR_VALUE &v) {
    EXPECT_EQ(v.Type, EFI_IFR_TYPE_STRING);
    CHAR16 *t = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Conditioned()->HiiHandle, v.Value.string, nullptr);
    std::u16string out = t ? std::u16string((const char16_t *)t) : u"<unreadable>";
    // The lookup hands over a pool buffer owned by the caller; its text has been copied into `out`
    // before the buffer is released.
    FreePoolBuffer(t);
    return out;
  }

  // Ids of the package list that hold a string (probing ids 1..400).
  int StringCount() {
    int n = 0;
    // The last id probed is 399, so strings with higher ids do not count. Tests compare two counts
    // taken on the same form rather than rely on the absolute number.
    for (uint16_t id = 1; id < 400; id++) {
      CHAR16 *t = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Conditioned()->HiiHandle, id, nullptr);
      if (t) n++;
      FreePoolBuffer(t);
    }
    return n;
  }
};

using Ops = std::function<void(IfrBuilder &)>;

// Pushes a string by id, low byte first as IFR stores it. Returning the builder lets calls nest,
// and the inner call pushes first: Str(Str(b, kHello), kWorld) pushes "Hello", then "World". The
// order matters: MATCH takes the pattern before the text, while FIND and SPAN take the text first,
// then the search text or character ranges, then the start index.
IfrBuilder &Str(IfrBuilder &b, uint16_t id) { return b.Op(EFI_IFR_STRING_REF1_OP, {uint8_t(id), uint8_t(id >> 8)}); }

// One row of a table whose evaluation succeeds. An operator without a result is such a row too:
// the status is still EFI_SUCCESS, and type EFI_IFR_TYPE_OTHER with value 0 marks the absent
// value.
struct NumberCase {
  const char *what;
  Ops ops;
  UINT8 type;
  UINT64 value;
};

// Every operator that gives a number or a boolean, with the edge cases of its rule.
TEST_F(IfrExpressionTest, OperatorsGiveTheirValues) {
  // Constants keep the width of their opcode, whereas arithmetic widens: 2 + 3 from two UINT8
  // operands is a 64-bit 5. CONDITIONAL passes the chosen operand through, so its result remains
  // 8-bit.
  const UINT8 B = EFI_IFR_TYPE_BOOLEAN, N8 = EFI_IFR_TYPE_NUM_SIZE_8, N64 = EFI_IFR_TYPE_NUM_SIZE_64;
  // The operand pushed first is the left one: 3 - 5 wraps to 2^64 - 2. Factors and divisors count
  // with their low 32 bits: 0x700000004 divides as 4, so 100 gives 25, and 2^32 divides as 0 and
  // has no value. A shift count is taken modulo 64, so 68 shifts 1 by 4 to 16. NOT_EQUAL pairs 300
  // with 44 because 300 is 0x12C and its low byte is 44; comparing 8 bits would call them equal.
  // CONDITIONAL takes the last pushed value when the condition is true.
  NumberCase cases[] = {
      {"UINT8 alone", [](IfrBuilder &b) { b.Uint8(7); }, N8, 7},
      {"UINT16", [](IfrBuilder &b) { b.Uint16(0x1234); }, EFI_IFR_TYPE_NUM_SIZE_16, 0x1234},
      {"UINT32", [](IfrBuilder &b) { b.Uint32(0x12345678); }, EFI_IFR_TYPE_NUM_SIZE_32, 0x12345678},
      {"UINT64", [](IfrBuilder &b) { b.Uint64(0x1122334455667788ull); }, N64, 0x1122334455667788ull},
      {"VERSION", [](IfrBuilder &b) { b.Simple(EFI_IFR_VERSION_OP); }, EFI_IFR_TYPE_NUM_SIZE_16, 0x0231},
      {"TRUE", [](IfrBuilder &b) { b.True(); }, B, 1},
      {"FALSE", [](IfrBuilder &b) { b.False(); }, B, 0},
      {"ZERO", [](IfrBuilder &b) { b.Simple(EFI_IFR_ZERO_OP); }, N8, 0},
      {"ONE", [](IfrBuilder &b) { b.Simple(EFI_IFR_ONE_OP); }, N8, 1},
      {"ONES", [](IfrBuilder &b) { b.Simple(EFI_IFR_ONES_OP); }, N64, MAX_UINT64},
      {"UNDEFINED", [](IfrBuilder &b) { b.Simple(EFI_IFR_UNDEFINED_OP); }, EFI_IFR_TYPE_OTHER, 0},
      {"AND", [](IfrBuilder &b) { b.True().False().And(); }, B, 0},
      {"AND of trues", [](IfrBuilder &b) { b.True().True().And(); }, B, 1},
      {"OR", [](IfrBuilder &b) { b.False().True().Or(); }, B, 1},
      {"OR of falses", [](IfrBuilder &b) { b.False().False().Or(); }, B, 0},
      {"NOT", [](IfrBuilder &b) { b.False().Not(); }, B, 1},
      {"5 - 3", [](IfrBuilder &b) { b.Uint8(5).Uint8(3).Simple(EFI_IFR_SUBTRACT_OP); }, N64, 2},
      {"3 - 5 wraps", [](IfrBuilder &b) { b.Uint8(3).Uint8(5).Simple(EFI_IFR_SUBTRACT_OP); }, N64, MAX_UINT64 - 1},
      {"2 + 3", [](IfrBuilder &b) { b.Uint8(2).Uint8(3).Simple(EFI_IFR_ADD_OP); }, N64, 5},
      {"MULTIPLY by 0x1_0000_0002 multiplies by 2",
       [](IfrBuilder &b) { b.Uint8(21).Uint64(0x100000002ull).Simple(EFI_IFR_MULTIPLY_OP); }, N64, 42},
      {"DIVIDE uses the low 32 bits",
       [](IfrBuilder &b) { b.Uint8(100).Uint64(0x700000004ull).Simple(EFI_IFR_DIVIDE_OP); }, N64, 25},
      {"MODULO", [](IfrBuilder &b) { b.Uint8(7).Uint8(3).Simple(EFI_IFR_MODULO_OP); }, N64, 1},
      {"DIVIDE by zero has no value", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_DIVIDE_OP); },
       EFI_IFR_TYPE_OTHER, 0},
      {"DIVIDE by 2^32 has no value",
       [](IfrBuilder &b) { b.Uint8(7).Uint64(0x100000000ull).Simple(EFI_IFR_DIVIDE_OP); }, EFI_IFR_TYPE_OTHER, 0},
      {"MODULO by zero has no value", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_MODULO_OP); },
       EFI_IFR_TYPE_OTHER, 0},
      {"BITWISE_AND", [](IfrBuilder &b) { b.Uint8(0x0C).Uint8(0x0A).Simple(EFI_IFR_BITWISE_AND_OP); }, N64, 8},
      {"BITWISE_OR", [](IfrBuilder &b) { b.Uint8(0x0C).Uint8(0x0A).Simple(EFI_IFR_BITWISE_OR_OP); }, N64, 0x0E},
      {"BITWISE_NOT", [](IfrBuilder &b) { b.Uint8(0).Simple(EFI_IFR_BITWISE_NOT_OP); }, N64, MAX_UINT64},
      {"SHIFT_LEFT by 68 shifts by 4", [](IfrBuilder &b) { b.Uint8(1).Uint8(68).Simple(EFI_IFR_SHIFT_LEFT_OP); },
       N64, 16},
      {"SHIFT_RIGHT is logical", [](IfrBuilder &b) { b.Simple(EFI_IFR_ONES_OP).Uint8(60).Simple(EFI_IFR_SHIFT_RIGHT_OP); },
       N64, 0xF},
      {"EQUAL", [](IfrBuilder &b) { b.Uint16(300).Uint16(300).Simple(EFI_IFR_EQUAL_OP); }, B, 1},
      {"NOT_EQUAL", [](IfrBuilder &b) { b.Uint16(300).Uint8(44).Simple(EFI_IFR_NOT_EQUAL_OP); }, B, 1},
      {"GREATER_THAN", [](IfrBuilder &b) { b.Uint8(4).Uint8(5).Simple(EFI_IFR_GREATER_THAN_OP); }, B, 0},
      {"GREATER_EQUAL", [](IfrBuilder &b) { b.Uint8(5).Uint8(5).Simple(EFI_IFR_GREATER_EQUAL_OP); }, B, 1},
      {"LESS_THAN", [](IfrBuilder &b) { b.Uint8(4).Uint8(5).Simple(EFI_IFR_LESS_THAN_OP); }, B, 1},
      {"LESS_EQUAL", [](IfrBuilder &b) { b.Uint8(6).Uint8(5).Simple(EFI_IFR_LESS_EQUAL_OP); }, B, 0},
      {"EQUAL on two ids with equal texts", [](IfrBuilder &b) { Str(Str(b, kHello), kHelloAgain).Simple(EFI_IFR_EQUAL_OP); },
       B, 1},
      {"LESS_THAN on texts", [](IfrBuilder &b) { Str(Str(b, kHello), kWorld).Simple(EFI_IFR_LESS_THAN_OP); }, B, 1},
      {"CONDITIONAL true", [](IfrBuilder &b) { b.True().Uint8(20).Uint8(10).Simple(EFI_IFR_CONDITIONAL_OP); }, N8, 10},
      {"CONDITIONAL false", [](IfrBuilder &b) { b.False().Uint8(20).Uint8(10).Simple(EFI_IFR_CONDITIONAL_OP); }, N8,
       20},
      {"DUP", [](IfrBuilder &b) { b.Uint8(9).Simple(EFI_IFR_DUP_OP).Simple(EFI_IFR_ADD_OP); }, N64, 18},
      {"TO_BOOLEAN of 2", [](IfrBuilder &b) { b.Uint8(2).Simple(EFI_IFR_TO_BOOLEAN_OP); }, B, 1},
      {"TO_BOOLEAN of 0", [](IfrBuilder &b) { b.Uint8(0).Simple(EFI_IFR_TO_BOOLEAN_OP); }, B, 0},
      {"TO_BOOLEAN of \"true\"", [](IfrBuilder &b) { Str(b, kTrueLower).Simple(EFI_IFR_TO_BOOLEAN_OP); }, B, 1},
      {"TO_BOOLEAN of \"TRUE\" has no value", [](IfrBuilder &b) { Str(b, kTrueUpper).Simple(EFI_IFR_TO_BOOLEAN_OP); },
       EFI_IFR_TYPE_OTHER, 0},
      {"TO_UINT of \"x0x1F\"", [](IfrBuilder &b) { Str(b, kHex).Simple(EFI_IFR_TO_UINT_OP); }, N64, 31},
      {"TO_UINT of \"0X1f\"", [](IfrBuilder &b) { Str(b, kHexMixed).Simple(EFI_IFR_TO_UINT_OP); }, N64, 31},
      {"TO_UINT of \"123\" is 0", [](IfrBuilder &b) { Str(b, kDigits).Simple(EFI_IFR_TO_UINT_OP); }, N64, 0},
      {"TO_UINT of a boolean", [](IfrBuilder &b) { b.True().Simple(EFI_IFR_TO_UINT_OP); }, N64, 1},
      {"LENGTH", [](IfrBuilder &b) { Str(b, kCsv).Simple(EFI_IFR_LENGTH_OP); }, N64, 8},
      {"MATCH", [](IfrBuilder &b) { Str(Str(b, kPattern), kHello).Simple(EFI_IFR_MATCH_OP); }, B, 1},
      {"MATCH fails", [](IfrBuilder &b) { Str(Str(b, kPattern), kWorld).Simple(EFI_IFR_MATCH_OP); }, B, 0},
      {"FIND", [](IfrBuilder &b) { Str(Str(b, kHello), kLetterL).Uint8(0).Op(EFI_IFR_FIND_OP, {0}); }, N64, 2},
      {"FIND from 3", [](IfrBuilder &b) { Str(Str(b, kHello), kLetterL).Uint8(3).Op(EFI_IFR_FIND_OP, {0}); }, N64, 3},
      {"FIND at the end gives all ones",
       [](IfrBuilder &b) { Str(Str(b, kHello), kLetterL).Uint8(5).Op(EFI_IFR_FIND_OP, {0}); }, N64, MAX_UINT64},
      {"FIND case-sensitive misses",
       [](IfrBuilder &b) { Str(Str(b, kTrueUpper), kTrueLower).Uint8(0).Op(EFI_IFR_FIND_OP, {0}); }, N64, MAX_UINT64},
      {"FIND case-insensitive",
       [](IfrBuilder &b) { Str(Str(b, kTrueUpper), kTrueLower).Uint8(0).Op(EFI_IFR_FIND_OP, {1}); }, N64, 0},
      {"SPAN of digits in \"x0x1F\"",
       [](IfrBuilder &b) { Str(Str(b, kHex), kRangeDigits).Uint8(0).Op(EFI_IFR_SPAN_OP, {0}); }, N64, 1},
      {"SPAN of non-digits from 1",
       [](IfrBuilder &b) { Str(Str(b, kHex), kRangeDigits).Uint8(1).Op(EFI_IFR_SPAN_OP, {1}); }, N64, 2},
      {"SPAN without a hit gives the end",
       [](IfrBuilder &b) { Str(Str(b, kHello), kRangeDigits).Uint8(0).Op(EFI_IFR_SPAN_OP, {0}); }, N64, 5},
      {"QUESTION_REF1", [](IfrBuilder &b) { b.QuestionRef1(0x10); }, N64, 0x1234},
      {"QUESTION_REF2", [](IfrBuilder &b) { b.Uint16(0x11).Simple(EFI_IFR_QUESTION_REF2_OP); }, N64, 0x0077},
      {"QUESTION_REF3 short form", [](IfrBuilder &b) { b.Uint16(0x11).Simple(EFI_IFR_QUESTION_REF3_OP); }, N64, 0x77},
      {"QUESTION_REF3 with the form-set GUID",
       [](IfrBuilder &b) {
         // The long form of the op carries a device-path string id, here 0 for none, followed by
         // the 16 GUID bytes. The question id is not in the body; it comes from the stack, pushed
         // by the UINT16 before.
         Bytes body = {0, 0};
         const uint8_t *g = (const uint8_t *)&kFormSetGuid;
         body.insert(body.end(), g, g + 16);
         b.Uint16(0x10).Op(EFI_IFR_QUESTION_REF3_OP, body);
       },
       N64, 0x1234},
      {"an unknown question gives 0", [](IfrBuilder &b) { b.QuestionRef1(0x7777); }, N64, 0},
      {"EQ_ID_VAL", [](IfrBuilder &b) { b.EqIdVal(0x10, 0x1234); }, B, 1},
      {"EQ_ID_VAL differs", [](IfrBuilder &b) { b.EqIdVal(0x10, 0x1235); }, B, 0},
      {"EQ_ID_ID", [](IfrBuilder &b) { b.EqIdId(0x10, 0x11); }, B, 0},
      {"EQ_ID_ID of one question", [](IfrBuilder &b) { b.EqIdId(0x11, 0x11); }, B, 1},
      {"EQ_ID_VAL_LIST", [](IfrBuilder &b) { b.EqIdValList(0x11, {1, 0x77, 3}); }, B, 1},
      {"EQ_ID_VAL_LIST misses", [](IfrBuilder &b) { b.EqIdValList(0x11, {1, 3}); }, B, 0},
      {"EQ_ID_VAL_LIST empty", [](IfrBuilder &b) { b.EqIdValList(0x11, {}); }, B, 0},
  };
  // Each row gets a freshly built form, so no question value or scratch string carries over from
  // the row before. Both questions are stored for all rows, though few rows read them.
  for (const NumberCase &k : cases) {
    SCOPED_TRACE(k.what);
    Build(k.ops);
    SetQuestion(0x10, 0x1234);
    SetQuestion(0x11, 0x77);
    Outcome o = Run();
    EXPECT_EQ(o.status, EFI_SUCCESS);
    EXPECT_EQ(o.value.Type, k.type);
    EXPECT_EQ(ExprNumber(&o.value), k.value);
  }
}

// EQ_ID_VAL_LIST looks only at the low 16 bits of a wider question.
TEST_F(IfrExpressionTest, ValueListComparesTheLowSixteenBits) {
  // The constant 0x5678 equals the low half of 0x12345678, so the list matches although the full
  // 32-bit value differs from it.
  Build([](IfrBuilder &b) { b.EqIdValList(0x20, {0x5678}); },
        [](IfrBuilder &b) { b.Numeric(Q(0x20, 30), EFI_IFR_NUMERIC_SIZE_4, 0, 0xFFFFFFFF, 1); });
  CONTROL_INFO *c = ControlOf(0x20);
  UINT64 v = 0x12345678;
  // The question is four bytes wide at offset 30, so the two-byte SetQuestion helper cannot store
  // it.
  ASSERT_EQ(SetQuestionValue(c->VariableIndex, 30, 4, &v), EFI_SUCCESS);
  Outcome o = Run();
  EXPECT_EQ(o.status, EFI_SUCCESS);
  EXPECT_EQ(o.value.Type, EFI_IFR_TYPE_BOOLEAN);
  EXPECT_EQ(o.value.Value.b, 1);
}

// A row whose result is a string. The expected text is compared instead of the id, because the id
// of a computed string is chosen during the evaluation.
struct TextCase {
  const char *what;
  Ops ops;
  std::u16string text;
};

// Covers operators that return strings, including results that are empty yet successful: MID
// beyond the end, TOKEN past the last piece and STRING_REF2 of a missing id all give an empty text
// with EFI_SUCCESS.
TEST_F(IfrExpressionTest, StringOperatorsGiveTheirTexts) {
  // MID takes text, start and length: "Hello" from 3 for 9 characters is cut to "lo". TOKEN takes
  // text, separator and a zero-based index: "a,bb,ccc" has pieces 0 to 2, so index 3 gives an
  // empty text. TO_STRING writes 255 as "255" in format 0, "ff" in format 2 and "FF" in format 3;
  // booleans give "True" or "False" in the formats tried here.
  TextCase cases[] = {
      {"TO_STRING format 3 of 255", [](IfrBuilder &b) { b.Uint8(255).Op(EFI_IFR_TO_STRING_OP, {3}); }, u"FF"},
      {"TO_STRING format 2 of 255", [](IfrBuilder &b) { b.Uint8(255).Op(EFI_IFR_TO_STRING_OP, {2}); }, u"ff"},
      {"TO_STRING format 0 of 255", [](IfrBuilder &b) { b.Uint8(255).Op(EFI_IFR_TO_STRING_OP, {0}); }, u"255"},
      {"TO_STRING of TRUE", [](IfrBuilder &b) { b.True().Op(EFI_IFR_TO_STRING_OP, {3}); }, u"True"},
      {"TO_STRING of FALSE", [](IfrBuilder &b) { b.False().Op(EFI_IFR_TO_STRING_OP, {0}); }, u"False"},
      {"TO_STRING of a string", [](IfrBuilder &b) { Str(b, kWorld).Op(EFI_IFR_TO_STRING_OP, {0}); }, u"World"},
      {"TO_UPPER", [](IfrBuilder &b) { Str(b, kHello).Simple(EFI_IFR_TO_UPPER_OP); }, u"HELLO"},
      {"TO_LOWER", [](IfrBuilder &b) { Str(b, kTrueUpper).Simple(EFI_IFR_TO_LOWER_OP); }, u"true"},
      {"CATENATE of two TO_STRING results",
       [](IfrBuilder &b) {
         // Both converted texts must exist at once when CATENATE reads them. If the second
         // TO_STRING overwrote the string of the first, the result would be "22" instead of "12".
         b.Uint8(1).Op(EFI_IFR_TO_STRING_OP, {0}).Uint8(2).Op(EFI_IFR_TO_STRING_OP, {0}).Simple(EFI_IFR_CATENATE_OP);
       },
       u"12"},
      {"MID", [](IfrBuilder &b) { Str(b, kHello).Uint8(1).Uint8(3).Simple(EFI_IFR_MID_OP); }, u"ell"},
      {"MID past the end is cut", [](IfrBuilder &b) { Str(b, kHello).Uint8(3).Uint8(9).Simple(EFI_IFR_MID_OP); }, u"lo"},
      {"MID beyond the end is empty", [](IfrBuilder &b) { Str(b, kHello).Uint8(7).Uint8(2).Simple(EFI_IFR_MID_OP); },
       u""},
      {"MID of length 0", [](IfrBuilder &b) { Str(b, kHello).Uint8(0).Uint8(0).Simple(EFI_IFR_MID_OP); }, u""},
      {"TOKEN 0", [](IfrBuilder &b) { Str(Str(b, kCsv), kComma).Uint8(0).Simple(EFI_IFR_TOKEN_OP); }, u"a"},
      {"TOKEN 2", [](IfrBuilder &b) { Str(Str(b, kCsv), kComma).Uint8(2).Simple(EFI_IFR_TOKEN_OP); }, u"ccc"},
      {"TOKEN past the pieces", [](IfrBuilder &b) { Str(Str(b, kCsv), kComma).Uint8(3).Simple(EFI_IFR_TOKEN_OP); },
       u""},
      {"STRING_REF2 of an existing id", [](IfrBuilder &b) { b.Uint16(kWorld).Simple(EFI_IFR_STRING_REF2_OP); },
       u"World"},
      {"STRING_REF2 of a missing id", [](IfrBuilder &b) { b.Uint16(390).Simple(EFI_IFR_STRING_REF2_OP); }, u""},
  };
  for (const TextCase &k : cases) {
    SCOPED_TRACE(k.what);
    Outcome o = Evaluate(k.ops);
    // The id in the value is meaningful only after a success, so a bad status ends the test before
    // Text looks it up.
    ASSERT_EQ(o.status, EFI_SUCCESS);
    EXPECT_EQ(Text(o.value), k.text);
  }
}

// A row that checks the status of an expression, mostly one with bad operands or a malformed op.
struct FailureCase {
  const char *what;
  Ops ops;
  EFI_STATUS status;
};

TEST_F(IfrExpressionTest, BadOperandsEndTheEvaluation) {
  // Missing operands give EFI_ACCESS_DENIED, and so does an empty expression, which has no result
  // to pop. Wrong operand types mostly give EFI_INVALID_PARAMETER, but TO_UPPER and CATENATE
  // answer EFI_UNSUPPORTED, as do unknown formats. SPAN rejects start 6 in the five characters of
  // "Hello". The second row succeeds: EQUAL gives 0 and two NOTs bring it back to 0, leaving one
  // value. The last row claims three 16-bit values but carries one.
  FailureCase cases[] = {
      {"two values left", [](IfrBuilder &b) { b.Uint8(1).Uint8(2); }, EFI_INVALID_PARAMETER},
      {"no value left", [](IfrBuilder &b) { b.Uint8(1).Uint8(2).Simple(EFI_IFR_EQUAL_OP).Not().Not(); }, EFI_SUCCESS},
      {"nothing at all", [](IfrBuilder &) {}, EFI_ACCESS_DENIED},
      {"an operator short of operands", [](IfrBuilder &b) { b.Uint8(1).And(); }, EFI_ACCESS_DENIED},
      {"AND of a number", [](IfrBuilder &b) { b.True().Uint8(1).And(); }, EFI_INVALID_PARAMETER},
      {"NOT of a number", [](IfrBuilder &b) { b.Uint8(1).Not(); }, EFI_INVALID_PARAMETER},
      {"EQUAL of a string and a number", [](IfrBuilder &b) { Str(b, kHello).Uint8(1).Simple(EFI_IFR_EQUAL_OP); },
       EFI_INVALID_PARAMETER},
      {"ADD of a string", [](IfrBuilder &b) { Str(b, kHello).Uint8(1).Simple(EFI_IFR_ADD_OP); }, EFI_INVALID_PARAMETER},
      {"CONDITIONAL on a number", [](IfrBuilder &b) { b.Uint8(1).Uint8(2).Uint8(3).Simple(EFI_IFR_CONDITIONAL_OP); },
       EFI_INVALID_PARAMETER},
      {"TO_STRING format 4", [](IfrBuilder &b) { b.Uint8(1).Op(EFI_IFR_TO_STRING_OP, {4}); }, EFI_UNSUPPORTED},
      {"TO_UPPER of a number", [](IfrBuilder &b) { b.Uint8(1).Simple(EFI_IFR_TO_UPPER_OP); }, EFI_UNSUPPORTED},
      {"CATENATE of a number", [](IfrBuilder &b) { Str(b, kHello).Uint8(1).Simple(EFI_IFR_CATENATE_OP); },
       EFI_UNSUPPORTED},
      {"FIND format 2", [](IfrBuilder &b) { Str(Str(b, kHello), kLetterL).Uint8(0).Op(EFI_IFR_FIND_OP, {2}); },
       EFI_UNSUPPORTED},
      {"SPAN from beyond the end", [](IfrBuilder &b) { Str(Str(b, kHello), kRangeDigits).Uint8(6).Op(EFI_IFR_SPAN_OP, {0}); },
       EFI_UNSUPPORTED},
      {"LENGTH of a number", [](IfrBuilder &b) { b.Uint8(1).Simple(EFI_IFR_LENGTH_OP); }, EFI_INVALID_PARAMETER},
      {"TO_UINT of an unreadable text", [](IfrBuilder &b) { Str(b, 391).Simple(EFI_IFR_TO_UINT_OP); }, EFI_NOT_FOUND},
      {"QUESTION_REF2 above 0xFFFF",
       [](IfrBuilder &b) { b.Uint32(0x10000).Simple(EFI_IFR_QUESTION_REF2_OP); }, EFI_NOT_FOUND},
      {"a UINT16 too short for its constant", [](IfrBuilder &b) { b.Op(EFI_IFR_UINT16_OP, {1}); },
       EFI_INVALID_PARAMETER},
      {"an EQ_ID_VAL_LIST claiming more values than it holds",
       [](IfrBuilder &b) { b.Op(EFI_IFR_EQ_ID_VAL_LIST_OP, {0x10, 0, 3, 0, 1, 0}); }, EFI_INVALID_PARAMETER},
  };
  for (const FailureCase &k : cases) {
    SCOPED_TRACE(k.what);
    Outcome o = Evaluate(k.ops);
    EXPECT_EQ(o.status, k.status);
    // On failure the evaluator has to overwrite the preset type 0xEE, so callers that ignore the
    // status still see a result without a value.
    if (k.status != EFI_SUCCESS) {
      EXPECT_EQ(o.value.Type, EFI_IFR_TYPE_OTHER);
    }
  }
}

// The bytes consumed: a SUPPRESS_IF stops before the statement it hides; an
// INCONSISTENT_IF takes its END too.
TEST_F(IfrExpressionTest, LengthConsumedStopsAtTheStatementOrTakesTheEnd) {
  Build([](IfrBuilder &b) { b.Uint8(4); });
  CONTROL_INFO *c = Conditioned();
  Outcome o = Run();
  ASSERT_EQ(o.status, EFI_SUCCESS);
  // Two bytes of SUPPRESS_IF header plus three of UINT8, its header and one value byte. Offset 5
  // is therefore the TEXT op, which the next check confirms.
  EXPECT_EQ(o.length, 2u + 3u);
  EXPECT_EQ(c->Condition[o.length], EFI_IFR_TEXT_OP);
  EXPECT_EQ(GetConditionScopeLength(c->Condition), 2u + 3u);

  // The second form uses `extra` for the check and leaves the SUPPRESS_IF without an expression,
  // which is harmless because only the INCONSISTENT_IF is run. The Numeric opens a scope, and the
  // last END closes it.
  Build([](IfrBuilder &) {}, [](IfrBuilder &b) {
    b.Numeric(Q(0x30, 40), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 1, true);
    b.InconsistentIf(kError).This().Uint8(9).Simple(EFI_IFR_GREATER_THAN_OP).End();
    b.End();
  });
  CONTROL_INFO *check = nullptr;
  for (CONTROL_INFO *k : Controls(PageOfForm(1)))
    if (k->Kind == CONTROL_KIND_INCONSISTENT) check = k;
  ASSERT_NE(check, nullptr);
  const UINT8 *op = check->Condition;
  ASSERT_EQ(op[0], EFI_IFR_INCONSISTENT_IF_OP);
  CONTROL_INFO *q = ControlOf(0x30);
  // 12 is greater than 9, so the check is true; the later value 3 makes it false. The same control
  // is evaluated both times, which shows that THIS reads the question anew on each run.
  UINT64 v = 12;
  ASSERT_EQ(SetQuestionValue(q->VariableIndex, 40, 1, &v), EFI_SUCCESS);
  o = Run(check);
  ASSERT_EQ(o.status, EFI_SUCCESS);
  EXPECT_EQ(o.value.Value.b, 1) << "THIS of the check is the question it checks";
  // After the INCONSISTENT_IF header come THIS (2), UINT8 (3), GREATER_THAN (2) and END (2), 9
  // bytes in all. The SUPPRESS_IF above counted no END, because the hidden statement comes first.
  EXPECT_EQ(o.length, (UINTN)(IfrOpLength(op) + 2 + 3 + 2 + 2));
  EXPECT_EQ(GetConditionScopeLength(op), (UINTN)IfrOpLength(op) + 2);  // header and THIS
  v = 3;
  ASSERT_EQ(SetQuestionValue(q->VariableIndex, 40, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(Run(check).value.Value.b, 0);
}

// An op cut off by the end of the forms package ends the evaluation without reading past.
TEST_F(IfrExpressionTest, AnOpCutByThePackageEndIsAnError) {
  // The form is built just to obtain a real package; its last four bytes are then overwritten with
  // broken ops, and a copied control is pointed at them.
  Build([](IfrBuilder &b) { b.Uint8(4); });
  CONTROL_INFO copy = *Conditioned();
  const UINT8 *end = FindFormsPackageEnd(copy.Condition);
  ASSERT_NE(end, nullptr);
  // The model's copy is ours to damage: a SUPPRESS_IF whose UINT64 runs past the end.
  UINT8 *head = (UINT8 *)end - 4;
  head[0] = EFI_IFR_SUPPRESS_IF_OP;
  // The low seven bits are the op length and the top bit marks an opened scope: 0x82 is a two-byte
  // header with a scope.
  head[1] = 0x82;
  head[2] = EFI_IFR_UINT64_OP;
  // A UINT64 op is 10 bytes long, but only two bytes remain before `end`, so reading its constant
  // would run 8 bytes past the package.
  head[3] = 10;
  copy.Condition = head;
  EXPR_VALUE r;
  UINTN length = 0;
  EXPECT_EQ(EvaluateIfrExpression(&copy, &r, &length), EFI_INVALID_PARAMETER);
  EXPECT_EQ(r.Type, EFI_IFR_TYPE_OTHER);
  EXPECT_EQ(GetConditionScopeLength(head), 0u);
  // An op of length 0 inside the package stops the walk the same way.
  head[1] = 0x82;
  head[2] = EFI_IFR_TRUE_OP;
  // A walk that advances by the op length would never move on from a zero length, so this has to
  // be treated as an error and not as an op to step over.
  head[3] = 0;
  EXPECT_EQ(EvaluateIfrExpression(&copy, &r, &length), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetConditionScopeLength(head), 0u);
  // A head that is no condition is no expression.
  copy.Condition = Conditioned()->QuestionOp;
  // Unlike the damaged heads, this is a success with length 0 and no value, so the status alone
  // does not tell callers that something was evaluated.
  EXPECT_EQ(EvaluateIfrExpression(&copy, &r, &length), EFI_SUCCESS);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(r.Type, EFI_IFR_TYPE_OTHER);
}

// String results go into scratch ids of the package list: evaluating again rewrites them
// instead of adding strings.
TEST_F(IfrExpressionTest, StringResultsReuseScratchIds) {
  // Three operators here produce strings: two TO_STRING and the CATENATE that joins them. With
  // question value 5 the result is "57".
  Build([](IfrBuilder &b) {
    b.QuestionRef1(0x10).Op(EFI_IFR_TO_STRING_OP, {0}).Uint8(7).Op(EFI_IFR_TO_STRING_OP, {0}).Simple(EFI_IFR_CATENATE_OP);
  });
  // Counted after Build and before the first Run, so that growth can be attributed to the 50
  // evaluations.
  int before = StringCount();
  EFI_STRING_ID first = 0;
  for (int i = 0; i < 50; i++) {
    // A new value in each round means a reused id must also get new text; a result left over from
    // the previous round would fail the comparison.
    SetQuestion(0x10, (UINT64)i);
    Outcome o = Run();
    ASSERT_EQ(o.status, EFI_SUCCESS);
    // Spells i in decimal without the code under test: one character below 10, otherwise tens and
    // units, so 42 becomes "42".
    std::u16string number = i < 10 ? std::u16string(1, char16_t(u'0' + i))
                                   : std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
    EXPECT_EQ(Text(o.value), number + u"7");
    EFI_STRING_ID id = o.value.Value.string;
    if (i == 0) first = id;
    EXPECT_EQ(id, first);
  }
  // Without reuse, 50 rounds of three string results could add up to 150 strings. The lower bound
  // shows that results really are stored in the package list.
  EXPECT_LE(StringCount(), before + 3) << "three scratch slots at most";
  EXPECT_GE(StringCount(), before + 1);
}

// RULE_REF evaluates the page's rule in a nested evaluation that leaves the caller's
// operands in place; a missing rule gives no value, a rule naming itself stops.
TEST_F(IfrExpressionTest, RuleRefEvaluatesTheRule) {
  // Rule 1 returns question 0x10 plus 1; rule 2 refers to itself. Passed as `extra`, both land on
  // the same page as the condition that refers to them.
  auto rules = [](IfrBuilder &b) {
    b.Rule(1).QuestionRef1(0x10).Uint8(1).Simple(EFI_IFR_ADD_OP).End();
    b.Rule(2).Op(EFI_IFR_RULE_REF_OP, {2}).End();
  };
  // With the question at 5, rule 1 gives 6 and the sum is 106. The 100 waits on the stack during
  // the nested evaluation, so a rule that cleared or consumed it would break the ADD.
  NumberCase cases[] = {
      {"rule under an operand", [](IfrBuilder &b) { b.Uint8(100).Op(EFI_IFR_RULE_REF_OP, {1}).Simple(EFI_IFR_ADD_OP); },
       EFI_IFR_TYPE_NUM_SIZE_64, 100 + 6},
      {"missing rule", [](IfrBuilder &b) { b.Op(EFI_IFR_RULE_REF_OP, {9}); }, EFI_IFR_TYPE_OTHER, 0},
  };
  for (const NumberCase &k : cases) {
    SCOPED_TRACE(k.what);
    Build(k.ops, rules);
    SetQuestion(0x10, 5);
    Outcome o = Run();
    EXPECT_EQ(o.status, EFI_SUCCESS);
    EXPECT_EQ(o.value.Type, k.type);
    EXPECT_EQ(ExprNumber(&o.value), k.value);
  }
  Build([](IfrBuilder &b) { b.Op(EFI_IFR_RULE_REF_OP, {2}); }, rules);
  Outcome o = Run();
  EXPECT_EQ(o.status, EFI_INVALID_PARAMETER);
  // The aborted recursion must also unwind the scopes it opened, or later evaluations would start
  // at a wrong depth.
  EXPECT_EQ(ScopeStackDepth(), 0u);
}

// QUESTION_REF3 with a device-path string finds the package list of the driver whose
// device path has that text.
TEST_F(IfrExpressionTest, QuestionRef3ByDevicePath) {
  // Built twice: the first form serves to read the device path of its package list, and the second
  // carries that path's text as kPathText. This relies on the restarted machine publishing the
  // list under the same device path.
  Build([](IfrBuilder &b) { b.True(); });
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  ASSERT_EQ(GetHiiHandleDevicePath((EFI_HII_HANDLE)(UINTN)Conditioned()->HiiHandle, &path), EFI_SUCCESS);
  CHAR16 *text = nullptr;
  ASSERT_EQ(DevicePathToText(path, &text), EFI_SUCCESS);
  std::u16string path_text((const char16_t *)text);
  FreePoolBuffer(text);
  // The body holds the string id, low byte first. The high byte is written as 0, so kPathText has
  // to stay below 256.
  Build([](IfrBuilder &b) { b.Uint16(0x11).Op(EFI_IFR_QUESTION_REF3_OP, {uint8_t(kPathText), 0}); }, nullptr,
        path_text);
  SetQuestion(0x11, 0x55);
  Outcome o = Run();
  EXPECT_EQ(o.status, EFI_SUCCESS);
  EXPECT_EQ(ExprNumber(&o.value), 0x55u);
}

// The expected page number comes from PageOfForm, so the test does not depend on how pages are
// numbered. An unknown form in a known form set and an unknown form set give the same status.
TEST_F(IfrExpressionTest, PagesAreFoundByFormSet) {
  Build([](IfrBuilder &b) { b.True(); });
  UINT32 page = 0, expected = 0;
  ASSERT_NE(PageOfForm(1, &expected), nullptr);
  EXPECT_EQ(FindPageByFormSetGuid(&kFormSetGuid, &page), EFI_SUCCESS);
  EXPECT_EQ(page, expected);
  EXPECT_EQ(FindPageByFormSetAndFormId(&kFormSetGuid, 1, &page), EFI_SUCCESS);
  EXPECT_EQ(page, expected);
  EXPECT_EQ(FindPageByFormSetAndFormId(&kFormSetGuid, 2, &page), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindPageByFormSetGuid(&kOtherFormSetGuid, &page), EFI_INVALID_PARAMETER);
}

TEST_F(IfrExpressionTest, SetQuestionValueByIdWritesTheQuestion) {
  Build([](IfrBuilder &b) { b.True(); });
  // The value is typed as 64-bit although question 0x11 holds two bytes; 0xABCD fits, so reading
  // it back through GetQuestionRefValue must return it unchanged.
  EXPR_VALUE v = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0xABCD);
  EXPECT_EQ(SetQuestionValueById(0x11, Conditioned()->PageIndex, &v), EFI_SUCCESS);
  EXPR_VALUE back;
  EXPECT_EQ(GetQuestionRefValue(0x11, Conditioned()->PageIndex, &back), EFI_SUCCESS);
  EXPECT_EQ(ExprNumber(&back), 0xABCDu);
  // Writing to an unknown question succeeds, so this status does not tell a caller whether the
  // question exists.
  EXPECT_EQ(SetQuestionValueById(0x7777, Conditioned()->PageIndex, &v), EFI_SUCCESS);
}

// --- The value-expression evaluator ------------------------------------------------------------

class ValueExpressionSharingTest : public IfrExpressionTest {
 protected:
  // Puts the ops into a READ scope inside question 0x40 and evaluates that scope with
  // EvaluateConditionScope. The SUPPRESS_IF that Build adds just gets a TRUE to be well formed and
  // is not evaluated here.
  EXPR_VALUE EvaluateRead(const Ops &ops, EFI_STATUS expected = EFI_SUCCESS) {
    Build([](IfrBuilder &b) { b.True(); }, [&](IfrBuilder &b) {
      b.Numeric(Q(0x40, 50), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1, true);
      b.Read();
      ops(b);
      b.End();
      b.End();
    });
    CONTROL_INFO *c = ControlOf(0x40);
    // READ is the first op in the question's scope, so the op following the question's own is the
    // head to evaluate.
    const UINT8 *read = IfrNextOp(c->QuestionOp);
    EXPR_VALUE r;
    EXPECT_EQ(EvaluateConditionScope(read, c, &r), expected);
    EXPECT_EQ(ExpressionValueCount(), 0u);
    return r;
  }
};

TEST_F(ValueExpressionSharingTest, OperatorsWithoutOwnRulesAreApplied) {
  // Some rows differ from the condition evaluator on purpose: LESS_THAN gives an 8-bit 1 instead
  // of a boolean, ADD with a string succeeds with an 8-bit 0 instead of failing, and division by
  // zero has type EFI_IFR_TYPE_UNDEFINED instead of EFI_IFR_TYPE_OTHER. LENGTH sees the text
  // "1234" and gives 4.
  NumberCase cases[] = {
      {"NOT", [](IfrBuilder &b) { b.False().Not(); }, EFI_IFR_TYPE_BOOLEAN, 1},
      {"AND", [](IfrBuilder &b) { b.True().False().And(); }, EFI_IFR_TYPE_BOOLEAN, 0},
      {"OR", [](IfrBuilder &b) { b.False().True().Or(); }, EFI_IFR_TYPE_BOOLEAN, 1},
      {"BITWISE_NOT", [](IfrBuilder &b) { b.Uint8(0).Simple(EFI_IFR_BITWISE_NOT_OP); }, EFI_IFR_TYPE_NUM_SIZE_64,
       MAX_UINT64},
      {"QUESTION_REF1", [](IfrBuilder &b) { b.QuestionRef1(0x11); }, EFI_IFR_TYPE_NUM_SIZE_64, 0x66},
      {"LENGTH of a TO_STRING", [](IfrBuilder &b) { b.Uint16(1234).Op(EFI_IFR_TO_STRING_OP, {0}).Simple(EFI_IFR_LENGTH_OP); },
       EFI_IFR_TYPE_NUM_SIZE_64, 4},
      {"comparisons keep 8-bit results", [](IfrBuilder &b) { b.Uint8(4).Uint8(5).Simple(EFI_IFR_LESS_THAN_OP); },
       EFI_IFR_TYPE_NUM_SIZE_8, 1},
      {"arithmetic type errors keep 8-bit 0", [](IfrBuilder &b) { Str(b, kHello).Uint8(5).Simple(EFI_IFR_ADD_OP); },
       EFI_IFR_TYPE_NUM_SIZE_8, 0},
      {"DIVIDE by zero is undefined", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_DIVIDE_OP); },
       EFI_IFR_TYPE_UNDEFINED, 0},
      {"MODULO by zero is undefined", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_MODULO_OP); },
       EFI_IFR_TYPE_UNDEFINED, 0},
  };
  for (const NumberCase &k : cases) {
    SCOPED_TRACE(k.what);
    // The form is built here and not through EvaluateRead, because question 0x11 has to be set
    // between building and evaluating.
    Build([](IfrBuilder &b) { b.True(); }, [&](IfrBuilder &b) {
      b.Numeric(Q(0x40, 50), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1, true);
      b.Read();
      k.ops(b);
      b.End();
      b.End();
    });
    SetQuestion(0x11, 0x66);
    CONTROL_INFO *c = ControlOf(0x40);
    EXPR_VALUE r;
    EXPECT_EQ(EvaluateConditionScope(IfrNextOp(c->QuestionOp), c, &r), EFI_SUCCESS);
    EXPECT_EQ(r.Type, k.type);
    EXPECT_EQ(ExprNumber(&r), k.value);
  }
}

TEST_F(ValueExpressionSharingTest, AFailingSharedOperatorEndsTheEvaluation) {
  // The status matches the condition evaluator's for NOT of a number, but the failed result has
  // type EFI_IFR_TYPE_UNDEFINED here.
  EXPR_VALUE r = EvaluateRead([](IfrBuilder &b) { b.Uint8(1).Not(); }, EFI_INVALID_PARAMETER);
  EXPECT_EQ(r.Type, EFI_IFR_TYPE_UNDEFINED);
  // The op carries two of the four bytes a UINT32 constant needs, so it must be refused before the
  // constant is read.
  r = EvaluateRead([](IfrBuilder &b) { b.Op(EFI_IFR_UINT32_OP, {1, 2}); }, EFI_INVALID_PARAMETER);
  EXPECT_EQ(r.Type, EFI_IFR_TYPE_UNDEFINED);
}

}  // namespace
}  // namespace forms_test
