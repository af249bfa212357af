#include "exprOperator.h"

#include "exprException.h"
#include "exprIdentifier.h"
#include "exprValue.h"
#include "exprVariables.h"
#include "stackRoom.h"

#include <cstdint>
#include <limits>
#include <memory>

// An operand's value: either read in place (a literal of the tree, a value
// of the table) or made by evaluating the operand, and then owned here.
struct exprOperand {
  std::unique_ptr<exprValue> owned;
  const exprValue* value = nullptr;

  // The value as an exception's own: the owned one, or a copy.
  exprValue* handOver() {
    if (owned) return owned.release();
    return value ? value->clone() : nullptr;
  }
  std::int32_t integer() const { return static_cast<const exprInteger*>(value)->value(); }
  double real() const { return static_cast<const exprReal*>(value)->value(); }
  std::int32_t boolean() const { return static_cast<const exprBoolean*>(value)->value(); }
  const textString& string() const { return static_cast<const exprString*>(value)->text(); }
};

namespace {

using valuePtr = std::unique_ptr<exprValue>;

// 32-bit two's complement arithmetic that wraps on overflow, computed on
// unsigned numbers so that no overflow is undefined.
std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrapSubtract(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t wrapMultiply(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wrapNegate(std::int32_t a) { return wrap(0u - static_cast<std::uint32_t>(a)); }

using operand = exprOperand;

[[noreturn]] void fail(int code, operand& left, operand& right) {
  exprValue* first = left.handOver();
  exprValue* second;
  try {
    second = right.handOver();
  } catch (...) {
    delete first;
    throw;
  }
  throw exprException(code, first, second);
}

[[noreturn]] void undefined(operand& left, operand& right) {
  fail(exprException::undefinedForType, left, right);
}

// The results. An operand value of the result's type that belongs to this
// evaluation is reused for it, which saves an allocation.
exprValue* integerResult(operand& left, operand& right, std::int32_t v) {
  operand& reuse = left.owned ? left : right;
  if (reuse.owned) {
    static_cast<exprInteger*>(reuse.owned.get())->setValue(v);
    return reuse.owned.release();
  }
  return new exprInteger(v);
}

exprValue* realResult(operand& left, operand& right, double v) {
  operand& reuse = left.owned ? left : right;
  if (reuse.owned) {
    static_cast<exprReal*>(reuse.owned.get())->setValue(v);
    return reuse.owned.release();
  }
  return new exprReal(v);
}

exprValue* booleanResult(operand& left, operand& right, bool truth) {
  operand& reuse = left.owned ? left : right;
  if (reuse.owned && reuse.owned->isType(exprValue::typeBoolean)) {
    static_cast<exprBoolean*>(reuse.owned.get())->setValue(truth ? 1 : 0);
    return reuse.owned.release();
  }
  return new exprBoolean(truth ? 1 : 0);
}

exprValue* stringResult(operand& left, operand& right, textString&& text) {
  operand& reuse = left.owned ? left : right;
  if (reuse.owned) {
    static_cast<exprString*>(reuse.owned.get())->setValue(text);
    return reuse.owned.release();
  }
  return new exprString(static_cast<textString&&>(text));
}

// The truth of a comparison, or -1 when code is no comparison.
template <class T>
int compare(std::int32_t code, T a, T b) {
  switch (code) {
    case exprOperator::opEqual: return a == b;
    case exprOperator::opNotEqual: return a != b;
    case exprOperator::opLess: return a < b;
    case exprOperator::opLessEqual: return a <= b;
    case exprOperator::opGreater: return a > b;
    case exprOperator::opGreaterEqual: return a >= b;
    default: return -1;
  }
}

// The truth of an operator between two operands of one type when it gives a
// boolean (0 or 1); -1 when it gives another type or is undefined for it.
int truthOf(std::int32_t code, const operand& left, const operand& right) {
  switch (left.value->type()) {
    case exprValue::typeInteger: return compare(code, left.integer(), right.integer());
    // IEEE comparisons: a NaN is unequal to everything, itself included,
    // and neither less nor greater than anything.
    case exprValue::typeReal: return compare(code, left.real(), right.real());
    case exprValue::typeBoolean: {
      // Booleans compare by their stored numbers.
      const std::int32_t a = left.boolean();
      const std::int32_t b = right.boolean();
      switch (code) {
        case exprOperator::opAnd: return a != 0 && b != 0;
        case exprOperator::opOr: return a != 0 || b != 0;
        case exprOperator::opEqual: return a == b;
        case exprOperator::opNotEqual: return a != b;
        default: return -1;
      }
    }
    case exprValue::typeString: {
      // Strings have no "<=" and ">=".
      const textString& a = left.string();
      const textString& b = right.string();
      switch (code) {
        case exprOperator::opEqual: return a == b;
        case exprOperator::opNotEqual: return a != b;
        case exprOperator::opLess: return a < b;
        case exprOperator::opGreater: return a > b;
        default: return -1;
      }
    }
    default: return -1;
  }
}

// The operators that give no boolean: arithmetic, or undefined.
exprValue* integerOperation(std::int32_t code, operand& left, operand& right) {
  const std::int32_t a = left.integer();
  const std::int32_t b = right.integer();
  switch (code) {
    case exprOperator::opAdd: return integerResult(left, right, wrapAdd(a, b));
    case exprOperator::opSubtract: return integerResult(left, right, wrapSubtract(a, b));
    case exprOperator::opMultiply: return integerResult(left, right, wrapMultiply(a, b));
    case exprOperator::opDivide:
      // Division by zero and the most negative number divided by -1 have no
      // 32-bit quotient.
      if (b == 0 || (b == -1 && a == std::numeric_limits<std::int32_t>::min()))
        undefined(left, right);
      return integerResult(left, right, a / b);
    default: undefined(left, right);
  }
}

exprValue* realOperation(std::int32_t code, operand& left, operand& right) {
  const double a = left.real();
  const double b = right.real();
  switch (code) {
    case exprOperator::opAdd: return realResult(left, right, a + b);
    case exprOperator::opSubtract: return realResult(left, right, a - b);
    case exprOperator::opMultiply: return realResult(left, right, a * b);
    case exprOperator::opDivide: return realResult(left, right, a / b);
    default: undefined(left, right);
  }
}

exprValue* stringOperation(std::int32_t code, operand& left, operand& right) {
  if (code != exprOperator::opAdd) undefined(left, right);
  return stringResult(left, right, left.string() + right.string());
}

// The result of an operator that gives no boolean, or a throw.
exprValue* otherOperation(std::int32_t code, operand& left, operand& right) {
  switch (left.value->type()) {
    case exprValue::typeInteger: return integerOperation(code, left, right);
    case exprValue::typeReal: return realOperation(code, left, right);
    case exprValue::typeString: return stringOperation(code, left, right);
    default: undefined(left, right);
  }
}

bool isLanguageType(std::int32_t type) {
  return type >= exprValue::typeInteger && type <= exprValue::typeString;
}

}  // namespace

exprOperator::operandForm exprOperator::formOf(const exprNode* operand) {
  if (!operand) return formEvaluated;
  if (operand->isKind(kindValue)) {
    // Only the language's own values evaluate to a copy of themselves.
    return isLanguageType(static_cast<const exprValue*>(operand)->type()) ? formLiteral
                                                                           : formEvaluated;
  }
  if (dynamic_cast<const exprIdentifier*>(operand)) return formVariable;
  return formEvaluated;
}

exprOperator::exprOperator(int code, exprNode* left, exprNode* right)
    : exprNode(kindOperator),
      m_code(code),
      m_left(left),
      m_right(right),
      m_leftForm(formOf(left)),
      m_rightForm(formOf(right)) {}

exprOperator::~exprOperator() {
  delete m_left;
  delete m_right;
}

void exprOperator::setLeft(exprNode* left) {
  if (left != m_left) delete m_left;
  m_left = left;
  m_leftForm = formOf(left);
}

void exprOperator::setRight(exprNode* right) {
  if (right != m_right) delete m_right;
  m_right = right;
  m_rightForm = formOf(right);
}

namespace {

// Reads an operand by its form. A variable is read in place unless its
// value is of a type the language does not know, which is evaluated (its
// copy gives null) just as an identifier evaluates it. An operand that is
// evaluated goes one level deeper into the tree, when the stack has room.
void fetch(exprNode* node, bool literal, bool variable, exprVariables* context, operand& out) {
  if (literal) {
    out.value = static_cast<const exprValue*>(node);
    return;
  }
  if (variable) {
    const exprValue* bound =
        context ? context->getVariable(static_cast<exprIdentifier*>(node)->name()) : nullptr;
    if (!bound) throw exprException(exprException::unboundIdentifier, node, nullptr);
    if (isLanguageType(bound->type())) {
      out.value = bound;
      return;
    }
  }
  checkStackRoom();
  out.owned.reset(node->evaluate(context));
  out.value = out.owned.get();
}

}  // namespace

void exprOperator::fetchOperands(exprVariables* context, operand& left, operand& right) {
  if (!m_left || !m_right) throw exprException(exprException::missingOperand, this, nullptr);
  // Both operands are read before either is looked at; a left value made
  // here dies with the caller's frame when the right operand throws.
  fetch(m_left, m_leftForm == formLiteral, m_leftForm == formVariable, context, left);
  fetch(m_right, m_rightForm == formLiteral, m_rightForm == formVariable, context, right);
  if (!left.value || !right.value) fail(exprException::missingOperand, left, right);
  if (left.value->type() != right.value->type()) fail(exprException::typesDiffer, left, right);
}

exprValue* exprOperator::evaluate(exprVariables* context) {
  if (isPrefix()) return evaluatePrefix(context);
  operand left, right;
  fetchOperands(context, left, right);
  // Each operation returns its result (possibly an operand value of this
  // evaluation, reused) or throws with both values.
  if (m_code <= opMultiply) return otherOperation(m_code, left, right);  // arithmetic
  const int truth = truthOf(m_code, left, right);
  if (truth >= 0) return booleanResult(left, right, truth != 0);
  return otherOperation(m_code, left, right);
}

int exprOperator::isTrue(exprVariables* context) {
  if (isPrefix()) {
    std::unique_ptr<exprValue> result(evaluatePrefix(context));
    return result && result->isType(exprValue::typeBoolean) &&
           static_cast<exprBoolean*>(result.get())->value() != 0;
  }
  operand left, right;
  fetchOperands(context, left, right);
  const int truth = truthOf(m_code, left, right);
  if (truth >= 0) return truth;
  // Another type: it is made (or thrown) as evaluate would, then dropped.
  std::unique_ptr<exprValue> result(otherOperation(m_code, left, right));
  return 0;
}

exprValue* exprOperator::evaluatePrefix(exprVariables* context) {
  if (!m_left) throw exprException(exprException::missingOperand, this, nullptr);
  operand value, none;
  fetch(m_left, m_leftForm == formLiteral, m_leftForm == formVariable, context, value);
  if (!value.value) throw exprException(exprException::missingOperand, nullptr, nullptr);

  if (m_code == opNegate) {
    if (value.value->isType(exprValue::typeInteger))
      return integerResult(value, none, wrapNegate(value.integer()));
    if (value.value->isType(exprValue::typeReal)) return realResult(value, none, -value.real());
  } else if (value.value->isType(exprValue::typeBoolean)) {
    return booleanResult(value, none, value.boolean() == 0);
  }
  fail(exprException::undefinedForType, value, none);
}
