// A condition evaluated for its truth when memory runs out. This program's
// allocator fails the allocation it is told to.

#include "failingAllocator.h"

#include "exprException.h"
#include "exprExpressionParser.h"
#include "exprValue.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace failingAllocator;

namespace {

// Comparisons of variables and literals, and "&&" and "||" of them, give
// their truth without allocating: not even the first allocation is made.
TEST(exprOperatorMemory, AComparisonOfVariablesAndLiteralsAllocatesNothing) {
  exprExpressionParser parser;
  parser.setVariable("e.level", new exprInteger(3));
  parser.setVariable("x.name", new exprString("b"));
  parser.setVariable("t", new exprBoolean(1));
  const std::pair<const char*, int> cases[] = {
      {"e.level < 9", 1}, {"e.level > 9", 0}, {"x.name == \"b\"", 1},
      {"t && false", 0},  {"t || false", 1},  {"2.5 <= 2.5", 1},
  };
  for (const auto& [text, truth] : cases) {
    SCOPED_TRACE(text);
    parser.compile(text);
    toFail = 0;
    hasFailed = false;
    int result = -1;
    try {
      result = parser.evaluatesTrue();
    } catch (const std::bad_alloc&) {
    }
    toFail = -1;
    EXPECT_FALSE(hasFailed);
    EXPECT_EQ(result, truth);
  }
}

// An operand that must be evaluated first may run out of memory: that is
// std::bad_alloc, never a condition that does not hold.
TEST(exprOperatorMemory, MemoryRunningOutIsNoFalseCondition) {
  exprExpressionParser parser;
  parser.setVariable("x.name", new exprString("a longer text than fits inline"));
  for (const char* text : {"x.name + x.name != x.name", "!(x.name + \"\" == \"\")"}) {
    SCOPED_TRACE(text);
    parser.compile(text);
    ASSERT_EQ(parser.evaluatesTrue(), 1);
    bool failed = true;
    for (long n = 0; failed; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      int result = -1;
      toFail = n;
      hasFailed = false;
      try {
        result = parser.evaluatesTrue();
      } catch (const std::bad_alloc&) {
      }
      toFail = -1;
      failed = hasFailed;
      EXPECT_EQ(result, failed ? -1 : 1);
    }
  }
}

}  // namespace
