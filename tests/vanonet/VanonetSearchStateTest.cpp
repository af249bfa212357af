// The working storage that a graph keeps from one match search and one
// randomised application to the next: a search or an application that
// starts while another one runs on the same graph (a listener's) works in
// storage of its own, so the match being announced stays as it was, and
// applications made again and again give what fresh ones give.

#include "VanonetMatchTestSupport.h"
#include "eventListener.h"

#include <functional>
#include <string>
#include <utility>

namespace {

using namespace matchTest;

// The pairs of a match, newest first, as the numbers of their host
// elements' ends.
std::string pairsOf(lxMorphism& match) {
  std::string out;
  for (lxPair* p = match.firstVertexPair(); p; p = match.nextVertexPair())
    out += vertexText(reinterpret_cast<VanonetVertex*>(p->target)) + " ";
  for (lxPair* p = match.firstEdgePair(); p; p = match.nextEdgePair()) {
    auto* e = reinterpret_cast<VanonetEdge*>(p->target);
    out += vertexText(e->source()) + ">" + vertexText(e->target()) + " ";
  }
  return out;
}

// Calls the action with the match when it hears that a rule matched.
class matchedListener : public eventListener {
 public:
  explicit matchedListener(std::function<void(lxMorphism&)> action)
      : m_action(std::move(action)) {}
  void notify(int code, void*, void* match, void*, void*) override {
    if (code == 2000) m_action(*static_cast<lxMorphism*>(match));
  }

 private:
  std::function<void(lxMorphism&)> m_action;
};

using VanonetSearchState = Fixture;

TEST_F(VanonetSearchState, RulesAppliedWhileAnOccurrenceIsAnnouncedLeaveItsMatchAlone) {
  // The outer rule relabels a path a->b->c, the inner one relabels q to r
  // at the end of an edge p->q: both searches pair vertices through edges.
  auto outer = rule({"a, b, c", "1->2, 2->3", "v1-1 v2-2 v3-3", "A, B, C", "1->2, 2->3"});
  auto inner = rule({"p, q", "1->2", "v1-1 v2-2", "p, r", "1->2"});
  auto g = host("a, b, c, p, q, p, q, p, q", "1->2, 2->3, 4->5, 6->7, 8->9");
  // An application first, so that the graph keeps storage for the next.
  ASSERT_EQ(g->applyRule(inner.get(), 1, nullptr), 0);
  std::string before, after, statuses;
  matchedListener listener([&](lxMorphism& match) {
    before = pairsOf(match);
    statuses += std::to_string(g->applyRule(inner.get(), 1, nullptr));
    after = pairsOf(match);
  });
  ASSERT_EQ(g->applyRule(outer.get(), 1, &listener), 0);
  EXPECT_EQ(statuses, "0");
  // The three vertices and two edges of the path, as they were.
  EXPECT_EQ(before.size(), std::string("a#1 b#2 c#3 a#1>b#2 b#2>c#3 ").size()) << before;
  EXPECT_NE(before.find("a#1>b#2"), std::string::npos) << before;
  EXPECT_EQ(after, before);
  // One p->q is left, and the inner rule takes it now.
  EXPECT_EQ(g->applyRule(inner.get(), 1, nullptr), 0);
  EXPECT_EQ(canonical(*g),
            "A#1 B#2 C#3 p#4 p#6 p#8 r#5 r#7 r#9 | A#1->B#2 B#2->C#3 p#4->r#5 "
            "p#6->r#7 p#8->r#9");
  EXPECT_EQ(g->applyRule(inner.get(), 1, nullptr), 3);
}

}  // namespace
