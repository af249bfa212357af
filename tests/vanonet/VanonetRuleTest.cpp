// The directed-graph rule: its parts, consistency and what reading a rule
// file puts into it.

#include "VanonetRuleTestSupport.h"

#include <memory>

namespace {

using namespace ruleTest;

using VanonetRuleRead = RuleFiles;

const char* const smallestRule =
    "directed graphrule r { left-hand side { } interface { } right-hand side { } }";

// A rule with every construct of the format.
const char* const fullRule =
    "directed graphrule grow\n"
    "{\n"
    "  % a comment before the left-hand side\n"
    "  left-hand side\n"
    "  {\n"
    "    vertex @ 1 = x { label a integer n = 3 }\n"
    "    vertex 2 { label * real w = 2.5 string s = \"q\\\"r\" boolean b = true\n"
    "               vector position = (1 2 3) }  % a comment in a side\n"
    "    edge 7 : 1 -> 2 = e { label * }\n"
    "  }\n"
    "  interface\n"
    "  {\n"
    "    vertex 1 <-> 1\n"
    "    vertex 2 <-> 2\n"
    "    edge 7 <-> 4\n"
    "  }\n"
    "  right-hand side\n"
    "  {\n"
    "    vertex 1 { label b integer n = [x.n + 1] boolean ok = [x.n > 0]\n"
    "               real w = [x.n * 0.5] string s = [x.label] }\n"
    "    vertex 2 { label * }\n"
    "    vertex 5 @ 1\n"
    "    vertex 6 @ 1 { label c }\n"
    "    edge 4 : 1 -> 2\n"
    "    edge 9 : 5 -> 6 { label f integer k = 2.9 real z = 3 boolean no = false }\n"
    "  }\n"
    "  application condition = [x.n > 0 && e.label == \"*\"]\n"
    "}\n";

const char* const fullRuleDescription =
    "rule grow\n"
    "condition [x.n > 0 && e.label == \"*\"]\n"
    "left:\n"
    "  v1 label=a var=x __var__:string=\"x\" n:integer=3\n"
    "  v2 label=* w:real=2.5 s:string=\"q\\\"r\" b:boolean=1 position:vector=(1 2 3)\n"
    "  e1 1->2 label=* var=e __var__:string=\"e\"\n"
    "right:\n"
    "  v1 label=b n:integer=0[x.n + 1] ok:boolean=0[x.n > 0] w:real=0[x.n * 0.5] "
    "s:string=\"\"[x.label]\n"
    "  v2 label=*\n"
    "  v3 label=\n"
    "  v4 label=c\n"
    "  e1 1->2 label=\n"
    "  e2 3->4 label=f k:integer=2 z:real=3 no:boolean=0\n"
    "interface: v2<->2 v1<->1 e1<->1\n"
    "references: v1<- v3 v4;\n";

// 1 when an element of the side carries the attribute.
bool anyCarries(Vanonet* side, const char* name) {
  // Walks each list through its own cursor: first() resets it and next() advances it until it
  // returns null. The function returns at the first vertex or edge that has the attribute.
  for (VanonetVertex** v = side->vertices().first(); v; v = side->vertices().next())
    if ((*v)->findAttribute(textString(name)) != nullptr) return true;
  for (VanonetEdge** e = side->edges().first(); e; e = side->edges().next())
    if ((*e)->findAttribute(textString(name)) != nullptr) return true;
  return false;
}

// A default-constructed rule has null sides and anchor, an empty name and condition, and still
// reports its own class name through isType.
TEST_F(VanonetRuleRead, ANewRuleHasNoParts) {
  VanonetRule rule;
  EXPECT_EQ(rule.leftSide(), nullptr);
  EXPECT_EQ(rule.anchor(), nullptr);
  EXPECT_EQ(rule.rightSide(), nullptr);
  EXPECT_EQ(rule.isType(textString("VanonetRule")), 1);
  EXPECT_EQ(str(rule.getName()), "");
  EXPECT_EQ(str(rule.getCondition()), "");
  // Without parts the rule cannot be applied: it is not consistent.
  EXPECT_EQ(rule.isConsistent(), 0);
}

// Three empty blocks are enough. Each side becomes an empty graph and the anchor has no vertex or
// edge pairs, so the rule counts as consistent.
TEST_F(VanonetRuleRead, TheSmallestRuleReads) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, smallestRule), 1);
  ASSERT_NE(rule.leftSide(), nullptr);
  ASSERT_NE(rule.rightSide(), nullptr);
  ASSERT_NE(rule.anchor(), nullptr);
  EXPECT_EQ(rule.leftSide()->isEmpty(), 1);
  EXPECT_EQ(rule.rightSide()->isEmpty(), 1);
  EXPECT_EQ(rule.anchor()->count(), 0);
  EXPECT_EQ(rule.anchor()->edgePairs().count(), 0);
  EXPECT_EQ(rule.isConsistent(), 1);
  EXPECT_EQ(str(rule.getName()), "r");
  EXPECT_EQ(str(rule.getCondition()), "");
  EXPECT_TRUE(messages().empty());
}

TEST_F(VanonetRuleRead, EveryConstructReads) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, fullRule), 1);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(describe(rule), fullRuleDescription);
  EXPECT_EQ(rule.isConsistent(), 1);
  // The sides are Vanonet graphs reached through the lxRule interface too.
  EXPECT_EQ(rule.leftSide(), static_cast<lxGraph*>(rule.leftGraph()));
  EXPECT_EQ(rule.rightSide(), static_cast<lxGraph*>(rule.rightGraph()));
  // Reading uses the file's element numbers, but no "__ID__" attribute is left on any element of
  // either side.
  EXPECT_FALSE(anyCarries(rule.leftGraph(), "__ID__"));
  EXPECT_FALSE(anyCarries(rule.rightGraph(), "__ID__"));

  // Variables, newest first.
  ASSERT_EQ(rule.variables().count(), 2);
  EXPECT_EQ(str(rule.variables().first()->name), "e");
  EXPECT_EQ(rule.variables().first()->element,
            static_cast<lxElement*>(*rule.leftGraph()->edges().first()));

  // The condition was compiled when it was read: matched onto the rule's
  // own left-hand side it holds.
  lxMorphism self;
  // An identity match of the left side onto itself. Each element is keyed by its address cast to
  // uintptr_t, the same form the anchor pairs use.
  VanonetVertex* x = *rule.leftGraph()->vertices().first();
  VanonetEdge* e = *rule.leftGraph()->edges().first();
  self.putVertexPair(reinterpret_cast<std::uintptr_t>(x), reinterpret_cast<std::uintptr_t>(x));
  self.putEdgePair(reinterpret_cast<std::uintptr_t>(e), reinterpret_cast<std::uintptr_t>(e));
  // With n = 3 and e's label "*", the condition [x.n > 0 && e.label == "*"] holds and gives 1.
  EXPECT_EQ(rule.checkCondition(&self), 1);
  // Setting x's n to 0 makes x.n > 0 false. The condition is therefore checked against current
  // attribute values, not against values copied when the rule was read.
  static_cast<lxIntegerAttribute*>(x->findAttribute(textString("n")))->value() = 0;
  EXPECT_EQ(rule.checkCondition(&self), 0);
}

// "1.5" reads as 1, "3.9" as 3 and "-4" as -4. The second vertex numbered 1 (label c) is still
// added as v3, but edges and interface lines refer to the first vertex with that number. The same
// holds for right vertex 2.
TEST_F(VanonetRuleRead, NumbersConvertLikeAtoiAndNeedNotBeDistinct) {
  VanonetRule good;
  ASSERT_EQ(loadText(good,
                     "directed graphrule r { left-hand side {"
                     " vertex 1.5 { label a } vertex -4 { label b } vertex 1 { label c }"
                     " edge 3 : 1 -> -4 edge 3.9 : -4 -> 1 }"
                     " interface { vertex 1 <-> 2 edge 3 <-> 3 }"
                     " right-hand side { vertex 7 vertex 2 { label p } vertex 2 { label q }"
                     " edge 3 : 2 -> 2 } }"),
            1);
  // 1.5 names 1, the first vertex of a number wins, and the two edges
  // numbered 3 leave the interface with the first.
  EXPECT_EQ(describe(good),
            "rule r\n"
            "condition []\n"
            "left:\n"
            "  v1 label=a\n"
            "  v2 label=b\n"
            "  v3 label=c\n"
            "  e1 1->2 label=\n"
            "  e2 2->1 label=\n"
            "right:\n"
            "  v1 label=\n"
            "  v2 label=p\n"
            "  v3 label=q\n"
            "  e1 2->2 label=\n"
            "interface: v1<->2 e1<->1\n"
            "references:\n");
  EXPECT_EQ(good.isConsistent(), 1);
}

// Among the vertex lines, 1 <-> 3 repeats left number 1 and 3 <-> 2 repeats right number 2, so
// only 1 <-> 2 and 2 <-> 1 survive. The second edge 4 <-> 4 is dropped. The edge pair is kept even
// though left edge 2 -> 3 and right edge 1 -> 1 share no vertex numbers.
TEST_F(VanonetRuleRead, InterfaceLines) {
  VanonetRule rule;
  // A repeated left number or right number drops the line; edges pair by
  // edge numbers whatever the vertex numbers are; pairs are iterated newest
  // first.
  ASSERT_EQ(loadText(rule,
                     "directed graphrule r { left-hand side { vertex 1 vertex 2 vertex 3"
                     " edge 4 : 2 -> 3 }"
                     " interface { vertex 1 <-> 2 vertex 1 <-> 3 vertex 3 <-> 2 vertex 2 <-> 1"
                     " edge 4 <-> 4 edge 4 <-> 4 }"
                     " right-hand side { vertex 1 vertex 2 vertex 3 edge 4 : 1 -> 1 } }"),
            1);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(describe(rule).substr(describe(rule).find("interface")),
            "interface: v2<->1 v1<->2 e1<->1\nreferences:\n");
  EXPECT_EQ(rule.isConsistent(), 1);
}

// A number missing on its side does not drop the line or print a message. The pair is stored with
// 0 on that side, and the 0 is what makes isConsistent return 0.
TEST_F(VanonetRuleRead, AnInterfaceNumberItsSideLacksMakesTheRuleInconsistent) {
  struct Case {
    const char* interface;
    const char* pairs;
  };
  const Case cases[] = {
      {"vertex 1 <-> 9", "v1<->0"},
      {"vertex 9 <-> 1", "v0<->1"},
      {"edge 1 <-> 2", "e1<->0"},
      {"edge 2 <-> 1", "e0<->1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interface);
    VanonetRule rule;
    ASSERT_EQ(loadText(rule, std::string("directed graphrule r { left-hand side {"
                                         " vertex 1 edge 1 : 1 -> 1 } interface { ") +
                                 c.interface +
                                 " } right-hand side { vertex 1 edge 1 : 1 -> 1 } }"),
              1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(rule.isConsistent(), 0);
    const std::string d = describe(rule);
    EXPECT_NE(d.find(std::string("interface: ") + c.pairs + "\n"), std::string::npos) << d;
    // Looks only at the first pair of the kind the case names, since each case has exactly one
    // interface line.
    lxPair* p = c.pairs[0] == 'v' ? rule.anchor()->firstVertexPair()
                                  : rule.anchor()->firstEdgePair();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->source == 0 || p->target == 0);
  }
}

TEST_F(VanonetRuleRead, ConsistencyLooksAtTheInterfaceOnly) {
  // An interface that keeps an edge but leaves out one of its ends.
  VanonetRule rule;
  // Left vertex 2 is missing from the interface even though it is an end of kept edge 1. The rule
  // is still consistent.
  ASSERT_EQ(loadText(rule,
                     "directed graphrule r { left-hand side { vertex 1 vertex 2"
                     " edge 1 : 1 -> 2 } interface { vertex 1 <-> 1 edge 1 <-> 1 }"
                     " right-hand side { vertex 1 vertex 2 edge 1 : 1 -> 2 } }"),
            1);
  EXPECT_EQ(rule.isConsistent(), 1);

  // Pairs whose elements belong to the wrong side.
  Vanonet* left = new Vanonet();
  Vanonet* right = new Vanonet();
  VanonetVertex* l = left->addVertex();
  VanonetVertex* r = right->addVertex();
  VanonetEdge* le = left->addEdge(l, l);
  VanonetEdge* re = right->addEdge(r, r);
  auto ref = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  struct Case {
    bool vertexPair;
    std::uintptr_t source, target;
    int consistent;
  };
  // Only a pair whose source belongs to the left graph and whose target belongs to the right
  // graph, each of the pair's own kind, counts as consistent. Reversed, same-side, wrong-kind or
  // zero ends give 0.
  const Case cases[] = {
      {true, ref(l), ref(r), 1},   {true, ref(r), ref(l), 0},
      {true, ref(l), ref(l), 0},   {true, ref(le), ref(r), 0},
      {false, ref(le), ref(re), 1}, {false, ref(re), ref(le), 0},
      {false, ref(l), ref(re), 0}, {false, ref(le), 0, 0},
  };
  auto* anchor = new lxMorphism();
  VanonetRule parts(textString("parts"), left, anchor, right);
  EXPECT_EQ(str(parts.getName()), "parts");
  EXPECT_EQ(parts.leftSide(), static_cast<lxGraph*>(left));
  EXPECT_EQ(parts.anchor(), anchor);
  EXPECT_EQ(parts.isConsistent(), 1) << "an empty interface";
  for (const Case& c : cases) {
    // The rule holds this same anchor pointer, so clearing and refilling it changes what
    // isConsistent sees. Each case is checked with exactly one pair.
    anchor->clear();
    if (c.vertexPair)
      anchor->putVertexPair(c.source, c.target);
    else
      anchor->putEdgePair(c.source, c.target);
    EXPECT_EQ(parts.isConsistent(), c.consistent);
  }
}

// "vertex @ 1" with no number on the left makes a key. The left vertices become v1 (number 3), v2
// (key 1) and v3 (key 2). On the right, 5 and 6 refer to key 1, 7 refers to key 2, and 8 refers to
// nothing.
TEST_F(VanonetRuleRead, References) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule,
                     "directed graphrule r { left-hand side { vertex 3 vertex @ 1 vertex @ 2 }"
                     " interface { }"
                     " right-hand side { vertex 5 @ 1 vertex 6 @ 01 vertex 7 @ 2 vertex 8 } }"),
            1);
  EXPECT_TRUE(messages().empty());
  // Keys in file order, referrers in file order; 01 names vertex 1.
  EXPECT_EQ(describe(rule).substr(describe(rule).find("references")),
            "references: v2<- v1 v2; v3<- v3;\n");
  VanonetVertex* unmarked = *rule.leftGraph()->vertices().first();
  // v1 has no @ mark, so no right vertex refers to it.
  EXPECT_EQ(rule.isReferenced(reinterpret_cast<std::uintptr_t>(unmarked)), 0);
}

TEST_F(VanonetRuleRead, ReferenceMarksOnTheRightHandSideAreIgnoredWithAWarning) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule,
                     "directed graphrule r { left-hand side { vertex 1 } interface { }"
                     " right-hand side { vertex @ 1 { label a } } }"),
            1);
  // The @ mark is the only part dropped. The vertex is still added with its label, and the three
  // message lines come in this order.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "WARNING!!!",
                "You can't force a reference to a node on the right hand side of the rule!",
                "Ignoring this time..."}));
  EXPECT_EQ(rule.getReferences().count(), 0);
  ASSERT_EQ(rule.rightGraph()->vertexCount(), 1);
  EXPECT_EQ(str((*rule.rightGraph()->vertices().first())->label()), "a");
}

TEST_F(VanonetRuleRead, AttributeValues) {
  VanonetRule rule;
  // Parts of the expected output traced from this text: integer 2.9 truncates to 2, and real 3
  // stays a real. The later "integer i" and "string i" are dropped, because the first attribute
  // named i is kept. A single-component vector is allowed. An escaped "\]" inside a bracketed
  // expression does not end it, and the text is kept verbatim.
  ASSERT_EQ(loadText(rule,
                     "directed graphrule r { left-hand side { vertex 1 = x {"
                     " integer i = 2.9 integer j = -7 real r = 3 real s = -0.125"
                     " integer i = 5 string i = \"other\" string t = \"a\\\\b\""
                     " vector v = (1.5 -2) vector w = (7) } }"
                     " interface { }"
                     " right-hand side { vertex 1 { integer k = [x.i + $(lib.f)(\"\\]\")]"
                     " string u = [\"a\\]b\"] } } }"),
            1);
  EXPECT_EQ(describe(rule),
            "rule r\n"
            "condition []\n"
            "left:\n"
            "  v1 label= var=x __var__:string=\"x\" i:integer=2 j:integer=-7 r:real=3 "
            "s:real=-0.125 t:string=\"a\\\\b\" v:vector=(1.5 -2) w:vector=(7)\n"
            "right:\n"
            "  v1 label= k:integer=0[x.i + $(lib.f)(\"\\]\")] u:string=\"\"[\"a\\]b\"]\n"
            "interface:\n"
            "references:\n");
  // A real written as an integer is a real.
  auto* r = dynamic_cast<lxRealAttribute*>(
      (*rule.leftGraph()->vertices().first())->findAttribute(textString("r")));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value(), 3.0);
}

TEST_F(VanonetRuleRead, CommentsAndTextAfterTheRule) {
  VanonetRule rule;
  // A % comment may appear between any two tokens. Reading stops at the rule's closing brace, so
  // the unbalanced text after it is never parsed.
  ASSERT_EQ(loadText(rule,
                     "% a rule\n"
                     "directed graphrule r\n"
                     "{ % before the left-hand side\n"
                     "left-hand side { % before a vertex\n"
                     "vertex 1 { % before its label\n"
                     "label a % before an attribute\n"
                     "integer n = % before a value\n"
                     "1 % before the end of the block\n"
                     "} % before an edge\n"
                     "edge 1 : 1 -> % before its target\n"
                     "1 } % before the interface\n"
                     "interface { % before a line\n"
                     "vertex 1 <-> % before its number\n"
                     "1 } right-hand side { vertex 1 } } this is not read { ( \"\n"),
            1);
  EXPECT_EQ(rule.leftGraph()->vertexCount(), 1);
  EXPECT_EQ(str((*rule.leftGraph()->vertices().first())->label()), "a");
  EXPECT_EQ(rule.rightGraph()->vertexCount(), 1);
}

TEST_F(VanonetRuleRead, ASecondLoadStartsFromAnEmptyRule) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule, fullRule), 1);
  // Nothing of fullRule survives, such as its name, condition, variables or references. Only y
  // remains as a variable.
  ASSERT_EQ(loadText(rule, "directed graphrule again { left-hand side { vertex 1 = y }"
                           " interface { } right-hand side { } }",
                     "second.rule"),
            1);
  EXPECT_EQ(describe(rule),
            "rule again\n"
            "condition []\n"
            "left:\n"
            "  v1 label= var=y __var__:string=\"y\"\n"
            "right:\n"
            "interface:\n"
            "references:\n");
  EXPECT_EQ(rule.variables().count(), 1);

  // A failed second read leaves nothing of the first.
  VanonetRule failed;
  ASSERT_EQ(loadText(failed, fullRule), 1);
  // A truncated text makes load return 0. The rule is left cleared rather than holding fullRule:
  // no right side, variables, references or condition.
  ASSERT_EQ(loadText(failed, "directed graphrule bad { left-hand side { vertex 1 }",
                     "bad.rule"),
            0);
  EXPECT_EQ(failed.rightSide(), nullptr);
  EXPECT_EQ(failed.variables().count(), 0);
  EXPECT_EQ(failed.getReferences().count(), 0);
  EXPECT_EQ(str(failed.getCondition()), "");
}

TEST_F(VanonetRuleRead, ALoadedRuleIsDeletedThroughItsRuleInterface) {
  // As the handler hands it out and the interpreter deletes it; the
  // sanitizers see everything freed.
  auto* rule = new VanonetRule();
  // load takes a file name here. write puts fullRule into that file first.
  ASSERT_EQ(rule->load(textString(write("r.rule", fullRule).c_str())), 1);
  lxRule* asRule = rule;
  EXPECT_EQ(asRule->isConsistent(), 1);
  EXPECT_NE(asRule->leftSide(), nullptr);
  // Deleting through lxRule must free the sides, anchor, variables and references. A leak here
  // would only show up under the sanitizers.
  delete asRule;
}

}  // namespace
