/*
 * Implements the while loop: it owns its condition and body chain, frees both when destroyed, and
 * reruns the body for as long as the condition evaluates to 1.
 */
#include "zeltoWhileStatement.h"

#include "zeltoAbortFlag.h"
#include "zeltoGraphClassExpression.h"

zeltoWhileStatement::zeltoWhileStatement()
    : zeltoStatement(conditionalKind), m_condition(nullptr), m_body(nullptr) {}

zeltoWhileStatement::~zeltoWhileStatement() {
  delete m_condition;
  deleteChain(m_body);
}

void zeltoWhileStatement::setCondition(zeltoGraphClassExpression* condition) {
  // Passing the stored pointer again keeps it instead of deleting it.
  if (condition != m_condition) delete m_condition;
  m_condition = condition;
}

void zeltoWhileStatement::setBody(zeltoStatement* first) {
  if (first != m_body) deleteChain(m_body);
  m_body = first;
}

void zeltoWhileStatement::evaluate(lxGraph* graph, zeltoUnit* unit,
                                   eventListener* listener, int* abortFlag) {
  traceDebugInfo("WHILE", listener);
  // A statement built without a condition behaves as if its condition
  // never held.
  if (!m_condition) return;
  for (;;) {
    // Any result other than 1 ends the loop; the abort flag is checked after the condition and
    // before the body runs.
    if (m_condition->evaluate(graph, abortFlag) != 1) return;
    if (zeltoAbortRequested(abortFlag)) return;
    evaluateChain(m_body, graph, unit, listener, abortFlag);
    if (zeltoAbortRequested(abortFlag)) return;
  }
}
