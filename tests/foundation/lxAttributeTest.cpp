/*
 * Checks the attribute kinds and the global name registry. Boolean, integer, real, string and
 * vector carry type codes 0 to 4. Equality compares name, kind and value but never the expression.
 * Cloning an attribute that has an expression drops its value, except for vectors.
 * lxCopyAttributeValue works only between equal type codes that both carry a value. The registry
 * accepts each exact name once until it is cleared.
 */
#include "lxAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using attributePtr = std::unique_ptr<lxAttribute>;

// This vector<double> is built from a size and filled by index, with the size cast to int to match
// its constructor.
vector<double> vec(std::initializer_list<double> values) {
  vector<double> v(static_cast<int>(values.size()));
  int i = 0;
  for (double d : values) v[i++] = d;
  return v;
}

TEST(lxAttribute, KindsSetTheirTypeCodeAndKeepTheValue) {
  // A boolean keeps the number 2 it was given; it is not reduced to 1.
  lxBooleanAttribute b("b", 2);
  lxIntegerAttribute i("i", -7);
  lxRealAttribute r("r", 1.5);
  lxStringAttribute s("s", "text");
  lxVectorAttribute v("position", vec({1, 2, 3}));
  EXPECT_EQ(b.getType(), 0);
  EXPECT_EQ(i.getType(), 1);
  EXPECT_EQ(r.getType(), 2);
  EXPECT_EQ(s.getType(), 3);
  EXPECT_EQ(v.getType(), 4);
  EXPECT_EQ(i.hasType(1), 1);
  EXPECT_EQ(i.hasType(2), 0);
  EXPECT_EQ(b.value(), 2);
  EXPECT_EQ(i.value(), -7);
  EXPECT_EQ(r.value(), 1.5);
  EXPECT_TRUE(s.value() == textString("text"));
  EXPECT_EQ(v.value().size(), 3);
  EXPECT_TRUE(v.getName() == textString("position"));
  EXPECT_EQ(v.hasExpression(), 0);

  i.value() = 9;  // value() is writable
  EXPECT_EQ(i.value(), 9);
  i.setExpression("x.n + 1");
  EXPECT_EQ(i.hasExpression(), 1);
  EXPECT_TRUE(i.getExpression() == textString("x.n + 1"));
}

TEST(lxAttribute, CopyConstructionCopiesNameExpressionAndValue) {
  lxStringAttribute s("s", "v");
  s.setExpression("a");
  lxStringAttribute copy(s);
  EXPECT_TRUE(copy.getName() == textString("s"));
  EXPECT_TRUE(copy.getExpression() == textString("a"));
  EXPECT_TRUE(copy.value() == textString("v"));
}

TEST(lxAttribute, EqualityByNameKindAndValue) {
  struct Case {
    const char* what;
    attributePtr a, b;
    int equal;
  };
  auto withExpression = [](lxAttribute* a, const char* e) {
    a->setExpression(e);
    return attributePtr(a);
  };
  // Values compare raw and by kind: integer 1 is not real 1.0, and booleans 1 and 2 differ. An
  // empty string equals a default textString, and two NaN reals count as equal although NaN == NaN
  // is false for doubles.
  Case cases[] = {
      {"integer 1 and real 1.0", attributePtr(new lxIntegerAttribute("n", 1)),
       attributePtr(new lxRealAttribute("n", 1.0)), 0},
      {"boolean and integer of one number",
       attributePtr(new lxBooleanAttribute("n", 1)),
       attributePtr(new lxIntegerAttribute("n", 1)), 0},
      {"booleans 1 and 2", attributePtr(new lxBooleanAttribute("b", 1)),
       attributePtr(new lxBooleanAttribute("b", 2)), 0},
      {"equal integers", attributePtr(new lxIntegerAttribute("n", 4)),
       attributePtr(new lxIntegerAttribute("n", 4)), 1},
      {"names differ", attributePtr(new lxIntegerAttribute("n", 4)),
       attributePtr(new lxIntegerAttribute("N", 4)), 0},
      {"empty strings", attributePtr(new lxStringAttribute("s", "")),
       attributePtr(new lxStringAttribute("s", textString())), 1},
      {"empty and non-empty string", attributePtr(new lxStringAttribute("s", "")),
       attributePtr(new lxStringAttribute("s", "x")), 0},
      {"only the expressions differ",
       withExpression(new lxRealAttribute("r", 2.0), "a"),
       withExpression(new lxRealAttribute("r", 2.0), "b"), 1},
      {"equal vectors", attributePtr(new lxVectorAttribute("p", vec({1, 2}))),
       attributePtr(new lxVectorAttribute("p", vec({1, 2}))), 1},
      {"vectors of different sizes",
       attributePtr(new lxVectorAttribute("p", vec({1, 2}))),
       attributePtr(new lxVectorAttribute("p", vec({1, 2, 0}))), 0},
      {"vectors differing in one component",
       attributePtr(new lxVectorAttribute("p", vec({1, 2}))),
       attributePtr(new lxVectorAttribute("p", vec({1, 3}))), 0},
      {"not-a-number reals", attributePtr(new lxRealAttribute("r", NAN)),
       attributePtr(new lxRealAttribute("r", NAN)), 1},
      {"not-a-number and a number", attributePtr(new lxRealAttribute("r", NAN)),
       attributePtr(new lxRealAttribute("r", 0.0)), 0},
  };
  // Each pair is checked in both directions and through the free function, so equality must be
  // symmetric.
  for (Case& c : cases) {
    EXPECT_EQ(c.a->equals(c.b.get()), c.equal) << c.what;
    EXPECT_EQ(c.b->equals(c.a.get()), c.equal) << c.what << " (reversed)";
    EXPECT_EQ(lxAttributesEqual(c.a.get(), c.b.get()), c.equal) << c.what;
  }
  lxIntegerAttribute n("n", 1);
  EXPECT_EQ(n.equals(nullptr), 0);
  EXPECT_EQ(lxAttributesEqual(&n, nullptr), 0);
}

TEST(lxAttribute, BaseEqualsComparesNamesOnly) {
  // A plain base attribute with code 1 shares the integer's code but holds no value.
  lxAttribute base("n", 1);
  lxRealAttribute r("n", 3.0);
  EXPECT_EQ(base.equals(&r), 1);
  // The free function also requires the same type code.
  EXPECT_EQ(lxAttributesEqual(&base, &r), 0);
  // An integer has no value to compare with a base attribute of its code.
  lxAttribute baseInt("n", 1);
  lxIntegerAttribute integer("n", 0);
  EXPECT_EQ(integer.equals(&baseInt), 0);
  // With code 9, matching no kind, the free function gives 0 even for identical attributes.
  lxAttribute unknown("n", 9);
  lxAttribute unknown2("n", 9);
  EXPECT_EQ(lxAttributesEqual(&unknown, &unknown2), 0);
}

// With an expression, the clone keeps the expression but resets the value: integer 7 becomes 0 and
// "abc" becomes empty. Without one, the value is kept.
TEST(lxAttribute, CloneDropsTheValueOfAnAttributeWithAnExpression) {
  lxIntegerAttribute i("i", 7);
  i.setExpression("x.i * 2");
  attributePtr c(i.clone());
  ASSERT_EQ(c->getType(), 1);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(c.get())->value(), 0);
  EXPECT_TRUE(c->getExpression() == textString("x.i * 2"));

  lxStringAttribute s("s", "abc");
  s.setExpression("\"q\"");
  attributePtr cs(s.clone());
  EXPECT_EQ(static_cast<lxStringAttribute*>(cs.get())->value().length(), 0);

  lxRealAttribute r("r", 2.5);
  attributePtr cr(r.clone());
  EXPECT_EQ(static_cast<lxRealAttribute*>(cr.get())->value(), 2.5);
  EXPECT_EQ(cr->hasExpression(), 0);

  lxBooleanAttribute b("b", 5);
  attributePtr cb(b.clone());
  EXPECT_EQ(static_cast<lxBooleanAttribute*>(cb.get())->value(), 5);
}

TEST(lxAttribute, VectorCloneKeepsTheValueAndDropsTheExpression) {
  lxVectorAttribute v("position", vec({1, 2, 3}));
  v.setExpression("whatever");
  attributePtr c(v.clone());
  ASSERT_EQ(c->getType(), 4);
  EXPECT_EQ(c->hasExpression(), 0);
  // Equal despite the dropped expression, because equality ignores expressions.
  EXPECT_EQ(c->equals(&v), 1);
  // The clone has its own copy of the vector.
  static_cast<lxVectorAttribute*>(c.get())->value()[0] = 9;
  EXPECT_EQ(v.value()[0], 1);
}

TEST(lxAttribute, BaseCloneKeepsNameAndCodeButNoExpression) {
  lxAttribute base("n", 6);
  base.setExpression("e");
  attributePtr c(base.clone());
  EXPECT_TRUE(c->getName() == textString("n"));
  EXPECT_EQ(c->getType(), 6);
  EXPECT_EQ(c->hasExpression(), 0);
}

// Only the value moves: the target keeps its name and its expression, and the vector goes from
// three components to two.
TEST(lxAttribute, CopyValueOnlyBetweenEqualTypeCodes) {
  lxIntegerAttribute target("n", 3);
  target.setExpression("keep");
  lxRealAttribute real("n", 5.0);
  EXPECT_EQ(lxCopyAttributeValue(&target, &real), 0);
  EXPECT_EQ(target.value(), 3);

  lxIntegerAttribute source("other", 5);
  EXPECT_EQ(lxCopyAttributeValue(&target, &source), 1);
  EXPECT_EQ(target.value(), 5);
  EXPECT_TRUE(target.getName() == textString("n"));
  EXPECT_TRUE(target.getExpression() == textString("keep"));

  lxStringAttribute st("s", "a"), ss("s", "bcd");
  EXPECT_EQ(lxCopyAttributeValue(&st, &ss), 1);
  EXPECT_TRUE(st.value() == textString("bcd"));

  lxBooleanAttribute bt("b", 0), bs("b", 7);
  EXPECT_EQ(lxCopyAttributeValue(&bt, &bs), 1);
  EXPECT_EQ(bt.value(), 7);

  lxVectorAttribute vt("p", vec({1, 2, 3})), vs("p", vec({4, 5}));
  EXPECT_EQ(lxCopyAttributeValue(&vt, &vs), 1);
  ASSERT_EQ(vt.value().size(), 2);
  EXPECT_EQ(vt.value()[0], 4);
  EXPECT_EQ(vt.value()[1], 5);

  // A base attribute carrying a kind's code has no value to give or take.
  lxAttribute base("n", 1);
  EXPECT_EQ(lxCopyAttributeValue(&target, &base), 0);
  EXPECT_EQ(lxCopyAttributeValue(&base, &target), 0);
  EXPECT_EQ(target.value(), 5);
  EXPECT_EQ(lxCopyAttributeValue(nullptr, &target), 0);
}

// The registry is global, so it is cleared before and after each test to keep tests independent.
class lxAttributeNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { lxClearAttributeNames(); }
  void TearDown() override { lxClearAttributeNames(); }
};

// Matching is exact and case-sensitive. A repeated registration gives 0, and clearing lets the
// same name register again with 1.
TEST_F(lxAttributeNamesTest, RegistrationIsUniqueAndExact) {
  EXPECT_EQ(lxAttributeNames.find(textString("position")), nullptr);
  EXPECT_EQ(lxRegisterAttributeName("position"), 1);
  EXPECT_EQ(lxRegisterAttributeName("position"), 0);
  EXPECT_NE(lxAttributeNames.find(textString("position")), nullptr);
  EXPECT_EQ(lxAttributeNames.find(textString("Position")), nullptr);

  lxClearAttributeNames();
  EXPECT_EQ(lxAttributeNames.find(textString("position")), nullptr);
  EXPECT_EQ(lxRegisterAttributeName("position"), 1);
}

TEST_F(lxAttributeNamesTest, ManyNamesStayFindable) {
  // Registered out of order, so lookup cannot rely on the order in which names arrive.
  const char* names[] = {"e", "b", "a", "d", "c", "g", "f", "h"};
  for (const char* n : names) EXPECT_EQ(lxRegisterAttributeName(n), 1) << n;
  for (const char* n : names) {
    EXPECT_NE(lxAttributeNames.find(textString(n)), nullptr) << n;
    EXPECT_EQ(lxRegisterAttributeName(n), 0) << n;
  }
}

}  // namespace
