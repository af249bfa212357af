#include "exprException.h"

#include "exprValue.h"

exprException::exprException(int code, exprNode* first, exprNode* second)
    : m_code(code), m_first(first), m_second(second) {}

exprException::exprException(const exprException& other)
    : m_code(other.m_code), m_first(nullptr), m_second(nullptr) {
  m_first = copyOperand(other.m_first);
  try {
    m_second = copyOperand(other.m_second);
  } catch (...) {
    releaseOperand(m_first);
    throw;
  }
}

exprException::exprException(exprException&& other) noexcept
    : m_code(other.m_code), m_first(other.m_first), m_second(other.m_second) {
  other.m_first = nullptr;
  other.m_second = nullptr;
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
    releaseOperand(m_first);
    releaseOperand(m_second);
    m_code = other.m_code;
    m_first = other.m_first;
    m_second = other.m_second;
    other.m_first = nullptr;
    other.m_second = nullptr;
  }
  return *this;
}

exprException::~exprException() {
  releaseOperand(m_first);
  releaseOperand(m_second);
}

// A value is copied; a tree node is shared, since the tree owns it.
exprNode* exprException::copyOperand(exprNode* operand) {
  if (operand && operand->isKind(exprNode::kindValue))
    return static_cast<exprValue*>(operand)->clone();
  return operand;
}

void exprException::releaseOperand(exprNode* operand) {
  if (operand && operand->isKind(exprNode::kindValue)) delete operand;
}
