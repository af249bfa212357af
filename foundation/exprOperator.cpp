#include "exprOperator.h"

#include "exprException.h"
#include "exprValue.h"

#include <cstdint>
#include <limits>
#include <memory>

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

std::int32_t integerOf(const exprValue* v) { return static_cast<const exprInteger*>(v)->value(); }
double realOf(const exprValue* v) { return static_cast<const exprReal*>(v)->value(); }
std::int32_t booleanOf(const exprValue* v) { return static_cast<const exprBoolean*>(v)->value(); }
const textString& stringOf(const exprValue* v) { return static_cast<const exprString*>(v)->text(); }

// The result of a comparison or a logical operator. A boolean operand is
// reused for it, which saves an allocation.
exprValue* booleanResult(valuePtr& left, int truth) {
  if (left->isType(exprValue::typeBoolean)) {
    static_cast<exprBoolean*>(left.get())->setValue(truth ? 1 : 0);
    return left.release();
  }
  return new exprBoolean(truth ? 1 : 0);
}

[[noreturn]] void undefined(valuePtr& left, valuePtr& right) {
  throw exprException(exprException::undefinedForType, left.release(), right.release());
}

exprValue* integerOperation(std::int32_t code, valuePtr& left, valuePtr& right) {
  const std::int32_t a = integerOf(left.get());
  const std::int32_t b = integerOf(right.get());
  std::int32_t result;
  switch (code) {
    case exprOperator::opAdd: result = wrapAdd(a, b); break;
    case exprOperator::opSubtract: result = wrapSubtract(a, b); break;
    case exprOperator::opMultiply: result = wrapMultiply(a, b); break;
    case exprOperator::opDivide:
      // Division by zero and the most negative number divided by -1 have no
      // 32-bit quotient.
      if (b == 0 || (b == -1 && a == std::numeric_limits<std::int32_t>::min()))
        undefined(left, right);
      result = a / b;
      break;
    case exprOperator::opEqual: return booleanResult(left, a == b);
    case exprOperator::opNotEqual: return booleanResult(left, a != b);
    case exprOperator::opLess: return booleanResult(left, a < b);
    case exprOperator::opLessEqual: return booleanResult(left, a <= b);
    case exprOperator::opGreater: return booleanResult(left, a > b);
    case exprOperator::opGreaterEqual: return booleanResult(left, a >= b);
    default: undefined(left, right);
  }
  static_cast<exprInteger*>(left.get())->setValue(result);
  return left.release();
}

exprValue* realOperation(std::int32_t code, valuePtr& left, valuePtr& right) {
  const double a = realOf(left.get());
  const double b = realOf(right.get());
  double result;
  switch (code) {
    case exprOperator::opAdd: result = a + b; break;
    case exprOperator::opSubtract: result = a - b; break;
    case exprOperator::opMultiply: result = a * b; break;
    case exprOperator::opDivide: result = a / b; break;
    // IEEE comparisons: a NaN is unequal to everything and neither less nor
    // greater than anything.
    case exprOperator::opEqual: return booleanResult(left, a == b);
    case exprOperator::opNotEqual: return booleanResult(left, a != b);
    case exprOperator::opLess: return booleanResult(left, a < b);
    case exprOperator::opLessEqual: return booleanResult(left, a <= b);
    case exprOperator::opGreater: return booleanResult(left, a > b);
    case exprOperator::opGreaterEqual: return booleanResult(left, a >= b);
    default: undefined(left, right);
  }
  static_cast<exprReal*>(left.get())->setValue(result);
  return left.release();
}

exprValue* booleanOperation(std::int32_t code, valuePtr& left, valuePtr& right) {
  const std::int32_t a = booleanOf(left.get());
  const std::int32_t b = booleanOf(right.get());
  switch (code) {
    case exprOperator::opAnd: return booleanResult(left, a != 0 && b != 0);
    case exprOperator::opOr: return booleanResult(left, a != 0 || b != 0);
    // Booleans compare by their stored numbers.
    case exprOperator::opEqual: return booleanResult(left, a == b);
    case exprOperator::opNotEqual: return booleanResult(left, a != b);
    default: undefined(left, right);
  }
}

exprValue* stringOperation(std::int32_t code, valuePtr& left, valuePtr& right) {
  const textString& a = stringOf(left.get());
  const textString& b = stringOf(right.get());
  switch (code) {
    case exprOperator::opAdd:
      if (b.length() == 0) return left.release();
      if (a.length() == 0) return right.release();
      static_cast<exprString*>(left.get())->setValue(a + b);
      return left.release();
    case exprOperator::opEqual: return booleanResult(left, a == b);
    case exprOperator::opNotEqual: return booleanResult(left, a != b);
    case exprOperator::opLess: return booleanResult(left, a < b);
    case exprOperator::opGreater: return booleanResult(left, a > b);
    default: undefined(left, right);
  }
}

}  // namespace

exprOperator::exprOperator(int code, exprNode* left, exprNode* right)
    : exprNode(kindOperator), m_code(code), m_left(left), m_right(right) {}

exprOperator::~exprOperator() {
  delete m_left;
  delete m_right;
}

void exprOperator::setLeft(exprNode* left) {
  if (left != m_left) delete m_left;
  m_left = left;
}

void exprOperator::setRight(exprNode* right) {
  if (right != m_right) delete m_right;
  m_right = right;
}

exprValue* exprOperator::evaluate(exprVariables* context) {
  if (isPrefix()) return evaluatePrefix(context);
  if (!m_left || !m_right) throw exprException(exprException::missingOperand, this, nullptr);

  // Both operands are evaluated before either is looked at; the left value
  // dies with this frame when the right operand throws.
  valuePtr left(m_left->evaluate(context));
  valuePtr right(m_right->evaluate(context));
  if (!left || !right)
    throw exprException(exprException::missingOperand, left.release(), right.release());
  if (left->type() != right->type())
    throw exprException(exprException::typesDiffer, left.release(), right.release());

  // Each operation either returns one operand reused as the result (the
  // unique pointers delete the other) or throws with both.
  switch (left->type()) {
    case exprValue::typeInteger: return integerOperation(m_code, left, right);
    case exprValue::typeReal: return realOperation(m_code, left, right);
    case exprValue::typeBoolean: return booleanOperation(m_code, left, right);
    case exprValue::typeString: return stringOperation(m_code, left, right);
    default: undefined(left, right);
  }
}

exprValue* exprOperator::evaluatePrefix(exprVariables* context) {
  if (!m_left) throw exprException(exprException::missingOperand, this, nullptr);
  valuePtr value(m_left->evaluate(context));
  if (!value) throw exprException(exprException::missingOperand, nullptr, nullptr);

  if (m_code == opNegate) {
    if (value->isType(exprValue::typeInteger)) {
      auto* integer = static_cast<exprInteger*>(value.get());
      integer->setValue(wrapNegate(integer->value()));
      return value.release();
    }
    if (value->isType(exprValue::typeReal)) {
      auto* real = static_cast<exprReal*>(value.get());
      real->setValue(-real->value());
      return value.release();
    }
  } else if (value->isType(exprValue::typeBoolean)) {
    auto* boolean = static_cast<exprBoolean*>(value.get());
    boolean->setValue(boolean->value() == 0 ? 1 : 0);
    return value.release();
  }
  throw exprException(exprException::undefinedForType, value.release(), nullptr);
}
