// The searches of a vertex's out-edges against a plain walk of the out-edge
// list with its cursor, on random graphs whose vertices gain and lose many
// edges (parallel edges and loops among them), so that the vertices index
// their out-edges and drop the index again: the same edges, in the same
// order, with the cursor left in the same place.

#include "Vanonet.h"
#include "VanonetMatchSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using EdgeNode = VanonetVertex::EdgeNode;
using vanonetMatchSupport::headOf;

// The searches as walks of the list from its cursor.
VanonetEdge* plainNext(lxList<VanonetEdge*>& list, const VanonetVertex* w) {
  for (VanonetEdge** p = list.next(); p; p = list.next())
    if ((*p)->target() == w) return *p;
  return nullptr;
}

VanonetEdge* plainFirst(lxList<VanonetEdge*>& list, const VanonetVertex* w) {
  for (VanonetEdge** p = list.first(); p; p = list.next())
    if ((*p)->target() == w) return *p;
  return nullptr;
}

int plainCount(lxList<VanonetEdge*>& list, const VanonetVertex* w) {
  int found = 0;
  for (EdgeNode* n = headOf(list); n; n = n->next)
    if ((*n->element)->target() == w) ++found;
  return found;
}

std::vector<VanonetEdge*> entries(lxList<VanonetEdge*>& list) {
  std::vector<VanonetEdge*> out;
  for (EdgeNode* n = headOf(list); n; n = n->next) out.push_back(*n->element);
  return out;
}

class comparison {
 public:
  explicit comparison(std::mt19937& random) : m_random(random) {}

  // findNextEdgeTo from the cursor as it stands, against the plain walk.
  void next(VanonetVertex* u, const VanonetVertex* w) {
    lxList<VanonetEdge*>& list = u->outEdges();
    EdgeNode* before = list.getCursor();
    VanonetEdge* expected = plainNext(list, w);
    EdgeNode* expectedCursor = list.getCursor();
    list.setCursor(before);
    ASSERT_EQ(u->findNextEdgeTo(w), expected);
    ASSERT_EQ(list.getCursor(), expectedCursor);
  }

  // Every search of u's out-edges for w, each from where the one before
  // left the cursor, compared with the plain walk from the same cursor.
  void searches(VanonetVertex* u, const VanonetVertex* w,
                const std::vector<VanonetVertex*>& others) {
    lxList<VanonetEdge*>& list = u->outEdges();
    const int count = plainCount(list, w);
    EdgeNode* before = list.getCursor();
    ASSERT_EQ(u->hasEdgeTo(w), count >= 1 ? 1 : 0);
    ASSERT_EQ(u->hasParallelEdgesTo(w), count >= 2 ? 1 : 0);
    ASSERT_EQ(list.getCursor(), before);

    // The walk without the cursor.
    std::vector<EdgeNode*> nodes;
    for (EdgeNode* n = u->firstOutNodeTo(w); n; n = u->nextOutNodeTo(n, w))
      nodes.push_back(n);
    ASSERT_EQ(list.getCursor(), before);
    ASSERT_EQ(static_cast<int>(nodes.size()), count);

    // findEdgeTo, then findNextEdgeTo now and then for another target or
    // from a cursor put elsewhere, until the walk runs out.
    VanonetEdge* expected = plainFirst(list, w);
    EdgeNode* expectedCursor = list.getCursor();
    list.setCursor(before);
    ASSERT_EQ(u->findEdgeTo(w), expected);
    ASSERT_EQ(list.getCursor(), expectedCursor);
    ASSERT_EQ(expected != nullptr ? nodes.front() : nullptr, expectedCursor);
    for (int step = 0; step < count + 2; ++step) {
      const VanonetVertex* target = w;
      switch (m_random() % 8) {
        case 0:
          target = others[m_random() % others.size()];
          break;
        case 1:
          list.at(static_cast<int>(m_random() % (list.count() + 1)));
          break;
        case 2:
          list.setCursor(nullptr);
          break;
        default:
          break;
      }
      next(u, target);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // The searches on some vertex pairs of g, every vertex as source.
  void searchesIn(Vanonet& g, const VanonetVertex* foreign) {
    std::vector<VanonetVertex*> vs;
    for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
      vs.push_back(*v);
    std::vector<VanonetVertex*> targets = vs;
    targets.push_back(const_cast<VanonetVertex*>(foreign));
    for (VanonetVertex* u : vs)
      for (int k = 0; k < 3; ++k) {
        searches(u, targets[m_random() % targets.size()], targets);
        if (::testing::Test::HasFatalFailure()) return;
      }
  }

 private:
  std::mt19937& m_random;
};

// A few vertices; edges are added mostly from the first two and to a few
// targets, so those get long out-edge lists with many parallel edges and
// loops, then removed again, in turns. Every out-edge list must hold its
// edges in the order of attachment, and every search agree with the plain
// walk, on the graph and on its clones.
TEST(VanonetVertex, IndexedSearchesAgreeWithTheListWalk) {
  std::mt19937 random(31);
  comparison compare(random);
  Vanonet foreignGraph;
  const VanonetVertex* foreign = foreignGraph.addVertex();
  int indexedSizes = 0;
  for (int round = 0; round < 12; ++round) {
    Vanonet g;
    std::vector<VanonetVertex*> vs;
    const int n = 3 + static_cast<int>(random() % 4);
    for (int i = 0; i < n; ++i) vs.push_back(g.addVertex());
    // The expected out-edge lists.
    std::vector<std::vector<VanonetEdge*>> out(vs.size());
    auto position = [&](VanonetVertex* v) {
      std::size_t i = 0;
      while (vs[i] != v) ++i;
      return i;
    };
    // The share of additions, in tenths, phase by phase: the long lists
    // grow past the size at which they are indexed and shrink below the
    // size at which the index goes, and back.
    for (const unsigned adding : {9u, 4u, 8u, 1u, 9u, 5u, 2u}) {
      for (int step = 0; step < 200; ++step) {
        if (random() % 10 < adding) {
          VanonetVertex* s = vs[random() % 4 == 0 ? random() % vs.size() : random() % 2];
          VanonetVertex* t = vs[random() % vs.size()];
          out[position(s)].push_back(g.addEdge(s, t));
        } else if (g.edgeCount() > 0) {
          // Mostly an edge of a long list, at any place in it.
          const std::size_t i = random() % 2;
          std::vector<VanonetEdge*>& from = out[i];
          if (from.empty()) continue;
          const std::size_t k = random() % from.size();
          VanonetEdge* e = from[k];
          // An edge that is no entry of the list is not removed, and the
          // walk of the list is at its end.
          if (!out[1 - i].empty() && random() % 4 == 0) {
            vs[i]->outEdges().first();
            ASSERT_EQ(vs[i]->removeOutEdge(out[1 - i].front()), 0);
            ASSERT_EQ(vs[i]->outEdges().next(), nullptr);
          }
          // After a removal the walk of the list goes on with the entry
          // after the removed one, and so does a search.
          ASSERT_EQ(g.removeEdge(e), 1);
          lxList<VanonetEdge*>& list = vs[i]->outEdges();
          EdgeNode* removedAt = list.getCursor();
          VanonetEdge** following = list.next();
          ASSERT_EQ(following ? *following : nullptr,
                    k + 1 < from.size() ? from[k + 1] : nullptr);
          list.setCursor(removedAt);
          compare.next(vs[i], vs[random() % vs.size()]);
          if (HasFatalFailure()) return;
          from.erase(from.begin() + static_cast<std::ptrdiff_t>(k));
        }
        if (step % 10 == 0) {
          for (std::size_t i = 0; i < vs.size(); ++i)
            ASSERT_EQ(entries(vs[i]->outEdges()), out[i]) << "round " << round;
          compare.searchesIn(g, foreign);
          if (HasFatalFailure()) return;
          if (vs[0]->outDegree() >= 32 || vs[1]->outDegree() >= 32) ++indexedSizes;
        }
      }
      // A clone answers as the original does.
      std::unique_ptr<lxGraph> copy(g.clone());
      ASSERT_NE(copy, nullptr);
      compare.searchesIn(static_cast<Vanonet&>(*copy), foreign);
      if (HasFatalFailure()) return;
    }
  }
  // Long lists were searched, not only short ones.
  EXPECT_GT(indexedSizes, 40);
}

}  // namespace
