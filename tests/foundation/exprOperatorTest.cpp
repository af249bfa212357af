/*
 * Checks how expressions evaluate: integer, real, string and boolean operators, the refusal to mix
 * types, left-to-right evaluation, and what exceptions carry. The ExprOperators fixture binds five
 * variables before each test, and each table of cases goes through check, which compares every
 * text's result from a one-off evaluation (outcome) and from a tree compiled and kept in the
 * parser (compiledOutcome). Expected results are written as exprTestText.h describes them: a type
 * letter with a value, or an error code.
 */
#include "exprTestText.h"

#include <gtest/gtest.h>

namespace {

class ExprOperators : public ::testing::Test {
protected:
  // Names may contain dots, so "x.weight" is one name, and "X.weight" later fails because names
  // are case-sensitive; f is the false boolean used by the string and boolean cases.
  void SetUp() override {
    parser.setVariable("x.weight", new exprInteger(3));
    parser.setVariable("y.weight", new exprInteger(4));
    parser.setVariable("x.label", new exprString("a"));
    parser.setVariable("r", new exprReal(0.5));
    parser.setVariable("f", new exprBoolean(0));
  }
  // Running both passes for each case makes any difference between a temporary tree and a kept one
  // show up on the text that caused it.
  void check(const exprCase* begin, const exprCase* end) {
    for (const exprCase* c = begin; c != end; ++c) {
      EXPECT_EQ(outcome(parser, c->text), c->expected) << c->text;
      // The kept tree gives the same as a temporary one.
      EXPECT_EQ(compiledOutcome(parser, c->text), c->expected) << c->text << " (compiled)";
    }
  }
  exprExpressionParser parser;
};

// Integers are 32-bit and wrap: 65537 * 65537 is 4295098369, which less 2^32 gives 131073, and
// -2147483647 - 2 wraps up to 2147483647. Division truncates toward zero, so 7 / -2 is -3, while
// dividing the most negative value by -1 is refused with the same code as dividing by zero.
TEST_F(ExprOperators, IntegerArithmeticWrapsAndDivisionTruncates) {
  const exprCase cases[] = {
      {"1 + 2", "i:3"},
      {"7 / 2", "i:3"},
      {"7 / -2", "i:-3"},
      {"-7 / 2", "i:-3"},
      {"1 / 2", "i:0"},
      {"2147483647 + 1", "i:-2147483648"},
      {"-2147483647 - 2", "i:2147483647"},
      {"65536 * 65536", "i:0"},
      {"65537 * 65537", "i:131073"},
      {"-(-2147483647 - 1)", "i:-2147483648"},  // the most negative is its own negation
      {"1 / 0", "E3"},
      {"0 / 0", "E3"},
      {"(-2147483647 - 1) / -1", "E3"},
      {"(-2147483647 - 1) / 1", "i:-2147483648"},
      {"-1 < 1", "b:1"},
      {"2 <= 2", "b:1"},
      {"3 >= 4", "b:0"},
      {"3 != 4", "b:1"},
  };
  check(std::begin(cases), std::end(cases));
}

// Reals get no special handling: 1.0 / 0.0 gives infinity rather than an error, and the NaN from
// 0.0 / 0.0 is unequal even to itself.
TEST_F(ExprOperators, RealArithmeticFollowsIeee) {
  const exprCase cases[] = {
      {"1.5 + 2.5", "r:4"},
      {"7.0 / 2.0", "r:3.5"},
      {"1.0 / 0.0", "r:inf"},
      {"-1.0 / 0.0", "r:-inf"},
      {"r * 4.0 - 1.0", "r:1"},
      {"-r", "r:-0.5"},
      {"0.1 + 0.2 == 0.3", "b:0"},
      {"0.5 == r", "b:1"},
      {"2.5 >= 2.5", "b:1"},
      {"2.5 < 2.25", "b:0"},
      {"0.0 / 0.0 == 0.0 / 0.0", "b:0"},  // NaN equals nothing
      {"0.0 / 0.0 != 0.0 / 0.0", "b:1"},
  };
  check(std::begin(cases), std::end(cases));
}

// Operands of different types fail with one code, the failure the exception test below names
// typesDiffer. A non-boolean condition fails with another code, and an operator applied to a type
// that lacks it fails with a third, even when both operand types agree.
TEST_F(ExprOperators, NoConversionBetweenTypes) {
  const exprCase cases[] = {
      {"1 + 2.5", "E2"},
      {"1 == 1.0", "E2"},
      {"true && 1", "E2"},
      {"\"1\" + 1", "E2"},
      {"1 ? 2 : 3", "E4"},
      {"\"a\" ? 1 : 2", "E4"},
      {"1 && 2", "E3"},
      {"true + true", "E3"},
      {"!1", "E3"},
      {"-true", "E3"},
      {"-\"a\"", "E3"},
      {"\"a\" - \"b\"", "E3"},
      {"\"a\" * \"b\"", "E3"},
      {"\"a\" <= \"b\"", "E3"},
      {"\"a\" >= \"b\"", "E3"},
      {"true < false", "E3"},
      {"1.5 && 2.5", "E3"},
  };
  check(std::begin(cases), std::end(cases));
}

// Strings join with + and compare byte by byte as unsigned, so a string whose first byte is 0xc3
// sorts after "z".
TEST_F(ExprOperators, StringsAndBooleans) {
  const exprCase cases[] = {
      {"\"ab\" + \"cd\"", "s:abcd"},
      {"\"\" + \"x\"", "s:x"},
      {"\"x\" + \"\"", "s:x"},
      {"\"\" + \"\"", "s:"},
      {"\"abc\" < \"abd\"", "b:1"},
      {"\"\" < \"a\"", "b:1"},
      {"\"a\" < \"\"", "b:0"},
      {"\"\" == \"\"", "b:1"},
      {"\"\" == \"a\"", "b:0"},
      {"\"ab\" > \"a\"", "b:1"},
      {"\"\xc3\xa9\" > \"z\"", "b:1"},  // bytes compare as unsigned
      {"\"a\" != \"b\"", "b:1"},
      {"true == true", "b:1"},
      {"true != false", "b:1"},
      {"!f", "b:1"},
      {"f || !f", "b:1"},
      {"true && !true", "b:0"},
  };
  check(std::begin(cases), std::end(cases));
}

// Both operands of && and || are always evaluated, so an unbound name fails even when the left
// side already decides the result; only the conditional operator skips a branch.
TEST_F(ExprOperators, EvaluationOrderAndMissingVariables) {
  const exprCase cases[] = {
      {"true || u", "E5"},  // no short-circuit: u is evaluated
      {"false && u", "E5"},
      {"u + (1 / 0)", "E5"},  // left before right
      {"(1 / 0) + u", "E3"},
      {"true ? 1 : u", "i:1"},  // only the chosen branch
      {"false ? u : 2", "i:2"},
      {"u ? 1 : 2", "E5"},
      {"X.weight", "E5"},  // names are case-sensitive
      {"x.weight + 1 > y.weight && x.label == \"a\"", "b:0"},
      {"x.weight + 2 > y.weight && x.label == \"a\"", "b:1"},
  };
  check(std::begin(cases), std::end(cases));
}

// Each operand value carried by the exception is cloned and then described, which shows both its
// type and its value.
TEST_F(ExprOperators, ExceptionsCarryTheOperandValues) {
  try {
    parser.evaluateText("x.weight + r");
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::typesDiffer);
    EXPECT_EQ(describe(static_cast<exprValue*>(e.first())->clone()), "i:3");
    EXPECT_EQ(describe(static_cast<exprValue*>(e.second())->clone()), "r:0.5");
  }
  try {
    parser.evaluateText("-\"s\"");
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::undefinedForType);
    EXPECT_EQ(describe(static_cast<exprValue*>(e.first())->clone()), "s:s");
    EXPECT_EQ(e.second(), nullptr);
  }
  try {
    parser.evaluateText("r ? 1 : 2");
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::conditionNotBoolean);
    EXPECT_EQ(describe(static_cast<exprValue*>(e.first())->clone()), "r:0.5");
    EXPECT_EQ(e.second(), nullptr);
  }
  // A temporary tree is gone when its exception arrives: node operands are
  // dropped, never left dangling.
  try {
    parser.evaluateText("1 + missing");
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::unboundIdentifier);
    EXPECT_EQ(e.first(), nullptr);
  }
  // A kept tree stays, and so does the node an exception names.
  parser.compile("1 + missing");
  try {
    parser.evaluate();
    FAIL();
  } catch (const exprException& e) {
    ASSERT_NE(e.first(), nullptr);
    EXPECT_TRUE(e.first()->isKind(exprNode::kindIdentifier));
  }
}

// evaluate returns a separate value each time: changing the string it returned first leaves the
// bound variable, and therefore the next result, at "a".
TEST_F(ExprOperators, IdentifiersGiveIndependentCopies) {
  parser.compile("x.label");
  exprValue* first = parser.evaluate();
  static_cast<exprString*>(first)->setValue("changed");
  EXPECT_EQ(describe(parser.evaluate()), "s:a");
  EXPECT_EQ(describe(first), "s:changed");
}

}  // namespace
