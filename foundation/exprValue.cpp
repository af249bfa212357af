/*
 * A value evaluates to a clone of itself, so each literal yields a fresh copy owned by the caller;
 * a plain node or plain value gives null.
 */
#include "exprValue.h"

exprValue* exprNode::evaluate(exprVariables*) { return nullptr; }

exprValue* exprValue::evaluate(exprVariables*) { return clone(); }

exprValue* exprValue::clone() const { return nullptr; }

exprValue* exprInteger::clone() const { return new exprInteger(m_value); }

exprValue* exprReal::clone() const { return new exprReal(m_value); }

exprValue* exprBoolean::clone() const { return new exprBoolean(m_value); }

exprValue* exprString::clone() const { return new exprString(m_value); }
