// The match search: which occurrence of a rule's left-hand side the
// backtracking search finds, in which order, with which tests; and the
// enumerating search behind every-occurrence, isomorphism and subgraph
// queries.

#include "VanonetMatchTestSupport.h"
#include "childProcess.h"
#include "lxRule.h"

#include <alloca.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace {

using namespace matchTest;

// A rule keeping one left-hand vertex of the given label.
ruleShape keepOneVertex(const std::string& label, const std::string& condition = "") {
  return {label, "", "v1-1", "*", "", condition};
}

std::string found(Vanonet& g, VanonetRule& r, std::int32_t shuffle = 0) {
  lxMorphism m;
  if (!g.findMatch(&r, &m, shuffle)) return m.count() ? "none, but pairs left" : "none";
  return matchText(m);
}

// A rule, a host graph and the occurrence the search finds in it.
struct searchCase {
  ruleShape rule;
  const char* vertices;
  const char* edges;
  const char* expected;
};

class VanonetMatch : public Fixture {
 protected:
  template <std::size_t n>
  void expectFound(const searchCase (&cases)[n]) {
    for (const searchCase& c : cases) {
      auto r = rule(c.rule);
      auto g = host(c.vertices, c.edges);
      EXPECT_EQ(found(*g, *r), c.expected) << c.vertices << " | " << c.edges;
    }
  }
};

TEST_F(VanonetMatch, VertexLabels) {
  auto g = host("a, -, b");
  struct {
    const char* label;
    const char* expected;
  } cases[] = {{"*", "k1=n1"}, {"-", "k1=n2"}, {"b", "k1=n3"}, {"c", "none"}};
  for (auto& c : cases) {
    auto r = rule(keepOneVertex(c.label));
    EXPECT_EQ(found(*g, *r), c.expected) << c.label;
  }
}

TEST_F(VanonetMatch, EdgeLabelsAndBacktracking) {
  auto g = host("a, a, a", "1->2, 2->3:x");
  struct {
    const char* label;
    const char* expected;
  } cases[] = {{"*", "k1=n1 k2=n2 e1=n1"},
               {"-", "k1=n1 k2=n2 e1=n1"},
               // The first vertex mapping fails in the edge step: the
               // search goes back to the vertices.
               {"x", "k1=n2 k2=n3 e1=n2"},
               {"z", "none"}};
  for (auto& c : cases) {
    auto r = rule({"a, a", std::string("1->2:") + c.label, "v1-1 v2-2 e1-1", "*, *",
                   "1->2:*"});
    EXPECT_EQ(found(*g, *r), c.expected) << c.label;
  }
}

TEST_F(VanonetMatch, ImagesAreDistinctAndEdgesFitExactly) {
  const searchCase cases[] = {
      // Two left-hand vertices never share an image. Vertices of equal
      // degree are paired in the order the degree sort leaves them.
      {{"a, a", "", "v1-1 v2-2", "*, *", ""}, "a", "", "none"},
      {{"a, a", "", "v1-1 v2-2", "*, *", ""}, "a, a", "", "k1=n2 k2=n1"},
      // Two parallel left-hand edges need two parallel host edges.
      {{"-, -", "1->2, 1->2", "v1-1 v2-2 e1-1 e2-2", "*, *", "1->2:*, 1->2:*"},
       "-, -", "1->2", "none"},
      {{"-, -", "1->2, 1->2", "v1-1 v2-2 e1-1 e2-2", "*, *", "1->2:*, 1->2:*"},
       "-, -", "1->2, 1->2", "k1=n1 k2=n2 e1=n1 e2=n2"},
      // A loop needs a loop at its image.
      {{"-", "1->1", "v1-1 e1-1", "*", "1->1:*"}, "-, -", "1->2", "none"},
      {{"-", "1->1", "v1-1 e1-1", "*", "1->1:*"}, "-, -", "1->2, 2->2", "k1=n2 e1=n2"},
      // A host vertex may have more edges than its left-hand vertex when
      // the rule keeps it.
      {{"a", "", "v1-1", "*", ""}, "a, b", "1->2, 2->1", "k1=n1"},
  };
  expectFound(cases);
}

TEST_F(VanonetMatch, DanglingConditionIsTestedInsideTheSearch) {
  const searchCase cases[] = {
      // The rule deletes its vertex: the first candidate has an edge
      // outside the occurrence and is passed over.
      {{"a", "", "", "", ""}, "a, a, b", "1->3", "k1=n2"},
      {{"a", "", "", "", ""}, "a, b", "2->1", "none"},
      // A referenceable vertex is exempt.
      {{"@a", "", "", "", ""}, "a, a, b", "1->3", "k1=n1"},
      // The edges at a deleted vertex may be images of left-hand edges,
      // and only those.
      {{"a, b", "1->2", "", "", ""}, "a, b", "1->2", "k1=n1 k2=n2 e1=n1"},
      {{"a, b", "1->2", "", "", ""}, "a, b", "1->2, 1->2", "none"},
      {{"a, b", "1->2", "", "", ""}, "a, b", "1->1, 1->2", "none"},
      // Only the deleted vertices count.
      {{"a, b", "1->2", "v2-1", "*", ""}, "a, b, c", "1->2, 2->3", "k1=n1 k2=n2 e1=n1"},
  };
  expectFound(cases);
}

TEST_F(VanonetMatch, ApplicationConditionIsTestedInsideTheSearch) {
  auto g = host("a, a, a");
  auto later = rule(keepOneVertex("*=x", "x.n > 1"));
  EXPECT_EQ(found(*g, *later), "k1=n2");
  // The condition sees the rule vertex's own attributes with ".org".
  auto own = rule(keepOneVertex("*=x", "x.n == x.k.org + 2"));
  EXPECT_EQ(found(*g, *own), "k1=n3");
  auto never = rule(keepOneVertex("*=x", "x.n > 5"));
  lxMorphism m;
  EXPECT_EQ(g->findMatch(never.get(), &m, 0), 0);
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.edgePairs().count(), 0);
}

TEST_F(VanonetMatch, LeftHandVerticesArePairedByDecreasingDegree) {
  auto r = rule({"a, b, c", "2->1, 2->3", "v1-1 v2-2 v3-3", "*, *, *", ""});
  auto g = host("c, b, a", "2->3, 2->1");
  EXPECT_EQ(found(*g, *r), "k1=n3 k2=n2 k3=n1 e1=n1 e2=n2");
  // The left-hand side keeps the sorted order.
  EXPECT_EQ(str((*r->leftGraph()->vertices().first())->label()), "b");
  // Without the shuffle the host keeps its order.
  EXPECT_EQ(vertexOrder(*g), "1 2 3");
}

TEST_F(VanonetMatch, EmptyLeftHandSideMatchesSubjectToTheCondition) {
  auto g = host("a");
  auto r = rule({"", "", "", "b", ""});
  lxMorphism m;
  m.putVertexPair(1, 2);
  EXPECT_EQ(g->findMatch(r.get(), &m, 0), 1);
  EXPECT_EQ(m.count(), 0);
  auto never = rule({"", "", "", "b", "", "1 > 2"});
  EXPECT_EQ(g->findMatch(never.get(), &m, 0), 0);
}

TEST_F(VanonetMatch, NoRuleNoMatchOrAForeignRuleFindNothing) {
  auto g = host("a");
  auto r = rule(keepOneVertex("a"));
  otherRule other;
  lxMorphism m;
  m.putVertexPair(1, 2);
  EXPECT_EQ(g->findMatch(nullptr, &m, 1), 0);
  EXPECT_EQ(g->findMatch(r.get(), nullptr, 1), 0);
  EXPECT_EQ(g->findMatch(&other, &m, 1), 0);
  EXPECT_EQ(g->completeMatch(&other, &m), 0);
  EXPECT_EQ(g->completeMatch(nullptr, &m), 0);
  // Nothing was changed.
  EXPECT_EQ(m.count(), 1);
}

TEST_F(VanonetMatch, TheShuffleIsTheListShuffleAndStays) {
  std::string vertices;
  for (int i = 0; i < 40; ++i) vertices += "a,";
  auto g = host(vertices);
  auto never = rule(keepOneVertex("b"));
  // Two shuffles within one second draw the same numbers.
  bool compared = false;
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    lxList<int> numbers;
    for (int i = 1; i <= 40; ++i) numbers.append(i);
    const std::time_t before = std::time(nullptr);
    numbers.shuffle();
    lxMorphism m;
    EXPECT_EQ(g->findMatch(never.get(), &m, 1), 0);
    if (std::time(nullptr) != before) {
      // Rebuild the host for another try.
      g = host(vertices);
      continue;
    }
    compared = true;
    std::string expected;
    for (int* n = numbers.first(); n; n = numbers.next())
      expected += (expected.empty() ? "" : " ") + std::to_string(*n);
    EXPECT_EQ(vertexOrder(*g), expected);
    EXPECT_NE(expected.substr(0, 8), "1 2 3 4 ");
  }
  EXPECT_TRUE(compared);
  // A rule that matches finds an occurrence in the shuffled order.
  auto any = rule(keepOneVertex("a"));
  lxMorphism m;
  EXPECT_EQ(g->findMatch(any.get(), &m, 1), 1);
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(g->vertexCount(), 40);
}

TEST_F(VanonetMatch, CompleteMatchStartsFromTheGivenPairs) {
  auto r = rule({"a, b", "1->2", "v1-1 v2-2 e1-1", "*, *", "1->2:*"});
  auto g = host("a, b, b", "1->3");
  auto leftVertex = [&](int k) {
    for (VanonetVertex** v = r->leftGraph()->vertices().first(); v;
         v = r->leftGraph()->vertices().next())
      if (intAttribute(*v, "k") == k) return *v;
    return static_cast<VanonetVertex*>(nullptr);
  };
  auto hostVertex = [&](int n) {
    for (VanonetVertex** v = g->vertices().first(); v; v = g->vertices().next())
      if (intAttribute(*v, "n") == n) return *v;
    return static_cast<VanonetVertex*>(nullptr);
  };
  auto pairOf = [](VanonetVertex* a, VanonetVertex* b) {
    return std::make_pair(reinterpret_cast<std::uintptr_t>(a),
                          reinterpret_cast<std::uintptr_t>(b));
  };
  // The fixed host vertex lacks the edge: the edge step fails, and the
  // match keeps the given pair.
  lxMorphism m;
  auto p = pairOf(leftVertex(2), hostVertex(2));
  m.putVertexPair(p.first, p.second);
  EXPECT_EQ(g->completeMatch(r.get(), &m), 0);
  EXPECT_EQ(matchText(m), "k2=n2");
  // The paired vertex went to the front of the left-hand side.
  EXPECT_EQ(intAttribute(*r->leftGraph()->vertices().first(), "k"), 2);

  lxMorphism fits;
  p = pairOf(leftVertex(2), hostVertex(3));
  fits.putVertexPair(p.first, p.second);
  EXPECT_EQ(g->completeMatch(r.get(), &fits), 1);
  EXPECT_EQ(matchText(fits), "k1=n1 k2=n3 e1=n1");

  // A given pair that joins elements of neither graph is refused.
  Vanonet other;
  lxMorphism foreign;
  p = pairOf(leftVertex(1), other.addVertex());
  foreign.putVertexPair(p.first, p.second);
  EXPECT_EQ(g->completeMatch(r.get(), &foreign), 0);
}

TEST_F(VanonetMatch, EveryOccurrenceInTheOrderOfTheSearch) {
  auto r = rule({"a, a", "1->2", "v1-1 v2-2 e1-1", "*, *", "1->2:*"});
  auto g = host("a, a", "1->2, 2->1");
  lxList<lxMorphism> all = g->findAllMatches(r->leftGraph());
  std::string text;
  for (lxMorphism* m = all.first(); m; m = all.next()) text += "[" + matchText(*m) + "]";
  EXPECT_EQ(text, "[k1=n1 k2=n2 e1=n1][k1=n2 k2=n1 e1=n2]");
  // Neither the dangling condition nor a condition is tested.
  auto deleting = rule({"a=x", "", "", "", "", "x.n > 5"});
  EXPECT_EQ(g->findAllMatches(deleting->leftGraph()).count(), 2);
  EXPECT_EQ(g->findAllMatches(nullptr).count(), 0);
}

TEST_F(VanonetMatch, TheGreedyEdgeStepTakesTheFirstFreeParallelEdge) {
  auto r = rule({"-, -", "1->2:x, 1->2:y", "", "", ""});
  auto swapped = host("-, -", "1->2:y, 1->2:x");
  EXPECT_EQ(swapped->findAllMatches(r->leftGraph()).count(), 0);
  auto inOrder = host("-, -", "1->2:x, 1->2:y");
  EXPECT_EQ(inOrder->findAllMatches(r->leftGraph()).count(), 1);
  // The main search backtracks over the parallel edges instead.
  auto kept = rule({"-, -", "1->2:x, 1->2:y", "v1-1 v2-2 e1-1 e2-2", "*, *",
                    "1->2:*, 1->2:*"});
  EXPECT_EQ(found(*swapped, *kept), "k1=n1 k2=n2 e1=n2 e2=n1");
}

TEST_F(VanonetMatch, Isomorphism) {
  auto triangle = host("a, b, c", "1->2, 2->3, 3->1");
  auto turned = host("c, a, b", "2->3, 3->1, 1->2");
  auto reversed = host("a, b, c", "2->1, 3->2, 1->3");
  auto wildcards = starred("star, star, star", "1->2, 2->3, 3->1");
  auto bigger = host("a, b, c, d", "1->2, 2->3, 3->1");
  auto fewerEdges = host("a, b, c", "1->2, 2->3");
  EXPECT_EQ(triangle->isIsomorphic(turned.get()), 1);
  EXPECT_EQ(triangle->isIsomorphic(reversed.get()), 0);
  EXPECT_EQ(triangle->isIsomorphic(wildcards.get()), 0);
  EXPECT_EQ(triangle->isIsomorphic(bigger.get()), 0);
  EXPECT_EQ(triangle->isIsomorphic(fewerEdges.get()), 0);
  EXPECT_EQ(triangle->isIsomorphic(nullptr), 0);
  Vanonet empty;
  Vanonet alsoEmpty;
  EXPECT_EQ(empty.isIsomorphic(&alsoEmpty), 1);
}

TEST_F(VanonetMatch, SubgraphWithWildcards) {
  auto g = host("a, b, c", "1->3, 1->2");
  auto pattern = starred("star, b", "1->2");
  lxMorphism m;
  EXPECT_EQ(g->matchSubgraph(pattern.get(), &m), 1);
  EXPECT_EQ(m.count(), 2);
  EXPECT_EQ(m.edgePairs().count(), 1);
  auto absent = starred("b, star", "1->2");
  EXPECT_EQ(g->matchSubgraph(absent.get(), &m), 0);
  EXPECT_EQ(m.count(), 0);
}

// The search goes a level deeper for each left-hand vertex and edge. Run on
// a 4 MiB stack with little more than its reserve (a quarter of it) left, a
// search as deep as a path of 5,000 vertices ends on an exception, the match
// empty, instead of overrunning the stack; in a child process, which such an
// overrun would end.
TEST_F(VanonetMatch, ASearchDeeperThanTheStackLeftEndsOnAnException) {
  std::string vertices;
  std::string edges;
  for (int i = 1; i <= 5000; ++i) {
    vertices += (i > 1 ? ",v" : "v") + std::to_string(i);
    if (i > 1) edges += (i > 2 ? "," : "") + std::to_string(i - 1) + "->" + std::to_string(i);
  }
  auto r = rule({vertices, edges, "v1-1", "*", "", ""});
  auto g = host(vertices, edges);
  struct search {
    Vanonet* host;
    VanonetRule* rule;
    std::string result;
    static void* run(void* object) {
      auto* s = static_cast<search*>(object);
      pthread_attr_t attributes;
      void* lowest = nullptr;
      std::size_t size = 0;
      pthread_getattr_np(pthread_self(), &attributes);
      pthread_attr_getstack(&attributes, &lowest, &size);
      pthread_attr_destroy(&attributes);
      // Down to the reserve and 16 KiB above it.
      char here;
      const std::uintptr_t left =
          reinterpret_cast<std::uintptr_t>(&here) - reinterpret_cast<std::uintptr_t>(lowest);
      const std::uintptr_t keep = size / 4 + (16 << 10);
      char* used = static_cast<char*>(alloca(left > keep ? left - keep : 1));
      used[0] = 0;
      asm volatile("" : : "r"(used) : "memory");
      lxMorphism match;
      try {
        s->result = s->host->findMatch(s->rule, &match, 0) ? "found" : "none";
      } catch (...) {
        s->result = match.count() == 0 ? "thrown, match empty" : "thrown, pairs left";
      }
      return nullptr;
    }
  } work{g.get(), r.get(), ""};
  const childProcess::child child = childProcess::startChild([&] {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{4} << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, search::run, &work) != 0) return std::string("no thread");
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return work.result;
  });
  const std::unique_ptr<std::string> result = childProcess::finishChild(child);
  ASSERT_NE(result, nullptr) << "the search overran the stack";
  EXPECT_EQ(*result, "thrown, match empty");
}

}  // namespace
