#ifndef ZELTO_MODULE_SCANNER_H
#define ZELTO_MODULE_SCANNER_H

#include "exprLexer.h"

// The token scanner of the module language. It drops the parentheses of a
// condition and the quotes of a string (escape pairs inside stay as written,
// backslash included) and completes an escape pair with the character after
// its backslash; every other token keeps its text.
class zeltoModuleScanner : public exprLexer {
public:
  // Token codes whose texts are rewritten.
  static constexpr int conditionCode = 30;
  static constexpr int stringCode = 1002;
  static constexpr int escapeCode = 1003;

  int accept(int code) override;
};

#endif
