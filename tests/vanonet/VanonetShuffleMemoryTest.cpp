// The shuffle of a graph's vertex list when memory runs out. This program's
// allocator counts its calls and fails the one it is told to. For each n,
// the n-th allocation of one shuffle fails: the shuffle throws
// std::bad_alloc, and the graph is as it was (its vertices walked in the same
// order, the cursor where it was), the generator has drawn nothing since the
// shuffle reseeded it, and the next shuffle in the same second puts the
// vertices in the order the list's own shuffle gives.

#include "failingAllocator.h"
#include "Vanonet.h"

#include "exprRandom.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <vector>

using namespace failingAllocator;

namespace {

std::vector<VanonetVertex*> listOf(lxList<VanonetVertex*>& list) {
  std::vector<VanonetVertex*> out;
  lxListNode<VanonetVertex*>* cursor = list.getCursor();
  for (VanonetVertex** v = list.first(); v; v = list.next()) out.push_back(*v);
  list.setCursor(cursor);
  return out;
}

TEST(VanonetShuffleMemory, AFailingAllocationLeavesGraphRecordAndGeneratorAsTheyWere) {
  // The first exception of a process makes the unwinder read its tables,
  // which allocates: done here once, before any allocation fails.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  // What was done to the graph before the shuffle; the graphs have more
  // vertices than a shuffle draws without memory of its own.
  const struct {
    const char* what;
    std::function<void(Vanonet&, std::vector<VanonetVertex*>&)> before;
  } cases[] = {
      {"a graph never shuffled", [](Vanonet&, std::vector<VanonetVertex*>&) {}},
      {"a graph shuffled before, vertices deleted since",
       [](Vanonet& g, std::vector<VanonetVertex*>& v) {
         g.shuffleVertices();
         for (int i = 0; i < 40; i += 3) g.deleteVertex(v[static_cast<std::size_t>(i)]);
       }},
      {"a graph shuffled before, then many vertices added",
       [](Vanonet& g, std::vector<VanonetVertex*>&) {
         g.shuffleVertices();
         for (int i = 0; i < 1500; ++i) g.addVertex();
       }},
      {"a graph whose list was sorted",
       [](Vanonet& g, std::vector<VanonetVertex*>&) {
         g.vertices().sort([](VanonetVertex** a, VanonetVertex** b) { return *a > *b ? 1 : 0; });
       }},
  };
  for (const auto& c : cases) {
    bool done = false;
    for (long n = 0; !done && n < 100; ++n) {
      const std::string what = std::string(c.what) + ", allocation " + std::to_string(n);
      for (int attempt = 0; attempt < 5; ++attempt) {
        Vanonet g;
        std::vector<VanonetVertex*> v;
        for (int i = 0; i < 700; ++i) v.push_back(g.addVertex());
        c.before(g, v);
        // The cursor on a vertex in the middle.
        g.vertices().at(200);
        const lxListNode<VanonetVertex*>* cursor = g.vertices().getCursor();
        const std::vector<VanonetVertex*> order = listOf(g.vertices());
        lxList<VanonetVertex*> plain;
        for (VanonetVertex* x : order) plain.append(x);

        const std::time_t before = std::time(nullptr);
        hasFailed = false;
        toFail = n;
        bool threw = false;
        try {
          g.shuffleVertices();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        toFail = -1;
        // The generator as the shuffle's reseeding left it.
        const int next = exprRand();
        exprSeedRandom();
        const int fresh = exprRand();
        if (hasFailed) {
          ASSERT_TRUE(threw) << what;
          EXPECT_EQ(g.vertices().getCursor(), cursor) << what;
          EXPECT_EQ(listOf(g.vertices()), order) << what;
          g.shuffleVertices();
        } else {
          ASSERT_FALSE(threw) << what;
          done = true;
        }
        plain.shuffle();
        if (std::time(nullptr) != before) continue;
        if (hasFailed) {
          EXPECT_EQ(next, fresh) << what << ": the generator drew";
        }
        EXPECT_EQ(listOf(g.vertices()), listOf(plain)) << what;
        EXPECT_EQ(g.vertices().getCursor(), nullptr) << what;
        break;
      }
    }
    EXPECT_TRUE(done) << c.what;
  }
}

}  // namespace
