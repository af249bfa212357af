// Rule application: apply statuses and modes, the rewrite through the
// interface (labels, attributes, references), the events a listener hears,
// and a failing application, which leaves the graph as it was.

#include "VanonetMatchTestSupport.h"
#include "eventListener.h"
#include "lxAttribute.h"
#include "lxRule.h"

#include <dlfcn.h>

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace matchTest;

using VanonetRewrite = Fixture;

// Records every event; for 2000 also the match, read while it is valid.
class recordingListener : public eventListener {
 public:
  struct event {
    int code;
    void* p1;
    void* p2;
    bool p3p4null;
    std::string match;
  };
  std::vector<event> events;

  void notify(int code, void* p1, void* p2, void* p3, void* p4) override {
    events.push_back({code, p1, p2, p3 == nullptr && p4 == nullptr,
                      code == 2000 && p2 ? matchText(*static_cast<lxMorphism*>(p2))
                                         : std::string()});
  }

  std::string codes() const {
    std::string out;
    for (const event& e : events) out += (out.empty() ? "" : " ") + std::to_string(e.code);
    return out;
  }
};

TEST_F(VanonetRewrite, StatusesAndWhatTheyLeave) {
  struct {
    const char* name;
    ruleShape rule;
    const char* vertices;
    const char* edges;
    std::int32_t mode;
    int status;
    const char* after;
  } cases[] = {
      {"applied", {"a=x", "", "v1-1", "b", ""}, "a, c", "", 1, 0, "b#1 c#2 |"},
      {"no occurrence, mode 1", {"z", "", "v1-1", "b", ""}, "a", "", 1, 3, "a#1 |"},
      {"no occurrence, mode 2", {"z", "", "v1-1", "b", ""}, "a", "", 2, 3, "a#1 |"},
      {"no occurrence, mode 0", {"z", "", "v1-1", "b", ""}, "a", "", 0, 4, "a#1 |"},
      {"condition false everywhere, mode 0", {"a=x", "", "v1-1", "b", "", "x.n > 5"},
       "a, a", "", 0, 4, "a#1 a#2 |"},
      {"condition false everywhere, mode 1", {"a=x", "", "v1-1", "b", "", "x.n > 5"},
       "a, a", "", 1, 3, "a#1 a#2 |"},
      {"dangling, mode 0", {"a", "", "", "", ""}, "a, b", "1->2", 0, 4, "a#1 b#2 | a#1->b#2"},
      {"dangling, mode 1", {"a", "", "", "", ""}, "a, b", "1->2", 1, 3, "a#1 b#2 | a#1->b#2"},
      {"unknown mode", {"a=x", "", "v1-1", "b", ""}, "a", "", 3, 6, "a#1 |"},
      {"negative mode", {"a=x", "", "v1-1", "b", ""}, "a", "", -1, 6, "a#1 |"},
      {"interface names a missing vertex", {"a", "", "v1-9", "b", ""}, "a", "", 1, 2, "a#1 |"},
      // The interface keeps the edge but deletes its source: refused as
      // inconsistent instead of leaving an edge at a deleted vertex.
      {"kept edge with a deleted end", {"a, b", "1->2", "v2-2 e1-1", "x, y", "1->2"},
       "a, b", "1->2", 1, 2, "a#1 b#2 | a#1->b#2"},
      // The new vertex's attribute fails: b is not deleted either.
      {"attribute of the wrong type", {"a=x, b", "", "v1-1", "a, c integer m = [x.label]", ""},
       "a, b", "", 1, 5, "a#1 b#2 |"},
  };
  for (auto& c : cases) {
    auto r = rule(c.rule);
    auto g = host(c.vertices, c.edges);
    EXPECT_EQ(g->applyRule(r.get(), c.mode, nullptr), c.status) << c.name;
    EXPECT_EQ(canonical(*g), c.after) << c.name;
  }
}

TEST_F(VanonetRewrite, RuleTestsComeFirst) {
  auto g = host("a");
  otherRule other;
  lxMorphism m;
  EXPECT_EQ(g->applyRule(nullptr, 1, nullptr), 1);
  EXPECT_EQ(g->applyRuleAt(nullptr, &m, nullptr), 1);
  // A rule of another class: 7, although it is also inconsistent.
  EXPECT_EQ(g->applyRule(&other, 1, nullptr), 7);
  EXPECT_EQ(g->applyRuleAt(&other, &m, nullptr), 7);
  EXPECT_EQ(g->applyRule(&other, 9, nullptr), 7);
  auto inconsistent = rule({"a", "", "v1-9", "b", ""});
  EXPECT_EQ(g->applyRule(inconsistent.get(), 9, nullptr), 2);
  EXPECT_EQ(g->applyRuleAt(inconsistent.get(), &m, nullptr), 2);
  EXPECT_EQ(canonical(*g), "a#1 |");
}

TEST_F(VanonetRewrite, RewriteThroughTheInterface) {
  // Delete b and its edge, keep a as d, add c with edges from both sides.
  auto r = rule({"a=x, b", "1->2:e", "v1-1", "d, c", "1->2:f, 2->1"});
  auto g = host("a, b, z", "1->2:e, 1->3");
  EXPECT_EQ(g->applyRule(r.get(), 1, nullptr), 0);
  EXPECT_EQ(canonical(*g), "c d#1 z#3 | c->d#1 d#1->c:f d#1->z#3");
  EXPECT_FALSE(anyVertexCarries(*g, "__ID__"));
  // New elements are appended at the end of the lists.
  EXPECT_EQ(str((*g->vertices().last())->label()), "c");
  EXPECT_EQ(str((*g->edges().last())->label()), "");
}

TEST_F(VanonetRewrite, Labels) {
  auto g = host("a, b", "1->2:x");
  // "*" on a kept element keeps the host label, an empty label removes it;
  // a new element written with "*" is added with the label "*".
  auto keepAndClear = rule({"a, b", "1->2:x", "v1-1 v2-2 e1-1", "*, -, *", "1->2"});
  EXPECT_EQ(g->applyRule(keepAndClear.get(), 0, nullptr), 0);
  EXPECT_EQ(canonical(*g), "* -#2 a#1 | a#1->-#2");
  auto relabel = rule({"a, -", "1->2", "v1-1 v2-2 e1-1", "c, *", "1->2:*, 1->2:*"});
  EXPECT_EQ(g->applyRule(relabel.get(), 0, nullptr), 0);
  EXPECT_EQ(canonical(*g), "* -#2 c#1 | c#1->-#2 c#1->-#2:*");
}

TEST_F(VanonetRewrite, AttributesExpressionsAndRegisteredNames) {
  lxRegisterAttributeName(textString("position"));
  auto r = rule({"a=x", "", "v1-1",
                 "b integer m = [x.n + 1] string s = \"lit\" vector position = (9 9 9) "
                 "integer n = [x.n * 10], "
                 "c vector position = (5 5 5) integer q = [x.n + 6] real w = 1.5",
                 "1->2 string t = [x.label]"});
  auto g = host("a vector position = (1 2 3)");
  EXPECT_EQ(g->applyRule(r.get(), 1, nullptr), 0);
  lxClearAttributeNames();
  // A literal "position" reaches neither the kept vertex nor the new one;
  // an expression overwrites an attribute of the same type.
  EXPECT_EQ(canonical(*g),
            "b#10 position:vector=(1 2 3) m:integer=2 s:string=\"lit\" "
            "c q:integer=7 w:real=1.5 | b#10->c t:string=\"a\"");
}

// A rule keeps its attribute expressions compiled from one application to
// the next. Step after step it must give what the same rule read afresh
// gives, whose expressions are compiled for their first evaluation.
TEST_F(VanonetRewrite, ARuleAppliedAgainGivesWhatAFreshRuleGives) {
  const struct {
    const char* what;
    ruleShape shape;
    const char* vertices;
    const char* edges;
    std::size_t trees;  // kept by the rule applied again
    const char* after;  // the host after the last step
  } cases[] = {
      {"every type, from two vertices and an edge",
       {"a=x, b=y", "1->2:e=e", "v1-1 v2-2 e1-1",
        "* integer c = [x.c + y.c] real r = [x.r * 2.0 + 0.25] "
        "string s = [x.label + y.label + e.label] boolean big = [x.c > y.c && !(x.c == 5)], "
        "* integer c = [x.c > y.c ? x.c - y.c : y.c + 1]",
        "1->2:* string t = [e.label + \"!\"] integer d = [x.c * y.c - e.n]"},
       "a integer c = 1 real r = 0.5, b integer c = 2", "1->2:e", 7,
       "a#1 c:integer=20 r:real=23.75 s:string=\"abe\" big:boolean=1 b#2 c:integer=4 | "
       "a#1->b#2:e t:string=\"e!\" d:integer=95"},
      {"an expression that fails from the fourth step on",
       {"a=x", "", "v1-1", "* integer c = [x.c < 3 ? x.c + 1 : z.c]", ""},
       "a integer c = 0", "", 1, "a#1 c:integer=3 |"},
      {"new elements",
       {"a=x", "", "v1-1", "* integer c = [x.c * 2], m integer c = [x.c]", "2->1 integer d = [x.c + 1]"},
       "a integer c = 1", "", 3,
       "a#1 c:integer=32 m c:integer=1 m c:integer=16 m c:integer=2 m c:integer=4 "
       "m c:integer=8 | m->a#1 d:integer=17 m->a#1 d:integer=2 m->a#1 d:integer=3 "
       "m->a#1 d:integer=5 m->a#1 d:integer=9"},
  };
  for (const auto& c : cases) {
    auto kept = rule(c.shape);
    auto withKept = host(c.vertices, c.edges);
    auto withFresh = host(c.vertices, c.edges);
    for (int step = 1; step <= 5; ++step) {
      auto fresh = rule(c.shape);
      const int status = withFresh->applyRule(fresh.get(), 0, nullptr);
      EXPECT_EQ(withKept->applyRule(kept.get(), 0, nullptr), status) << c.what << ", step " << step;
      EXPECT_EQ(canonical(*withKept), canonical(*withFresh)) << c.what << ", step " << step;
    }
    EXPECT_EQ(kept->compiledExpressions()->size(), c.trees) << c.what;
    EXPECT_EQ(canonical(*withKept), c.after) << c.what;
  }
}

// Records the event codes, and the whole graph when an occurrence is about
// to be rewritten (after the randomised search has shuffled the vertices).
class snapshotListener : public eventListener {
 public:
  explicit snapshotListener(Vanonet& g) : graph(g) {}
  void notify(int code, void*, void*, void*, void*) override {
    codes += (codes.empty() ? "" : " ") + std::to_string(code);
    if (code == 2000) before = wholeGraph(graph);
  }
  Vanonet& graph;
  std::string codes;
  std::string before;
};

TEST_F(VanonetRewrite, AFailingApplicationChangesNothing) {
  // v is kept with new attributes, gone and its edge are deleted, a vertex
  // and an edge are added; one of the expressions fails, on the kept
  // vertex, the new vertex or the new edge.
  const struct {
    const char* what;
    const char* kept;
    const char* made;
    const char* edge;
  } cases[] = {
      {"division by zero", "integer d = [x.w / 0]", "", ""},
      {"an unbound identifier", "integer d = [x.nosuch + 1]", "", ""},
      {"a type error", "integer d = [x.w + \"a\"]", "", ""},
      {"a value of another type", "integer d = [x.label]", "", ""},
      {"a syntax error", "integer d = [x.w +]", "", ""},
      {"a library function that gives nothing", "integer d = [$(exprtestlib.nothing)]", "", ""},
      {"a library that cannot be loaded", "integer d = [$(noSuchLibrary.f)]", "", ""},
      {"on the new vertex", "", "integer m = [x.w / 0]", ""},
      {"on the new edge", "", "", "integer m = [x.w / 0]"},
      {"a library function on the new edge", "", "", "string s = [$(exprtestlib.nothing)]"},
  };
  auto shape = [](const char* kept, const char* made, const char* edge) {
    return ruleShape{"v=x, gone", "1->2", "v1-1",
                     std::string("u integer w = [x.w + 1] ") + kept + ", new " + made,
                     std::string("2->1 ") + edge};
  };
  const char* const vertices = "v integer w = 5, gone, z";
  const char* const edges = "3->1, 1->2, 1->3";
  for (const auto& c : cases) {
    auto r = rule(shape(c.kept, c.made, c.edge));
    for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
      auto g = host(vertices, edges);
      snapshotListener listener(*g);
      int status;
      if (way == "at a match") {
        lxMorphism match;
        ASSERT_EQ(g->findMatch(r.get(), &match, 0), 1);
        status = g->applyRuleAt(r.get(), &match, &listener);
      } else {
        status = g->applyRule(r.get(), way.back() - '0', &listener);
      }
      EXPECT_EQ(status, 5) << c.what << ", " << way;
      // The graph as it was before the application (in the order the
      // search left it): nothing deleted, relabelled, evaluated or added,
      // and no mark left. Nothing was deleted, so no intermediate step was
      // reported.
      EXPECT_EQ(wholeGraph(*g), listener.before) << c.what << ", " << way;
      EXPECT_EQ(listener.codes, "2000") << c.what << ", " << way;
    }
  }
  // Without the failing expressions the same rule rewrites the graph.
  auto r = rule(shape("", "", ""));
  auto g = host(vertices, edges);
  EXPECT_EQ(g->applyRule(r.get(), 0, nullptr), 0);
  EXPECT_EQ(canonical(*g), "new u#1 w:integer=6 z#3 | new->u#1 u#1->z#3 z#3->u#1");
}

TEST_F(VanonetRewrite, ModeTwoKeepsTheApplicationsBeforeAFailingOne) {
  auto r = rule({"a=x", "", "v1-1", "b integer q = [10 / x.d]", ""});
  auto g = host("a integer d = 5, a integer d = 0, a integer d = 2");
  EXPECT_EQ(g->applyRule(r.get(), 2, nullptr), 5);
  EXPECT_EQ(canonical(*g),
            "a#2 d:integer=0 a#3 d:integer=2 b#1 d:integer=5 q:integer=2 |");
}

TEST_F(VanonetRewrite, ReferencesJoinTheSurvivingNeighbours) {
  // a is deleted; c, which refers to it, takes over its edges to the
  // vertices that survive: b (kept), y twice, and x; the loop at a and a's
  // edge to b (an image) go.
  auto r = rule({"@a, b", "1->2", "v2-1", "b, c@1", ""});
  auto g = host("x, a, b, y", "1->2, 2->3, 2->4, 2->4, 2->2");
  recordingListener listener;
  EXPECT_EQ(g->applyRule(r.get(), 1, &listener), 0);
  EXPECT_EQ(canonical(*g), "b#3 c x#1 y#4 | c->b#3 c->y#4 c->y#4 x#1->c");
  // No intermediate step for a rule with references.
  EXPECT_EQ(listener.codes(), "2000 2001");
  EXPECT_FALSE(anyVertexCarries(*g, "__ID__"));
}

// The host's edges in list order, as source->target:label with vertices
// as label#n.
std::string edgeOrder(Vanonet& g) {
  std::string out;
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next())
    out += (out.empty() ? "" : " ") + vertexText((*e)->source()) + "->" +
           vertexText((*e)->target()) +
           ((*e)->label().length() ? ":" + str((*e)->label()) : std::string());
  return out;
}

TEST_F(VanonetRewrite, NewElementsAreAppendedInTheOrderOfTheRewrite) {
  // a is deleted and referred to by c; b is kept. The edges left stay in
  // their order; then come the right-hand edges in their order, then for
  // the referrer the edges to the recorded targets (a's out-edges in
  // order) and from the recorded sources (a's in-edges in order).
  auto r = rule({"@a, b", "", "v2-1", "b, c@1, d", "2->3:r, 3->1:s"});
  auto g = host("x, a, b, y", "1->2:p, 2->4:q, 3->2:t, 2->1:u, 1->4:v");
  EXPECT_EQ(g->applyRule(r.get(), 0, nullptr), 0);
  EXPECT_EQ(vertexOrder(*g), "1 3 4 -1 -1");
  EXPECT_EQ(edgeOrder(*g),
            "x#1->y#4:v c->d:r d->b#3:s c->y#4 c->x#1 x#1->c b#3->c");
}

TEST_F(VanonetRewrite, AFailingApplicationWithReferencesChangesNothing) {
  const struct {
    const char* what;
    ruleShape shape;
  } cases[] = {
      {"an attribute", {"@a=x", "", "", "c@1 integer m = [x.label]", ""}},
      // Only a vertex made by the rewrite can refer: d stands for b, which
      // the interface keeps.
      {"a referrer that the interface keeps", {"@a, b", "", "v2-1", "d@1", ""}},
  };
  for (const auto& c : cases) {
    auto r = rule(c.shape);
    auto g = host("x, a, b", "1->2, 2->3");
    const std::string before = wholeGraph(*g);
    EXPECT_EQ(g->applyRule(r.get(), 0, nullptr), 5) << c.what;
    EXPECT_EQ(wholeGraph(*g), before) << c.what;
    // No neighbours stay recorded for the references: the next rewrite
    // reports its intermediate step.
    auto plain = rule({"x", "", "v1-1", "w", ""});
    recordingListener listener;
    EXPECT_EQ(g->applyRule(plain.get(), 1, &listener), 0) << c.what;
    EXPECT_EQ(listener.codes(), "2000 2002 2001") << c.what;
  }
}

// The right-hand side's expressions are evaluated vertices first, then
// edges, each in list order, whatever the interface keeps: the library
// functions they call are called in that order.
TEST_F(VanonetRewrite, LibraryFunctionsAreCalledInTheOrderOfTheRightHandSide) {
  // Kept loaded, so that its count of calls goes on from one evaluation to
  // the next.
  void* library = dlopen("libexprtestlib.so", RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  const std::string counted = " integer c = [$(exprtestlib.calls)]";
  auto r = rule({"a=x, b", "1->2", "v1-1 v2-3 e1-2", "a" + counted + ", m" + counted + ", b" + counted,
                 "2->1" + counted + ", 1->3" + counted});
  auto g = host("a, b", "1->2");
  EXPECT_EQ(g->applyRule(r.get(), 1, nullptr), 0);
  int a = -1, m = -1, b = -1, made = -1, kept = -1;
  for (VanonetVertex** v = g->vertices().first(); v; v = g->vertices().next()) {
    const std::string label = str((*v)->label());
    (label == "a" ? a : label == "m" ? m : b) = intAttribute(*v, "c");
  }
  for (VanonetEdge** e = g->edges().first(); e; e = g->edges().next())
    (str((*e)->source()->label()) == "m" ? made : kept) = intAttribute(*e, "c");
  EXPECT_GT(a, 0);
  EXPECT_EQ(std::vector<int>({m, b, made, kept}), std::vector<int>({a + 1, a + 2, a + 3, a + 4}));
  dlclose(library);
}

TEST_F(VanonetRewrite, ModeTwoAppliesEveryDisjointOccurrence) {
  auto relabel = rule({"a=x", "", "v1-1", "b", ""});
  auto g = host("a, a, c");
  recordingListener listener;
  EXPECT_EQ(g->applyRule(relabel.get(), 2, &listener), 0);
  EXPECT_EQ(canonical(*g), "b#1 b#2 c#3 |");
  EXPECT_EQ(listener.codes(), "2000 2002 2001 2000 2002 2001");
  EXPECT_EQ(listener.events[0].match, "k1=n1");
  EXPECT_EQ(listener.events[3].match, "k1=n2");

  // Occurrences sharing a vertex: only the first in the search's order.
  auto cut = rule({"a, a", "1->2", "v1-1 v2-2", "a, a", ""});
  auto chain = host("a, a, a", "1->2, 2->3");
  EXPECT_EQ(chain->applyRule(cut.get(), 2, nullptr), 0);
  EXPECT_EQ(canonical(*chain), "a#1 a#2 a#3 | a#2->a#3");

  // Every occurrence failing its condition: 0, nothing applied.
  auto never = rule({"a=x", "", "v1-1", "b", "", "x.n > 5"});
  auto two = host("a, a");
  EXPECT_EQ(two->applyRule(never.get(), 2, nullptr), 0);
  EXPECT_EQ(canonical(*two), "a#1 a#2 |");
}

TEST_F(VanonetRewrite, ModeZeroTakesTheFirstOccurrenceThatPasses) {
  auto r = rule({"a=x", "", "v1-1", "b", "", "x.n > 1"});
  auto g = host("a, a, a");
  EXPECT_EQ(g->applyRule(r.get(), 0, nullptr), 0);
  EXPECT_EQ(canonical(*g), "a#1 a#3 b#2 |");
  // Mode 0 does not shuffle.
  EXPECT_EQ(vertexOrder(*g), "1 2 3");
}

TEST_F(VanonetRewrite, EventsOfAnApplication) {
  auto r = rule({"a=x", "", "v1-1", "b", ""});
  auto g = host("a");
  recordingListener listener;
  EXPECT_EQ(g->applyRule(r.get(), 1, &listener), 0);
  ASSERT_EQ(listener.codes(), "2000 2002 2001");
  void* ruleObject = static_cast<void*>(r.get());
  EXPECT_EQ(listener.events[0].p1, ruleObject);
  EXPECT_EQ(listener.events[0].match, "k1=n1");
  EXPECT_EQ(listener.events[1].p1, nullptr);
  EXPECT_EQ(listener.events[1].p2, nullptr);
  EXPECT_EQ(listener.events[2].p1, ruleObject);
  EXPECT_EQ(listener.events[2].p2, listener.events[0].p2);
  for (auto& e : listener.events) EXPECT_TRUE(e.p3p4null);
}

// Records, at every event, the order of the vertex list as a walk sees it.
class orderListener : public eventListener {
 public:
  explicit orderListener(Vanonet& g) : graph(g) {}
  void notify(int code, void*, void*, void*, void*) override {
    seen.push_back(std::to_string(code) + ": " + vertexOrder(graph));
  }
  Vanonet& graph;
  std::vector<std::string> seen;
};

// A listener that walks the vertex list sees the order that the randomised
// search's shuffle left, as the list's own shuffle gives it: before the
// occurrence, the first vertex of that order, is deleted, at the
// intermediate step, once it is deleted, and at the end.
TEST_F(VanonetRewrite, AListenerWalkingTheVerticesSeesTheShuffledOrder) {
  auto r = rule({"z", "", "", "", ""});
  std::string vertices = "z";
  for (int i = 1; i < 700; ++i) vertices += ", z";
  bool compared = false;
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    auto g = host(vertices);
    lxList<VanonetVertex*> plain;
    for (VanonetVertex** v = g->vertices().first(); v; v = g->vertices().next())
      plain.append(*v);
    orderListener listener(*g);
    const std::time_t before = std::time(nullptr);
    plain.shuffle();
    auto order = [&] {
      std::string out;
      for (VanonetVertex** v = plain.first(); v; v = plain.next())
        out += (out.empty() ? "" : " ") + std::to_string(intAttribute(*v, "n"));
      return out;
    };
    const std::string shuffled = order();
    plain.removeFirst();
    const std::string after = order();
    ASSERT_EQ(g->applyRule(r.get(), 1, &listener), 0);
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"2000: " + shuffled, "2002: " + after,
                                                       "2001: " + after}));
    EXPECT_EQ(vertexOrder(*g), after);
    compared = true;
  }
  EXPECT_TRUE(compared);
}

TEST_F(VanonetRewrite, AnEmptyLeftHandSideAddsTheRightHandSideInAnyMode) {
  auto r = rule({"", "", "", "c, d", "1->2:e"});
  auto g = host("a");
  for (std::int32_t mode : {0, 1, 2, 7}) EXPECT_EQ(g->applyRule(r.get(), mode, nullptr), 0);
  EXPECT_EQ(canonical(*g),
            "a#1 c c c c d d d d | c->d:e c->d:e c->d:e c->d:e");
  recordingListener listener;
  EXPECT_EQ(g->applyRule(r.get(), 1, &listener), 0);
  ASSERT_EQ(listener.codes(), "2002 2001");
  EXPECT_EQ(listener.events[1].p1, nullptr);
  EXPECT_EQ(listener.events[1].p2, nullptr);
  listener.events.clear();
  EXPECT_EQ(g->applyRuleAt(r.get(), nullptr, &listener), 0);
  EXPECT_EQ(listener.codes(), "2002");
  EXPECT_EQ(g->vertexCount(), 13);
}

TEST_F(VanonetRewrite, ApplyAtAGivenMatch) {
  auto r = rule({"a=x, b", "1->2", "v1-1", "c", "", "x.n < 3"});
  auto g = host("a, b, a, b", "1->2, 3->4");
  lxMorphism match;
  ASSERT_EQ(g->findMatch(r.get(), &match, 0), 1);
  recordingListener listener;
  EXPECT_EQ(g->applyRuleAt(r.get(), &match, &listener), 0);
  EXPECT_EQ(listener.codes(), "2000 2002 2001");
  EXPECT_EQ(listener.events[2].p2, static_cast<void*>(&match));
  EXPECT_EQ(canonical(*g), "a#3 b#4 c#1 | a#3->b#4");

  // The other occurrence fails the condition.
  lxList<lxMorphism> all = g->findAllMatches(r->leftGraph());
  ASSERT_EQ(all.count(), 1);
  EXPECT_EQ(g->applyRuleAt(r.get(), all.first(), nullptr), 4);
  // An incomplete match is no occurrence: not applicable.
  lxMorphism partial(*all.first());
  partial.clearEdgePairs();
  EXPECT_EQ(g->applyRuleAt(r.get(), &partial, nullptr), 4);
  EXPECT_EQ(g->applyRuleAt(r.get(), nullptr, nullptr), 4);
  EXPECT_EQ(canonical(*g), "a#3 b#4 c#1 | a#3->b#4");

  // An occurrence violating the dangling condition.
  auto deleting = rule({"b", "", "", "", ""});
  lxList<lxMorphism> bs = g->findAllMatches(deleting->leftGraph());
  ASSERT_EQ(bs.count(), 1);
  EXPECT_EQ(g->applyRuleAt(deleting.get(), bs.first(), nullptr), 4);
}

TEST_F(VanonetRewrite, AnInterfaceMergingTwoVerticesIsAnExecutionError) {
  auto* left = new Vanonet;
  auto* right = new Vanonet;
  auto* interface = new lxMorphism;
  VanonetVertex* a = left->addVertex();
  VanonetVertex* b = left->addVertex();
  a->setLabel(textString("a"));
  b->setLabel(textString("b"));
  VanonetVertex* c = right->addVertex();
  c->setLabel(textString("c"));
  interface->putVertexPair(reinterpret_cast<std::uintptr_t>(a),
                           reinterpret_cast<std::uintptr_t>(c));
  interface->putVertexPair(reinterpret_cast<std::uintptr_t>(b),
                           reinterpret_cast<std::uintptr_t>(c));
  VanonetRule r(textString("merge"), left, interface, right);
  ASSERT_EQ(r.isConsistent(), 1);
  auto g = host("a, b");
  EXPECT_EQ(g->applyRule(&r, 1, nullptr), 5);
  EXPECT_EQ(canonical(*g), "a#1 b#2 |");
}

// Calls the action at each event of the given code.
class actingListener : public eventListener {
 public:
  actingListener(int code, std::function<void()> action)
      : m_code(code), m_action(std::move(action)) {}
  void notify(int code, void*, void*, void*, void*) override {
    codes += (codes.empty() ? "" : " ") + std::to_string(code);
    if (code == m_code) m_action();
  }
  std::string codes;

 private:
  int m_code;
  std::function<void()> m_action;
};

// Applies the rule at the occurrence the enumerating search finds first
// ("at a match") or in the mode given by the last character.
int applyBy(const std::string& way, Vanonet& g, VanonetRule& r, eventListener* listener) {
  if (way == "at a match") {
    lxMorphism match;
    if (g.findMatch(&r, &match, 0) != 1) return -1;
    return g.applyRuleAt(&r, &match, listener);
  }
  return g.applyRule(&r, way.back() - '0', listener);
}

// A kept vertex and a kept loop take the labels of three rules in turn,
// labels of other lengths and of the same length, again and again, with and
// without a listener; a label that the listener gives them at the
// intermediate step gives way to the rule's. The rules keep their own
// labels.
TEST_F(VanonetRewrite, KeptElementsTakeTheirLabelsRewriteAfterRewrite) {
  auto relabel = [&](const std::string& from, const std::string& to) {
    return rule({from, "1->1:" + from, "v1-1 e1-1", to, "1->1:" + to});
  };
  auto longer = relabel("a", "bbb");
  auto shorter = relabel("bbb", "c");
  auto back = relabel("c", "a");
  auto g = host("a", "1->1:a");
  actingListener relabelling(2002, [&] {
    (*g->vertices().first())->setLabel(textString("zz"));
    (*g->edges().first())->setLabel(textString("zz"));
  });
  for (eventListener* listener : {static_cast<eventListener*>(nullptr),
                                  static_cast<eventListener*>(&relabelling)}) {
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(g->applyRule(longer.get(), 1, listener), 0);
      EXPECT_EQ(canonical(*g), "bbb#1 | bbb#1->bbb#1:bbb");
      EXPECT_EQ(g->applyRule(shorter.get(), 1, listener), 0);
      EXPECT_EQ(canonical(*g), "c#1 | c#1->c#1:c");
      EXPECT_EQ(g->applyRule(back.get(), 1, listener), 0);
      EXPECT_EQ(canonical(*g), "a#1 | a#1->a#1:a");
    }
  }
  EXPECT_EQ(canonical(*longer->rightGraph()), "bbb | bbb->bbb:bbb");
  EXPECT_EQ(canonical(*shorter->rightGraph()), "c | c->c:c");
  EXPECT_EQ(canonical(*back->rightGraph()), "a | a->a:a");
}

// A listener that applies a rule to the same graph when it hears of the
// intermediate step: each rewrite has its own working state, so both rules
// apply. When the inner rule takes away an element that the outer rewrite
// keeps, the outer one leaves it alone: it neither relabels it nor joins a
// new edge to it.
TEST_F(VanonetRewrite, AListenerAppliesARuleAtTheIntermediateStep) {
  // a is kept as b and numbered, gone and its edge are deleted, new is
  // added with an edge to the kept vertex.
  const ruleShape outer{"a=x, gone", "1->2", "v1-1",
                        "b integer m = [x.n * 10], new string s = \"made\"", "2->1"};
  const struct {
    const char* what;
    ruleShape outer;
    ruleShape inner;
    const char* vertices;
    const char* edges;
    const char* way;
    const char* after;
    const char* innerStatuses;
  } cases[] = {
      {"elements apart", outer, {"c", "", "v1-1", "d, e", "2->1"}, "a, gone, c", "1->2", "mode 0",
       "b#1 m:integer=10 d#3 e new s:string=\"made\" | e->d#3 new->b#1", "0"},
      {"elements apart, mode 1", outer, {"c", "", "v1-1", "d, e", "2->1"}, "a, gone, c", "1->2",
       "mode 1", "b#1 m:integer=10 d#3 e new s:string=\"made\" | e->d#3 new->b#1", "0"},
      {"elements apart, at a match", outer, {"c", "", "v1-1", "d, e", "2->1"}, "a, gone, c", "1->2",
       "at a match", "b#1 m:integer=10 d#3 e new s:string=\"made\" | e->d#3 new->b#1", "0"},
      {"the inner rule deletes the kept vertex", outer, {"a", "", "", "", ""}, "a, gone, c",
       "1->2", "mode 0", "c#3 new s:string=\"made\" |", "0"},
      {"the inner rule deletes the kept vertex, mode 1", outer, {"a", "", "", "", ""},
       "a, gone, c", "1->2", "mode 1", "c#3 new s:string=\"made\" |", "0"},
      // The inner application finds the outer one's kept vertex, still
      // labelled a; the outer one's values were worked out before.
      {"the same rule", outer, outer, "a, gone, a, gone", "1->2, 3->4", "mode 0",
       "b#1 m:integer=10 b#3 m:integer=30 new s:string=\"made\" new s:string=\"made\" | "
       "new->b#1 new->b#3", "0"},
      {"at every step of mode 2", {"a=x", "", "v1-1", "b integer m = [x.n]", ""},
       {"c", "", "", "", ""}, "a, a, c, c", "", "mode 2", "b#1 m:integer=1 b#2 m:integer=2 |",
       "0 0"},
      // The second occurrence of mode 2 loses its vertex at the first step.
      {"mode 2, the next occurrence taken away", {"a=x", "", "v1-1", "b", ""},
       {"a=x", "", "", "", "", "x.n == 3"}, "a, x, a", "", "mode 2", "b#1 x#2 |", "0"},
  };
  for (const auto& c : cases) {
    auto outerRule = rule(c.outer);
    auto innerRule = rule(c.inner);
    auto g = host(c.vertices, c.edges);
    std::string statuses;
    actingListener listener(2002, [&] {
      statuses += (statuses.empty() ? "" : " ") +
                  std::to_string(g->applyRule(innerRule.get(), 0, nullptr));
    });
    EXPECT_EQ(applyBy(c.way, *g, *outerRule, &listener), 0) << c.what;
    EXPECT_EQ(canonical(*g), c.after) << c.what;
    EXPECT_EQ(statuses, c.innerStatuses) << c.what;
    EXPECT_FALSE(anyVertexCarries(*g, "__ID__")) << c.what;
  }
}

// A listener that takes the occurrence apart when it hears that it is
// about to be rewritten: the occurrence is not rewritten, and the graph is
// left as the listener left it.
TEST_F(VanonetRewrite, AListenerTakesTheOccurrenceApartBeforeTheRewrite) {
  // The listener deletes the vertex that the rewrite would keep.
  auto r = rule({"a=x, gone", "", "v1-1", "b, new", "2->1"});
  auto cut = rule({"a", "", "", "", ""});
  for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
    auto g = host("a, gone");
    actingListener listener(2000, [&] {
      ASSERT_EQ(g->applyRule(cut.get(), 0, nullptr), 0);
    });
    EXPECT_EQ(applyBy(way, *g, *r, &listener), 5) << way;
    EXPECT_EQ(canonical(*g), "gone#2 |") << way;
    EXPECT_EQ(listener.codes, "2000") << way;
  }
}

// A listener that throws: at the intermediate step the rewrite is finished
// first, and then the exception reaches the caller; when an occurrence is
// announced the graph is as before, and when the rule has been executed
// the graph holds the whole rewrite.
TEST_F(VanonetRewrite, AListenerThatThrowsLeavesTheGraphWhole) {
  auto r = rule({"v=x, gone", "1->2", "v1-1", "u integer w = [x.w + 1], new", "2->1"});
  const char* const vertices = "v integer w = 5, gone, z";
  const char* const edges = "3->1, 1->2, 1->3";
  const std::string rewritten = "new u#1 w:integer=6 z#3 | new->u#1 u#1->z#3 z#3->u#1";
  for (int code : {2000, 2002, 2001}) {
    for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
      const std::string what = std::to_string(code) + ", " + way;
      auto g = host(vertices, edges);
      std::string before;
      actingListener listener(code, [&] {
        before = wholeGraph(*g);
        throw std::runtime_error("listener");
      });
      EXPECT_THROW(applyBy(way, *g, *r, &listener), std::runtime_error) << what;
      if (code == 2000)
        EXPECT_EQ(wholeGraph(*g), before) << what;
      else
        EXPECT_EQ(canonical(*g), rewritten) << what;
      EXPECT_FALSE(anyVertexCarries(*g, "__ID__")) << what;
      // Nothing of the interrupted application is left for the next one.
      auto plain = rule({"z", "", "v1-1", "y", ""});
      recordingListener next;
      EXPECT_EQ(g->applyRule(plain.get(), 1, &next), 0) << what;
      EXPECT_EQ(next.codes(), "2000 2002 2001") << what;
    }
  }
}

// A library function that throws, which the contract of a function does
// not allow, takes the application with it, but nothing of it stays with
// the graph: the next rewrite reports its steps as on a fresh graph.
TEST_F(VanonetRewrite, AThrowingLibraryFunctionLeavesNoWorkingState) {
  auto throwing = rule({"@a=x", "", "", "c@1 integer m = [$(exprtestlib.fails)]", ""});
  auto plain = rule({"x", "", "v1-1", "w", ""});
  for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
    auto g = host("x, a, b", "1->2, 2->3");
    const std::string before = wholeGraph(*g);
    EXPECT_THROW(applyBy(way, *g, *throwing, nullptr), std::runtime_error) << way;
    EXPECT_EQ(canonical(*g), canonical(*host("x, a, b", "1->2, 2->3"))) << way;
    recordingListener listener;
    EXPECT_EQ(g->applyRule(plain.get(), 1, &listener), 0) << way;
    EXPECT_EQ(listener.codes(), "2000 2002 2001") << way;
  }
}

// A listener that empties the graph when it hears of the intermediate step:
// what was in the graph then is gone, and the rewrite neither relabels it
// nor joins a new edge to it; the vertices that the rewrite makes afterwards
// are joined by the edges between them. In mode 2 the other occurrence has
// gone with the rest.
TEST_F(VanonetRewrite, AListenerClearsTheGraphAtTheIntermediateStep) {
  const struct {
    const char* what;
    ruleShape shape;
    const char* after;
  } cases[] = {
      {"only made vertices", {"gone", "", "", "p, q", "1->2"}, "p q | p->q"},
      // The edges to and from the kept vertex go; those between made
      // vertices, a loop included, stay.
      {"made and kept vertices", {"a, gone", "", "v1-1", "b, p, q", "2->3, 2->1, 1->3, 3->3"},
       "p q | p->q q->q"},
  };
  for (const auto& c : cases) {
    auto r = rule(c.shape);
    for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
      auto g = host("a, gone, gone");
      actingListener listener(2002, [&] { g->clear(); });
      EXPECT_EQ(applyBy(way, *g, *r, &listener), 0) << c.what << ", " << way;
      EXPECT_EQ(canonical(*g), c.after) << c.what << ", " << way;
      EXPECT_EQ(listener.codes, "2000 2002 2001") << c.what << ", " << way;
      EXPECT_FALSE(anyVertexCarries(*g, "__ID__")) << c.what << ", " << way;
    }
  }
}

// The host vertex numbered n, or null.
VanonetVertex* numbered(Vanonet& g, int n) {
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    if (intAttribute(*v, "n") == n) return *v;
  return nullptr;
}

// The image of the left-hand vertex numbered k in the match, or null.
VanonetVertex* imageOf(lxMorphism& match, int k) {
  for (lxPair* p = match.firstVertexPair(); p; p = match.nextVertexPair())
    if (intAttribute(reinterpret_cast<VanonetVertex*>(p->source), "k") == k)
      return reinterpret_cast<VanonetVertex*>(p->target);
  return nullptr;
}

// Calls the action with the match whenever an occurrence is announced.
class announcedListener : public eventListener {
 public:
  explicit announcedListener(std::function<void(lxMorphism&)> action)
      : m_action(std::move(action)) {}
  void notify(int code, void*, void* p2, void*, void*) override {
    codes += (codes.empty() ? "" : " ") + std::to_string(code);
    if (code == 2000) m_action(*static_cast<lxMorphism*>(p2));
  }
  std::string codes;

 private:
  std::function<void(lxMorphism&)> m_action;
};

// A listener that joins an edge to a vertex of the occurrence when it hears
// that the occurrence is about to be rewritten. At a vertex that the rule
// deletes (one that is not referenceable) the dangling condition no longer
// holds: the occurrence is not rewritten (4) and the graph is left as the
// listener left it. At a kept vertex, or at a referenceable one, whose
// neighbours the referrer takes over, the rewrite goes on.
TEST_F(VanonetRewrite, AListenerJoinsAnEdgeToTheOccurrenceBeforeTheRewrite) {
  // a is kept as b; gone (2) and its edge from a are deleted.
  const ruleShape deleting{"a, gone", "1->2", "v1-1", "b", ""};
  const ruleShape referring{"a, @gone", "1->2", "v1-1", "b, c@2", ""};
  using change = std::function<void(Vanonet&, lxMorphism&)>;
  // The host: a (1), gone (2), z (3) with a loop; edge 1 is a->gone.
  const char* const untouched = "a#1 gone#2 z#3 | a#1->gone#2 ";
  const struct {
    const char* what;
    ruleShape shape;
    change listenerDoes;
    int status;
    std::string after;
    const char* codes;
  } cases[] = {
      {"an edge into the deleted vertex", deleting,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(numbered(g, 3), imageOf(m, 2)); }, 4,
       std::string(untouched) + "z#3->gone#2 z#3->z#3", "2000"},
      {"an edge from it to the kept vertex", deleting,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(imageOf(m, 2), imageOf(m, 1)); }, 4,
       std::string(untouched) + "gone#2->a#1 z#3->z#3", "2000"},
      {"a loop at it", deleting,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(imageOf(m, 2), imageOf(m, 2)); }, 4,
       std::string(untouched) + "gone#2->gone#2 z#3->z#3", "2000"},
      {"an edge beside the occurrence's own", deleting,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(imageOf(m, 1), imageOf(m, 2)); }, 4,
       std::string(untouched) + "a#1->gone#2 z#3->z#3", "2000"},
      // As many edges as before.
      {"an edge into it and another removed", deleting,
       [](Vanonet& g, lxMorphism& m) {
         g.addEdge(numbered(g, 3), imageOf(m, 2));
         g.removeEdge(*numbered(g, 3)->outEdges().first());
       },
       4, std::string(untouched) + "z#3->gone#2", "2000"},
      {"an edge into it, removed again", deleting,
       [](Vanonet& g, lxMorphism& m) { g.removeEdge(g.addEdge(numbered(g, 3), imageOf(m, 2))); },
       0, "b#1 z#3 | z#3->z#3", "2000 2002 2001"},
      {"an edge into the kept vertex", deleting,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(numbered(g, 3), imageOf(m, 1)); }, 0,
       "b#1 z#3 | z#3->b#1 z#3->z#3", "2000 2002 2001"},
      {"an edge into a referenceable vertex", referring,
       [](Vanonet& g, lxMorphism& m) { g.addEdge(numbered(g, 3), imageOf(m, 2)); }, 0,
       "b#1 c z#3 | b#1->c z#3->c z#3->z#3", "2000 2001"},
  };
  for (const auto& c : cases) {
    auto r = rule(c.shape);
    for (const std::string way : {"mode 0", "mode 1", "mode 2", "at a match"}) {
      auto g = host("a, gone, z", "1->2, 3->3");
      announcedListener listener([&](lxMorphism& m) { c.listenerDoes(*g, m); });
      EXPECT_EQ(applyBy(way, *g, *r, &listener), c.status) << c.what << ", " << way;
      EXPECT_EQ(canonical(*g), c.after) << c.what << ", " << way;
      EXPECT_EQ(listener.codes, c.codes) << c.what << ", " << way;
    }
  }

  // Mode 2 ends at the occurrence that is no longer applicable, before the
  // next one.
  auto r = rule(deleting);
  auto g = host("a, gone, a, gone", "1->2, 3->4");
  announcedListener listener([&](lxMorphism& m) { g->addEdge(imageOf(m, 2), imageOf(m, 2)); });
  EXPECT_EQ(g->applyRule(r.get(), 2, &listener), 4);
  EXPECT_EQ(canonical(*g), "a#1 a#3 gone#2 gone#4 | a#1->gone#2 a#3->gone#4 gone#2->gone#2");
  EXPECT_EQ(listener.codes, "2000");
}

TEST_F(VanonetRewrite, LoopsAndParallelEdgesAreDeletedWithTheirVertex) {
  auto r = rule({"a, *", "1->1, 1->2, 1->2", "v2-1", "*", ""});
  auto g = host("a, b", "1->1, 1->2, 1->2, 2->2");
  EXPECT_EQ(g->applyRule(r.get(), 1, nullptr), 0);
  EXPECT_EQ(canonical(*g), "b#2 | b#2->b#2");
}

}  // namespace
