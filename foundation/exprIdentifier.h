#ifndef EXPR_IDENTIFIER_H
#define EXPR_IDENTIFIER_H

#include "exprNode.h"
#include "textString.h"

// A variable read from the table the expression is evaluated against. The
// name is the whole text as written, dots included.
class exprIdentifier : public exprNode {
public:
  explicit exprIdentifier(const textString& name);

  // A copy of the bound value; exprException 5 when the name is not bound.
  exprValue* evaluate(exprVariables* context) override;

  const textString& name() const { return m_name; }

private:
  textString m_name;
};

#endif
