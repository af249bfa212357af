/*
 * Checks how a rule element's attributes reach a host element. lxEvaluateAttributes evaluates each
 * attribute's expression against the variable bindings and merges the results into the target; on
 * any failure it returns 0 and leaves the target untouched. lxEvaluateAttributeValues does the
 * evaluation without a target, appending to a vector and optionally reusing spare attributes.
 * lxApplyAttributeValues later hands those values on and nulls the slots it used. A cache of
 * compiled expressions is compared against fresh compilation round after round, and
 * lxMorphismImage is checked for its vertex-before-edge lookup.
 */
#include "lxAttributeEvaluation.h"

#include "exprValue.h"
#include "exprVariables.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// Morphism pairs are keyed by integers, so element addresses serve as the keys.
std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Gives null both when the name is absent and when the attribute found is of another class.
template <class K>
K* attr(lxElement& e, const char* name) {
  return dynamic_cast<K*>(e.findAttribute(name));
}

// Walks the element's cursor from first() through next(), so the names come out in stored order.
std::vector<std::string> names(lxElement& e) {
  std::vector<std::string> out;
  for (lxAttribute** a = e.attributes().first(); a; a = e.attributes().next())
    out.push_back((*a)->getName().text());
  return out;
}

lxAttribute* withExpression(lxAttribute* a, const char* text) {
  a->setExpression(text);
  return a;
}

// Bindings as a rule's condition would leave them, "position" registered as
// the graph-class handler does.
class lxEvaluateAttributesTest : public ::testing::Test {
 protected:
  // The registered names are global and shared by every test, so they are cleared before
  // "position" is registered again.
  void SetUp() override {
    lxClearAttributeNames();
    lxRegisterAttributeName("position");
    context.setVariable("x.n", new exprInteger(4));
    context.setVariable("x.r", new exprReal(1.5));
    context.setVariable("x.label", new exprString(textString("host")));
  }
  void TearDown() override { lxClearAttributeNames(); }

  exprVariables context;
  lxVertex target{"V"}, rule{"V"};
};

TEST_F(lxEvaluateAttributesTest, RuleElementWithoutAttributesChangesNothing) {
  target.addAttribute(new lxIntegerAttribute("n", 1));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_EQ(names(target), (std::vector<std::string>{"n"}));
  EXPECT_EQ(attr<lxIntegerAttribute>(target, "n")->value(), 1);
}

// "position" is registered, so it is not copied into an empty target, while the unregistered
// vector "weights" is. The others keep rule order.
TEST_F(lxEvaluateAttributesTest, EmptyTargetReceivesCopiesButNoRegisteredNames) {
  rule.addAttribute(new lxStringAttribute("s", "v"));
  rule.addAttribute(new lxVectorAttribute("position", vector<double>(3, 7.0)));
  rule.addAttribute(new lxRealAttribute("r", 0.5));
  rule.addAttribute(new lxVectorAttribute("weights", vector<double>(2, 1.0)));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_EQ(names(target), (std::vector<std::string>{"s", "r", "weights"}));
  EXPECT_NE(target.findAttribute("s"), rule.findAttribute("s"));  // clones
  EXPECT_EQ(attr<lxRealAttribute>(target, "r")->value(), 0.5);
}

// With x.n = 4 and x.r = 1.5: 4 * 2 + 1 = 9, 1.5 + 1.0 = 2.5, "big" becomes 1, and "small" drops
// from 1 to 0. The target's existing "n" keeps its slot, and the new names are appended in rule
// order.
TEST_F(lxEvaluateAttributesTest, ExpressionsAreEvaluatedIntoTheirTypes) {
  target.addAttribute(new lxIntegerAttribute("n", 0));
  target.addAttribute(new lxVectorAttribute("position", vector<double>(3, 9.0)));
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 99), "x.n * 2 + 1"));
  rule.addAttribute(withExpression(new lxRealAttribute("r", 0), "x.r + 1.0"));
  rule.addAttribute(withExpression(new lxBooleanAttribute("big", 0), "x.n > 3"));
  rule.addAttribute(withExpression(new lxBooleanAttribute("small", 1), "x.n < 3"));
  rule.addAttribute(withExpression(new lxStringAttribute("s", ""), "x.label + \"!\""));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(target, "n")->value(), 9);
  EXPECT_EQ(attr<lxRealAttribute>(target, "r")->value(), 2.5);
  EXPECT_EQ(attr<lxBooleanAttribute>(target, "big")->value(), 1);
  EXPECT_EQ(attr<lxBooleanAttribute>(target, "small")->value(), 0);
  EXPECT_TRUE(attr<lxStringAttribute>(target, "s")->value() == textString("host!"));
  // A value written from an expression carries no expression of its own.
  EXPECT_EQ(target.findAttribute("n")->hasExpression(), 0);
  // The host's layout survives.
  EXPECT_EQ(attr<lxVectorAttribute>(target, "position")->value()[0], 9.0);
  EXPECT_EQ(names(target),
            (std::vector<std::string>{"n", "position", "r", "big", "small", "s"}));
}

// A registered name is only skipped when plainly copied; once it has an expression, its result is
// written like any other.
TEST_F(lxEvaluateAttributesTest, ARegisteredNameWithAnExpressionIsWritten) {
  lxRegisterAttributeName("n");
  target.addAttribute(new lxIntegerAttribute("n", 0));
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(target, "n")->value(), 4);
}

// A same-named target attribute of another type is kept as it is, and the call still returns 1.
TEST_F(lxEvaluateAttributesTest, ATargetAttributeOfAnotherTypeKeepsItsValue) {
  target.addAttribute(new lxStringAttribute("n", "text"));
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_TRUE(attr<lxStringAttribute>(target, "n")->value() == textString("text"));
}

// Type checks are strict: an integer is not accepted for a real or a boolean, a real is not
// accepted for an integer, and a vector may not have an expression at all.
TEST_F(lxEvaluateAttributesTest, FailuresLeaveTheTargetAsItWas) {
  struct Case {
    const char* what;
    lxAttribute* failing;
  };
  const Case cases[] = {
      {"an integer given a real", withExpression(new lxIntegerAttribute("k", 0), "x.r")},
      {"a real given an integer", withExpression(new lxRealAttribute("k", 0), "x.n")},
      {"a boolean given the integer 1", withExpression(new lxBooleanAttribute("k", 0), "1")},
      {"a string given an integer", withExpression(new lxStringAttribute("k", ""), "x.n")},
      {"a vector with an expression",
       withExpression(new lxVectorAttribute("k", vector<double>(1)), "x.r")},
      {"an unbound identifier", withExpression(new lxIntegerAttribute("k", 0), "y.n")},
      {"a syntax error", withExpression(new lxIntegerAttribute("k", 0), "x.n +")},
      {"a type error", withExpression(new lxIntegerAttribute("k", 0), "x.n + x.r")},
  };
  // Fresh elements for each case, so nothing one case leaves behind can hide another case's
  // result.
  for (const Case& c : cases) {
    lxVertex host("V"), ruleElement("V");
    host.addAttribute(new lxIntegerAttribute("n", 1));
    host.addAttribute(new lxIntegerAttribute("k", 2));
    // Attributes before the failing one are not applied either.
    ruleElement.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
    ruleElement.addAttribute(new lxStringAttribute("plain", "p"));
    ruleElement.addAttribute(c.failing);
    // Had the earlier attributes been applied, "n" would read 4 and "plain" would appear.
    EXPECT_EQ(lxEvaluateAttributes(&host, &ruleElement, &context), 0) << c.what;
    EXPECT_EQ(names(host), (std::vector<std::string>{"n", "k"})) << c.what;
    EXPECT_EQ(attr<lxIntegerAttribute>(host, "n")->value(), 1) << c.what;
    EXPECT_EQ(attr<lxIntegerAttribute>(host, "k")->value(), 2) << c.what;
  }
}

// The values are worked out without any target; passing them on later does
// what lxEvaluateAttributes does at once: a merge into a target with
// attributes, all of them into one without.
TEST_F(lxEvaluateAttributesTest, ValuesWorkedOutFirstArePassedOnLater) {
  // "n" gives 4 * 2 = 8, "position" is skipped as registered, and "s" is cloned. The second call
  // appends "k" from "other", giving three values: n, s, k.
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n * 2"));
  rule.addAttribute(new lxVectorAttribute("position", vector<double>(3, 7.0)));
  rule.addAttribute(new lxStringAttribute("s", "v"));
  lxVertex other("V");
  other.addAttribute(new lxIntegerAttribute("k", 1));
  std::vector<lxAttribute*> values;
  ASSERT_EQ(lxEvaluateAttributeValues(&rule, &context, nullptr, values), 1);
  ASSERT_EQ(lxEvaluateAttributeValues(&other, &context, nullptr, values), 1);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(values[0])->value(), 8);
  EXPECT_FALSE(values[0]->hasExpression());
  EXPECT_EQ(std::string(values[1]->getName().text()), "s");
  EXPECT_NE(values[1], rule.findAttribute("s"));

  target.addAttribute(new lxStringAttribute("n", "kept"));
  target.addAttribute(new lxIntegerAttribute("m", 1));
  lxVertex empty("V");
  // The first two values go into a target whose "n" is a string, so that "n" keeps "kept" and only
  // "s" is appended. "k" goes alone into the empty element.
  lxApplyAttributeValues(&target, values.data(), 2);
  lxApplyAttributeValues(&empty, values.data() + 2, 1);
  // Every slot that was applied is nulled.
  EXPECT_EQ(values, std::vector<lxAttribute*>(3, nullptr));
  EXPECT_EQ(names(target), (std::vector<std::string>{"n", "m", "s"}));
  EXPECT_TRUE(attr<lxStringAttribute>(target, "n")->value() == textString("kept"));
  EXPECT_EQ(names(empty), (std::vector<std::string>{"k"}));

  // A failure removes only what it added.
  values.assign(1, new lxIntegerAttribute("before", 1));
  // Division by zero fails the evaluation. Entries already in the vector ("before") stay, and only
  // this call's additions are dropped.
  rule.addAttribute(withExpression(new lxIntegerAttribute("k", 0), "x.n / 0"));
  EXPECT_EQ(lxEvaluateAttributeValues(&rule, &context, nullptr, values), 0);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(std::string(values[0]->getName().text()), "before");
  EXPECT_EQ(lxEvaluateAttributeValues(nullptr, &context, nullptr, values), 0);
  EXPECT_EQ(values.size(), 1u);
  delete values[0];
}

// Plain copies need no bindings. Once an expression is present, the missing context fails the
// whole call, so even the plain attribute ahead of it is not added to the fresh element.
TEST_F(lxEvaluateAttributesTest, NullContextFailsOnlyForExpressions) {
  rule.addAttribute(new lxIntegerAttribute("plain", 3));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, nullptr), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(target, "plain")->value(), 3);
  rule.addAttribute(withExpression(new lxIntegerAttribute("e", 0), "1"));
  lxVertex fresh("V");
  EXPECT_EQ(lxEvaluateAttributes(&fresh, &rule, nullptr), 0);
  EXPECT_EQ(fresh.attributes().count(), 0);
}

TEST_F(lxEvaluateAttributesTest, NullElementsGiveZero) {
  EXPECT_EQ(lxEvaluateAttributes(nullptr, &rule, &context), 0);
  EXPECT_EQ(lxEvaluateAttributes(&target, nullptr, &context), 0);
}

// Each thread has its own context and elements, and writes only its own failure counter. Thread 2,
// for example, expects 2 * 1000 + 7 = 2007 in every round.
TEST(lxEvaluateAttributes, ThreadsEvaluatingAtOnceEachGetTheirOwnResults) {
  constexpr int threads = 4, rounds = 200;
  std::vector<int> failures(threads, 0);
  auto work = [&](int t) {
    exprVariables context;
    context.setVariable("x.n", new exprInteger(t));
    lxVertex ruleElement("V");
    lxAttribute* a = new lxIntegerAttribute("n", 0);
    a->setExpression("x.n * 1000 + 7");
    ruleElement.addAttribute(a);
    for (int r = 0; r < rounds; ++r) {
      lxVertex host("V");
      if (!lxEvaluateAttributes(&host, &ruleElement, &context) ||
          attr<lxIntegerAttribute>(host, "n")->value() != t * 1000 + 7)
        ++failures[t];
    }
  };
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(work, t);
  for (std::thread& t : running) t.join();
  EXPECT_EQ(failures, std::vector<int>(threads, 0));
}

// The bindings of one application: round i binds x.n = i (a real in round
// 4), x.r = i / 2, x.label = "h" and i, and y.n = 10 - i (unbound in round
// 3).
void bindRound(exprVariables& context, int i) {
  // A real x.n makes the integer expressions fail to type in round 4. An unbound y.n makes the
  // expressions that use it fail in round 3.
  if (i == 4)
    context.setVariable("x.n", new exprReal(1.5));
  else
    context.setVariable("x.n", new exprInteger(i));
  context.setVariable("x.r", new exprReal(i * 0.5));
  context.setVariable("x.label", new exprString(textString(("h" + std::to_string(i)).c_str())));
  if (i != 3) context.setVariable("y.n", new exprInteger(10 - i));
}

// 1 when both elements hold equal attributes in the same order.
bool sameAttributes(lxElement& a, lxElement& b) {
  // Comparing counts first means the loop never has to check for attributes left over in b.
  if (a.attributes().count() != b.attributes().count()) return false;
  lxList<lxAttribute*>& bs = b.attributes();
  lxAttribute** other = bs.first();
  for (lxAttribute** mine = a.attributes().first(); mine; mine = a.attributes().next()) {
    if (!other || !lxAttributesEqual(*mine, *other)) return false;
    other = bs.next();
  }
  return true;
}

// Each kind starts from an empty or zero value, so only the expression decides the result. The
// default case is a one-component vector.
lxAttribute* attributeOfType(std::int32_t type, const textString& name) {
  switch (type) {
    case lxBooleanType: return new lxBooleanAttribute(name, 0);
    case lxIntegerType: return new lxIntegerAttribute(name, 0);
    case lxRealType: return new lxRealAttribute(name, 0.0);
    case lxStringType: return new lxStringAttribute(name, "");
    default: return new lxVectorAttribute(name, vector<double>(1));
  }
}

// RTLD_NOLOAD gives a handle only for a library that is already loaded and loads nothing. dlclose
// balances the reference that the lookup added.
bool isLoaded(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

// Each application of a rule evaluates the same attribute expressions with
// new bindings; the kept trees must give what compiling every expression
// afresh gives, round after round, failures included.
TEST(lxCompiledExpressions, EveryRoundGivesWhatAFreshCompilationGives) {
  // Beyond the plain cases, round 2 makes "100 / (x.n - 2)" divide by zero. The last five cases
  // fail to parse, name an unbound variable, call libraries, or carry "$(" only inside a string
  // literal.
  const struct {
    std::int32_t type;
    const char* text;
  } cases[] = {
      {lxIntegerType, "x.n + 1"},
      {lxIntegerType, "x.n * y.n - 3"},
      {lxIntegerType, "x.n > y.n ? x.n : y.n"},
      {lxIntegerType, "-(x.n) / 2"},
      {lxIntegerType, "100 / (x.n - 2)"},
      {lxRealType, "x.r * 2.0 + 0.5"},
      {lxStringType, "x.label + \"!\""},
      {lxBooleanType, "x.n < y.n && !(x.n == 2)"},
      {lxBooleanType, "x.r > 1.0 || x.label == \"h0\""},
      {lxVectorType, "x.r"},
      {lxIntegerType, "x.n +"},
      {lxIntegerType, "z.n"},
      {lxIntegerType, "$(noSuchLibrary.f)"},
      {lxIntegerType, "$(exprtestlib.calls)"},
      {lxIntegerType, "$(exprtestlib.sum)(x.n, y.n)"},
      {lxStringType, "\"$(\" + x.label"},
  };

  // Each expression alone, and all of them on one element, whose first
  // failure stops the whole call.
  std::vector<std::unique_ptr<lxVertex>> ruleElements;
  lxVertex* all = ruleElements.emplace_back(new lxVertex("V")).get();
  for (const auto& c : cases) {
    // The same name "k1", "k2", … goes on both the lone element and the combined one, so both
    // hosts meet equal names. The count is 1 for the first case because "all" is already stored.
    const textString name(("k" + std::to_string(ruleElements.size())).c_str());
    lxVertex* alone = ruleElements.emplace_back(new lxVertex("V")).get();
    alone->addAttribute(withExpression(attributeOfType(c.type, name), c.text));
    all->addAttribute(withExpression(attributeOfType(c.type, name), c.text));
  }
  lxCompiledExpressions compiled;
  // Both hosts live across all rounds and rule elements, so any divergence stays visible in every
  // later comparison.
  lxVertex plainHost("V"), keptHost("V");
  for (int round = 0; round < 6; ++round) {
    exprVariables context;
    bindRound(context, round);
    for (auto& ruleElement : ruleElements) {
      const int plain = lxEvaluateAttributes(&plainHost, ruleElement.get(), &context);
      const int kept = lxEvaluateAttributes(&keptHost, ruleElement.get(), &context, &compiled);
      // The expression text of the last attribute labels the failure message.
      const std::string text = (*ruleElement->attributes().last())->expression().text();
      EXPECT_EQ(kept, plain) << "round " << round << ": " << text;
      EXPECT_TRUE(sameAttributes(keptHost, plainHost)) << "round " << round << ": " << text;
    }
  }
  // A tree is kept for each rule attribute evaluated whose text compiles and
  // names no library: eleven alone, and the first ten on the element with
  // all of them (its vector stops it every round). The libraries are
  // released after every evaluation, as without the cache.
  EXPECT_EQ(compiled.size(), 21u);
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  // Without a context nothing is evaluated, kept or not.
  EXPECT_EQ(lxEvaluateAttributes(&keptHost, ruleElements[1].get(), nullptr, &compiled), 0);
}

// Values are made in the spares given up by earlier values when one of the
// same kind and name is there; the others are left among the spares, and a
// spare of a class derived from a kind is never taken.
TEST_F(lxEvaluateAttributesTest, ValuesTakeTheStorageOfSparesOfTheirKindAndName) {
  // Same kind as lxIntegerAttribute but a different dynamic class, which rules it out as a spare.
  struct derived : lxIntegerAttribute {
    using lxIntegerAttribute::lxIntegerAttribute;
  };
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n + 1"));
  rule.addAttribute(withExpression(new lxStringAttribute("s", ""), "x.label + \"!\""));
  rule.addAttribute(withExpression(new lxIntegerAttribute("d", 0), "x.n"));
  rule.addAttribute(new lxRealAttribute("plain", 2.5));
  lxAttribute* n = new lxIntegerAttribute("n", 70);
  lxAttribute* s = new lxStringAttribute("s", "old text");
  lxAttribute* otherName = new lxIntegerAttribute("m", 1);
  lxAttribute* otherKind = new lxRealAttribute("n", 1.0);
  lxAttribute* subclass = new derived("d", 9);
  // Expected reuse: "n" (70) becomes 4 + 1 = 5 and "s" takes "host!". "d" gets a new integer
  // because its only spare is derived. The real "n" is of another kind and "m" has another name,
  // so neither is taken. "plain" has no spare and is cloned.
  std::vector<lxAttribute*> spares{otherName, n, otherKind, s, subclass};
  std::vector<lxAttribute*> values;
  ASSERT_EQ(lxEvaluateAttributeValues(&rule, &context, nullptr, values, &spares), 1);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], n);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(values[0])->value(), 5);
  EXPECT_EQ(values[1], s);
  EXPECT_TRUE(static_cast<lxStringAttribute*>(values[1])->value() == textString("host!"));
  EXPECT_NE(values[2], subclass);
  EXPECT_EQ(typeid(*values[2]), typeid(lxIntegerAttribute));
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(values[2])->value(), 4);
  EXPECT_EQ(static_cast<lxRealAttribute*>(values[3])->value(), 2.5);
  // The order of the remaining spares is not asserted, so both lists are sorted by address before
  // comparing.
  std::sort(spares.begin(), spares.end());
  std::vector<lxAttribute*> left{otherName, otherKind, subclass};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(spares, left);
  for (lxAttribute* a : values) delete a;
  for (lxAttribute* a : spares) delete a;
}

// With round 1 bindings x.n = 1, the results are 1 + 1 = 2 and then 1 + 100 = 101. The syntax
// error then returns 0 and leaves 101 in place.
TEST(lxCompiledExpressions, AChangedTextIsCompiledAgain) {
  exprVariables context;
  bindRound(context, 1);
  lxVertex ruleElement("V"), host("V");
  lxAttribute* a = withExpression(new lxIntegerAttribute("k", 0), "x.n + 1");
  ruleElement.addAttribute(a);
  lxCompiledExpressions compiled;
  EXPECT_EQ(lxEvaluateAttributes(&host, &ruleElement, &context, &compiled), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(host, "k")->value(), 2);
  a->setExpression("x.n + 100");
  EXPECT_EQ(lxEvaluateAttributes(&host, &ruleElement, &context, &compiled), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(host, "k")->value(), 101);
  a->setExpression("x.n +");
  EXPECT_EQ(lxEvaluateAttributes(&host, &ruleElement, &context, &compiled), 0);
  EXPECT_EQ(attr<lxIntegerAttribute>(host, "k")->value(), 101);
}

// "left" is a key in both an edge pair and a vertex pair, and the vertex pair wins. An address
// that appears only as an image, or a null morphism, gives 0.
TEST(lxMorphismImage, VertexPairsFirstThenEdgePairs) {
  lxVertex left("V"), hostVertex("V");
  lxEdge leftEdge("E"), hostEdge("E");
  lxMorphism m;
  m.addEdgePair(ref(&left), ref(&hostEdge));
  m.addVertexPair(ref(&left), ref(&hostVertex));
  EXPECT_EQ(lxMorphismImage(&m, ref(&left)), ref(&hostVertex));
  m.putEdgePair(ref(&leftEdge), ref(&hostEdge));
  EXPECT_EQ(lxMorphismImage(&m, ref(&leftEdge)), ref(&hostEdge));
  EXPECT_EQ(lxMorphismImage(&m, ref(&hostVertex)), 0u);  // only a target
  EXPECT_EQ(lxMorphismImage(nullptr, ref(&left)), 0u);
}

}  // namespace
