/*
 * Checks the exception classes the interpreter throws: a base exception carrying a class name and
 * a message, condition violations that derive from it with empty texts but not from the runtime
 * error, and runtime errors that also name a unit, of which the nesting limit is one. Each test
 * builds or throws one exception and inspects it through the handler type that would receive it.
 */
#include "zeltoException.h"
#include "zeltoUnit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a textString as std::string, checking the length first because an empty one may hold a
// null text, as the condition-violation test expects.
std::string str(const textString& s) { return s.length() ? s.text() : ""; }

TEST(zeltoException, CarriesClassNameAndMessage) {
  zeltoException e("zeltoLibrary", "No library loaded!!!");
  EXPECT_EQ(str(e.className()), "zeltoLibrary");
  EXPECT_EQ(str(e.message()), "No library loaded!!!");
}

TEST(zeltoException, BaseHandlerReceivesConditionViolationsWithEmptyTexts) {
  zeltoUnit unit("Main");
  try {
    throw zeltoInitialConditionViolated(&unit);
  } catch (const zeltoException& e) {
    // Condition violations carry neither a class name nor a message, and the empty class name
    // holds no buffer at all.
    EXPECT_EQ(e.className().length(), 0);
    EXPECT_EQ(e.message().length(), 0);
    EXPECT_EQ(e.className().text(), nullptr);
  }
  try {
    throw zeltoTerminalConditionViolated(&unit);
  } catch (const zeltoTerminalConditionViolated& e) {
    EXPECT_EQ(e.unit(), &unit);
  }
}

TEST(zeltoException, DerivedHandlerReceivesOnlyItsClass) {
  zeltoUnit unit("Main");
  bool caughtByRuntimeHandler = false;
  bool caughtByBaseHandler = false;
  try {
    try {
      // An initial-condition violation is not a zeltoRuntimeException, so it passes the inner
      // handler and reaches only the base one.
      throw zeltoInitialConditionViolated(&unit);
    } catch (const zeltoRuntimeException&) {
      caughtByRuntimeHandler = true;
    }
  } catch (const zeltoException&) {
    caughtByBaseHandler = true;
  }
  EXPECT_FALSE(caughtByRuntimeHandler);
  EXPECT_TRUE(caughtByBaseHandler);
}

TEST(zeltoException, CopyNamesTheSameUnitAndCopiesTheTexts) {
  zeltoUnit unit("Main");
  zeltoRuntimeException original("zeltoEvalApply", "Execution error: r", &unit);
  zeltoRuntimeException copy(original);
  EXPECT_EQ(copy.unit(), &unit);
  EXPECT_EQ(str(copy.className()), "zeltoEvalApply");
  EXPECT_EQ(str(copy.message()), "Execution error: r");
  // Different buffers show that the copy owns its texts instead of sharing the original's.
  EXPECT_NE(copy.message().text(), original.message().text());
}

// A limit reached is a runtime error with the reason in its message, caught
// by a handler for runtime errors and by one of its own, which receives no
// other runtime error.
TEST(zeltoException, NestingLimitIsARuntimeErrorOfItsOwnClass) {
  zeltoUnit unit("Main");
  try {
    throw zeltoNestingLimitReached("zeltoEvalUnit", "the stack is used up",
                                   &unit);
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(str(e.className()), "zeltoEvalUnit");
    EXPECT_EQ(str(e.message()),
              "Transformation units nested too deeply (the stack is used up)");
    EXPECT_EQ(e.unit(), &unit);
  }
  bool caughtByLimitHandler = false;
  try {
    try {
      throw zeltoRuntimeException("zeltoEvalApply", "Execution error: r",
                                  &unit);
    } catch (const zeltoNestingLimitReached&) {
      caughtByLimitHandler = true;
    }
  } catch (const zeltoRuntimeException&) {
  }
  EXPECT_FALSE(caughtByLimitHandler);
}

TEST(zeltoException, RuntimeExceptionMayCarryNoUnit) {
  zeltoRuntimeException e("zeltoVNGraphClassExpression",
                          "Only directed graph implemented so far!", nullptr);
  EXPECT_EQ(e.unit(), nullptr);
}

}  // namespace
