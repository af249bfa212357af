/*
 * Exercises the Vanonet graph with gtest: adding and inserting vertices and edges, the incidence
 * lists of each vertex, membership checks, removal in the middle of a walk, edges left dangling by
 * a deleted vertex, sorting and shuffling the vertex list, search by attribute, cloning, clearing
 * and deletion through the base class. Each test builds its own graph, changes it through public
 * calls and compares the graph's lists with vectors made by listOf, or with a plain lxList given
 * the same changes. The shuffle tests take the shuffle's seed to be the current second. They
 * bracket each shuffle with std::time and then either retry or recover the seed with seedOfShuffle
 * and replay it with shuffleFrom.
 */
#include "Vanonet.h"
#include "exprRandom.h"
#include "heapInUse.h"

#include "lxAttribute.h"
#include "lxShuffleOrder.h"
#include "shuffleSeedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Copies a list into a vector by walking it with first and next, so it moves the list's own
// cursor; a caller must not hold a walk of the same list across a call. Vectors let EXPECT_EQ
// print both orders when they differ.
template <class T>
std::vector<T*> listOf(lxList<T*>& list) {
  std::vector<T*> out;
  // first and next give a pointer to the stored element, and null once the walk is past the end,
  // hence the dereference.
  for (T** p = list.first(); p; p = list.next()) out.push_back(*p);
  return out;
}

TEST(VanonetGraph, NewGraphIsEmptyOfClassVanonet) {
  Vanonet g;
  EXPECT_EQ(g.isEmpty(), 1);
  EXPECT_EQ(g.vertexCount(), 0);
  EXPECT_EQ(g.edgeCount(), 0);
  EXPECT_EQ(g.isType(textString("Vanonet")), 1);
  // A single vertex is enough to make the graph non-empty; a fresh vertex carries an empty label
  // and no attributes.
  VanonetVertex* v = g.addVertex();
  EXPECT_EQ(g.isEmpty(), 0);
  EXPECT_EQ(v->getType() == textString("VanonetVertex"), 1);
  EXPECT_EQ(v->label().length(), 0);
  EXPECT_EQ(v->attributes().count(), 0);
}

TEST(VanonetGraph, AddEdgeAttachesToBothEnds) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  VanonetEdge* e = g.addEdge(a, b);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getType() == textString("VanonetEdge"), 1);
  EXPECT_EQ(e->source(), a);
  EXPECT_EQ(e->target(), b);
  // The edge is registered only in the source's out list and the target's in list, so a has no in
  // edges and b has no out edges.
  EXPECT_EQ(listOf(a->outEdges()), std::vector<VanonetEdge*>{e});
  EXPECT_EQ(listOf(b->inEdges()), std::vector<VanonetEdge*>{e});
  EXPECT_EQ(a->inDegree(), 0);
  EXPECT_EQ(b->outDegree(), 0);
  EXPECT_EQ(g.edgeCount(), 1);
}

TEST(VanonetGraph, AddEdgeRefusesEndsOfAnotherGraph) {
  Vanonet g, other;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* foreign = other.addVertex();
  // An end from another graph, or a null end, makes addEdge return null without touching any count
  // or degree.
  EXPECT_EQ(g.addEdge(a, foreign), nullptr);
  EXPECT_EQ(g.addEdge(nullptr, a), nullptr);
  EXPECT_EQ(g.edgeCount(), 0);
  EXPECT_EQ(a->outDegree(), 0);
}

TEST(VanonetGraph, LoopIsInBothListsAndRemovedFromBoth) {
  Vanonet g;
  VanonetVertex* v = g.addVertex();
  // A loop stands once in the in list and once in the out list of its vertex, and removeEdge takes
  // it out of both.
  VanonetEdge* loop = g.addEdge(v, v);
  EXPECT_EQ(v->inDegree(), 1);
  EXPECT_EQ(v->outDegree(), 1);
  EXPECT_EQ(g.removeEdge(loop), 1);
  EXPECT_EQ(v->inDegree(), 0);
  EXPECT_EQ(v->outDegree(), 0);
  EXPECT_EQ(g.edgeCount(), 0);
  EXPECT_EQ(g.containsEdge(loop), 0);
}

TEST(VanonetGraph, ParallelEdgesAreFoundInOrder) {
  Vanonet g;
  VanonetVertex* u = g.addVertex();
  VanonetVertex* w = g.addVertex();
  VanonetVertex* x = g.addVertex();
  VanonetEdge* first = g.addEdge(u, w);
  g.addEdge(u, x);
  VanonetEdge* second = g.addEdge(u, w);
  EXPECT_EQ(u->hasParallelEdgesTo(w), 1);
  EXPECT_EQ(u->hasParallelEdgesTo(x), 0);
  EXPECT_EQ(u->hasEdgeTo(x), 1);
  EXPECT_EQ(u->hasEdgeTo(u), 0);
  // findEdgeTo starts a walk at the first edge to w; findNextEdgeTo carries it on past the edge to
  // x to the later parallel edge, then gives null once no match is left.
  EXPECT_EQ(u->findEdgeTo(w), first);
  EXPECT_EQ(u->findNextEdgeTo(w), second);
  EXPECT_EQ(u->findNextEdgeTo(w), nullptr);
  // u has no loop, so looking for an edge to u itself finds nothing.
  EXPECT_EQ(u->findEdgeTo(u), nullptr);
}

TEST(VanonetGraph, HasEdgeToKeepsTheWalkOfFindNextEdgeTo) {
  Vanonet g;
  VanonetVertex* u = g.addVertex();
  VanonetVertex* w = g.addVertex();
  VanonetEdge* first = g.addEdge(u, w);
  VanonetEdge* second = g.addEdge(u, w);
  EXPECT_EQ(u->findEdgeTo(w), first);
  // Neither check may restart the walk that findEdgeTo began; if one did, findNextEdgeTo would not
  // return second.
  EXPECT_EQ(u->hasEdgeTo(w), 1);
  EXPECT_EQ(u->hasParallelEdgesTo(w), 1);
  EXPECT_EQ(u->findNextEdgeTo(w), second);
}

TEST(VanonetGraph, IncidenceListsRefuseForeignEdges) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  VanonetEdge* e = g.addEdge(a, b);
  // A vertex list takes only edges whose matching end is that vertex: a is e's source, so its in
  // list refuses e, and b is e's target, so its out list refuses e.
  EXPECT_EQ(a->addInEdge(e), 0);
  EXPECT_EQ(b->addOutEdge(e), 0);
  EXPECT_EQ(a->inDegree(), 0);
  EXPECT_EQ(b->outDegree(), 0);
  EXPECT_EQ(a->removeInEdge(e), 0);
  EXPECT_EQ(b->removeOutEdge(e), 0);
  // b's in list does hold e, so it can be taken out (degree 1 to 0) and put back (0 to 1).
  EXPECT_EQ(b->removeInEdge(e), 1);
  EXPECT_EQ(b->inDegree(), 0);
  EXPECT_EQ(b->addInEdge(e), 1);
  EXPECT_EQ(b->inDegree(), 1);
}

TEST(VanonetGraph, InsertVertexOnlyOnce) {
  Vanonet g;
  auto* v = new VanonetVertex();
  EXPECT_EQ(g.insertVertex(v), 1);
  // A second insert of the same vertex and an insert of null both return 0 and leave the count at
  // 1.
  EXPECT_EQ(g.insertVertex(v), 0);
  EXPECT_EQ(g.insertVertex(nullptr), 0);
  EXPECT_EQ(g.vertexCount(), 1);
  EXPECT_EQ(g.containsVertex(v), 1);
}

// A copy is made without looking anything up; its elements, those added
// before the first lookup and those added after it, are all members and
// can be removed.
TEST(VanonetGraph, MembershipOfElementsAddedBeforeAndAfterTheFirstLookup) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  g.addEdge(a, b);
  g.addEdge(b, a);
  // clone returns the base type, so the cast is needed; the unique_ptr deletes the copy at the end
  // of the test.
  std::unique_ptr<Vanonet> copy(static_cast<Vanonet*>(g.clone()));
  ASSERT_NE(copy, nullptr);
  std::vector<VanonetVertex*> vertices = listOf(copy->vertices());
  std::vector<VanonetEdge*> edges = listOf(copy->edges());
  // late joins after the copy's lists were read and before any membership check.
  VanonetVertex* late = copy->addVertex();
  for (VanonetVertex* v : vertices) EXPECT_EQ(copy->containsVertex(v), 1);
  for (VanonetEdge* e : edges) EXPECT_EQ(copy->containsEdge(e), 1);
  // The copy shares no vertex with g, and re-inserting a vertex it already holds is refused.
  EXPECT_EQ(copy->containsVertex(a), 0);
  EXPECT_EQ(copy->insertVertex(vertices[0]), 0);
  VanonetEdge* lateEdge = copy->addEdge(late, vertices[0]);
  ASSERT_NE(lateEdge, nullptr);
  EXPECT_EQ(copy->containsVertex(late), 1);
  EXPECT_EQ(copy->containsEdge(lateEdge), 1);
  // edges[0] and edges[1] copy a to b and b to a; once both are gone, vertices[1] is free of edges
  // and can be deleted.
  EXPECT_EQ(copy->removeEdge(edges[0]), 1);
  EXPECT_EQ(copy->containsEdge(edges[0]), 0);
  EXPECT_EQ(copy->removeEdge(edges[1]), 1);
  EXPECT_EQ(copy->deleteVertex(vertices[1]), 1);
  // The survivors keep their order: the copied first vertex, then late; lateEdge is the only edge
  // left.
  EXPECT_EQ(listOf(copy->vertices()), (std::vector<VanonetVertex*>{vertices[0], late}));
  EXPECT_EQ(listOf(copy->edges()), std::vector<VanonetEdge*>{lateEdge});
}

TEST(VanonetGraph, ElementsOfOtherGraphsAreNotRemoved) {
  Vanonet g, other;
  VanonetVertex* v = other.addVertex();
  VanonetEdge* e = other.addEdge(v, v);
  g.addVertex();
  // Membership, deletion and removal of another graph's elements, or of null, all give 0, and the
  // other graph keeps its vertex and its loop.
  EXPECT_EQ(g.containsVertex(v), 0);
  EXPECT_EQ(g.containsEdge(e), 0);
  EXPECT_EQ(g.deleteVertex(v), 0);
  EXPECT_EQ(g.removeEdge(e), 0);
  EXPECT_EQ(g.containsVertex(nullptr), 0);
  EXPECT_EQ(g.containsEdge(nullptr), 0);
  EXPECT_EQ(other.vertexCount(), 1);
  EXPECT_EQ(other.edgeCount(), 1);
}

TEST(VanonetGraph, RemovalKeepsTheOrderOfTheOthers) {
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < 5; ++i) v.push_back(g.addVertex());
  std::vector<VanonetEdge*> e;
  // Builds the chain v0 to v4 with e[i] running from v[i] to v[i+1].
  for (int i = 0; i < 4; ++i) e.push_back(g.addEdge(v[i], v[i + 1]));
  EXPECT_EQ(g.removeEdge(e[1]), 1);
  // e[1] is already gone, so the second removal finds nothing.
  EXPECT_EQ(g.removeEdge(e[1]), 0);
  EXPECT_EQ(listOf(g.edges()), (std::vector<VanonetEdge*>{e[0], e[2], e[3]}));
  EXPECT_EQ(v[1]->outDegree(), 0);
  EXPECT_EQ(v[2]->inDegree(), 0);
  // A vertex that still has edges (v0 keeps e[0]) is deleted anyway.
  EXPECT_EQ(g.deleteVertex(v[0]), 0 + 1);
  EXPECT_EQ(g.deleteVertex(v[4]), 1);
  EXPECT_EQ(g.deleteVertex(v[2]), 1);
  // v1 and v3 remain, still in their original relative order.
  EXPECT_EQ(listOf(g.vertices()),
            (std::vector<VanonetVertex*>{v[1], v[3]}));
  EXPECT_EQ(g.containsVertex(v[2]), 0);
  EXPECT_EQ(g.containsVertex(v[3]), 1);
}

// Removing the current element while walking the list leaves the walk going
// on with the element after it, as removeCurrent does.
TEST(VanonetGraph, RemovingTheCurrentEdgeDuringAWalk) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  std::vector<VanonetEdge*> e;
  for (int i = 0; i < 6; ++i) e.push_back(g.addEdge(a, a));
  std::vector<VanonetEdge*> seen;
  // Every odd-numbered edge seen is removed while it is the current one: e[0], e[2], e[4]. The
  // walk must still see all six in order, so next goes on from the removed edge to the one after
  // it.
  for (VanonetEdge** p = g.edges().first(); p; p = g.edges().next()) {
    seen.push_back(*p);
    if (seen.size() % 2 == 1) g.removeEdge(*p);
  }
  EXPECT_EQ(seen, e);
  // The even-numbered edges, e[1], e[3] and e[5], remain.
  EXPECT_EQ(listOf(g.edges()), (std::vector<VanonetEdge*>{e[1], e[3], e[5]}));
}

// A vertex deleted before its edges (as a rewrite does for a vertex whose
// edges it then removes) is not followed by the removal of those edges.
TEST(VanonetGraph, EdgesOfADeletedVertexCanStillBeRemoved) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  VanonetEdge* ab = g.addEdge(a, b);
  VanonetEdge* ba = g.addEdge(b, a);
  VanonetEdge* aa = g.addEdge(a, a);
  // Deleting a leaves ab, ba and aa in the edge list, each with an end that is no longer a member.
  EXPECT_EQ(g.deleteVertex(a), 1);
  std::vector<VanonetEdge*> dangling;
  for (VanonetEdge** p = g.edges().first(); p; p = g.edges().next())
    if (!g.containsVertex((*p)->source()) || !g.containsVertex((*p)->target()))
      dangling.push_back(*p);
  // The scan finds the dangling edges by membership of their ends, in insertion order.
  EXPECT_EQ(dangling, (std::vector<VanonetEdge*>{ab, ba, aa}));
  for (VanonetEdge* e : dangling) EXPECT_EQ(g.removeEdge(e), 1);
  // Removing them still detaches them from b, the end that survives, so b ends with no edges.
  EXPECT_EQ(b->inDegree(), 0);
  EXPECT_EQ(b->outDegree(), 0);
  EXPECT_EQ(g.edgeCount(), 0);
}

TEST(VanonetGraph, MembershipSurvivesSortAndShuffle) {
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < 50; ++i) v.push_back(g.addVertex());
  // Sorting by descending pointer value, shuffling, then sorting ascending: after each reordering
  // deleteVertex must still find its vertex.
  g.vertices().sort([](VanonetVertex** a, VanonetVertex** b) { return *a > *b; });
  EXPECT_EQ(g.deleteVertex(v[10]), 1);
  g.vertices().shuffle();
  EXPECT_EQ(g.deleteVertex(v[20]), 1);
  g.vertices().sort([](VanonetVertex** a, VanonetVertex** b) { return *a < *b; });
  EXPECT_EQ(g.deleteVertex(v[30]), 1);
  // Fifty vertices less the three deleted leave 47.
  EXPECT_EQ(g.vertexCount(), 47);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(g.containsVertex(v[i]), (i == 10 || i == 20 || i == 30) ? 0 : 1);
  std::vector<VanonetVertex*> left = listOf(g.vertices());
  // Deleting every vertex that remains must empty the graph.
  for (VanonetVertex* x : left) EXPECT_EQ(g.deleteVertex(x), 1);
  EXPECT_EQ(g.isEmpty(), 1);
}

// The graph's own shuffle permutes the vertices exactly as the list's
// shuffle does, also after vertices were deleted and appended and after the
// list was reordered directly.
TEST(VanonetGraph, ShuffleVerticesIsTheListShuffle) {
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < 3000; ++i) v.push_back(g.addVertex());
  // Deletes v[from], v[from+step], and so on, skipping entries already deleted and marking each
  // deleted one null so the final cleanup touches only live vertices. For example, deleteEvery(7,
  // 3) on 3000 vertices deletes indices 3, 10, up to 2999, 429 vertices, leaving 2571.
  auto deleteEvery = [&](int step, int from) {
    for (int i = from; i < static_cast<int>(v.size()); i += step)
      if (v[i] != nullptr) {
        EXPECT_EQ(g.deleteVertex(v[i]), 1);
        v[i] = nullptr;
      }
  };
  // The changes run one after another on the same graph, so each builds on what the previous ones
  // left.
  const std::vector<std::function<void()>> changes = {
      [] {},
      [&] { deleteEvery(7, 3); },
      [&] { for (int i = 0; i < 500; ++i) v.push_back(g.addVertex()); },
      [&] {
        deleteEvery(5, 1);
        for (int i = 0; i < 40; ++i) v.push_back(g.addVertex());
      },
      [&] { g.vertices().sort([](VanonetVertex** a, VanonetVertex** b) { return *a < *b; }); },
      [&] { g.vertices().shuffle(); },
      [&] { deleteEvery(2, 0); },
      // A cleared graph shuffles with memory made afresh.
      [&] {
        // After the clear, v holds only the new 2000 vertices, which keeps the count check below
        // right.
        g.clear();
        v.clear();
        for (int i = 0; i < 2000; ++i) v.push_back(g.addVertex());
      },
  };
  int compared = 0;
  for (const auto& change : changes) {
    change();
    for (int attempt = 0; attempt < 5; ++attempt) {
      // A plain list in the graph's current order, shuffled the way the graph's own shuffle should
      // be.
      lxList<VanonetVertex*> copy;
      for (VanonetVertex* x : listOf(g.vertices())) copy.append(x);
      const std::time_t before = std::time(nullptr);
      copy.shuffle();
      // Puts the cursor on a vertex, so the check below shows that shuffleVertices leaves the
      // cursor at null.
      g.vertices().first();
      g.shuffleVertices();
      // If the second changed, the two shuffles may have used different seeds, so the attempt is
      // thrown away and repeated, at most five times.
      if (std::time(nullptr) != before) continue;
      EXPECT_EQ(listOf(g.vertices()), listOf(copy));
      EXPECT_EQ(g.vertices().getCursor(), nullptr);
      ++compared;
      break;
    }
  }
  // Every change must have been compared once, eight in all.
  EXPECT_EQ(compared, static_cast<int>(changes.size()));
  // The graph's count must equal the entries of v that were not deleted.
  EXPECT_EQ(g.vertexCount(), static_cast<int>(v.size() - std::count(v.begin(), v.end(), nullptr)));
  for (VanonetVertex* x : v) {
    if (x != nullptr) {
      EXPECT_EQ(g.deleteVertex(x), 1);
    }
  }
  EXPECT_EQ(g.isEmpty(), 1);
}

// After the graph's shuffle and the changes made since, every way of looking
// at the vertex list sees what the list's own shuffle and the same changes
// give, made on a plain list of the vertices: a walk, the cursor where the
// last removal left it, a save, a clone, the first vertex found by an
// attribute, a walk after the index was rebuilt, the list's own shuffle and
// sort, and the graph's next shuffle.
TEST(VanonetGraph, EveryLookAtTheListAfterAShuffleSeesTheShuffledOrder) {
  using labels = std::vector<std::string>;
  // An empty label may give a null text, which is read as "".
  auto labelOf = [](VanonetVertex* v) {
    return std::string(v->label().text() ? v->label().text() : "");
  };
  auto labelsOf = [&](lxList<VanonetVertex*>& list) {
    labels out;
    for (VanonetVertex** v = list.first(); v; v = list.next()) out.push_back(labelOf(*v));
    return out;
  };
  // Where the cursor is: on no vertex, before the first or on one.
  auto cursorText = [&](lxList<VanonetVertex*>& list) -> std::string {
    // The helper reads a cursor whose bits are all set as "before the first".
    lxListNode<VanonetVertex*>* at = list.getCursor();
    if (at == nullptr) return "(null)";
    if (at == reinterpret_cast<lxListNode<VanonetVertex*>*>(~std::uintptr_t{0}))
      return "(before the first)";
    return "on " + labelOf(*at->element);
  };
  // The second the shuffle in the last look took.
  unsigned lookSeed = 0;
  // The process id in the name keeps test runs going at the same time from writing the same file.
  const std::string file = "/tmp/VanonetGraphTest-" + std::to_string(getpid()) + ".graph";
  // What a way sees of the graph, and what it would see of the plain list
  // (whose vertices are the graph's, so the graph is not changed by it), and
  // whether the look shuffles.
  const struct {
    const char* what;
    std::function<labels(Vanonet&)> inGraph;
    std::function<labels(lxList<VanonetVertex*>&)> inList;
    // The two ways marked true shuffle during the look; their seed is recovered into lookSeed and
    // replayed on the plain list.
    bool shuffles = false;
  } ways[] = {
      {"a walk", [&](Vanonet& g) { return labelsOf(g.vertices()); },
       [&](lxList<VanonetVertex*>& l) { return labelsOf(l); }},
      {"the cursor and the vertices after it",
       [&](Vanonet& g) {
         // Reports where the graph's cursor was left by the deletions and additions, then three
         // steps of next from there. The plain list side does the same with whatever cursor the
         // same calls left on it.
         labels out{cursorText(g.vertices())};
         for (int i = 0; i < 3; ++i) {
           VanonetVertex** v = g.vertices().next();
           out.push_back(v ? labelOf(*v) : "(none)");
         }
         return out;
       },
       [&](lxList<VanonetVertex*>& l) {
         labels out{cursorText(l)};
         for (int i = 0; i < 3; ++i) {
           VanonetVertex** v = l.next();
           out.push_back(v ? labelOf(*v) : "(none)");
         }
         return out;
       }},
      {"a save",
       [&](Vanonet& g) {
         labels out;
         // A failed save gives a result that cannot match, so the test fails instead of comparing
         // nothing.
         if (!g.save(textString(file.c_str()))) return labels{"(not saved)"};
         std::FILE* f = std::fopen(file.c_str(), "r");
         char line[256];
         while (f && std::fgets(line, sizeof line, f)) {
           std::string text(line);
           const std::size_t at = text.find("label ");
           if (at != std::string::npos)
             out.push_back(text.substr(at + 6, text.find_last_not_of(" \n") - at - 5));
         }
         if (f) std::fclose(f);
         std::remove(file.c_str());
         return out;
       },
       [&](lxList<VanonetVertex*>& l) { return labelsOf(l); }},
      {"a clone",
       [&](Vanonet& g) {
         std::unique_ptr<lxGraph> copy(g.clone());
         return labelsOf(static_cast<Vanonet*>(copy.get())->vertices());
       },
       [&](lxList<VanonetVertex*>& l) { return labelsOf(l); }},
      {"the first vertex of each attribute value",
       [&](Vanonet& g) {
         labels out;
         for (int k = 0; k < 3; ++k) {
           lxIntegerAttribute a(textString("k"), k);
           // Vertex i carries k = i % 7, so the first match for each k depends on the shuffled
           // order; the plain side finds it with a predicate that compares the attribute of the
           // same name.
           VanonetVertex* v = g.findVertexByAttribute(&a);
           out.push_back(v ? labelOf(v) : "(none)");
         }
         return out;
       },
       [&](lxList<VanonetVertex*>& l) {
         labels out;
         for (int k = 0; k < 3; ++k) {
           lxIntegerAttribute a(textString("k"), k);
           VanonetVertex** v = l.find(&a, [](VanonetVertex** x, lxAttribute* key) {
             lxAttribute* mine = (*x)->findAttribute(key->getName());
             return mine != nullptr && mine->equals(key) ? 1 : 0;
           });
           out.push_back(v ? labelOf(*v) : "(none)");
         }
         return out;
       }},
      {"a walk after the index was rebuilt",
       [&](Vanonet& g) {
         g.rebuildIndex();
         return labelsOf(g.vertices());
       },
       [&](lxList<VanonetVertex*>& l) { return labelsOf(l); }},
      {"the list's own shuffle",
       [&](Vanonet& g) {
         g.vertices().shuffle();
         return labelsOf(g.vertices());
       },
       [&](lxList<VanonetVertex*>& l) {
         shuffleFrom(lookSeed, l);
         return labelsOf(l);
       },
       true},
      {"the list's own sort",
       [&](Vanonet& g) {
         g.vertices().sort([](VanonetVertex** a, VanonetVertex** b) {
           // Labels share lengths (v0 to v9, v10 to v99, v100 onwards and the "new" ones), so
           // there are many ties. The two results agree only if the graph's list sorts exactly as
           // a plain list that starts in the same order.
           return (*a)->label().length() < (*b)->label().length() ? 1 : 0;
         });
         return labelsOf(g.vertices());
       },
       [&](lxList<VanonetVertex*>& l) {
         l.sort([](VanonetVertex** a, VanonetVertex** b) {
           return (*a)->label().length() < (*b)->label().length() ? 1 : 0;
         });
         return labelsOf(l);
       }},
      {"the next shuffle",
       [&](Vanonet& g) {
         g.shuffleVertices();
         return labelsOf(g.vertices());
       },
       [&](lxList<VanonetVertex*>& l) {
         shuffleFrom(lookSeed, l);
         return labelsOf(l);
       },
       true},
  };
  // The changes between the shuffle and the look, as positions in the
  // shuffled order (from the front, or from the back when negative) of the
  // vertices deleted one after the other, then the number of vertices added.
  const struct {
    const char* what;
    std::vector<int> deleted;
    int added;
  } changes[] = {
      {"nothing", {}, 0},
      {"the first deleted", {0}, 0},
      {"the last deleted", {-1}, 0},
      {"one in the middle deleted", {300}, 0},
      {"several deleted, one of them first, and some added", {5, 0, 0, -1, 17, 400}, 4},
      {"one added", {}, 1},
      {"all but one deleted", std::vector<int>(599, 0), 0},
      {"all deleted, then two added", std::vector<int>(600, -1), 2},
  };
  int compared = 0;
  for (const auto& way : ways) {
    for (const auto& change : changes) {
      const std::string what = std::string(way.what) + ", " + change.what;
      // More vertices than a shuffle draws without memory of its own.
      Vanonet g;
      // Fresh for every pair of way and change, with labels v0 to v599 that tie each vertex to its
      // place in insertion order.
      for (int i = 0; i < 600; ++i) {
        VanonetVertex* v = g.addVertex();
        v->setLabel(textString(("v" + std::to_string(i)).c_str()));
        v->addAttribute(new lxIntegerAttribute(textString("k"), i % 7));
      }
      lxList<VanonetVertex*> plain;
      // The plain list is copied before the shuffle, so it starts in insertion order like the
      // graph.
      for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
        plain.append(*v);
      // The plain list is shuffled from the second the graph's shuffle took.
      const std::time_t before = std::time(nullptr);
      g.shuffleVertices();
      const std::time_t after = std::time(nullptr);
      // seedOfShuffle looks among the seconds from before to after for the seed the shuffle used
      // and yields nothing if none fits; the replay then puts plain in the graph's shuffled order.
      const std::optional<unsigned> seed = seedOfShuffle(before, after, plain.count());
      ASSERT_TRUE(seed) << what << ": the shuffle drew from no second from " << before
                        << " to " << after;
      shuffleFrom(*seed, plain);
      int made = 0;
      for (int at : change.deleted) {
        // at moves the plain list's cursor to the position, so removeCurrent removes exactly that
        // vertex; -1 means count - 1. For {5, 0, 0, -1, 17, 400} on 600 vertices, six vertices go
        // and four are added, leaving 598.
        VanonetVertex* v = *plain.at(at >= 0 ? at : plain.count() + at);
        plain.removeCurrent();
        ASSERT_EQ(g.deleteVertex(v), 1) << what;
      }
      for (int i = 0; i < change.added; ++i) {
        VanonetVertex* v = g.addVertex();
        // made numbers the added vertices new0, new1 and so on; they carry k = i % 3, so they can
        // become the first match for k.
        v->setLabel(textString(("new" + std::to_string(made++)).c_str()));
        v->addAttribute(new lxIntegerAttribute(textString("k"), i % 3));
        plain.append(v);
      }
      const std::time_t lookedBefore = std::time(nullptr);
      const labels seen = way.inGraph(g);
      const std::time_t lookedAfter = std::time(nullptr);
      // Only a look that shuffles needs its own seed, recovered from the seconds around the look.
      if (way.shuffles) {
        const std::optional<unsigned> again =
            seedOfShuffle(lookedBefore, lookedAfter, plain.count());
        ASSERT_TRUE(again) << what << ": the look's shuffle drew from no second from "
                           << lookedBefore << " to " << lookedAfter;
        lookSeed = *again;
      }
      const labels expected = way.inList(plain);
      EXPECT_EQ(seen, expected) << what;
      // Whatever the look did, a plain walk of the graph must still match the plain list.
      EXPECT_EQ(labelsOf(g.vertices()), labelsOf(plain)) << what << ", then a walk";
      ++compared;
    }
  }
  // Nine ways times eight changes make 72 comparisons.
  EXPECT_EQ(compared, static_cast<int>(std::size(ways) * std::size(changes)));
}

TEST(VanonetGraph, FindByAttributeComparesNameTypeAndValue) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  VanonetVertex* c = g.addVertex();
  a->addAttribute(new lxRealAttribute(textString("x"), 1.0));
  b->addAttribute(new lxIntegerAttribute(textString("y"), 1));
  c->addAttribute(new lxIntegerAttribute(textString("x"), 1));
  VanonetEdge* e = g.addEdge(a, b);
  e->addAttribute(new lxStringAttribute(textString("s"), textString("t")));

  lxIntegerAttribute one(textString("x"), 1);
  // The name alone is not enough: the integer x = 1 matches c and not a's real x = 1.0. The real
  // key matches only a, a different value matches nothing, and the string attribute found on the
  // edge is not found among the vertices.
  EXPECT_EQ(g.findVertexByAttribute(&one), c);
  lxRealAttribute realOne(textString("x"), 1.0);
  EXPECT_EQ(g.findVertexByAttribute(&realOne), a);
  lxIntegerAttribute two(textString("x"), 2);
  EXPECT_EQ(g.findVertexByAttribute(&two), nullptr);
  lxStringAttribute s(textString("s"), textString("t"));
  EXPECT_EQ(g.findEdgeByAttribute(&s), e);
  EXPECT_EQ(g.findVertexByAttribute(&s), nullptr);
  EXPECT_EQ(g.findVertexByAttribute(nullptr), nullptr);
}

TEST(VanonetGraph, CloneOfAnEmptyGraphIsEmpty) {
  Vanonet g;
  std::unique_ptr<lxGraph> copy(g.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->isType(textString("Vanonet")), 1);
  EXPECT_EQ(copy->isEmpty(), 1);
}

TEST(VanonetGraph, CloneKeepsIdenticalVerticesApart) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  g.addEdge(b, a);
  std::unique_ptr<lxGraph> copied(g.clone());
  auto* copy = static_cast<Vanonet*>(copied.get());
  // The copy keeps vertex order, so ca is a's copy and cb is b's, and the edge runs from cb to ca.
  ASSERT_EQ(copy->vertexCount(), 2);
  ASSERT_EQ(copy->edgeCount(), 1);
  VanonetVertex* ca = *copy->vertices().at(0);
  VanonetVertex* cb = *copy->vertices().at(1);
  VanonetEdge* ce = *copy->edges().at(0);
  EXPECT_NE(ca, a);
  EXPECT_EQ(ce->source(), cb);
  EXPECT_EQ(ce->target(), ca);
  EXPECT_EQ(cb->outDegree(), 1);
  EXPECT_EQ(ca->inDegree(), 1);
  // After cloning, neither the originals nor the copies hold an "__ID__" attribute.
  for (VanonetVertex* v : {a, b, ca, cb})
    EXPECT_EQ(v->findAttribute(textString("__ID__")), nullptr);
}

TEST(VanonetGraph, CloneCopiesLabelsAttributesOrderLoopsAndParallelEdges) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  a->setLabel(textString("A"));
  a->addAttribute(new lxIntegerAttribute(textString("n"), 7));
  b->addAttribute(new lxVectorAttribute(textString("position"), vector<double>(3, 1.5)));
  // A temporary number left from a read or rewrite is not copied.
  b->addAttribute(new lxIntegerAttribute(textString("__ID__"), 4));
  VanonetEdge* e1 = g.addEdge(a, b);
  e1->setLabel(textString("x"));
  g.addEdge(a, b);
  VanonetEdge* loop = g.addEdge(b, b);
  loop->addAttribute(new lxBooleanAttribute(textString("on"), 1));

  std::unique_ptr<lxGraph> copied(g.clone());
  auto* copy = static_cast<Vanonet*>(copied.get());
  ASSERT_EQ(copy->vertexCount(), 2);
  ASSERT_EQ(copy->edgeCount(), 3);
  VanonetVertex* ca = *copy->vertices().at(0);
  VanonetVertex* cb = *copy->vertices().at(1);
  EXPECT_EQ(ca->label() == textString("A"), 1);
  lxIntegerAttribute n(textString("n"), 7);
  EXPECT_EQ(lxAttributesEqual(ca->findAttribute(textString("n")), &n), 1);
  lxVectorAttribute p(textString("position"), vector<double>(3, 1.5));
  EXPECT_EQ(lxAttributesEqual(cb->findAttribute(textString("position")), &p), 1);
  // The "__ID__" on b stays on the original and is not copied.
  EXPECT_EQ(cb->findAttribute(textString("__ID__")), nullptr);
  EXPECT_NE(b->findAttribute(textString("__ID__")), nullptr);
  // The single loop on b is not a parallel edge, while the two a to b edges are.
  EXPECT_EQ(cb->hasParallelEdgesTo(cb), 0);
  EXPECT_EQ(ca->hasParallelEdgesTo(cb), 1);
  EXPECT_EQ(cb->hasEdgeTo(cb), 1);
  VanonetEdge* c1 = *copy->edges().at(0);
  // c3 is the third edge, the copy of the loop, with its boolean attribute.
  VanonetEdge* c3 = *copy->edges().at(2);
  EXPECT_EQ(c1->label() == textString("x"), 1);
  EXPECT_EQ(c3->source(), cb);
  lxBooleanAttribute on(textString("on"), 1);
  EXPECT_EQ(lxAttributesEqual(c3->findAttribute(textString("on")), &on), 1);
  // The copy is independent of the original.
  a->setLabel(textString("changed"));
  EXPECT_EQ(ca->label() == textString("A"), 1);
}

// Elements with very many attributes are copied in time linear in their
// number, every attribute once and in order.
TEST(VanonetGraph, CloneCopiesElementsWithManyAttributes) {
  const int n = 100000;
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetEdge* e = g.addEdge(a, a);
  for (int i = 0; i < n; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "x%d", i);
    textString name(text);
    // The list is filled directly: addAttribute itself looks each name up.
    a->attributes().append(new lxIntegerAttribute(name, i));
    e->attributes().append(new lxRealAttribute(name, i / 2.0));
  }
  // The "__ID__" stands last and only on the vertex; the copy's count of exactly n shows it was
  // dropped.
  a->attributes().append(new lxIntegerAttribute(textString("__ID__"), -1));
  std::unique_ptr<lxGraph> copied(g.clone());
  auto* copy = static_cast<Vanonet*>(copied.get());
  ASSERT_NE(copy, nullptr);
  VanonetVertex* ca = *copy->vertices().first();
  VanonetEdge* ce = *copy->edges().first();
  ASSERT_EQ(ca->attributes().count(), n);
  ASSERT_EQ(ce->attributes().count(), n);
  // The copies stand in the order of the originals; the vertex's "__ID__"
  // is not copied.
  for (auto [original, clone] : {std::pair<lxElement*, lxElement*>{a, ca}, {e, ce}}) {
    int i = 0;
    lxAttribute** q = original->attributes().first();
    // The two lists are walked in step; the clone's list is the shorter one, since it lacks the
    // final "__ID__", so the loop stops at its end. Each copy must be a distinct object equal to
    // its original.
    for (lxAttribute** p = clone->attributes().first(); p;
         p = clone->attributes().next(), q = original->attributes().next(), ++i) {
      ASSERT_NE(*p, *q);
      ASSERT_EQ(lxAttributesEqual(*p, *q), 1) << i;
    }
  }
}

TEST(VanonetGraph, CloneOfAGraphWithADanglingEdgeIsNull) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  VanonetVertex* b = g.addVertex();
  g.addEdge(a, b);
  g.deleteVertex(b);
  // A dangling edge makes clone return null and leaves the original's counts as they were.
  EXPECT_EQ(g.clone(), nullptr);
  EXPECT_EQ(g.vertexCount(), 1);
  EXPECT_EQ(g.edgeCount(), 1);
}

TEST(VanonetGraph, ClearEmptiesAndTheGraphIsReusable) {
  Vanonet g;
  VanonetVertex* a = g.addVertex();
  g.addEdge(a, a);
  g.clear();
  EXPECT_EQ(g.isEmpty(), 1);
  EXPECT_EQ(g.containsVertex(a), 0);
  VanonetVertex* b = g.addVertex();
  // After clear, new vertices and edges can be added as in a new graph.
  EXPECT_NE(g.addEdge(b, b), nullptr);
  EXPECT_EQ(g.edgeCount(), 1);
}

// A cleared graph holds what a new one holds: clearing gives back the
// memory that the graph kept for the next rule applications (the room of its
// record of the vertex order, and what its shuffles worked and drew in).
TEST(VanonetGraph, ClearGivesBackWhatRuleApplicationsKept) {
  struct usage {
    const char* what;
    bool shuffled;
  };
  // The generator of the shuffles is made at its first use, and stays.
  {
    Vanonet warmUp;
    for (int i = 0; i < 100; ++i) warmUp.addVertex();
    // Creates the generator before any measurement, so its memory is not counted against the
    // graph.
    warmUp.shuffleVertices();
  }
  for (const usage u : {usage{"70,000 vertices added", false},
                        usage{"70,000 vertices added and shuffled twice", true}}) {
    Vanonet g;
    // Measured after g is built, so the only difference left is what the additions, shuffles and
    // clear leave behind.
    const std::size_t fresh = heapInUse();
    for (int i = 0; i < 70000; ++i) g.addVertex();
    if (u.shuffled) {
      g.shuffleVertices();
      g.shuffleVertices();
    }
    g.clear();
    EXPECT_EQ(g.isEmpty(), 1) << u.what;
    // The C library's count takes the small blocks it keeps at hand for the
    // next allocations for blocks in use; what the graph kept was megabytes.
    const std::size_t cleared = heapInUse();
    // A margin of 64 KiB covers the blocks the C library keeps; anything the graph kept would be
    // megabytes.
    EXPECT_LE(cleared, fresh + 64 * 1024)
        << u.what << ": " << static_cast<long long>(cleared - fresh)
        << " bytes more than when the graph was new";
  }
}

TEST(VanonetGraph, DestroyedThroughItsGraphInterface) {
  lxGraph* g = new Vanonet();
  // The cast is valid because the object was made as a Vanonet.
  auto* v = static_cast<Vanonet*>(g);
  VanonetVertex* a = v->addVertex();
  v->addEdge(a, v->addVertex());
  delete g;  // the sanitizers report a leak or a wrong delete
}

}  // namespace
