/*
 * Checks what the graph base class answers when a subclass overrides nothing, and how an element
 * keeps its attributes. bareGraph exposes the defaults; countedAttribute reports each deletion
 * through a counter the test owns, so the tests can see which attributes an element frees. The
 * helpers names and intValue read an element's attributes in their stored order. The tests cover
 * refusal of a second attribute with the same name, ownership (the element deletes what it holds,
 * a refused attribute stays the caller's), merging that copies values only between attributes of
 * equal type and appends clones of new names, and replacement.
 */
#include "lxGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A graph class that overrides nothing.
class bareGraph : public lxGraph {
 public:
  explicit bareGraph(const textString& name) : lxGraph(name) {}
};

// Counts its destructions, to see that elements free their attributes.
class countedAttribute : public lxIntegerAttribute {
 public:
  // The counter is owned by the test and must outlive every attribute that points to it.
  countedAttribute(const textString& name, int value, int* deaths)
      : lxIntegerAttribute(name, value), m_deaths(deaths) {}
  ~countedAttribute() override { ++*m_deaths; }

 private:
  int* m_deaths;
};

// Walks the element's attribute list with that list's own cursor, so any cursor position held
// elsewhere on the list is lost; a null name text is recorded as "".
std::vector<std::string> names(lxElement& e) {
  std::vector<std::string> out;
  for (lxAttribute** a = e.attributes().first(); a; a = e.attributes().next())
    out.push_back((*a)->getName().text() ? (*a)->getName().text() : "");
  return out;
}

// Gives -999 when the attribute is absent; the cast is unchecked, so callers use it only for names
// that hold integer attributes.
int intValue(lxElement& e, const char* name) {
  lxAttribute* a = e.findAttribute(name);
  return a ? static_cast<lxIntegerAttribute*>(a)->value() : -999;
}

// Each default is a fixed answer: clone gives null, the graph reports empty, both rule
// applications return 5, matching and saving return 0, and the type is the name given at
// construction.
TEST(lxGraph, BaseOperationsAnswerWithTheirDefaults) {
  lxGraph* g = new bareGraph("Bare");
  lxMorphism* noMatch = nullptr;
  EXPECT_EQ(g->clone(), nullptr);
  EXPECT_EQ(g->isEmpty(), 1);
  g->clear();
  EXPECT_EQ(g->applyRule(nullptr, 1, nullptr), 5);
  EXPECT_EQ(g->applyRuleAt(nullptr, noMatch, nullptr), 5);
  EXPECT_EQ(g->findMatch(nullptr, noMatch, 1), 0);
  EXPECT_EQ(g->completeMatch(nullptr, noMatch), 0);
  EXPECT_EQ(g->save("file.graph"), 0);
  EXPECT_TRUE(g->getType() == textString("Bare"));
  delete g;  // through the virtual destructor
}

// The comparison is exact and case-sensitive; an empty name matches only an empty class name.
TEST(lxGraph, IsTypeComparesTheClassNameExactly) {
  bareGraph named("Vanonet"), unnamed("");
  EXPECT_EQ(named.isType("Vanonet"), 1);
  EXPECT_EQ(named.isType("vanonet"), 0);
  EXPECT_EQ(named.isType(""), 0);
  EXPECT_EQ(unnamed.isType(""), 1);
  EXPECT_EQ(unnamed.isType("Vanonet"), 0);
}

TEST(lxElement, ConstructionLabelAndType) {
  lxVertex v("VanonetVertex");
  EXPECT_EQ(v.getLabel().length(), 0);
  EXPECT_TRUE(v.getType() == textString("VanonetVertex"));
  EXPECT_EQ(v.attributes().count(), 0);
  v.setLabel("a");
  EXPECT_TRUE(v.getLabel() == textString("a"));
  textString given("bc");
  // exchangeLabel swaps the two texts: the vertex had "a" and given had "bc", so afterwards the
  // vertex holds "bc" and given holds "a".
  v.exchangeLabel(given);
  EXPECT_TRUE(v.getLabel() == textString("bc"));
  EXPECT_TRUE(given == textString("a"));
  EXPECT_EQ(v.reserved(), 0);
  lxEdge e("VanonetEdge");
  EXPECT_EQ(e.reserved(), 0);
  EXPECT_TRUE(e.getType() == textString("VanonetEdge"));
}

TEST(lxElement, AddFindAndRemoveAttributes) {
  lxVertex v("V");
  EXPECT_EQ(v.addAttribute(new lxIntegerAttribute("n", 1)), 1);
  EXPECT_EQ(v.addAttribute(new lxStringAttribute("s", "x")), 1);

  // A second attribute of the name is refused, whatever its kind, and stays
  // with the caller.
  for (lxAttribute* again :
       {static_cast<lxAttribute*>(new lxIntegerAttribute("n", 2)),
        static_cast<lxAttribute*>(new lxRealAttribute("n", 2.0))}) {
    // A refusal returns 0 and does not take ownership, so the caller must delete the attribute
    // itself.
    EXPECT_EQ(v.addAttribute(again), 0);
    delete again;
  }
  EXPECT_EQ(intValue(v, "n"), 1);
  EXPECT_EQ(v.attributes().count(), 2);
  EXPECT_EQ(v.addAttribute(nullptr), 0);

  EXPECT_EQ(v.findAttribute("missing"), nullptr);
  EXPECT_EQ(v.removeAttribute("missing"), 0);
  // Attributes keep the order in which they were added.
  EXPECT_EQ(names(v), (std::vector<std::string>{"n", "s"}));

  EXPECT_EQ(v.removeAttribute("n"), 1);
  EXPECT_EQ(names(v), (std::vector<std::string>{"s"}));
  v.removeAllAttributes();
  EXPECT_EQ(v.attributes().count(), 0);
}

TEST(lxElement, DestructionDeletesEveryAttribute) {
  int deaths = 0;
  {
    lxEdge e("E");
    e.addAttribute(new countedAttribute("a", 1, &deaths));
    e.addAttribute(new countedAttribute("b", 2, &deaths));
    e.addAttribute(new countedAttribute("c", 3, &deaths));
    EXPECT_EQ(e.removeAttribute("b"), 1);
    // Removal deletes at once, so b is counted here; the other two are counted when e goes out of
    // scope, bringing the total to 3.
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(lxElement, MergeCopiesOnlyBetweenEqualTypesAndAppendsTheRest) {
  lxVertex v("V");
  v.addAttribute(new lxIntegerAttribute("n", 1));
  v.addAttribute(new lxStringAttribute("keep", "k"));

  lxList<lxAttribute*> list;
  lxRealAttribute real("n", 7.5);
  lxStringAttribute extra("extra", "e");
  list.append(&real);
  list.append(&extra);
  v.mergeAttributes(list);
  EXPECT_EQ(intValue(v, "n"), 1);  // a real does not set an integer
  EXPECT_EQ(names(v), (std::vector<std::string>{"n", "keep", "extra"}));
  // The element holds a clone; the list's attribute stays the caller's.
  EXPECT_NE(v.findAttribute("extra"), &extra);

  lxList<lxAttribute*> ints;
  lxIntegerAttribute five("n", 5);
  ints.append(&five);
  v.mergeAttributes(ints);
  // An integer of the same name does overwrite the value, 1 to 5, and adds nothing, so the count
  // stays at 3.
  EXPECT_EQ(intValue(v, "n"), 5);
  EXPECT_EQ(v.attributes().count(), 3);
}

TEST(lxElement, MergeIntoAnEmptyElementEqualsReplace) {
  lxIntegerAttribute a("a", 1);
  lxStringAttribute b("b", "x");
  lxRealAttribute c("c", 2.0);
  lxList<lxAttribute*> list;
  list.append(&a);
  list.append(&b);
  list.append(&c);

  lxVertex merged("V"), replaced("V");
  replaced.addAttribute(new lxIntegerAttribute("old", 0));
  merged.mergeAttributes(list);
  // Replacement drops "old", so both elements end with a, b and c, equal name by name and value by
  // value.
  replaced.replaceAttributes(list);
  EXPECT_EQ(names(merged), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names(replaced), names(merged));
  lxAttribute** m = merged.attributes().first();
  lxAttribute** r = replaced.attributes().first();
  // The loop runs only while both iterators are valid; the earlier check on the names already
  // guarantees the two lists have the same length.
  while (m && r) {
    EXPECT_EQ(lxAttributesEqual(*m, *r), 1);
    m = merged.attributes().next();
    r = replaced.attributes().next();
  }
}

TEST(lxElement, MergingOrReplacingWithItsOwnListChangesNothing) {
  lxVertex v("V");
  v.addAttribute(new lxIntegerAttribute("n", 1));
  v.addAttribute(new lxIntegerAttribute("m", 2));
  // Passing the element's own list must neither duplicate nor drop any attribute, nor change a
  // value.
  v.mergeAttributes(v.attributes());
  v.replaceAttributes(v.attributes());
  EXPECT_EQ(names(v), (std::vector<std::string>{"n", "m"}));
  EXPECT_EQ(intValue(v, "m"), 2);
}

}  // namespace
