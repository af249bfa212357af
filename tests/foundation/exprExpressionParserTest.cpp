/*
 * Tests an expression parser by compiling texts, evaluating them against bound variables and
 * comparing each result with a short expected text, in which a thrown error shows as "E" and its
 * exception code. A fixture binds x, x.label.org, t and a on a fresh parser before each grammar
 * test, so only those names resolve. Further tests check the shape of a compiled tree, that a kept
 * tree can be evaluated again against rebound or other variable tables, that a failed compile
 * leaves no tree, and that evaluatesTrue agrees with evaluate.
 */
#include "exprTestText.h"

#include "exprConditional.h"
#include "exprIdentifier.h"
#include "exprOperator.h"

#include <gtest/gtest.h>

namespace {

class ExprGrammar : public ::testing::Test {
protected:
  // Runs before each TEST_F; x.label.org is bound as a single name, which the dotted-identifier
  // case relies on, and a is bound so that "a = b" reads as just the identifier a.
  void SetUp() override {
    parser.setVariable("x", new exprInteger(5));
    parser.setVariable("x.label.org", new exprString("org"));
    parser.setVariable("t", new exprBoolean(1));
    parser.setVariable("a", new exprInteger(1));
  }
  exprExpressionParser parser;
};

// Precedence, associativity and the reach of the prefix operators.
TEST_F(ExprGrammar, PrecedenceAndAssociativity) {
  // Associativity shows in the numbers: "1 - 2 - 3" gives -4 only when subtraction groups left,
  // (1-2)-3, since 1-(2-3) would give 2; likewise "8 / 4 / 2" gives 1, not 4.
  const exprCase cases[] = {
      {"1 + 2 * 3", "i:7"},
      {"(1 + 2) * 3", "i:9"},
      {"1 - 2 - 3", "i:-4"},
      {"8 / 4 / 2", "i:1"},
      {"2 * 3 - 4 / 2", "i:4"},
      {"1 + 2 < 4", "b:1"},         // additive above relation
      {"1 < 2 == 3 < 4", "b:1"},    // relation above equality
      {"1 == 1 && 2 == 3", "b:0"},  // equality above and
      {"true || false && false", "b:1"},  // and above or
      {"false && true || true", "b:1"},
      {"true ? 1 : false ? 2 : 3", "i:1"},
      {"false ? 1 : false ? 2 : 3", "i:3"},
      {"false ? 1 : true ? 2 : 3", "i:2"},
      {"true ? false ? 1 : 2 : 3", "i:2"},
      {"1 < 2 ? 10 + 1 : 20", "i:11"},
      {"-(1 + 2)", "i:-3"},
      {"-(-2)", "i:2"},
      {"-((2)) * 3", "i:-6"},
      {"-(2 * (3 + 1)) + 1", "i:-7"},
      {"!(true && false)", "b:1"},
      {"!(1 < 2) || !t", "b:0"},
      {"-2 * 3", "i:-6"},
      {"- 2", "i:-2"},
      {"-x * 2", "i:-10"},
      {"2 - -x", "i:7"},
      {"4 / -(1 + 1)", "i:-2"},
  };
  // The text is streamed after a mismatch so the failing case is named.
  for (const exprCase& c : cases) EXPECT_EQ(outcome(parser, c.text), c.expected) << c.text;
}

// Which texts are expressions, and how the scanner reads their tokens.
TEST_F(ExprGrammar, TextsAndTokens) {
  // Doubled prefix operators ("- - 2", "!!true") are refused while "-(-2)" is accepted, so a
  // prefix operator takes a primary, not another prefix. "-2147483648" gives -2147483647 because
  // the literal is clamped before it is negated.
  const exprCase cases[] = {
      {"- - 2", "E0"},
      {"!!true", "E0"},
      {"--2", "E0"},
      {"", "E0"},
      {"   \t\n", "E0"},
      {"(1", "E0"},
      {"1 +", "E0"},
      {"1 + * 2", "E0"},
      {"true ? 1", "E0"},
      {")", "E0"},
      {"1 2", "i:1"},          // the rest of the text is ignored
      {"a = b", "i:1"},        // identifier a, then ignored text
      {"trueValue", "b:1"},    // the boolean true, then ignored text
      {"falsehood", "b:0"},
      {"x.label.org", "s:org"},  // one identifier, dots included
      {"f(1)", "E5"},          // only library references take arguments
      {"1.5", "r:1.5"},
      {"15", "i:15"},
      {"007", "i:7"},
      {"1.", "E0"},            // "." without digits spoils the number
      {"2147483647", "i:2147483647"},
      {"2147483648", "i:2147483647"},  // clamped
      {"99999999999999999999", "i:2147483647"},
      {"-2147483648", "i:-2147483647"},
      {"\"a\\\"b\"", "s:a\\\"b"},  // the backslash and the quote stay
      {"\"\"", "s:"},
      {"\"unterminated", "E0"},
      {"\"a\" + \"b\"", "s:ab"},
      {"\t1\r\n+\n2 ", "i:3"},
  };
  for (const exprCase& c : cases) EXPECT_EQ(outcome(parser, c.text), c.expected) << c.text;
}

// Names, strings and numbers far longer than usual stay whole; 400 nines overflow the real to inf,
// and a 1 after 400 zeros underflows to 0.
TEST_F(ExprGrammar, LongTokensAreKeptWhole) {
  const std::string name = "v" + std::string(300, 'x');
  const std::string text(200, 'y');
  parser.setVariable(name.c_str(), new exprInteger(42));
  EXPECT_EQ(outcome(parser, (name + " + 1").c_str()), "i:43");
  EXPECT_EQ(outcome(parser, ("\"" + text + "\"").c_str()), "s:" + text);
  EXPECT_EQ(outcome(parser, (std::string(400, '9') + ".5").c_str()), "r:inf");
  EXPECT_EQ(outcome(parser, ("0." + std::string(400, '0') + "1").c_str()), "r:0");
}

// 5000 terms still evaluate, but 200000 terms or 3000 nested negations must come back as an error,
// while three nested negations give -1.
TEST_F(ExprGrammar, LongAndDeepTextsFailCleanly) {
  auto sum = [](int terms) {
    std::string text = "1";
    for (int i = 1; i < terms; ++i) text += "+1";
    return text;
  };
  EXPECT_EQ(outcome(parser, sum(5000).c_str()), "i:5000");
  // Too deep to evaluate on the stack: refused, not crashed.
  EXPECT_EQ(outcome(parser, sum(200000).c_str()), "E0");
  std::string nested;
  for (int i = 0; i < 3000; ++i) nested += "-(";
  nested += "1";
  for (int i = 0; i < 3000; ++i) nested += ")";
  EXPECT_EQ(outcome(parser, nested.c_str()), "E0");
  EXPECT_EQ(outcome(parser, "-(-(-(1)))"), "i:-1");
}

TEST_F(ExprGrammar, TheTreeHasTheShapeOfTheText) {
  // The conditional is the root because ?: binds loosest, and subtraction has multiplication on
  // its right because * binds tighter; the static casts are only checked for the root and the
  // subtraction.
  exprNode* tree = parser.compile("a - b * c ? u : -v");
  ASSERT_TRUE(tree->isKind(exprNode::kindConditional));
  auto* conditional = static_cast<exprConditional*>(tree);
  auto* minus = static_cast<exprOperator*>(conditional->condition());
  ASSERT_TRUE(minus->isKind(exprNode::kindOperator));
  EXPECT_TRUE(minus->isOp(exprOperator::opSubtract));
  EXPECT_TRUE(minus->left()->isKind(exprNode::kindIdentifier));
  EXPECT_TRUE(static_cast<exprOperator*>(minus->right())->isOp(exprOperator::opMultiply));
  EXPECT_TRUE(static_cast<exprIdentifier*>(conditional->thenPart())->name() == textString("u"));
  auto* negation = static_cast<exprOperator*>(conditional->elsePart());
  EXPECT_TRUE(negation->isOp(exprOperator::opNegate));
  // A prefix negation leaves its right operand empty.
  EXPECT_EQ(negation->right(), nullptr);
}

TEST(ExprExpressionParser, KeptTreeAndFailedCompiles) {
  // Constructed with a text, the parser compiles and keeps a tree that evaluate runs against its
  // own variables.
  exprExpressionParser parser("x * 2");
  parser.setVariable("x", new exprInteger(21));
  EXPECT_EQ(describe(parser.evaluate()), "i:42");
  // Evaluated again with newly bound variables, as a rule's condition is.
  parser.clearVariables();
  parser.setVariable("x", new exprInteger(4));
  EXPECT_EQ(describe(parser.evaluate()), "i:8");
  // Against another table.
  exprVariables other;
  other.setVariable("x", new exprInteger(-1));
  EXPECT_EQ(describe(parser.evaluate(&other)), "i:-2");
  // With no table, evaluate returns nullptr rather than throwing.
  EXPECT_EQ(parser.evaluate(nullptr), nullptr);
  // evaluateText leaves the kept tree alone.
  EXPECT_EQ(outcome(parser, "x + 1"), "i:5");
  EXPECT_EQ(describe(parser.evaluate()), "i:8");

  // A failed compile leaves no tree; the next one works.
  EXPECT_EQ(compiledOutcome(parser, "1 +"), "E0");
  // After a failed compile both tree and evaluate give nullptr, yet the next compile succeeds.
  EXPECT_EQ(parser.tree(), nullptr);
  EXPECT_EQ(parser.evaluate(), nullptr);
  EXPECT_EQ(compiledOutcome(parser, "1 + 2"), "i:3");
  EXPECT_EQ(compiledOutcome(parser, "(1 + (2"), "E0");
  EXPECT_EQ(compiledOutcome(parser, "true ? 1 : 2"), "i:1");

  // The constructor throws on a text that does not compile.
  EXPECT_THROW(exprExpressionParser bad("1 * "), exprException);
  EXPECT_EQ(parser.evaluateText("1", nullptr), nullptr);
}

TEST(ExprExpressionParser, EvaluationErrorsLeaveTheTreeUsable) {
  exprExpressionParser parser("x + 1");
  // An unbound identifier throws unboundIdentifier, with first pointing at the identifier node;
  // once x is bound, the same tree gives 2.
  try {
    parser.evaluate();
    FAIL() << "an unbound identifier must throw";
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::unboundIdentifier);
    ASSERT_NE(e.first(), nullptr);
    EXPECT_TRUE(e.first()->isKind(exprNode::kindIdentifier));
  }
  parser.setVariable("x", new exprInteger(1));
  EXPECT_EQ(describe(parser.evaluate()), "i:2");
}

// Evaluated as a condition, a tree gives 1 exactly when evaluate gives the
// boolean true, 0 for every other value, and throws what evaluate throws.
TEST(ExprExpressionParser, EvaluatesTrueAgreesWithEvaluate) {
  exprExpressionParser parser;
  parser.setVariable("n", new exprInteger(3));
  parser.setVariable("q", new exprReal(0.0));
  parser.setVariable("s", new exprString("b"));
  parser.setVariable("t", new exprBoolean(1));
  // With q = 0.0, q / q is not a number, so == gives false and != gives true.
  const exprCase cases[] = {
      {"n < 9", "b:1"},          {"n >= 4", "b:0"},        {"9 == n", "b:0"},
      {"n != 4", "b:1"},         {"q <= 0.0", "b:1"},      {"q / q == q / q", "b:0"},
      {"q / q != q / q", "b:1"}, {"s < \"c\"", "b:1"},   {"s > \"c\"", "b:0"},
      {"s == \"b\"", "b:1"},   {"s <= \"c\"", "E3"},   {"t && n > 1", "b:1"},
      {"t || false", "b:1"},     {"t == false", "b:0"},    {"t < t", "E3"},
      {"n < 1.5", "E2"},         {"m < 1", "E5"},          {"n + 1", "i:4"},
      {"n / 0", "E3"},           {"s + s", "s:bb"},        {"!t", "b:0"},
      {"!(n > 4)", "b:1"},       {"-n", "i:-3"},           {"t", "b:1"},
      {"n > 1 ? t : false", "b:1"}, {"false", "b:0"},
  };
  for (const exprCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(compiledOutcome(parser, c.text), c.expected);
    std::string truth;
    try {
      truth = std::to_string(parser.evaluatesTrue());
    } catch (const exprException& e) {
      truth = "E" + std::to_string(e.code());
    }
    const std::string expected = c.expected;
    // An error must carry the same code, "b:1" maps to 1, and every other value, including "i:4"
    // and "s:bb", maps to 0.
    EXPECT_EQ(truth, expected[0] == 'E' ? expected : expected == "b:1" ? "1" : "0");
  }
  // releaseTree hands the tree to the caller, who deletes it; with no tree left, evaluatesTrue
  // gives 0.
  delete parser.releaseTree();
  EXPECT_EQ(parser.evaluatesTrue(), 0);
}

}  // namespace
