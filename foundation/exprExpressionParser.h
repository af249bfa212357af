#ifndef EXPR_EXPRESSION_PARSER_H
#define EXPR_EXPRESSION_PARSER_H

#include "exprLexer.h"
#include "exprParser.h"
#include "exprVariables.h"
#include "lxList.h"
#include "textString.h"

#include <vector>

class exprNode;
class exprValue;

// The grammar and the token specification of the expression language, as
// the parser compiles them.
extern const char* const exprExpressionGrammar;
extern const char* const exprExpressionTokens;

// The scanner of the expression language: strips the quotes of a string
// and the "$(" and ")" of a library reference.
class exprExpressionScanner : public exprLexer {
public:
  int accept(int code) override;
};

// The compiler of the expression language. It turns a text into a tree of
// nodes and evaluates trees; it is also a variable table, the one that its
// own evaluate() uses. Every error is reported by throwing exprException;
// nothing writes a message.
//
// The grammar and token specification are compiled once per process, so
// building a parser is cheap; one parser compiles any number of texts in
// turn.
class exprExpressionParser : public exprParser, public exprVariables {
public:
  // An empty table and no tree.
  exprExpressionParser();
  // As the default constructor, then compile(text); throws exprException 0
  // when the text is no expression.
  explicit exprExpressionParser(const textString& text);
  exprExpressionParser(const exprExpressionParser&) = delete;
  exprExpressionParser& operator=(const exprExpressionParser&) = delete;
  // Deletes the kept tree and any nodes left of a failed parse, then the
  // table with its values.
  ~exprExpressionParser() override;

  // Deletes the kept tree, compiles text and keeps the new tree, which it
  // also returns (the parser keeps ownership). Throws exprException 0 when
  // the text is no expression or names a library or function that cannot
  // be had; no tree is kept then. Memory that cannot be had throws
  // std::bad_alloc, and no tree is kept either. Text after the longest
  // expression that the grammar reads is ignored.
  exprNode* compile(const textString& text);

  // The kept tree evaluated against this parser's own table; null when
  // there is no tree. Throws what evaluation throws.
  exprValue* evaluate();
  // The kept tree evaluated against context; null when context is null or
  // there is no tree.
  exprValue* evaluate(exprVariables* context);
  // The kept tree evaluated against this parser's own table as a
  // condition: 1 when it gives the boolean true, 0 when it gives another
  // value, none, or there is no tree. Throws what evaluation throws. An
  // operator at the top makes no boolean value for its result.
  int evaluatesTrue();
  // Compiles text into a temporary tree, evaluates it against context and
  // deletes the tree (the kept tree is not touched). Null when context is
  // null: the text is then not even compiled. Throws exprException 0 when
  // the text is no expression, and what evaluation throws; the temporary
  // tree is deleted on every way out. The value belongs to the caller and
  // is of this program's own classes, also when a library function made it.
  exprValue* evaluateText(const textString& text, exprVariables* context);
  // evaluateText against this parser's own table.
  exprValue* evaluateText(const textString& text);

  // The kept tree, or null.
  exprNode* tree() const { return m_tree; }
  // Hands the kept tree to the caller, who deletes it; the parser then
  // keeps none. Null when there is none.
  exprNode* releaseTree() {
    exprNode* tree = m_tree;
    m_tree = nullptr;
    return tree;
  }

  int action(int n) override;

  // Trees deeper than this are refused (exprException 0): evaluating and
  // deleting a tree recurse once per level, and a text such as a sum of a
  // hundred thousand terms would otherwise exhaust the stack. Evaluation
  // checks the stack it has left at each level (stackRoom.h); deleting a
  // tree of this depth takes a few hundred KiB at most, which the reserve a
  // thread keeps on its stack holds.
  static constexpr int depthLimit = 10000;

private:
  exprNode* compileText(const textString& text);
  void emptyStacks();
  int reduce();
  // Puts an operator or conditional on the stack of those waiting for
  // their operands, taking it over.
  void pushWaiting(exprNode* node);
  int pushOperator(int code);
  int pushOperand(exprNode* node, int depth);
  exprNode* popOperand(int& depth);

  exprExpressionScanner m_scanner;
  lxList<exprNode*> m_operands;
  // The depth of the subtree of each node on the operand stack, top last.
  std::vector<int> m_depths;
  lxList<exprNode*> m_operators;
  // One entry per UNARY being read: whether it began with a prefix
  // operator. Pushed right after the optional prefix, popped at its end.
  std::vector<char> m_prefixed;
  bool m_prefixJustRead = false;
  exprNode* m_tree = nullptr;
};

#endif
