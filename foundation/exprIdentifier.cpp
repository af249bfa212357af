/*
 * Reads a named variable from the context and returns a clone of it, throwing unboundIdentifier
 * with itself as operand when the name is unbound.
 */
#include "exprIdentifier.h"

#include "exprException.h"
#include "exprValue.h"
#include "exprVariables.h"

exprIdentifier::exprIdentifier(const textString& name) : exprNode(kindIdentifier), m_name(name) {}

exprValue* exprIdentifier::evaluate(exprVariables* context) {
  exprValue* bound = context ? context->getVariable(m_name) : nullptr;
  if (!bound) throw exprException(exprException::unboundIdentifier, this, nullptr);
  return bound->clone();
}
