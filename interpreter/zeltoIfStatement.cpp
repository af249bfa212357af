/*
 * Builds and runs the "if" statement. The setters take ownership of the condition and of the two
 * chains, and the destructor deletes all three. evaluate asks the condition once and then runs at
 * most one of the chains through evaluateChain.
 */
#include "zeltoIfStatement.h"

#include "zeltoAbortFlag.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"

zeltoIfStatement::zeltoIfStatement()
    : zeltoStatement(conditionalKind),
      m_condition(nullptr),
      m_then(nullptr),
      m_else(nullptr) {}

zeltoIfStatement::~zeltoIfStatement() {
  delete m_condition;
  deleteChain(m_then);
  deleteChain(m_else);
}

void zeltoIfStatement::setCondition(zeltoGraphClassExpression* condition) {
  // Passing back the pointer already held keeps it alive; passing a different one deletes the old
  // condition before storing the new one.
  if (condition != m_condition) delete m_condition;
  m_condition = condition;
}

void zeltoIfStatement::setThen(zeltoStatement* first) {
  // Like setCondition, re-setting the same head keeps the chain, while a different head deletes
  // the whole old chain.
  if (first != m_then) deleteChain(m_then);
  m_then = first;
}

void zeltoIfStatement::setElse(zeltoStatement* first) {
  if (first != m_else) deleteChain(m_else);
  m_else = first;
}

void zeltoIfStatement::evaluate(lxGraph* graph, zeltoUnit* unit,
                                eventListener* listener, int* abortFlag) {
  traceDebugInfo("IF", listener);
  // A statement built without a condition behaves as if its condition
  // never held.
  int holds = m_condition ? m_condition->evaluate(graph, abortFlag) : 0;
  // Only exactly 1 selects THEN. Any other result, including the 0 used when there is no
  // condition, falls through to ELSE.
  if (holds == 1) {
    // Evaluating the condition may itself run a unit and set the abort flag, so the flag is
    // checked again before a chain starts.
    if (zeltoAbortRequested(abortFlag)) return;
    if (!m_then) {
      throw zeltoRuntimeException("zeltoEvalIf", "Then part missing!!!", unit);
    }
    evaluateChain(m_then, graph, unit, listener, abortFlag);
  } else if (m_else && !zeltoAbortRequested(abortFlag)) {
    evaluateChain(m_else, graph, unit, listener, abortFlag);
  }
}
