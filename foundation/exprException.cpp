/*
 * Carries an error code and up to two operands, owning an operand only when it is a value node,
 * which is then deleted with the exception, while tree nodes stay the tree's. Copies clone owned
 * values and share tree nodes; moves hand ownership on and clear the source. Copy assignment
 * builds a copy first and then moves it in, so a clone that throws leaves the target unchanged.
 */
#include "exprException.h"

#include "exprValue.h"

bool exprException::isValue(const exprNode* operand) {
  return operand && operand->isKind(exprNode::kindValue);
}

exprException::exprException(int code, exprNode* first, exprNode* second)
    : m_code(code),
      m_first(first),
      m_second(second),
      m_ownsFirst(isValue(first)),
      m_ownsSecond(isValue(second)) {}

exprException::exprException(const exprException& other)
    : m_code(other.m_code),
      m_first(nullptr),
      m_second(nullptr),
      m_ownsFirst(false),
      m_ownsSecond(false) {
  m_first = copyOperand(other.m_first, other.m_ownsFirst);
  // Owned only when the copy gave a pointer.
  m_ownsFirst = other.m_ownsFirst && m_first;
  try {
    m_second = copyOperand(other.m_second, other.m_ownsSecond);
    m_ownsSecond = other.m_ownsSecond && m_second;
  } catch (...) {
    // The first clone is freed here when the second copy throws, since no destructor runs for an
    // object whose constructor throws.
    if (m_ownsFirst) delete m_first;
    throw;
  }
}

exprException::exprException(exprException&& other) noexcept
    : m_code(other.m_code),
      m_first(other.m_first),
      m_second(other.m_second),
      m_ownsFirst(other.m_ownsFirst),
      m_ownsSecond(other.m_ownsSecond) {
  other.m_first = nullptr;
  other.m_second = nullptr;
  other.m_ownsFirst = other.m_ownsSecond = false;
}

exprException& exprException::operator=(const exprException& other) {
  if (this != &other) {
    exprException copy(other);
    *this = static_cast<exprException&&>(copy);
  }
  return *this;
}

exprException& exprException::operator=(exprException&& other) noexcept {
  if (this != &other) {
    if (m_ownsFirst) delete m_first;
    if (m_ownsSecond) delete m_second;
    m_code = other.m_code;
    m_first = other.m_first;
    m_second = other.m_second;
    m_ownsFirst = other.m_ownsFirst;
    m_ownsSecond = other.m_ownsSecond;
    other.m_first = nullptr;
    other.m_second = nullptr;
    other.m_ownsFirst = other.m_ownsSecond = false;
  }
  return *this;
}

exprException::~exprException() {
  if (m_ownsFirst) delete m_first;
  if (m_ownsSecond) delete m_second;
}

void exprException::forgetTreeNodes() {
  // Clears only the operands the tree owns; values owned here stay and are still deleted by the
  // destructor.
  if (!m_ownsFirst) m_first = nullptr;
  if (!m_ownsSecond) m_second = nullptr;
}

// A value is copied; a tree node is shared, since the tree owns it.
exprNode* exprException::copyOperand(exprNode* operand, bool owned) {
  if (owned) return static_cast<exprValue*>(operand)->clone();
  return operand;
}
