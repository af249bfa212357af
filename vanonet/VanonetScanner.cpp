/*
 * Returns each token code unchanged, calling dropDelimiters first only for string and expression
 * tokens.
 */
#include "VanonetScanner.h"

int VanonetScanner::accept(int code) {
  if (code == stringCode || code == expressionCode) dropDelimiters();
  return code;
}
