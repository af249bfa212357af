/*
 * Gives the out-of-line virtual destructor and the default evaluation, which ignores both
 * arguments and always answers 0.
 */
#include "zeltoGraphClassExpression.h"

zeltoGraphClassExpression::~zeltoGraphClassExpression() = default;

int zeltoGraphClassExpression::evaluate(lxGraph* graph, int* abortFlag) {
  (void)graph;
  (void)abortFlag;
  return 0;
}
