#ifndef ZELTO_WHILE_STATEMENT_H
#define ZELTO_WHILE_STATEMENT_H

#include "zeltoStatement.h"

class zeltoGraphClassExpression;

// "while" condition "do" statements "end". Owns its condition and its body.
class zeltoWhileStatement : public zeltoStatement {
public:
  zeltoWhileStatement();
  ~zeltoWhileStatement() override;

  // Each setter takes over what it is given.
  void setCondition(zeltoGraphClassExpression* condition);
  void setBody(zeltoStatement* first);
  zeltoGraphClassExpression* condition() const { return m_condition; }
  zeltoStatement* body() const { return m_body; }

  // Runs the body as long as the condition gives 1 and the abort flag is
  // not set.
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override;

private:
  zeltoGraphClassExpression* m_condition;
  zeltoStatement* m_body;
};

#endif
