#ifndef EXPR_EXCEPTION_H
#define EXPR_EXCEPTION_H

#include <cstdint>

class exprNode;

// The one exception of the expression language. It carries no text: a code
// and up to two operands. Operands that are values belong to the exception
// and die with it; any other node belongs to its tree and is only referred
// to. Every value operand is owned by exactly one exception object: a copy
// holds copies of the values, and a move takes them over.
class exprException {
public:
  // What went wrong.
  enum : std::int32_t {
    notAnExpression = 0,      // compilation: the text is no expression
    missingOperand = 1,       // an operand is missing or evaluated to null
    typesDiffer = 2,          // two operand values of different types
    undefinedForType = 3,     // operator not defined for the operands' type
                              // (also an integer division without a result)
    conditionNotBoolean = 4,  // the condition of "?" ":" is no boolean
    unboundIdentifier = 5,    // an identifier is not bound in the table
    functionNotFound = 6,     // the library does not export the function
    libraryNotLoaded = 7      // the library cannot be loaded
  };

  // Takes ownership of those operands that are values.
  exprException(int code, exprNode* first, exprNode* second);
  exprException(const exprException& other);
  exprException(exprException&& other) noexcept;
  exprException& operator=(const exprException& other);
  exprException& operator=(exprException&& other) noexcept;
  virtual ~exprException();

  std::int32_t code() const { return m_code; }
  // The operands; the exception keeps ownership of those that are values.
  exprNode* first() const { return m_first; }
  exprNode* second() const { return m_second; }

  // Drops the references to operands that are nodes of a tree (they become
  // null), for a tree that is about to be deleted while the exception lives
  // on. The values stay.
  void forgetTreeNodes();

private:
  static exprNode* copyOperand(exprNode* operand, bool owned);
  static bool isValue(const exprNode* operand);

  std::int32_t m_code;
  exprNode* m_first;
  exprNode* m_second;
  // Which operands are values and so belong to the exception: decided when
  // the exception is made, so that the destructor never looks at a tree
  // node, which may be gone by then.
  bool m_ownsFirst;
  bool m_ownsSecond;
};

#endif
