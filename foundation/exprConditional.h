#ifndef EXPR_CONDITIONAL_H
#define EXPR_CONDITIONAL_H

#include "exprNode.h"

// condition "?" then ":" else. The three parts are owned by the node; only
// the chosen branch is evaluated.
class exprConditional : public exprNode {
public:
  // The compiler passes nulls and fills the parts in when it reduces.
  exprConditional(exprNode* condition, exprNode* thenPart, exprNode* elsePart);
  exprConditional(const exprConditional&) = delete;
  exprConditional& operator=(const exprConditional&) = delete;
  ~exprConditional() override;

  // The chosen branch's value, passed on unchanged (null included). Throws
  // exprException 1 when a part is missing or the condition gives null, 4
  // when the condition is no boolean.
  exprValue* evaluate(exprVariables* context) override;

  // Store one part; the node takes ownership (a part stored before is
  // deleted).
  void setCondition(exprNode* condition);
  void setThen(exprNode* thenPart);
  void setElse(exprNode* elsePart);
  exprNode* condition() const { return m_condition; }
  exprNode* thenPart() const { return m_then; }
  exprNode* elsePart() const { return m_else; }

private:
  exprNode* m_condition;
  exprNode* m_then;
  exprNode* m_else;
};

#endif
