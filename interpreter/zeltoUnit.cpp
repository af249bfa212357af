/*
 * Runs a transformation unit: evaluate guards the nesting depth and the stack, then evaluateBody
 * checks the initial condition, walks the body chain that starts at the unit's own next field, and
 * checks the terminal condition. A thread-local count, raised for the whole evaluation, bounds
 * recursion per thread; a used-up stack, whether found by the unit's own check or by a recursion
 * inside it, becomes the same nesting error.
 */
#include "zeltoUnit.h"

#include "zeltoAbortFlag.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"
#include "zeltoNesting.h"

#include "stackRoom.h"

namespace {

// The unit evaluations under way on this thread.
thread_local int unitNesting = 0;

// Both stack checks throw this error, so either way the run ends with the same message.
zeltoNestingLimitReached stackUsedUp(zeltoUnit* unit) {
  return zeltoNestingLimitReached("zeltoEvalUnit", "the stack is used up", unit);
}

}  // namespace

zeltoUnit::zeltoUnit(const textString& name)
    : zeltoStatement(unitKind),
      m_name(name),
      m_initialCondition(nullptr),
      m_terminalCondition(nullptr) {}

zeltoUnit::~zeltoUnit() {
  delete m_initialCondition;
  delete m_terminalCondition;
  zeltoStatement* s = next();
  while (s) {
    zeltoStatement* following = s->next();
    if (s->kind() != unitKind) delete s;
    s = following;
  }
}

int zeltoUnit::setInitialCondition(zeltoGraphClassExpression* condition) {
  if (!condition) return 0;
  // Setting the stored condition again keeps it instead of deleting the object that is then
  // stored.
  if (condition != m_initialCondition) delete m_initialCondition;
  m_initialCondition = condition;
  return 1;
}

int zeltoUnit::setTerminalCondition(zeltoGraphClassExpression* condition) {
  if (!condition) return 0;
  if (condition != m_terminalCondition) delete m_terminalCondition;
  m_terminalCondition = condition;
  return 1;
}

void zeltoUnit::evaluate(lxGraph* graph, zeltoUnit* unit,
                         eventListener* listener, int* abortFlag) {
  (void)unit;
  // The count is tested before it is raised: with the limit 10000, at most 10000 unit evaluations
  // are under way on a thread, and the next one throws.
  if (unitNesting >= zeltoMaxUnitNesting) {
    throw zeltoNestingLimitReached(
        "zeltoEvalUnit",
        textString("more than ") + textString(zeltoMaxUnitNesting) + " levels",
        this);
  }
  if (stackRoomUsedUp()) throw stackUsedUp(this);
  // The level lowers the count again on every exit, a thrown error included, so the count stays
  // right when an error is caught further up.
  const zeltoNestingLevel level(unitNesting);
  try {
    evaluateBody(graph, listener, abortFlag);
  } catch (const stackExhausted&) {
    // A recursion within the unit (an expression, the match search) found
    // the stack used up: like a unit that finds it so, the run ends.
    throw stackUsedUp(this);
  }
}

void zeltoUnit::evaluateBody(lxGraph* graph, eventListener* listener,
                             int* abortFlag) {
  traceDebugInfo("UNIT", listener);
  if (m_initialCondition) {
    traceDebugInfo("INITIAL", listener);
    if (m_initialCondition->evaluate(graph, abortFlag) == 0) {
      // A condition cut short by an abort is not treated as violated: the unit ends quietly.
      if (zeltoAbortRequested(abortFlag)) return;
      throw zeltoInitialConditionViolated(this);
    }
  }
  // Unlike evaluateChain, this loop passes this unit as the unit argument of each statement.
  for (zeltoStatement* s = next(); s; s = s->next()) {
    s->evaluate(graph, this, listener, abortFlag);
    if (zeltoAbortRequested(abortFlag)) return;
  }
  if (m_terminalCondition) {
    traceDebugInfo("TERMINAL", listener);
    // The abort test comes after the evaluation, so a terminal condition interrupted by an abort
    // throws nothing.
    if (m_terminalCondition->evaluate(graph, abortFlag) == 0 &&
        !zeltoAbortRequested(abortFlag)) {
      throw zeltoTerminalConditionViolated(this);
    }
  }
}
