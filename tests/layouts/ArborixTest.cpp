// The tree layout: the tree below the first vertex without in-edges, placed
// by levels 2.0 apart, leaves 1.75 apart from x 0.0 in the order of a
// depth-first walk, inner vertices centred over their children.

#include "layoutTestSupport.h"

namespace {

using position = std::vector<double>;

class arborix : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin.loaded()) << plugin.error(); }
  layoutPlugin plugin{ZELTO_ARBORIX_FILE};
};

TEST_F(arborix, LeavesSideBySideUnderACentredRoot) {
  Vanonet g;
  VanonetVertex* r = addVertex(g, "r", {9.0, 9.0, 9.0});
  VanonetVertex* b = addVertex(g, "b", {9.0, 9.0, 9.0});
  VanonetVertex* c = addVertex(g, "c", {9.0, 9.0, 9.0});
  g.addEdge(r, b);
  g.addEdge(r, c);
  recordingListener listener;

  plugin.complete(&g, &listener);

  EXPECT_EQ(positionOf(r), (position{0.875, 0.0, 0.0}));
  EXPECT_EQ(positionOf(b), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(c), (position{1.75, 2.0, 0.0}));
  ASSERT_EQ(listener.codes(), (std::vector<int>{6002}));
  lxGraph* host = &g;
  EXPECT_EQ(listener.events[0].p1, static_cast<void*>(host));
  EXPECT_EQ(listener.events[0].p2, nullptr);

  // The incremental form is the same layout with the listener passed on;
  // a second layout starts its row of leaves at 0.0 again.
  auto incremental = plugin.function<lyIncrementalFn>("lyIncrementalLayout");
  incremental(&g, nullptr, &listener);
  EXPECT_EQ(positionOf(c), (position{1.75, 2.0, 0.0}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002, 6002}));
}

TEST_F(arborix, ChainsAndSingleRoots) {
  Vanonet g;
  VanonetVertex* r = addVertex(g, "r", {3.0, 3.0, 3.0});
  VanonetVertex* a = addVertex(g, "a", {3.0, 3.0, 3.0});
  VanonetVertex* b = addVertex(g, "b", {3.0, 3.0, 3.0});
  g.addEdge(r, a);
  g.addEdge(a, b);
  plugin.complete(&g, nullptr);
  EXPECT_EQ(positionOf(r), (position{0.0, 0.0, 0.0}));
  EXPECT_EQ(positionOf(a), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(b), (position{0.0, 4.0, 0.0}));

  Vanonet single;
  VanonetVertex* only = addVertex(single, "only", {3.0, 4.0, 5.0});
  plugin.complete(&single, nullptr);
  EXPECT_EQ(positionOf(only), (position{0.0, 0.0, 0.0}));
}

// A deep tree is walked without exhausting the stack.
TEST_F(arborix, ALongChain) {
  const int length = 200000;
  Vanonet g;
  VanonetVertex* previous = nullptr;
  std::vector<VanonetVertex*> chain;
  for (int i = 0; i < length; ++i) {
    VanonetVertex* v = addVertex(g, "v", {1.0, 1.0, 1.0});
    if (previous) g.addEdge(previous, v);
    chain.push_back(v);
    previous = v;
  }
  recordingListener listener;
  plugin.complete(&g, &listener);
  EXPECT_EQ(positionOf(chain.back()), (position{0.0, 2.0 * (length - 1), 0.0}));
  EXPECT_EQ(positionOf(chain[1]), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));
}

TEST_F(arborix, OnlyTheFirstRootsTreeIsPlaced) {
  Vanonet g;
  VanonetVertex* a = addVertex(g, "a", {5.0, 5.0, 5.0});
  VanonetVertex* r = addVertex(g, "r", {5.0, 5.0, 5.0});
  VanonetVertex* r2 = addVertex(g, "r2", {6.0, 6.0, 6.0});
  VanonetVertex* c2 = addVertex(g, "c2", {7.0, 7.0, 7.0});
  g.addEdge(r, a);
  g.addEdge(r2, c2);
  plugin.complete(&g, nullptr);
  EXPECT_EQ(positionOf(r), (position{0.0, 0.0, 0.0}));
  EXPECT_EQ(positionOf(a), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(r2), (position{6.0, 6.0, 6.0}));
  EXPECT_EQ(positionOf(c2), (position{7.0, 7.0, 7.0}));
}

// s hangs below p and q. Its level follows its first in-edge's source q,
// which the walk has not placed yet when p reaches s, so q lends its old y.
// s is placed under p and counts only for p; q still divides by both of its
// out-edges.
TEST_F(arborix, AVertexWithTwoParents) {
  Vanonet g;
  VanonetVertex* r = addVertex(g, "r", {1.0, 1.0, 1.0});
  VanonetVertex* p = addVertex(g, "p", {1.0, 1.0, 1.0});
  VanonetVertex* q = addVertex(g, "q", {0.0, 10.0, 0.0});
  VanonetVertex* s = addVertex(g, "s", {1.0, 1.0, 1.0});
  VanonetVertex* t = addVertex(g, "t", {1.0, 1.0, 1.0});
  g.addEdge(r, p);
  g.addEdge(r, q);
  g.addEdge(q, s);
  g.addEdge(p, s);
  g.addEdge(q, t);
  plugin.complete(&g, nullptr);
  EXPECT_EQ(positionOf(s), (position{0.0, 12.0, 0.0}));
  EXPECT_EQ(positionOf(p), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(t), (position{1.75, 4.0, 0.0}));
  EXPECT_EQ(positionOf(q), (position{0.875, 2.0, 0.0}));
  EXPECT_EQ(positionOf(r), (position{0.4375, 0.0, 0.0}));
}

// r -> a -> b -> a: the walk places a and b once each and ends. When b is
// centred, a still has its old x.
TEST_F(arborix, ACycleBelowTheRootEnds) {
  Vanonet g;
  VanonetVertex* r = addVertex(g, "r", {1.0, 1.0, 1.0});
  VanonetVertex* a = addVertex(g, "a", {5.0, 5.0, 5.0});
  VanonetVertex* b = addVertex(g, "b", {1.0, 1.0, 1.0});
  g.addEdge(r, a);
  g.addEdge(a, b);
  g.addEdge(b, a);
  recordingListener listener;
  plugin.complete(&g, &listener);
  EXPECT_EQ(positionOf(r), (position{0.0, 0.0, 0.0}));
  EXPECT_EQ(positionOf(a), (position{5.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(b), (position{5.0, 4.0, 0.0}));
  EXPECT_EQ(listener.codes(), (std::vector<int>{6002}));
}

TEST_F(arborix, WithoutARootNothingChanges) {
  Vanonet cycle;
  VanonetVertex* a = addVertex(cycle, "a", {1.0, 2.0, 3.0});
  VanonetVertex* b = addVertex(cycle, "b", {4.0, 5.0, 6.0});
  cycle.addEdge(a, b);
  cycle.addEdge(b, a);
  Vanonet empty;
  recordingListener listener;
  plugin.complete(&cycle, &listener);
  plugin.complete(&empty, &listener);
  EXPECT_EQ(positionOf(a), (position{1.0, 2.0, 3.0}));
  EXPECT_EQ(positionOf(b), (position{4.0, 5.0, 6.0}));
  EXPECT_TRUE(listener.events.empty());
}

// A vertex without "position" (or with one that is no vector) is not given
// one and counts as being at 0.0; a vector shorter than three components is
// completed with zeros before it is written.
TEST_F(arborix, MissingAndShortPositions) {
  Vanonet g;
  VanonetVertex* r = addVertex(g, "r", {4.0});
  VanonetVertex* a = addVertex(g, "a");
  a->addAttribute(new lxStringAttribute("position", "(7, 7, 7)"));
  VanonetVertex* b = addVertex(g, "b", {1.0, 1.0, 1.0});
  VanonetVertex* c = addVertex(g, "c", {1.0, 1.0});
  g.addEdge(r, a);
  g.addEdge(a, b);
  g.addEdge(r, c);
  plugin.complete(&g, nullptr);
  EXPECT_EQ(positionOf(r), (position{0.875, 0.0, 0.0}));
  EXPECT_EQ(positionOf(a), position{});
  EXPECT_EQ(positionOf(b), (position{0.0, 2.0, 0.0}));
  EXPECT_EQ(positionOf(c), (position{1.75, 2.0, 0.0}));
}

}  // namespace
