// Graph-model objects and the registered attribute names across a
// deliverable boundary: a library with its own copy of the foundation,
// loaded locally, as a graph-class handler is.

#include "exprValue.h"
#include "exprVariables.h"
#include "lxAttributeEvaluation.h"
#include "lxRule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// A concrete rule whose only role is to hold variables and a condition; it adds nothing to lxRule
// and is built under the name "TestRule".
class boundaryRule : public lxRule {
 public:
  boundaryRule() : lxRule("TestRule") {}
};

class lxDeliverableBoundary : public ::testing::Test {
 protected:
  // Each test starts with an empty registry of names on this side, then loads the library with its
  // own symbols kept local, so its copy of the foundation and its registry stay separate from this
  // program's; a failed load ends the test with the loader's message.
  void SetUp() override {
    lxClearAttributeNames();
    handle = dlopen(ZELTO_GRAPHLIB_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  // Clearing again after unloading keeps one test's registrations out of the next.
  void TearDown() override {
    if (handle) dlclose(handle);
    lxClearAttributeNames();
  }
  // A missing symbol is recorded as a failure but still comes back as null, so every caller
  // asserts on the pointers before calling through them.
  template <class F>
  F* function(const char* name) {
    void* f = dlsym(handle, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F*>(f);
  }

  void* handle = nullptr;
};

TEST_F(lxDeliverableBoundary, EachDeliverableHasItsOwnRegisteredNames) {
  auto isRegistered = function<int(const textString*)>("graphLibIsRegistered");
  auto registerName = function<int(const textString*)>("graphLibRegister");
  ASSERT_TRUE(isRegistered && registerName);
  const textString position("position"), mine("mine"), theirs("theirs");

  // Registered by the library's load-time set-up, in the library only.
  EXPECT_EQ(isRegistered(&position), 1);
  // The name registered inside the library is not in this program's registry.
  EXPECT_EQ(lxAttributeNames.find(position), nullptr);

  // Each side answers only for its own registry: a first registration gives 1, a repeat gives 0,
  // and "theirs" registered in the library can still be registered here for the first time.
  EXPECT_EQ(lxRegisterAttributeName(mine), 1);
  EXPECT_EQ(isRegistered(&mine), 0);
  EXPECT_EQ(registerName(&theirs), 1);
  EXPECT_EQ(registerName(&theirs), 0);
  EXPECT_EQ(lxAttributeNames.find(theirs), nullptr);
  EXPECT_EQ(lxRegisterAttributeName(theirs), 1);
}

TEST_F(lxDeliverableBoundary, AttributesOfTheOtherSideCompareAndCopy) {
  auto makeInteger =
      function<lxAttribute*(const textString*, int)>("graphLibMakeInteger");
  auto equal =
      function<int(const lxAttribute*, const lxAttribute*)>("graphLibEqual");
  auto copyValue =
      function<int(lxAttribute*, const lxAttribute*)>("graphLibCopyValue");
  ASSERT_TRUE(makeInteger && equal && copyValue);

  const textString n("n");
  lxAttribute* theirs = makeInteger(&n, 7);
  lxIntegerAttribute mine("n", 7);
  lxRealAttribute real("n", 7.0);
  // Equality holds both ways across the boundary for the same kind and value, but integer 7
  // against real 7.0 is unequal, so the kind counts as well as the number.
  EXPECT_EQ(lxAttributesEqual(theirs, &mine), 1);
  EXPECT_EQ(equal(&mine, theirs), 1);
  EXPECT_EQ(lxAttributesEqual(theirs, &real), 0);

  lxIntegerAttribute target("n", 0);
  EXPECT_EQ(lxCopyAttributeValue(&target, theirs), 1);
  EXPECT_EQ(target.value(), 7);
  lxIntegerAttribute nine("n", 9);
  EXPECT_EQ(copyValue(theirs, &nine), 1);
  EXPECT_EQ(lxAttributesEqual(theirs, &nine), 1);
  delete theirs;  // through its virtual destructor, the library's code
}

TEST_F(lxDeliverableBoundary, ElementsOfTheOtherSideBindAndTakeAttributes) {
  auto makeVertex = function<lxVertex*()>("graphLibMakeVertex");
  ASSERT_TRUE(makeVertex);
  lxVertex* host = makeVertex();

  // A condition sees the attributes of a host element made in the library.
  boundaryRule rule;
  lxVertex left("V");
  rule.addVariable("x", &left);
  // The condition holds only if the library's vertex carries n == 3, s == "lib" and the label
  // "lib".
  ASSERT_EQ(rule.setCondition("x.n == 3 && x.s == \"lib\" && x.label == \"lib\""), 1);
  lxMorphism match;
  // The pair binds the rule's vertex to the host by address, so x in the condition and in
  // expressions resolves to the library's vertex.
  match.addVertexPair(reinterpret_cast<std::uintptr_t>(&left),
                      reinterpret_cast<std::uintptr_t>(host));
  EXPECT_EQ(rule.checkCondition(&match), 1);

  // And the rewrite's attribute evaluation writes into it.
  lxVertex ruleElement("V");
  lxAttribute* n = new lxIntegerAttribute("n", 0);
  // Evaluated with x bound to the host, "x.n + 1" gives 3 + 1 = 4, which is written into the
  // host's own n.
  n->setExpression("x.n + 1");
  ruleElement.addAttribute(n);
  EXPECT_EQ(lxEvaluateAttributes(host, &ruleElement, rule.getVariableContext()), 1);
  lxAttribute* result = host->findAttribute("n");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(static_cast<lxIntegerAttribute*>(result)->value(), 4);
  delete host;
}

}  // namespace
