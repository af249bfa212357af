#include "VanonetScanner.h"

int VanonetScanner::accept(int code) {
  if (code == stringCode || code == expressionCode) {
    std::string& text = tokenText();
    // Both delimiters are part of every such token; the check only guards
    // against a class that could match fewer than two characters.
    if (text.size() >= 2) {
      text.pop_back();
      text.erase(0, 1);
    } else {
      text.clear();
    }
  }
  return code;
}
