/*
 * Tests vector<T> and matrix<T>. Both are fixed-size and zero-initialised, and a vector can also
 * be filled with one value. Copies are deep, and vectors support element-wise arithmetic,
 * limitMagnitude, clampTo and norm. Size, index and operand-size checks abort with the text of the
 * failed assertion. of builds a vector<double> from a brace list.
 */
#include "matrix.h"
#include "vector.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Sizes must be positive, so an empty list would fail the size assertion.
vector<double> of(std::initializer_list<double> values) {
  vector<double> v(static_cast<int>(values.size()));
  int i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

}  // namespace

TEST(Vector, ConstructionAndAssignment) {
  vector<double> zeros(3);
  EXPECT_EQ(zeros.size(), 3);
  EXPECT_TRUE(zeros == of({0, 0, 0}));
  vector<short> marks(4);
  // Integer elements start at zero as well.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(marks[i], 0);

  vector<double> fives(3, 5.0);
  EXPECT_TRUE(fives == of({5, 5, 5}));

  vector<double> copy(fives);
  copy[0] = 1;
  EXPECT_EQ(fives[0], 5.0);  // the copy has its own array

  vector<double> three = of({1, 2, 3});
  vector<double> two = of({7, 8});
  // Assigning a vector of another size takes the new size, 2 here.
  three = two;
  EXPECT_EQ(three.size(), 2);
  EXPECT_TRUE(three == two);
  three[1] = 9;
  EXPECT_EQ(two[1], 8.0);
  // Self-assignment keeps {7, 9}.
  three = three;
  EXPECT_TRUE(three == of({7, 9}));

  vector<double> same = of({1, 1});
  same = two;  // same size: copied into place
  EXPECT_TRUE(same == two);

  // Equality between different sizes is simply false, unlike += and the other operators that
  // assert.
  EXPECT_FALSE(of({1, 2}) == of({1, 2, 0}));
  EXPECT_FALSE(of({1, 2}) == of({1, 3}));

  const vector<double> readOnly = of({4, 5});
  EXPECT_EQ(readOnly[1], 5.0);
}

TEST(Vector, Arithmetic) {
  vector<double> a = of({1, 2, 3});
  a += of({1, 1, 1});
  EXPECT_TRUE(a == of({2, 3, 4}));
  EXPECT_TRUE(a - of({2, 2, 2}) == of({0, 1, 2}));
  a -= of({2, 3, 4});
  EXPECT_TRUE(a == of({0, 0, 0}));
  EXPECT_TRUE(of({1, -2, 3}) * 2.0 == of({2, -4, 6}));
  EXPECT_TRUE(of({1, -2, 3}) / 2.0 == of({0.5, -1, 1.5}));

  struct Case {
    vector<double> self, bound, limited, clamped;
  };
  // Both functions agree on each row. With bound 2, the values 4 and -4 become 2 and -2. With
  // bound -1, -3 becomes 1 and 3 becomes -1.
  const Case cases[] = {
      {of({4, -4, 1}), of({2, 2, 2}), of({2, -2, 1}), of({2, -2, 1})},
      {of({1, -1, 0}), of({2, 2, 2}), of({1, -1, 0}), of({1, -1, 0})},
      {of({-3, 3, 2}), of({-1, -1, 2}), of({1, -1, 2}), of({1, -1, 2})},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.self.limitMagnitude(c.bound) == c.limited);
    EXPECT_TRUE(c.self.clampTo(c.bound) == c.clamped);
  }

  // Euclidean length: sqrt(9+16+0) = 5.
  EXPECT_DOUBLE_EQ(of({3, 4, 0}).norm(), 5.0);
  EXPECT_DOUBLE_EQ(of({0, 0, 0}).norm(), 0.0);
}

TEST(Matrix, ElementsAndCopies) {
  // Rows come first, then columns; elements are read and written through (i, j).
  matrix<short> m(2, 3);
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.columnCount(), 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m(i, j), 0);
  m(1, 2) = 7;
  matrix<short> copy(m);
  m(1, 2) = 8;
  EXPECT_EQ(copy(1, 2), 7);
  EXPECT_EQ(copy(0, 2), 0);
  // Assignment takes m's current value, 8.
  copy = m;
  EXPECT_EQ(copy(1, 2), 8);
}

TEST(ContainersDeathTest, ArgumentChecksNameTheExpression) {
  // The threadsafe style re-executes the test binary for each death check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A size of 0 or below dies, even with a fill value.
  EXPECT_DEATH(vector<double>(0), "Assertion `size > 0' failed");
  EXPECT_DEATH(vector<double>(-1, 2.0), "Assertion `size > 0' failed");
  vector<double> v(3);
  // Both a negative index and the size itself fail the same bound check, and so does const access
  // below.
  EXPECT_DEATH(v[-1] = 1, "Assertion `\\(index>=0\\) && \\(index<m_size\\)' failed");
  EXPECT_DEATH(v[3] = 1, "Assertion `\\(index>=0\\) && \\(index<m_size\\)' failed");
  const vector<double>& cv = v;
  EXPECT_DEATH((void)cv[3], "Assertion `\\(index>=0\\) && \\(index<m_size\\)' failed");
  vector<double> w(2);
  const char* sizes = "Assertion `m_size == v.m_size' failed";
  // Operands of sizes 3 and 2 die on every element-wise operation.
  EXPECT_DEATH(v += w, sizes);
  EXPECT_DEATH(v -= w, sizes);
  EXPECT_DEATH((void)(v - w), sizes);
  EXPECT_DEATH((void)v.limitMagnitude(w), sizes);
  EXPECT_DEATH((void)v.clampTo(w), sizes);
  EXPECT_DEATH(matrix<short>(0, 3), "Assertion `x > 0' failed");
  EXPECT_DEATH(matrix<short>(2, 0), "Assertion `y > 0' failed");
  matrix<short> m(2, 2);
  // Column 2 of a 2×2 matrix fails with the same assertion text as vector indexing.
  EXPECT_DEATH(m(0, 2) = 1, "Assertion `\\(index>=0\\) && \\(index<m_size\\)' failed");
}
