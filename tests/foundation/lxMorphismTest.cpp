/*
 * Tests lxMorphism, which keeps two separate lists of source–target pairs, one for vertices and
 * one for edges. Each list has a guarded add, an unguarded put, lookups by source, by target or by
 * either, removal and a first/next cursor. The helpers below walk a list with that cursor so that
 * whole lists can be compared in order. The tests expect the newest pair first, copies that share
 * no pairs with their original, and lookups that leave a walk in progress undisturbed.
 */
#include "lxMorphism.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using pairs = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;

// Element references of the fixtures: any distinct integers do.
constexpr std::uintptr_t a = 0x10, b = 0x20, c = 0x30, d = 0x40;

// Each call restarts the morphism's own cursor with firstVertexPair, so the result lists the
// vertex pairs newest first.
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

TEST(lxMorphism, GuardedInsertionKeepsAOneToOneCorrespondence) {
  lxMorphism m;
  EXPECT_EQ(m.addVertexPair(a, b), 1);
  EXPECT_EQ(m.addVertexPair(a, b), 0);  // the pair exists
  EXPECT_EQ(m.addVertexPair(a, c), 0);  // a is a source already
  EXPECT_EQ(m.addVertexPair(c, b), 0);  // b is a target already
  EXPECT_EQ(vertexPairs(m), (pairs{{a, b}}));
  EXPECT_EQ(m.isInjective(), 1);

  // put skips the one-to-one guard, so {c,b} goes in front beside {a,b}. Two vertex pairs now
  // share target b, which makes isInjective return 0.
  EXPECT_EQ(m.putVertexPair(c, b), 1);
  EXPECT_EQ(vertexPairs(m), (pairs{{c, b}, {a, b}}));
  EXPECT_EQ(m.isInjective(), 0);
}

TEST(lxMorphism, EdgePairsHaveTheirOwnListAndGuard) {
  lxMorphism m;
  EXPECT_EQ(m.addVertexPair(a, b), 1);
  EXPECT_EQ(m.addEdgePair(a, b), 1);  // the vertex pairs do not interfere
  EXPECT_EQ(m.addEdgePair(a, c), 0);
  EXPECT_EQ(m.addEdgePair(c, b), 0);
  EXPECT_EQ(m.putEdgePair(c, b), 1);
  // count() counts vertex pairs only; the two edge pairs show up only through edgePairs().
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(m.edgePairs().count(), 2);
  // Two edge pairs with one target leave the morphism injective.
  EXPECT_EQ(m.isInjective(), 1);
  EXPECT_EQ(m.hasEdgePair(c, b), 1);
  EXPECT_EQ(m.hasEdgePair(b, c), 0);
  EXPECT_EQ(m.hasVertexPair(a, b), 1);
  EXPECT_EQ(m.hasVertexPair(c, b), 0);
}

// The order checked here is the reverse of insertion: {c,d} was added last, so it comes first.
TEST(lxMorphism, NewestPairsComeFirstAndCopiesKeepTheOrder) {
  lxMorphism m;
  m.addVertexPair(a, b);
  m.addVertexPair(c, d);
  m.addEdgePair(a, b);
  m.addEdgePair(c, d);
  EXPECT_EQ(vertexPairs(m), (pairs{{c, d}, {a, b}}));

  lxMorphism copy(m);
  EXPECT_EQ(vertexPairs(copy), vertexPairs(m));
  EXPECT_EQ(edgePairs(copy), edgePairs(m));
  // The copy is independent.
  copy.vertexBySource(a)->target = d;
  EXPECT_EQ(m.vertexBySource(a)->target, b);

  lxMorphism assigned;
  assigned.addVertexPair(d, d);
  // Assignment drops the {d,d} pair that was already there and takes m's lists in m's order.
  assigned = m;
  EXPECT_EQ(vertexPairs(assigned), vertexPairs(m));
  EXPECT_EQ(edgePairs(assigned), edgePairs(m));
}

TEST(lxMorphism, RemovalTakesTheFirstPairTouchingTheElement) {
  lxMorphism m;
  m.addVertexPair(a, b);
  m.addVertexPair(b, c);
  // The list is {b,c},{a,b}, and b touches both pairs. Only the first match, {b,c}, goes, and the
  // second call then removes {a,b}.
  EXPECT_EQ(m.removeVertex(b), 1);
  EXPECT_EQ(vertexPairs(m), (pairs{{a, b}}));
  EXPECT_EQ(m.removeVertex(d), 0);
  EXPECT_EQ(m.removeVertex(b), 1);
  EXPECT_EQ(m.count(), 0);

  m.addEdgePair(a, b);
  m.addEdgePair(c, d);
  EXPECT_EQ(m.removeEdge(a), 1);
  EXPECT_EQ(edgePairs(m), (pairs{{c, d}}));
  m.addVertexPair(a, b);
  m.clearEdgePairs();
  EXPECT_EQ(m.edgePairs().count(), 0);
  EXPECT_EQ(m.count(), 1);
  m.addEdgePair(a, b);
  m.clear();
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.edgePairs().count(), 0);
}

TEST(lxMorphism, LookupsFindTheFirstFittingPair) {
  lxMorphism m;
  m.addVertexPair(a, b);
  m.addVertexPair(c, d);
  m.addEdgePair(b, a);
  ASSERT_NE(m.vertexBySource(a), nullptr);
  EXPECT_EQ(m.vertexBySource(a)->target, b);
  EXPECT_EQ(m.vertexByTarget(d)->source, c);
  EXPECT_EQ(m.vertexBySource(b), nullptr);
  EXPECT_EQ(m.vertexByTarget(a), nullptr);
  // findVertex matches a source or a target. In {c,d},{a,b}, b is found as the target of {a,b}, so
  // the pair's source is a.
  EXPECT_EQ(m.findVertex(b)->source, a);
  EXPECT_EQ(m.findVertex(c)->target, d);
  EXPECT_EQ(m.edgeBySource(b)->target, a);
  EXPECT_EQ(m.edgeByTarget(a)->source, b);
  EXPECT_EQ(m.findEdge(a)->source, b);
  EXPECT_EQ(m.edgeBySource(a), nullptr);

  // A pair found may be changed in place.
  m.vertexBySource(a)->target = 0x99;
  EXPECT_EQ(m.hasVertexPair(a, 0x99), 1);
}

TEST(lxMorphism, LookupsLeaveTheIterationWhereItWas) {
  lxMorphism m;
  m.addVertexPair(a, b);
  m.addVertexPair(c, d);
  m.addVertexPair(d, a);
  m.addEdgePair(a, b);
  m.addEdgePair(c, d);

  pairs seen;
  for (lxPair* p = m.firstVertexPair(); p; p = m.nextVertexPair()) {
    seen.emplace_back(p->source, p->target);
    EXPECT_NE(m.findVertex(a), nullptr);
    EXPECT_NE(m.vertexBySource(a), nullptr);
    // A failed lookup scans the whole list. The loop still sees all three pairs, so lookups keep
    // no position in the iteration cursor.
    EXPECT_EQ(m.vertexByTarget(0x77), nullptr);  // runs the whole list
  }
  EXPECT_EQ(seen, (pairs{{d, a}, {c, d}, {a, b}}));

  pairs seenEdges;
  for (lxPair* p = m.firstEdgePair(); p; p = m.nextEdgePair()) {
    seenEdges.emplace_back(p->source, p->target);
    EXPECT_NE(m.findEdge(b), nullptr);
    EXPECT_EQ(m.edgeByTarget(0x77), nullptr);
  }
  EXPECT_EQ(seenEdges, (pairs{{c, d}, {a, b}}));
}

TEST(lxMorphism, OverlapComparesTargetsOnly) {
  lxMorphism first, second;
  first.addVertexPair(a, 0x100);
  second.addVertexPair(a, 0x200);  // same left element, other host vertex
  EXPECT_EQ(first.overlaps(&second), 0);
  EXPECT_EQ(second.overlaps(&first), 0);

  first.addEdgePair(b, 0x300);
  second.addEdgePair(c, 0x300);  // one shared host edge
  EXPECT_EQ(first.overlaps(&second), 1);
  EXPECT_EQ(second.overlaps(&first), 1);

  lxMorphism third;
  third.addVertexPair(d, 0x100);
  // third's vertex target 0x100 equals a vertex target of first; the sources d and a do not
  // matter.
  EXPECT_EQ(third.overlaps(&first), 1);
  // A vertex target does not meet an edge target of the same value.
  lxMorphism edgeOnly;
  edgeOnly.addEdgePair(a, 0x100);
  EXPECT_EQ(edgeOnly.overlaps(&first), 0);
}

// An empty morphism counts as injective and overlaps nothing, not even a null morphism. Every
// lookup, removal and cursor call returns null or 0.
TEST(lxMorphism, EmptyMorphism) {
  lxMorphism empty, other;
  other.addVertexPair(a, b);
  other.addEdgePair(a, b);
  EXPECT_EQ(empty.isInjective(), 1);
  EXPECT_EQ(empty.overlaps(&other), 0);
  EXPECT_EQ(other.overlaps(&empty), 0);
  EXPECT_EQ(empty.overlaps(nullptr), 0);
  EXPECT_EQ(empty.vertexBySource(a), nullptr);
  EXPECT_EQ(empty.vertexByTarget(a), nullptr);
  EXPECT_EQ(empty.findVertex(a), nullptr);
  EXPECT_EQ(empty.edgeBySource(a), nullptr);
  EXPECT_EQ(empty.edgeByTarget(a), nullptr);
  EXPECT_EQ(empty.findEdge(a), nullptr);
  EXPECT_EQ(empty.removeVertex(a), 0);
  EXPECT_EQ(empty.removeEdge(a), 0);
  EXPECT_EQ(empty.firstVertexPair(), nullptr);
  EXPECT_EQ(empty.nextVertexPair(), nullptr);
  EXPECT_EQ(empty.firstEdgePair(), nullptr);
}

}  // namespace
