// The vertex list of a graph as seen through a reference taken before the
// graph shuffled it (shuffleVertices, or a randomised rule application,
// which shuffles first): every operation of the list sees the shuffled
// order, exactly as the list's own shuffle followed by the same changes
// gives it on a plain list of the same vertices.

#include "VanonetMatchTestSupport.h"
#include "exprRandom.h"
#include "lxShuffleOrder.h"
#include "shuffleSeedTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace matchTest;

using labels = std::vector<std::string>;
using vertexList = lxList<VanonetVertex*>;

std::string labelOf(VanonetVertex** v) { return v ? str((*v)->label()) : "(none)"; }

// Where the cursor is: on no vertex, before the first or on one.
std::string cursorText(vertexList& list) {
  lxListNode<VanonetVertex*>* at = list.getCursor();
  if (at == nullptr) return "(null)";
  if (at == reinterpret_cast<lxListNode<VanonetVertex*>*>(~std::uintptr_t{0}))
    return "(before the first)";
  return "on " + labelOf(at->element);
}

labels walk(vertexList& list) {
  labels out;
  for (VanonetVertex** v = list.first(); v; v = list.next()) out.push_back(labelOf(v));
  return out;
}

// The ways of looking at a list; each is the first look after the changes.
const struct {
  const char* what;
  std::function<labels(vertexList&)> look;
} ways[] = {
    {"a walk", walk},
    {"a walk backwards",
     [](vertexList& l) {
       labels out;
       for (VanonetVertex** v = l.last(); v; v = l.previous()) out.push_back(labelOf(v));
       return out;
     }},
    {"the count and the first and last",
     [](vertexList& l) {
       labels out{std::to_string(l.count()), std::to_string(l.isEmpty())};
       out.push_back(labelOf(l.first()));
       out.push_back(labelOf(l.last()));
       return out;
     }},
    {"positions from both ends, and the cursor after each",
     [](vertexList& l) {
       labels out;
       const int n = l.count();
       for (int i : {1, n / 2, n - 2, 0, n - 1, n, -1}) {
         out.push_back(labelOf(l.at(i)));
         out.push_back(cursorText(l));
       }
       return out;
     }},
    {"the cursor and the vertices after it",
     [](vertexList& l) {
       labels out{cursorText(l)};
       for (int i = 0; i < 3; ++i) out.push_back(labelOf(l.next()));
       return out;
     }},
    {"the vertices before the cursor",
     [](vertexList& l) {
       labels out;
       for (int i = 0; i < 3; ++i) out.push_back(labelOf(l.previous()));
       out.push_back(cursorText(l));
       return out;
     }},
    {"the cursor saved and set again after a walk",
     [](vertexList& l) {
       lxListNode<VanonetVertex*>* saved = l.getCursor();
       labels out = walk(l);
       l.setCursor(saved);
       out.push_back(labelOf(l.next()));
       return out;
     }},
    {"a copy",
     [](vertexList& l) {
       vertexList copy(l);
       return walk(copy);
     }},
};

// A graph of vertices labelled v0, v1, ..., with a plain list of the same
// vertices in the same order.
struct graphAndList {
  Vanonet graph;
  vertexList plain;

  explicit graphAndList(int vertices) {
    for (int i = 0; i < vertices; ++i) {
      VanonetVertex* v = graph.addVertex();
      v->setLabel(textString(("v" + std::to_string(i)).c_str()));
      plain.append(v);
    }
  }
};

// Runs shuffle, which shuffles the graph's vertex list once and draws
// nothing else, and then gives the plain list (as many vertices) the order
// the list's own shuffle draws from the second that shuffle took: the cursor
// null afterwards, as after the list's shuffle.
void shuffleAlike(vertexList& plain, const std::function<void()>& shuffle) {
  const std::time_t before = std::time(nullptr);
  shuffle();
  const std::time_t after = std::time(nullptr);
  const std::optional<unsigned> seed = seedOfShuffle(before, after, plain.count());
  ASSERT_TRUE(seed) << "the shuffle drew from no second from " << before << " to " << after;
  shuffleFrom(*seed, plain);
}

// Runs change on the graph, with a reference to its vertex list taken
// before, and on the plain list, which it shuffles alike (shuffleAlike) and
// changes as the graph; then each way looks through the reference at the
// graph's list and at the plain list.
void expectEveryLookAsThePlainList(const std::string& what, int vertices,
                                   const std::function<void(Vanonet&, vertexList&)>& change) {
  for (const auto& way : ways) {
    SCOPED_TRACE(what + ", " + way.what);
    graphAndList g(vertices);
    vertexList& held = g.graph.vertices();
    change(g.graph, g.plain);
    const labels seen = way.look(held);
    const labels expected = way.look(g.plain);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(walk(held), walk(g.plain)) << "then a walk";
    EXPECT_EQ(walk(g.graph.vertices()), walk(g.plain)) << "then a walk of vertices()";
  }
}

// The vertex at position at of the plain list (from the back when
// negative), taken out of it as find and removeCurrent take it.
VanonetVertex* takeOut(vertexList& plain, int at) {
  VanonetVertex* v = *plain.at(at >= 0 ? at : plain.count() + at);
  plain.removeCurrent();
  return v;
}

TEST(VanonetHeldList, AReferenceKeptAcrossShufflesSeesTheShuffledOrder) {
  // Also more vertices than a shuffle draws without memory of its own.
  for (int vertices : {1, 2, 9, 600}) {
    expectEveryLookAsThePlainList(std::to_string(vertices) + " vertices, one shuffle", vertices,
                                  [](Vanonet& g, vertexList& plain) {
                                    shuffleAlike(plain, [&] { g.shuffleVertices(); });
                                  });
  }
  expectEveryLookAsThePlainList("two shuffles", 50, [](Vanonet& g, vertexList& plain) {
    shuffleAlike(plain, [&] { g.shuffleVertices(); });
    shuffleAlike(plain, [&] { g.shuffleVertices(); });
  });
}

// Vertices deleted after the shuffle, while the nodes are not yet linked
// in its order, and vertices added then: the deleted ones are named by
// their positions in the shuffled order (from the back when negative).
TEST(VanonetHeldList, AReferenceKeptAcrossDeletionsAfterAShuffleSeesTheirOrder) {
  const struct {
    const char* what;
    std::vector<int> deleted;
    int added;
  } changes[] = {
      {"the first deleted", {0}, 0},
      {"the last deleted", {-1}, 0},
      {"one in the middle deleted", {30}, 0},
      {"several deleted, one of them first, and some added", {5, 0, 0, -1, 17, 40}, 3},
      {"all but one deleted", std::vector<int>(59, 0), 0},
      {"all deleted, then two added", std::vector<int>(60, -1), 2},
  };
  for (const auto& c : changes) {
    expectEveryLookAsThePlainList(c.what, 60, [&](Vanonet& g, vertexList& plain) {
      shuffleAlike(plain, [&] { g.shuffleVertices(); });
      for (int at : c.deleted) ASSERT_EQ(g.deleteVertex(takeOut(plain, at)), 1);
      for (int i = 0; i < c.added; ++i) {
        VanonetVertex* v = g.addVertex();
        v->setLabel(textString(("new" + std::to_string(i)).c_str()));
        plain.append(v);
      }
    });
  }
}

using VanonetHeldListRule = Fixture;

// A randomised rule application shuffles the vertices first, then rewrites
// the occurrence: here of the one vertex labelled x, which the rule keeps
// and relabels, or deletes and puts a new vertex in its place (appended).
TEST_F(VanonetHeldListRule, AReferenceKeptAcrossARandomisedApplicationSeesItsOrder) {
  const struct {
    const char* what;
    ruleShape shape;
    bool deletes;
  } rules[] = {
      {"x kept as z", {"x", "", "v1-1", "z", ""}, false},
      {"x deleted, y made", {"x", "", "", "y", ""}, true},
  };
  for (const auto& c : rules) {
    auto r = rule(c.shape);
    VanonetVertex made;
    made.setLabel(textString("y"));
    expectEveryLookAsThePlainList(c.what, 40, [&](Vanonet& g, vertexList& plain) {
      VanonetVertex* x = *plain.at(7);
      x->setLabel(textString("x"));
      // The application draws only its shuffle, before it rewrites.
      shuffleAlike(plain, [&] {
        ASSERT_EQ(g.applyRule(r.get(), lxApplyRandom, nullptr), lxApplied);
      });
      if (c.deletes) {
        ASSERT_NE(plain.find(x, [](VanonetVertex** v, VanonetVertex* key) { return *v == key; }),
                  nullptr);
        plain.removeCurrent();
        plain.append(&made);
      }
    });
  }
}

}  // namespace
