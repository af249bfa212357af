/*
 * Adjusts an accepted token's text by its code and returns the code unchanged; an escape token
 * gains the source's next character unless there is no source or that character is zero.
 */
#include "zeltoModuleScanner.h"

#include "Cache.h"

int zeltoModuleScanner::accept(int code) {
  if (code == conditionCode || code == stringCode) {
    dropDelimiters();
  } else if (code == escapeCode) {
    Cache* source = getSource();
    const char next = source ? source->nextChar() : 0;
    if (next != 0) tokenText().push_back(next);
  }
  return code;
}
