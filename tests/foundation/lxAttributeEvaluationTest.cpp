#include "lxAttributeEvaluation.h"

#include "exprValue.h"
#include "exprVariables.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <class K>
K* attr(lxElement& e, const char* name) {
  return dynamic_cast<K*>(e.findAttribute(name));
}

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
  EXPECT_EQ(target.findAttribute("n")->hasExpression(), 0);
  // The host's layout survives.
  EXPECT_EQ(attr<lxVectorAttribute>(target, "position")->value()[0], 9.0);
  EXPECT_EQ(names(target),
            (std::vector<std::string>{"n", "position", "r", "big", "small", "s"}));
}

TEST_F(lxEvaluateAttributesTest, ARegisteredNameWithAnExpressionIsWritten) {
  lxRegisterAttributeName("n");
  target.addAttribute(new lxIntegerAttribute("n", 0));
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_EQ(attr<lxIntegerAttribute>(target, "n")->value(), 4);
}

TEST_F(lxEvaluateAttributesTest, ATargetAttributeOfAnotherTypeKeepsItsValue) {
  target.addAttribute(new lxStringAttribute("n", "text"));
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
  EXPECT_EQ(lxEvaluateAttributes(&target, &rule, &context), 1);
  EXPECT_TRUE(attr<lxStringAttribute>(target, "n")->value() == textString("text"));
}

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
  for (const Case& c : cases) {
    lxVertex host("V"), ruleElement("V");
    host.addAttribute(new lxIntegerAttribute("n", 1));
    host.addAttribute(new lxIntegerAttribute("k", 2));
    // Attributes before the failing one are not applied either.
    ruleElement.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.n"));
    ruleElement.addAttribute(new lxStringAttribute("plain", "p"));
    ruleElement.addAttribute(c.failing);
    EXPECT_EQ(lxEvaluateAttributes(&host, &ruleElement, &context), 0) << c.what;
    EXPECT_EQ(names(host), (std::vector<std::string>{"n", "k"})) << c.what;
    EXPECT_EQ(attr<lxIntegerAttribute>(host, "n")->value(), 1) << c.what;
    EXPECT_EQ(attr<lxIntegerAttribute>(host, "k")->value(), 2) << c.what;
  }
}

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
