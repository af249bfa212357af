#include "zeltoModuleScanner.h"

#include "Cache.h"

int zeltoModuleScanner::accept(int code) {
  if (code == conditionCode || code == stringCode) {
    std::string& text = tokenText();
    // Both delimiters belong to every such token; a shorter text is only
    // guarded against.
    if (text.size() >= 2) {
      text.pop_back();
      text.erase(0, 1);
    } else {
      text.clear();
    }
  } else if (code == escapeCode) {
    Cache* source = getSource();
    const char next = source ? source->nextChar() : 0;
    if (next != 0) tokenText().push_back(next);
  }
  return code;
}
