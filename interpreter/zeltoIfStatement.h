#ifndef ZELTO_IF_STATEMENT_H
#define ZELTO_IF_STATEMENT_H

#include "zeltoStatement.h"

class zeltoGraphClassExpression;

// "if" condition "then" statements ["else" statements] "end". Owns its
// condition and both chains.
class zeltoIfStatement : public zeltoStatement {
public:
  zeltoIfStatement();
  ~zeltoIfStatement() override;

  // Each setter takes over what it is given.
  void setCondition(zeltoGraphClassExpression* condition);
  void setThen(zeltoStatement* first);
  void setElse(zeltoStatement* first);
  zeltoGraphClassExpression* condition() const { return m_condition; }
  zeltoStatement* thenPart() const { return m_then; }
  zeltoStatement* elsePart() const { return m_else; }

  // Runs the THEN chain when the condition gives 1, otherwise the ELSE
  // chain when there is one; nothing once the abort flag is set. A holding
  // condition without a THEN chain throws "Then part missing!!!".
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override;

private:
  zeltoGraphClassExpression* m_condition;
  zeltoStatement* m_then;
  zeltoStatement* m_else;
};

#endif
