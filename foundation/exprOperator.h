#ifndef EXPR_OPERATOR_H
#define EXPR_OPERATOR_H

#include "exprNode.h"

#include <cstdint>

struct exprOperand;

// An operator of the expression language applied to one operand (negation
// and not) or two. The operands are owned by the node.
class exprOperator : public exprNode {
public:
  // The operator codes.
  enum : std::int32_t {
    opAdd = 0,        // "+", also string concatenation
    opSubtract = 1,   // "-" between two operands
    opDivide = 2,     // "/"
    opMultiply = 3,   // "*"
    opNegate = 4,     // "-" before one operand
    opAnd = 5,        // "&&"
    opOr = 6,         // "||"
    opNot = 7,        // "!" before one operand
    opEqual = 8,      // "=="
    opNotEqual = 9,   // "!="
    opLess = 10,      // "<"
    opLessEqual = 11, // "<="
    opGreater = 12,   // ">"
    opGreaterEqual = 13 // ">="
  };

  // The compiler passes null operands and fills them in when it reduces.
  exprOperator(int code, exprNode* left, exprNode* right);
  exprOperator(const exprOperator&) = delete;
  exprOperator& operator=(const exprOperator&) = delete;
  ~exprOperator() override;

  // Evaluates both operands (no short-circuit, "&&" and "||" included), then
  // applies the operator. Throws exprException: 1 an operand is missing or
  // null, 2 the operands' types differ, 3 the operator is undefined for the
  // type or an integer division has no 32-bit result.
  exprValue* evaluate(exprVariables* context) override;
  // Evaluates as evaluate does, for the truth of the result: 1 when it is
  // the boolean true, 0 for any other value; throws what evaluate throws.
  // A boolean result is not made, so a comparison of variables and literals
  // allocates nothing.
  int isTrue(exprVariables* context);

  // Store an operand; the node takes ownership (an operand stored before is
  // deleted).
  void setLeft(exprNode* left);
  void setRight(exprNode* right);
  exprNode* left() const { return m_left; }
  exprNode* right() const { return m_right; }

  std::int32_t code() const { return m_code; }
  int isOp(int code) const { return m_code == code ? 1 : 0; }
  // 1 for the operators written before their one operand ("-" and "!").
  int isPrefix() const { return (m_code == opNegate || m_code == opNot) ? 1 : 0; }

private:
  // How an operand is read. A literal is read where it stands in the tree
  // and a variable where it stands in the table; only other operands make a
  // new value. So a comparison of a variable with a literal allocates just
  // its result.
  enum operandForm : std::int8_t { formEvaluated, formLiteral, formVariable };
  static operandForm formOf(const exprNode* operand);

  exprValue* evaluatePrefix(exprVariables* context);
  // Reads both operands of a two-operand operator and checks that they are
  // there and of one type; throws as evaluate does.
  void fetchOperands(exprVariables* context, exprOperand& left, exprOperand& right);

  std::int32_t m_code;
  exprNode* m_left;
  exprNode* m_right;
  operandForm m_leftForm;
  operandForm m_rightForm;
};

#endif
