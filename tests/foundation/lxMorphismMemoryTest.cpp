// The storage of a morphism's pairs when memory runs out. This program's
// allocator fails the allocation it is told to. A morphism keeps the nodes
// of the pairs it removes and takes them again for the next insertions, so
// a match that the search fills and empties again and again needs memory
// only for more pairs than it has held at once.

#include "failingAllocator.h"
#include "lxMorphism.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace failingAllocator;

namespace {

using pairs = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;

constexpr std::uintptr_t a = 0x10, b = 0x20, c = 0x30, d = 0x40, e = 0x50;

pairs vertexPairs(lxMorphism& m) {
  pairs out;
  for (lxPair* p = m.firstVertexPair(); p; p = m.nextVertexPair())
    out.emplace_back(p->source, p->target);
  return out;
}

pairs edgePairs(lxMorphism& m) {
  pairs out;
  for (lxPair* p = m.firstEdgePair(); p; p = m.nextEdgePair())
    out.emplace_back(p->source, p->target);
  return out;
}

// Runs the work with every allocation failing, and tells whether one was
// asked for.
template <class Work>
bool allocatesWith(Work work) {
  hasFailed = false;
  toFail = 0;
  work();
  toFail = -1;
  const bool asked = hasFailed;
  hasFailed = false;
  return asked;
}

TEST(lxMorphismMemory, RemovedPairsGiveTheirStorageToTheNextOnes) {
  lxMorphism m;
  ASSERT_EQ(m.putVertexPair(a, b), 1);
  ASSERT_EQ(m.putVertexPair(c, d), 1);
  ASSERT_EQ(m.putEdgePair(a, e), 1);
  // One removed by a removal, the others by clearing: three nodes kept,
  // whichever list they came from.
  ASSERT_EQ(m.removeVertex(d), 1);
  m.clear();
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.edgePairs().count(), 0);
  EXPECT_EQ(m.firstVertexPair(), nullptr);

  EXPECT_FALSE(allocatesWith([&] {
    EXPECT_EQ(m.putEdgePair(c, d), 1);
    EXPECT_EQ(m.addVertexPair(a, b), 1);
    EXPECT_EQ(m.putVertexPair(e, c), 1);
  }));
  EXPECT_EQ(vertexPairs(m), (pairs{{e, c}, {a, b}}));
  EXPECT_EQ(edgePairs(m), (pairs{{c, d}}));
  EXPECT_EQ(m.vertexBySource(a)->target, b);
  EXPECT_EQ(m.findEdge(d)->source, c);

  // A fourth pair needs memory: when there is none, it is refused and the
  // morphism stays as it was.
  EXPECT_TRUE(allocatesWith([&] { EXPECT_EQ(m.putVertexPair(d, e), 0); }));
  EXPECT_EQ(vertexPairs(m), (pairs{{e, c}, {a, b}}));
  EXPECT_EQ(m.putVertexPair(d, e), 1);
  EXPECT_EQ(vertexPairs(m), (pairs{{d, e}, {e, c}, {a, b}}));

  // Given back, the kept nodes are gone too.
  m.clear();
  m.releaseSpareNodes();
  EXPECT_TRUE(allocatesWith([&] { EXPECT_EQ(m.putVertexPair(a, b), 0); }));
  EXPECT_EQ(m.count(), 0);
}

TEST(lxMorphismMemory, ACopyHoldsThePairsButNotTheKeptStorage) {
  lxMorphism m;
  for (std::uintptr_t s : {a, b, c}) ASSERT_EQ(m.putVertexPair(s, s + 1), 1);
  ASSERT_EQ(m.removeVertex(a), 1);
  ASSERT_EQ(m.removeVertex(b), 1);
  lxMorphism copy(m);
  lxMorphism assigned;
  assigned = m;
  for (lxMorphism* other : {&copy, &assigned}) {
    EXPECT_EQ(vertexPairs(*other), (pairs{{c, c + 1}}));
    EXPECT_TRUE(allocatesWith([&] { EXPECT_EQ(other->putVertexPair(d, e), 0); }));
    EXPECT_EQ(vertexPairs(*other), (pairs{{c, c + 1}}));
  }
  // The original keeps its own.
  EXPECT_FALSE(allocatesWith([&] { EXPECT_EQ(m.putVertexPair(d, e), 1); }));
  EXPECT_EQ(vertexPairs(m), (pairs{{d, e}, {c, c + 1}}));
}

}  // namespace
