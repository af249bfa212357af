#include "exprRandom.h"
#include "zeltoAssert.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Random, RangeAndUnitBounds) {
  exprSrand(12345);
  bool sawZero = false, sawMax = false;
  for (int i = 0; i < 2000000 && !(sawZero && sawMax); ++i) {
    int r = exprRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, exprRandMax);
    sawZero |= (r == 0);
    sawMax |= (r == exprRandMax);
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawMax);
  for (int i = 0; i < 1000; ++i) {
    double u = exprRandomUnit();
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
    EXPECT_EQ(exprRandomBelow(1), 0);
  }
}

TEST(Random, SameSeedSameSequenceAndStatePerThread) {
  exprSrand(7);
  int a = exprRand(), b = exprRand();
  exprSrand(7);
  EXPECT_EQ(exprRand(), a);
  // Another thread's draws leave this thread's sequence alone.
  std::thread([] { exprSrand(99); for (int i = 0; i < 10; ++i) exprRand(); }).join();
  EXPECT_EQ(exprRand(), b);
}

TEST(AssertDeathTest, FailedCheckNamesTheExpression) {
  int size = 0;
  EXPECT_DEATH(zeltoAssert(size > 0), "Assertion `size > 0' failed");
}
