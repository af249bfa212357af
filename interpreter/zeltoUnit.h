#ifndef ZELTO_UNIT_H
#define ZELTO_UNIT_H

#include "zeltoStatement.h"

class zeltoGraphClassExpression;

// The most unit evaluations that may be nested on one thread (counted by the
// code of each deliverable apart). No sensible program comes near it; a unit
// that applies itself without end reaches it, and the run ends with a
// runtime error, whether the limit is met in the program's units or in a
// unit that a condition runs.
inline constexpr int zeltoMaxUnitNesting = 10000;

// A transformation unit: an optional initial condition, a body (the chain
// that starts at the unit's own next field) and an optional terminal
// condition. The unit owns its conditions and its body.
class zeltoUnit : public zeltoStatement {
public:
  explicit zeltoUnit(const textString& name);
  // Deletes both conditions and every statement of the body that is not a
  // unit.
  ~zeltoUnit() override;

  // The name as the unit holds it: reading it needs no memory.
  const textString& name() const { return m_name; }

  // Store the condition (the unit takes it over) and return 1; a null
  // condition is refused with 0.
  int setInitialCondition(zeltoGraphClassExpression* condition);
  int setTerminalCondition(zeltoGraphClassExpression* condition);
  zeltoGraphClassExpression* initialCondition() const {
    return m_initialCondition;
  }
  zeltoGraphClassExpression* terminalCondition() const {
    return m_terminalCondition;
  }

  // Tests the initial condition, runs the body with this unit as the unit
  // argument and tests the terminal condition; a condition that does not
  // hold throws zeltoInitialConditionViolated or
  // zeltoTerminalConditionViolated, unless the abort flag is set, which
  // ends the unit quietly. The unit argument is not used. An evaluation
  // nested deeper than zeltoMaxUnitNesting, or one that finds the thread's
  // stack nearly used up, throws a zeltoNestingLimitReached
  // ("zeltoEvalUnit") carrying this unit before it does anything; so does
  // one in which a recursion (an expression, the match search) finds the
  // stack used up.
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override;

private:
  // The conditions and statements of evaluate.
  void evaluateBody(lxGraph* graph, eventListener* listener, int* abortFlag);

  textString m_name;
  zeltoGraphClassExpression* m_initialCondition;
  zeltoGraphClassExpression* m_terminalCondition;
};

#endif
