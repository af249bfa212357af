/*
 * Evaluates condition ? then : else over three owned nodes: the constructor takes the parts, the
 * setters replace one part at a time and delete the part they replace, and evaluate checks the
 * parts, evaluates the condition, deletes its value and hands on only the chosen branch's value.
 */
#include "exprConditional.h"

#include "exprException.h"
#include "exprValue.h"
#include "stackRoom.h"

exprConditional::exprConditional(exprNode* condition, exprNode* thenPart, exprNode* elsePart)
    : exprNode(kindConditional), m_condition(condition), m_then(thenPart), m_else(elsePart) {}

exprConditional::~exprConditional() {
  delete m_condition;
  delete m_then;
  delete m_else;
}

void exprConditional::setCondition(exprNode* condition) {
  // Storing the part already held deletes nothing, so setting a part to itself leaves it alive.
  if (condition != m_condition) delete m_condition;
  m_condition = condition;
}

void exprConditional::setThen(exprNode* thenPart) {
  if (thenPart != m_then) delete m_then;
  m_then = thenPart;
}

void exprConditional::setElse(exprNode* elsePart) {
  if (elsePart != m_else) delete m_else;
  m_else = elsePart;
}

exprValue* exprConditional::evaluate(exprVariables* context) {
  if (!m_condition || !m_then || !m_else)
    throw exprException(exprException::missingOperand, this, nullptr);
  // Each part is a level deeper into the tree.
  checkStackRoom();
  exprValue* condition = m_condition->evaluate(context);
  if (!condition) throw exprException(exprException::missingOperand, this, nullptr);
  if (!condition->isType(exprValue::typeBoolean))
    throw exprException(exprException::conditionNotBoolean, condition, nullptr);
  const bool holds = static_cast<exprBoolean*>(condition)->value() != 0;
  delete condition;
  return (holds ? m_then : m_else)->evaluate(context);
}
