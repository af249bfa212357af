/*
 * Compiles expression text into a node tree with two stacks, then evaluates trees against a
 * variable table. The grammar calls action() as it reads. Actions 1 to 7 and 12 push waiting
 * operators or conditionals, actions 8 to 11 and 13 push leaves, and <20> and <21> reduce the
 * newest waiting node onto the operand stack. m_depths runs parallel to m_operands and records
 * each subtree's depth, so trees deeper than depthLimit are refused during parsing. A parse
 * succeeds only when it leaves exactly one operand and no waiting node, and that operand becomes
 * the tree.
 */
#include "exprExpressionParser.h"

#include "exprConditional.h"
#include "exprException.h"
#include "exprIdentifier.h"
#include "exprLibraryCall.h"
#include "exprOperator.h"
#include "exprValue.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>

// The grammar of the expression language. Action <22>, right after the
// optional prefix operator of a UNARY, runs once for every UNARY and tells
// the matching <21> whether that UNARY began with a prefix operator, so that
// a prefix applies to the whole primary after it, parenthesised or not.
const char* const exprExpressionGrammar =
    "EXPRESSION = CONDITIONAL."
    "CONDITIONAL = OR [$LXIF <12> EXPRESSION $LXELSE CONDITIONAL <20>]."
    "OR = AND { $LXOR <1> AND <20>}."
    "AND = EQUAL { $LXAND <2> EQUAL <20>}."
    "EQUAL = RELATION { ($LXEQU | $LXNEQ) <3> RELATION <20>}."
    "RELATION = ADD { ($LXLSS | $LXGTR | $LXLEQ | $LXGEQ) <4> ADD <20>}."
    "ADD = MULT { ($LXADD | $LXSUB) <5> MULT <20>}."
    "MULT = UNARY { ($LXMLT | $LXDIV) <6> UNARY <20>}."
    "UNARY = [($LXSUB | $LXNOT) <7>] <22> PRIMARY <21>."
    "PRIMARY = LITERAL | $IDENTIFIER <8> | \"(\" EXPRESSION \")\"."
    "LITERAL = $NUMBER <9> | $STRING <10> | BOOLEAN <11> | CALL."
    "CALL = $DLL <13> [\"(\" EXPRESSION <14> {\",\" EXPRESSION <14>} \")\"]."
    "BOOLEAN = $LXTRUE | $LXFALSE.#EXPRESSION..";

const char* const exprExpressionTokens =
    "$LXIF : 1        = \"?\"."
    "$LXELSE : 2        = \":\"."
    "$LXOR : 3          = \"||\"."
    "$LXAND : 4         = \"&&\"."
    "$LXEQU : 5         = \"==\"."
    "$LXNEQ : 6         = \"!=\"."
    "$LXLEQ : 7         = \"<=\"."
    "$LXGEQ : 8         = \">=\"."
    "$LXLSS : 9         = \"<\"."
    "$LXGTR : 10        = \">\"."
    "$LXADD : 11        = \"+\"."
    "$LXSUB : 12        = \"\\-\"."
    "$LXMLT : 13        = \"*\"."
    "$LXDIV : 14        = \"/\"."
    "$LXNOT : 15        = \"!\"."
    "$LXTRUE : 16       = \"true\"."
    "$LXFALSE : 17      = \"false\"."
    "$DLL : 18          = \"$(\" CHARS \".\" CHARS \")\"."
    "$NUMBER : 1000     = DIGITS09 {DIGITS09} [\".\" DIGITS09 {DIGITS09}]."
    "$IDENTIFIER : 1001 = CHARS {\".\" CHARS}."
    "$STRING : 1002     = \"\\\"\" {(INTERNAL | \"#\"\")} \"\\\"\"."
    "$INTERNAL : 1003   = \"\\\\\" \"$CHAR$\"."
    "CHARS              = LETTER {LETTER | DIGITS09 | \"_\"}."
    "DIGITS09           = \"0-9\"."
    "DIGITS19           = \"1-9\"."
    "LETTER             = \"a-z\"|\"A-Z\"..";

namespace {

// Token codes the actions look at.
enum : int {
  // These values must equal the codes given in exprExpressionTokens, because action() compares
  // token(0)->code with them; changing a code there without changing it here gives the wrong
  // operator.
  tokenEqual = 5,
  tokenLessEqual = 7,
  tokenGreaterEqual = 8,
  tokenLess = 9,
  tokenGreater = 10,
  tokenAdd = 11,
  tokenSubtract = 12,
  tokenMultiply = 13,
  tokenTrue = 16,
  tokenLibrary = 18,
  tokenString = 1002,
  tokenInternal = 1003
};

// The decimal value of an integer literal (digits only), clamped to the
// largest 32-bit integer.
std::int32_t integerLiteral(const std::string& digits) {
  // Checking after every digit keeps value at most largest*10+9, so the 64-bit sum never
  // overflows. For example, "3000000000" passes largest at its tenth digit and returns 2147483647.
  // An empty string gives 0.
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > largest) return static_cast<std::int32_t>(largest);
  }
  return static_cast<std::int32_t>(value);
}

// The decimal value of a real literal (digits, ".", digits), the nearest
// double, independent of the locale. Beyond the range of doubles it is an
// infinity; below it, zero.
double realLiteral(const std::string& text) {
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits, a dot and digits reach here, so being out of range means too large or too small.
  // The first non-zero character tells which: in "000.000…1" it lies after the dot, giving zero.
  // Without a dot, find gives npos, so any non-zero digit counts as large.
  if (result.ec == std::errc::result_out_of_range) {
    const std::size_t dot = text.find('.');
    const bool large = text.find_first_not_of('0') < dot;
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

}  // namespace

int exprExpressionScanner::accept(int code) {
  std::string& text = tokenText();
  switch (code) {
    case tokenString:
      // The quotes go; backslashes inside stay.
      text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
      break;
    case tokenLibrary:
      // "$(" and ")" go, leaving library "." function.
      text = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string();
      break;
    case tokenInternal: {
      // With no source, or when nextChar gives 0, nothing is appended.
      const char c = getSource() ? getSource()->nextChar() : 0;
      if (c != 0) text.push_back(c);
      break;
    }
    default:
      break;
  }
  return code;
}

exprExpressionParser::exprExpressionParser() : exprParser(&m_scanner) {
  compileGrammar(exprExpressionGrammar, exprExpressionTokens);
  // A part that has begun must complete; text after a whole expression is
  // still ignored.
  requireWholeClauses(true);
}

// The target constructor has completed, so if compile throws here the destructor still runs and
// empties the stacks.
exprExpressionParser::exprExpressionParser(const textString& text) : exprExpressionParser() {
  compile(text);
}

exprExpressionParser::~exprExpressionParser() {
  delete m_tree;
  emptyStacks();
}

// Nodes still on either stack belong to the parser until they are popped. m_depths and m_prefixed
// are cleared with them so that the parallel stacks stay aligned for the next parse.
void exprExpressionParser::emptyStacks() {
  for (exprNode** n = m_operands.first(); n; n = m_operands.next()) delete *n;
  m_operands.clear();
  m_depths.clear();
  for (exprNode** n = m_operators.first(); n; n = m_operators.next()) delete *n;
  m_operators.clear();
  m_prefixed.clear();
  m_prefixJustRead = false;
}

exprNode* exprExpressionParser::compileText(const textString& text) {
  // Clearing first leaves no node from an earlier parse on the stacks.
  emptyStacks();
  int parsed;
  try {
    parsed = parseText(text.text());
  } catch (...) {
    // What the parse had built goes at once (the stack used up, memory).
    emptyStacks();
    throw;
  }
  // The text "1 2" passes: the grammar reads "1" and ignores the rest, leaving one operand. A
  // clause left incomplete makes parsed 0.
  if (!parsed || m_operands.count() != 1 || !m_operators.isEmpty()) {
    // Nodes of a failed parse, and the libraries they hold, go at once.
    emptyStacks();
    throw exprException(exprException::notAnExpression, nullptr, nullptr);
  }
  int depth;
  // Popping hands the root to the caller, so emptyStacks no longer deletes it.
  return popOperand(depth);
}

exprNode* exprExpressionParser::compile(const textString& text) {
  delete m_tree;
  // Nulling before compiling means that when compileText throws, the destructor does not delete
  // the old tree a second time.
  m_tree = nullptr;
  m_tree = compileText(text);
  return m_tree;
}

exprValue* exprExpressionParser::evaluate() { return evaluate(this); }

exprValue* exprExpressionParser::evaluate(exprVariables* context) {
  if (!context || !m_tree) return nullptr;
  return m_tree->evaluate(context);
}

int exprExpressionParser::evaluatesTrue() {
  if (!m_tree) return 0;
  // An operator at the top answers through isTrue without building a value; other roots are
  // evaluated, and the unique_ptr frees the result.
  if (m_tree->isKind(exprNode::kindOperator)) return static_cast<exprOperator*>(m_tree)->isTrue(this);
  std::unique_ptr<exprValue> result(m_tree->evaluate(this));
  return result && result->isType(exprValue::typeBoolean) &&
         static_cast<exprBoolean*>(result.get())->value() != 0;
}

exprValue* exprExpressionParser::evaluateText(const textString& text, exprVariables* context) {
  if (!context) return nullptr;
  // The unique_ptr deletes the temporary tree on every way out, including an exception thrown by
  // evaluate.
  std::unique_ptr<exprNode> temporary(compileText(text));
  try {
    return temporary->evaluate(context);
  } catch (exprException& e) {
    // The exception must not point into the tree that goes now.
    e.forgetTreeNodes();
    throw;
  }
}

exprValue* exprExpressionParser::evaluateText(const textString& text) {
  return evaluateText(text, this);
}

// A node that cannot be kept for want of memory is no syntax error: the
// compilation throws std::bad_alloc, as every other allocation of it does.
void exprExpressionParser::pushWaiting(exprNode* node) {
  // A failed push leaves the node unowned, so it is deleted here before throwing.
  if (!m_operators.push(node)) {
    delete node;
    throw std::bad_alloc();
  }
}

int exprExpressionParser::pushOperator(int code) {
  pushWaiting(new exprOperator(code, nullptr, nullptr));
  return 1;
}

int exprExpressionParser::pushOperand(exprNode* node, int depth) {
  // Returning 0 fails the action and so the parse, which compileText reports as notAnExpression.
  // The node is deleted because the stack never took it.
  if (depth > depthLimit) {
    delete node;
    return 0;
  }
  if (!m_operands.push(node)) {
    delete node;
    throw std::bad_alloc();
  }
  // The depth is pushed only after the node is, which keeps m_depths as long as m_operands.
  m_depths.push_back(depth);
  return 1;
}

exprNode* exprExpressionParser::popOperand(int& depth) {
  // Every caller checks the operand count first, because this assumes the stacks are not empty.
  depth = m_depths.back();
  m_depths.pop_back();
  return m_operands.pop();
}

// Completes the newest waiting operator or conditional with its operands
// and moves it to the operand stack.
int exprExpressionParser::reduce() {
  if (m_operators.isEmpty()) return 0;
  exprNode* top = m_operators.pop();
  int depth = 0;
  int operandDepth;
  if (top->isKind(exprNode::kindOperator)) {
    auto* op = static_cast<exprOperator*>(top);
    // A prefix operator takes one operand, as its left.
    if (op->isPrefix()) {
      if (m_operands.isEmpty()) {
        delete top;
        return 0;
      }
      op->setLeft(popOperand(depth));
    } else {
      if (m_operands.count() < 2) {
        delete top;
        return 0;
      }
      // The later operand is on top, so it is popped first as the right. For "a - b", b becomes
      // the right, a the left, and the depth is max(1,1)+1 = 2.
      op->setRight(popOperand(depth));
      op->setLeft(popOperand(operandDepth));
      depth = std::max(depth, operandDepth);
    }
  } else if (top->isKind(exprNode::kindConditional)) {
    if (m_operands.count() < 3) {
      delete top;
      return 0;
    }
    auto* conditional = static_cast<exprConditional*>(top);
    // The three operands came in the order condition, then, else, so they are popped in reverse.
    conditional->setElse(popOperand(depth));
    conditional->setThen(popOperand(operandDepth));
    depth = std::max(depth, operandDepth);
    conditional->setCondition(popOperand(operandDepth));
    depth = std::max(depth, operandDepth);
  } else {
    delete top;
    return 0;
  }
  // The completed node is one level deeper than its deepest operand, and pushOperand refuses it
  // beyond depthLimit.
  return pushOperand(top, depth + 1);
}

int exprExpressionParser::action(int n) {
  // The reductions, the most frequent actions, read no token.
  switch (n) {
    case 20: return reduce();
    // For "-(a+b)", <7> pushes the negation and sets m_prefixJustRead, and <22> records 1. The
    // parenthesised sum reduces to one operand, then <21> pops the 1 and reduce applies the
    // negation to the whole sum. Without a prefix, 0 is recorded and nothing is reduced.
    case 21: {
      if (m_prefixed.empty()) return 0;
      const bool prefixed = m_prefixed.back() != 0;
      m_prefixed.pop_back();
      return prefixed ? reduce() : 1;
    }
    case 22:
      m_prefixed.push_back(m_prefixJustRead ? 1 : 0);
      m_prefixJustRead = false;
      return 1;
    default: break;
  }
  // The remaining actions run right after a token matched, so token(0) is that token; code is -1
  // when there is none.
  const exprToken* newest = token(0);
  const int code = newest ? newest->code : -1;
  switch (n) {
    case 1: return pushOperator(exprOperator::opOr);
    case 2: return pushOperator(exprOperator::opAnd);
    // The grammar allows only "==" or "!=" before <3>, so anything other than tokenEqual is "!=".
    case 3: return pushOperator(code == tokenEqual ? exprOperator::opEqual : exprOperator::opNotEqual);
    case 4:
      switch (code) {
        case tokenLessEqual: return pushOperator(exprOperator::opLessEqual);
        case tokenGreaterEqual: return pushOperator(exprOperator::opGreaterEqual);
        case tokenLess: return pushOperator(exprOperator::opLess);
        case tokenGreater: return pushOperator(exprOperator::opGreater);
        default: return 0;
      }
    case 5: return pushOperator(code == tokenAdd ? exprOperator::opAdd : exprOperator::opSubtract);
    case 6:
      return pushOperator(code == tokenMultiply ? exprOperator::opMultiply : exprOperator::opDivide);
    case 7:
      // Action <22>, which follows at once, reads this flag and clears it.
      m_prefixJustRead = true;
      return pushOperator(code == tokenSubtract ? exprOperator::opNegate : exprOperator::opNot);
    case 8:
      if (!newest) return 0;
      return pushOperand(new exprIdentifier(newest->text.c_str()), 1);
    case 9:
      if (!newest) return 0;
      // A dot makes the literal real, so "2.0" is a real and "2" an integer.
      if (newest->text.find('.') != std::string::npos)
        return pushOperand(new exprReal(realLiteral(newest->text)), 1);
      return pushOperand(new exprInteger(integerLiteral(newest->text)), 1);
    case 10:
      if (!newest) return 0;
      return pushOperand(new exprString(textString(newest->text.c_str())), 1);
    case 11: return pushOperand(new exprBoolean(code == tokenTrue ? 1 : 0), 1);
    case 12:
      // The conditional waits on the operator stack until <20> after the else branch completes it
      // with three operands.
      pushWaiting(new exprConditional(nullptr, nullptr, nullptr));
      return 1;
    case 13: {
      if (!newest) return 0;
      exprLibraryCall* call;
      try {
        call = new exprLibraryCall(textString(newest->text.c_str()));
      } catch (const exprException&) {
        return 0;
      }
      return pushOperand(call, 1);
    }
    case 14: {
      // The argument just parsed is popped, and the node now given by first() must be the library
      // call it belongs to.
      if (m_operands.count() < 2) return 0;
      int argumentDepth;
      exprNode* argument = popOperand(argumentDepth);
      auto* call = dynamic_cast<exprLibraryCall*>(*m_operands.first());
      if (!call || argumentDepth + 1 > depthLimit) {
        delete argument;
        return 0;
      }
      if (!call->addArgument(argument)) {
        delete argument;
        throw std::bad_alloc();
      }
      // m_depths.back() is the depth of the operand under the popped argument. Raising it makes
      // arguments count toward the limit: an argument of depth 3 gives the call depth at least 4.
      m_depths.back() = std::max(m_depths.back(), argumentDepth + 1);
      return 1;
    }
    // Other action numbers succeed without any effect.
    default: return 1;
  }
}
