// The value-expression evaluator of READ, WRITE and DEFAULT expressions.
#include "tests/forms_support/forms_fixture.h"

#include "forms/ifr_walk.h"
#include "forms/question_values.h"

namespace forms_test {
namespace {

// Writes small expressions as IFR opcodes, lets the evaluator run them and compares the type and
// number that come out. Evaluate takes one expression the whole way: a fresh machine, publish,
// parse, cache load, the question's value, then the READ. StoreByte looks into the store that an
// expression may have written. The last test leaves expressions aside and drives the value stack
// and the scope stack directly, up to their common limit.
class ValueExpressionTest : public FormsTest {
 protected:
  // Evaluates the expression written by `ops` inside a READ in the scope of a question
  // stored at offset 10 of the buffer store.
  EXPR_VALUE Evaluate(const std::function<void(IfrBuilder &)> &ops, UINT64 question_value = 0) {
    StopMachine();
    StartMachine();
    Publish({FormSetList([&](IfrBuilder &b) {
      b.Numeric(Q(0x10, 10), EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1, true);
      b.Read();
      ops(b);
      // The first End closes the READ and the second the question, whose scope was opened so that
      // the READ lies inside it.
      b.End();
      b.End();
    })});
    EXPECT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    EXPECT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    CONTROL_INFO *c = ControlOf(0x10);
    // The value goes in after the load, which fills the cache from storage. Two bytes of the
    // UINT64 are taken, low byte first: 0x1234 puts 0x34 at offset 10 and 0x12 at offset 11.
    EXPECT_EQ(SetQuestionValue(c->VariableIndex, 10, 2, &question_value), EFI_SUCCESS);
    const UINT8 *read = IfrNextOp(c->QuestionOp);
    EXPECT_EQ(read[0], EFI_IFR_READ_OP);
    EXPR_VALUE result;
    EXPECT_EQ(EvaluateConditionScope(read, c, &result), EFI_SUCCESS);
    return result;
  }

  // Needs an earlier Evaluate: question 0x10 lends its variable index, while the offset may lie
  // outside the question.
  UINT64 StoreByte(UINT32 offset) {
    UINT8 v = 0;
    CONTROL_INFO *c = ControlOf(0x10);
    GetQuestionValue(c->VariableIndex, offset, 1, &v, 0);
    return v;
  }
};

TEST_F(ValueExpressionTest, OperatorsGiveTheirNumbers) {
  // Operands are pushed left to right, so 5, 3, SUBTRACT is 5 - 3. 300 == 44 must be 0 although
  // 300 cut to eight bits is 44, and the full product of 3 * 0x100000002 would be 0x300000006, not
  // 6.
  struct Case {
    const char *what;
    std::function<void(IfrBuilder &)> ops;
    UINT8 type;
    UINT64 value;
  } cases[] = {
      {"5 - 3", [](IfrBuilder &b) { b.Uint8(5).Uint8(3).Simple(EFI_IFR_SUBTRACT_OP); }, EFI_IFR_TYPE_NUM_SIZE_64, 2},
      {"7 mod 3", [](IfrBuilder &b) { b.Uint8(7).Uint8(3).Simple(EFI_IFR_MODULO_OP); }, EFI_IFR_TYPE_NUM_SIZE_64, 1},
      {"7 / 0 is undefined", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_DIVIDE_OP); }, EFI_IFR_TYPE_UNDEFINED,
       0},
      {"7 mod 0 is undefined", [](IfrBuilder &b) { b.Uint8(7).Uint8(0).Simple(EFI_IFR_MODULO_OP); },
       EFI_IFR_TYPE_UNDEFINED, 0},
      {"3 * 0x100000002 uses the low 32 bits",
       [](IfrBuilder &b) { b.Uint8(3).Uint64(0x100000002ull).Simple(EFI_IFR_MULTIPLY_OP); }, EFI_IFR_TYPE_NUM_SIZE_64, 6},
      {"1 << 68 shifts by 4", [](IfrBuilder &b) { b.Uint8(1).Uint8(68).Simple(EFI_IFR_SHIFT_LEFT_OP); },
       EFI_IFR_TYPE_NUM_SIZE_64, 16},
      {"4 < 5", [](IfrBuilder &b) { b.Uint8(4).Uint8(5).Simple(EFI_IFR_LESS_THAN_OP); }, EFI_IFR_TYPE_NUM_SIZE_8, 1},
      {"300 == 44", [](IfrBuilder &b) { b.Uint16(300).Uint8(44).Simple(EFI_IFR_EQUAL_OP); }, EFI_IFR_TYPE_NUM_SIZE_8, 0},
      {"an operator short of operands", [](IfrBuilder &b) { b.Uint8(4).Simple(EFI_IFR_ADD_OP); },
       EFI_IFR_TYPE_NUM_SIZE_8, 0},
      {"conditional", [](IfrBuilder &b) { b.Uint8(1).Uint8(10).Uint8(20).Simple(EFI_IFR_CONDITIONAL_OP); },
       EFI_IFR_TYPE_NUM_SIZE_8, 10},
      {"undefined", [](IfrBuilder &b) { b.Uint8(1).Simple(EFI_IFR_UNDEFINED_OP); }, EFI_IFR_TYPE_UNDEFINED, 0},
      {"a lone TRUE is a boolean", [](IfrBuilder &b) { b.True(); }, EFI_IFR_TYPE_BOOLEAN, 1},
      {"map finds its pair",
       [](IfrBuilder &b) { b.Uint8(2).Map().Uint8(1).Uint8(10).Uint8(2).Uint8(20).End(); }, EFI_IFR_TYPE_NUM_SIZE_8, 20},
      {"map without a match gives the last match",
       [](IfrBuilder &b) { b.Uint8(9).Map().Uint8(1).Uint8(10).Uint8(2).Uint8(20).End(); }, EFI_IFR_TYPE_NUM_SIZE_8, 2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPR_VALUE r = Evaluate(k.ops);
    // The type is needed beside the number: 7 / 0 and 300 == 44 both give 0, but only the first is
    // undefined.
    EXPECT_EQ(r.Type, k.type);
    EXPECT_EQ(ExprNumber(&r), k.value);
  }
}

TEST_F(ValueExpressionTest, ThisGetAndSetReachTheQuestionsVariable) {
  EXPR_VALUE r = Evaluate([](IfrBuilder &b) { b.This().Uint8(1).Simple(EFI_IFR_ADD_OP); }, 41);
  EXPECT_EQ(ExprNumber(&r), 42u);
  // GET reads the store at its offset; SET writes the value it pops and pushes it again.
  r = Evaluate([](IfrBuilder &b) { b.Get(kStoreId, 10, EFI_IFR_TYPE_NUM_SIZE_8); }, 0x1234);
  EXPECT_EQ(ExprNumber(&r), 0x34u);
  // Offset 20 lies outside the question's own bytes 10 and 11, so the byte read back there shows
  // the SET's write.
  r = Evaluate([](IfrBuilder &b) { b.Uint8(0x5A).Set(kStoreId, 20, EFI_IFR_TYPE_NUM_SIZE_8); });
  EXPECT_EQ(ExprNumber(&r), 0x5Au);
  EXPECT_EQ(StoreByte(20), 0x5Au);
}

}  // namespace
}  // namespace forms_test

namespace forms_test {
namespace {

// Both stacks keep every record in order while they grow, and refuse a record past the
// limit without losing what they hold.
TEST_F(FormsTest, TheStacksKeepTheirRecordsAcrossGrowthAndStopAtTheLimit) {
  // The stacks outlive a single evaluation; leftovers would bring the limit sooner and spoil the
  // counts below.
  ResetExpressionValues();
  ResetScopeStack();
  for (UINT32 i = 0; i < EXPRESSION_STACK_LIMIT; i++) {
    // Each value differs and needs more than 16 bits, so a record that is cut or moved shows up.
    // The opcode wraps in its byte: i = 37 gives 259, stored as 3.
    EXPR_VALUE v = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_32, 0x10000u + i);
    ASSERT_EQ(PushExpressionValue(&v), EFI_SUCCESS) << i;
    ASSERT_EQ(PushScopeOp((UINT8)(i * 7)), EFI_SUCCESS) << i;
  }
  EXPR_VALUE extra = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 1);
  EXPECT_EQ(PushExpressionValue(&extra), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PushScopeOp(1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ExpressionValueCount(), (UINTN)EXPRESSION_STACK_LIMIT);
  EXPECT_EQ(ScopeStackDepth(), (UINTN)EXPRESSION_STACK_LIMIT);
  // The comparison comes before the decrement, so the unsigned index runs from the limit minus one
  // down to 0 and stops there.
  for (UINT32 i = EXPRESSION_STACK_LIMIT; i-- > 0;) {
    EXPR_VALUE v;
    UINT8 op = 0;
    ASSERT_EQ(PopExpressionValue(&v), EFI_SUCCESS);
    ASSERT_EQ(PopScopeOp(&op), EFI_SUCCESS);
    ASSERT_EQ(v.Type, EFI_IFR_TYPE_NUM_SIZE_32);
    ASSERT_EQ(ExprNumber(&v), 0x10000u + i);
    ASSERT_EQ(op, (UINT8)(i * 7));
  }
  EXPR_VALUE none;
  EXPECT_EQ(PopExpressionValue(&none), EFI_ACCESS_DENIED);
}

}  // namespace
}  // namespace forms_test
