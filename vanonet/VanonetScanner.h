#ifndef VANONET_SCANNER_H
#define VANONET_SCANNER_H

#include "exprLexer.h"

// The token scanner of the graph and graph-rule formats. It drops the
// delimiters of a string token (its quotes) and of a bracketed expression
// token (its brackets); every other token keeps its text.
class VanonetScanner : public exprLexer {
 public:
  // Token codes whose delimiters are dropped.
  static constexpr int stringCode = 1002;
  static constexpr int expressionCode = 23;

  int accept(int code) override;
};

#endif
