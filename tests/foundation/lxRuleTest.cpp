#include "lxRule.h"

#include "exprValue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A rule class of the tests' own: the base with nothing overridden.
class bareRule : public lxRule {
 public:
  bareRule() : lxRule("TestRule") {}
};

std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

textString stringOf(lxElement& e, const char* name) {
  lxAttribute* a = e.findAttribute(name);
  if (!a || !a->hasType(lxStringType)) return "<none>";
  return static_cast<lxStringAttribute*>(a)->value();
}

int markers(lxElement& e) {
  int n = 0;
  for (lxAttribute** a = e.attributes().first(); a; a = e.attributes().next())
    if ((*a)->getName() == textString("__var__")) ++n;
  return n;
}

TEST(lxRule, NamesAndBaseOperations) {
  lxRule* rule = new bareRule;
  EXPECT_TRUE(rule->getType() == textString("TestRule"));
  EXPECT_EQ(rule->isType("TestRule"), 1);
  EXPECT_EQ(rule->isType("VanonetRule"), 0);
  EXPECT_EQ(rule->getName().length(), 0);
  rule->setName("grow");
  EXPECT_TRUE(rule->getName() == textString("grow"));
  EXPECT_EQ(rule->leftSide(), nullptr);
  EXPECT_EQ(rule->anchor(), nullptr);
  EXPECT_EQ(rule->rightSide(), nullptr);
  EXPECT_EQ(rule->isConsistent(), 0);
  EXPECT_EQ(rule->getCondition().length(), 0);
  delete rule;  // through the virtual destructor
}

TEST(lxRule, VariablesAreUniqueByNameAndMarkTheirElement) {
  bareRule rule;
  lxVertex v("V"), w("V");
  EXPECT_EQ(rule.addVariable("x", &v), 1);
  EXPECT_TRUE(stringOf(v, "__var__") == textString("x"));
  EXPECT_EQ(rule.addVariable("x", &w), 0);   // name in use
  EXPECT_EQ(rule.addVariable("", &w), 0);    // empty name
  EXPECT_EQ(rule.addVariable("y", nullptr), 0);
  EXPECT_EQ(rule.variables().count(), 1);
  EXPECT_EQ(w.attributes().count(), 0);

  textString name;
  EXPECT_EQ(rule.getVariableName(&v, &name), 1);
  EXPECT_TRUE(name == textString("x"));
  EXPECT_EQ(rule.getVariableName(&v, nullptr), 1);
  EXPECT_EQ(rule.getVariableName(&w, &name), 0);
  EXPECT_EQ(rule.getVariableName(nullptr, &name), 0);

  EXPECT_EQ(rule.removeVariable("nothing"), 0);
  EXPECT_EQ(rule.removeVariableOf(&w), 0);
  EXPECT_EQ(rule.removeVariableOf(nullptr), 0);
  EXPECT_EQ(rule.removeVariableOf(&v), 1);
  EXPECT_EQ(markers(v), 0);
  EXPECT_EQ(rule.variables().count(), 0);
}

TEST(lxRule, OneElementUnderTwoNamesCarriesOneMarker) {
  bareRule rule;
  lxVertex v("V");
  EXPECT_EQ(rule.addVariable("x", &v), 1);
  EXPECT_EQ(rule.addVariable("y", &v), 1);
  EXPECT_EQ(rule.variables().count(), 2);
  EXPECT_EQ(markers(v), 1);
  EXPECT_TRUE(stringOf(v, "__var__") == textString("x"));
  textString name;
  rule.getVariableName(&v, &name);
  EXPECT_TRUE(name == textString("y"));  // the newest variable comes first

  EXPECT_EQ(rule.removeVariable("y"), 1);
  EXPECT_EQ(markers(v), 0);  // removing either name removes the marker
  EXPECT_EQ(rule.variables().count(), 1);
}

TEST(lxRule, RemoveAllVariablesClearsMarkersAndBindings) {
  bareRule rule;
  lxVertex v("V"), w("V");
  rule.addVariable("x", &v);
  rule.addVariable("y", &w);
  rule.checkCondition(nullptr);
  EXPECT_NE(rule.getVariableContext()->getVariable("y.label.org"), nullptr);
  rule.removeAllVariables();
  EXPECT_EQ(rule.variables().count(), 0);
  EXPECT_EQ(markers(v) + markers(w), 0);
  EXPECT_EQ(rule.getVariableContext()->entries().count(), 0);
}

TEST(lxRule, DestructionLeavesTheMarkers) {
  lxVertex v("V");
  {
    bareRule rule;
    rule.addVariable("x", &v);
  }
  EXPECT_EQ(markers(v), 1);
}

TEST(lxRule, ReferenceTable) {
  bareRule rule;
  EXPECT_EQ(rule.isReferenced(1), 0);
  EXPECT_EQ(rule.addReferrer(1, 10), 0);  // absent key
  EXPECT_EQ(rule.addReference(1), 1);
  EXPECT_EQ(rule.addReference(2), 1);
  EXPECT_EQ(rule.addReferrer(1, 10), 1);
  EXPECT_EQ(rule.addReferrer(1, 10), 0);  // the same referrer twice
  EXPECT_EQ(rule.addReferrer(1, 11), 1);
  EXPECT_EQ(rule.addReference(1), 0);     // exists: its referrers stay
  EXPECT_EQ(rule.isReferenced(1), 1);
  EXPECT_EQ(rule.isReferenced(3), 0);

  std::vector<std::uintptr_t> keys, referrersOfOne;
  lxList<lxReferenceEntry>& table = rule.getReferences();
  for (lxReferenceEntry* e = table.first(); e; e = table.next()) {
    keys.push_back(e->key);
    EXPECT_EQ(rule.isReferenced(e->key), 1);  // lookups keep the iteration
    if (e->key == 1)
      for (std::uintptr_t* r = e->referrers.first(); r; r = e->referrers.next())
        referrersOfOne.push_back(*r);
  }
  EXPECT_EQ(keys, (std::vector<std::uintptr_t>{1, 2}));
  EXPECT_EQ(referrersOfOne, (std::vector<std::uintptr_t>{10, 11}));

  rule.clearReferences();
  EXPECT_EQ(rule.isReferenced(1), 0);
  EXPECT_EQ(rule.getReferences().count(), 0);
}

// A rule whose left side has two vertices with variables x and y, matched to
// two host vertices.
class lxRuleConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left1.setLabel("a");
    left1.addAttribute(new lxIntegerAttribute("n", 1));
    left1.addAttribute(new lxStringAttribute("s", "left"));
    vector<double> p(3, 1.0);
    left1.addAttribute(new lxVectorAttribute("position", p));
    host1.setLabel("b");
    host1.addAttribute(new lxIntegerAttribute("n", 5));
    host1.addAttribute(new lxRealAttribute("r", 2.5));
    host1.addAttribute(new lxBooleanAttribute("flag", 1));
    left2.setLabel("c");
    host2.setLabel("d");
    rule.addVariable("x", &left1);
    rule.addVariable("y", &left2);  // bound first: the newest variable
    match.addVertexPair(ref(&left1), ref(&host1));
    match.addVertexPair(ref(&left2), ref(&host2));
  }

  int check(const char* condition, lxMorphism* m) {
    EXPECT_EQ(rule.setCondition(condition), 1) << condition;
    return rule.checkCondition(m);
  }

  bareRule rule;
  lxVertex left1{"V"}, left2{"V"}, host1{"V"}, host2{"V"};
  lxMorphism match;
};

TEST_F(lxRuleConditionTest, ConditionSeesRuleAndHostValues) {
  struct Case {
    const char* condition;
    int holds;
  };
  const Case cases[] = {
      {"x.n > x.n.org", 1},
      {"x.n == 5 && x.n.org == 1", 1},
      {"x.label == \"b\" && x.label.org == \"a\"", 1},
      {"x.s.org == \"left\"", 1},
      {"x.r == 2.5 && x.flag", 1},
      {"y.label == \"d\" && y.label.org == \"c\"", 1},
      {"x.n < 5", 0},
      {"x.n", 0},                  // an integer is no answer
      {"\"true\"", 0},             // nor is a string
      {"x.s == 1", 0},             // a type error
      {"x.position.org == 1", 0},  // vectors are not bound
      {"nobody.label == \"a\"", 0},
      {"x.r == 2", 0},             // an integer and a real differ in type
  };
  for (const Case& c : cases)
    EXPECT_EQ(check(c.condition, &match), c.holds) << c.condition;
}

TEST_F(lxRuleConditionTest, BindingsStayInTheContextAfterTheCheck) {
  EXPECT_EQ(check("x.n > 1", &match), 1);
  exprVariables* context = rule.getVariableContext();
  exprValue* n = context->getVariable("x.n");
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(n->isType(exprValue::typeInteger));
  EXPECT_EQ(static_cast<exprInteger*>(n)->value(), 5);
  EXPECT_EQ(context->getVariable("x.position.org"), nullptr);
  // The markers are bound too (no condition can name them: an identifier
  // part begins with a letter).
  exprValue* marker = context->getVariable("y.__var__.org");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(static_cast<exprString*>(marker)->value() == textString("y"));

  // Another match rebinds the context from scratch.
  lxVertex other("V");
  other.setLabel("e");
  lxMorphism second;
  second.addVertexPair(ref(&left1), ref(&other));
  second.addVertexPair(ref(&left2), ref(&host2));
  EXPECT_EQ(rule.checkCondition(&second), 0);  // x.n is not bound now
  EXPECT_EQ(context->getVariable("x.n"), nullptr);
  exprValue* label = context->getVariable("x.label");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(static_cast<exprString*>(label)->value() == textString("e"));
}

TEST_F(lxRuleConditionTest, TheFirstVariableWithoutImageEndsTheBinding) {
  lxMorphism partial;
  partial.addVertexPair(ref(&left1), ref(&host1));  // y (bound first) has none
  EXPECT_EQ(check("y.label.org == \"c\"", &partial), 1);
  EXPECT_EQ(check("y.label == \"d\"", &partial), 0);
  EXPECT_EQ(check("x.label.org == \"a\"", &partial), 0);  // never bound
  // Edge pairs give images too.
  lxMorphism byEdges;
  byEdges.addEdgePair(ref(&left2), ref(&host2));
  byEdges.addEdgePair(ref(&left1), ref(&host1));
  EXPECT_EQ(check("y.label == \"d\" && x.n == 5", &byEdges), 1);
}

TEST_F(lxRuleConditionTest, EmptyConditionAlwaysHolds) {
  EXPECT_EQ(check("", &match), 1);
  lxMorphism none;
  EXPECT_EQ(rule.checkCondition(&none), 1);
  EXPECT_EQ(rule.checkCondition(nullptr), 1);
}

TEST_F(lxRuleConditionTest, AConditionThatDoesNotCompileIsRefused) {
  EXPECT_EQ(rule.setCondition("x.n > 1"), 1);
  EXPECT_EQ(rule.setCondition("x.n >"), 0);
  EXPECT_TRUE(rule.getCondition() == textString("x.n > 1"));
  // The old text stays but the rule has no compiled condition.
  EXPECT_EQ(rule.checkCondition(&match), 0);
  EXPECT_EQ(rule.setCondition("x.n > 1"), 1);
  EXPECT_EQ(rule.checkCondition(&match), 1);
}

TEST_F(lxRuleConditionTest, SameNameBindingsKeepTheFirstTypeOnly) {
  // Attributes named "label" meet the label binding of the same element.
  host2.addAttribute(new lxStringAttribute("label", "attr"));
  EXPECT_EQ(check("y.label == \"attr\"", &match), 1);  // same type: replaced
  lxVertex host3("V");
  host3.setLabel("h");
  host3.addAttribute(new lxIntegerAttribute("label", 7));
  lxMorphism third;
  third.addVertexPair(ref(&left1), ref(&host1));
  third.addVertexPair(ref(&left2), ref(&host3));
  EXPECT_EQ(rule.checkCondition(&third), 0);
  EXPECT_EQ(check("y.label == \"h\"", &third), 1);  // other type: discarded
}

// The whole variable context as text, name by name.
std::map<std::string, std::string> dump(exprVariables* context) {
  std::map<std::string, std::string> out;
  lxList<exprVariableEntry>& entries = context->entries();
  for (exprVariableEntry* e = entries.first(); e; e = entries.next()) {
    // A kind letter, then the value.
    exprValue* v = e->value;
    std::string value(1, 's');
    if (v->isType(exprValue::typeInteger)) {
      value[0] = 'i';
      value.append(std::to_string(static_cast<exprInteger*>(v)->value()));
    } else if (v->isType(exprValue::typeReal)) {
      value[0] = 'r';
      value.append(std::to_string(static_cast<exprReal*>(v)->value()));
    } else if (v->isType(exprValue::typeBoolean)) {
      value[0] = 'b';
      value.append(std::to_string(static_cast<exprBoolean*>(v)->value()));
    } else {
      textString t = static_cast<exprString*>(v)->value();
      if (t.text()) value.append(t.text());
    }
    EXPECT_TRUE(out.emplace(e->name.text(), value).second) << e->name.text();
  }
  return out;
}

// Candidate after candidate, the context a rule keeps holds exactly what a
// fresh rule binds for the same match, whatever the matches before it bound.
TEST(lxRuleBinding, EveryPassBindsAsIfTheContextWereEmpty) {
  lxVertex left1("V"), left2("V");
  left1.setLabel("a");
  left1.addAttribute(new lxIntegerAttribute("n", 1));
  left2.addAttribute(new lxStringAttribute("s", "left"));

  std::vector<lxVertex*> hosts;
  auto host = [&hosts](const char* label) {
    hosts.push_back(new lxVertex("V"));
    hosts.back()->setLabel(label);
    return hosts.back();
  };
  lxVertex* h = host("plain");
  h->addAttribute(new lxIntegerAttribute("n", 5));
  h->addAttribute(new lxRealAttribute("r", 2.5));
  h = host("retyped");  // n is a real here, r is gone
  h->addAttribute(new lxRealAttribute("n", 0.5));
  h->addAttribute(new lxBooleanAttribute("flag", 7));
  h = host("labelled");  // an attribute named like the label binding
  h->addAttribute(new lxStringAttribute("label", "attr"));
  h->addAttribute(new lxIntegerAttribute("n", 9));
  h = host("clash");  // an integer attribute named label is discarded
  h->addAttribute(new lxIntegerAttribute("label", 3));
  h->addAttribute(new lxStringAttribute("s", "x"));
  h->addAttribute(new lxVectorAttribute("position", vector<double>(3)));
  h = host("");
  h = host("many");
  for (const char* name : {"a", "b", "c", "d", "n", "s"})
    h->addAttribute(new lxIntegerAttribute(name, static_cast<int>(name[0])));

  bareRule kept;
  kept.addVariable("x", &left1);
  kept.addVariable("y", &left2);
  ASSERT_EQ(kept.setCondition("x.label != \"none\""), 1);

  int pass = 0;
  for (int round = 0; round < 3; ++round) {
    for (lxVertex* a : hosts) {
      for (lxVertex* b : hosts) {
        lxMorphism match;
        match.addVertexPair(ref(&left1), ref(a));
        if (b != a) match.addVertexPair(ref(&left2), ref(b));
        // Something foreign in the table is swept away as well.
        if (pass % 5 == 0)
          kept.getVariableContext()->setVariable("foreign", new exprInteger(1));
        kept.checkCondition(&match);

        bareRule fresh;
        fresh.addVariable("x", &left1);
        fresh.addVariable("y", &left2);
        fresh.checkCondition(&match);
        ASSERT_EQ(dump(kept.getVariableContext()), dump(fresh.getVariableContext()))
            << "pass " << pass;
        ++pass;
      }
    }
  }
  for (lxVertex* v : hosts) delete v;
}

}  // namespace
