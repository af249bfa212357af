#include "exprRandom.h"
#include "zeltoAssert.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// The draws for a shuffle, made all at once and one at a time, are those of
// exprRandomBelow with the bound lowered by one at each, both while the bound
// exceeds every value of the generator and below it, and leave the generator
// where those calls leave it.
TEST(Random, DescendingDrawsAreThoseOfExprRandomBelow) {
  constexpr int bound = exprRandMax + 40;
  constexpr int count = 100;
  std::vector<int> expected;
  exprSrand(11);
  for (int i = 0; i < count; ++i) expected.push_back(exprRandomBelow(bound - i));
  const int after = exprRand();

  std::vector<int> atOnce(count);
  exprSrand(11);
  exprRandomBelowDescending(bound, count, atOnce.data());
  EXPECT_EQ(atOnce, expected);
  EXPECT_EQ(exprRand(), after);

  std::vector<int> oneByOne;
  exprSrand(11);
  {
    exprRandomDescending draws(bound);
    for (int i = 0; i < count; ++i) oneByOne.push_back(draws.next());
  }
  EXPECT_EQ(oneByOne, expected);
  EXPECT_EQ(exprRand(), after);
}

TEST(AssertDeathTest, FailedCheckNamesTheExpression) {
  int size = 0;
  EXPECT_DEATH(zeltoAssert(size > 0), "Assertion `size > 0' failed");
}
