#ifndef EXPR_NODE_H
#define EXPR_NODE_H

#include <cstdint>

class exprValue;
class exprVariables;

// The base of every node of a compiled expression tree and of every value.
// Evaluating a node gives a new value that belongs to the caller, or null.
class exprNode {
public:
  // The kinds of node.
  enum : std::int32_t {
    kindValue = 0,
    kindOperator = 1,
    kindConditional = 2,
    kindIdentifier = 3  // identifiers and library calls
  };

  virtual ~exprNode() = default;

  // A new value owned by the caller, or null. The base gives null.
  virtual exprValue* evaluate(exprVariables* context);

  std::int32_t kind() const { return m_kind; }
  int isKind(int k) const { return m_kind == k ? 1 : 0; }

protected:
  explicit exprNode(std::int32_t kind) : m_kind(kind) {}
  exprNode(const exprNode&) = default;
  exprNode& operator=(const exprNode&) = default;

private:
  std::int32_t m_kind;
};

#endif
