// Arborix: the tree layout. The tree hanging from the first vertex without
// in-edges is placed level by level: the root at the top (y 0.0), each vertex
// one level below its tree parent, the leaves side by side from left to right
// in the order a depth-first walk reaches them, and every inner vertex centred
// over its children. Only "position" attributes that the vertices hold are
// changed; none is created.

#include "fixedLayout.h"

#include <unordered_set>
#include <vector>

const char layoutDescription[] =
    "A tree layout algorithm!\n"
    "Can handle cyclic trees but requires exactly oneroot node\n"
    "(A node without incomming edges).";

namespace {

// State of one layout, empty outside it: the vertices already placed as the
// child of some vertex, the vertices whose x has already been counted into
// the x of some parent, and the x of the next leaf.
std::unordered_set<VanonetVertex*> placedVertices;
std::unordered_set<VanonetVertex*> averagedVertices;
double nextLeafX = 0.0;

// 1 when v was placed already; else v is recorded and the result is 0.
int markPlaced(VanonetVertex* v) {
  return placedVertices.insert(v).second ? 0 : 1;
}

// 1 when v was averaged already; else v is recorded and the result is 0.
int markAveraged(VanonetVertex* v) {
  return averagedVertices.insert(v).second ? 0 : 1;
}

double getPositionX(VanonetVertex* v) {
  lxVectorAttribute* p = findPosition(v);
  return p ? componentOf(p->value(), 0) : 0.0;
}

double getPositionY(VanonetVertex* v) {
  lxVectorAttribute* p = findPosition(v);
  return p ? componentOf(p->value(), 1) : 0.0;
}

// Sets x and puts the vertex in the plane z = 0.
void setPositionX(VanonetVertex* v, double x) {
  lxVectorAttribute* p = findPosition(v);
  if (!p) return;
  provideComponents(p->value(), 3);
  p->value()[0] = x;
  p->value()[2] = 0.0;
}

void setPositionY(VanonetVertex* v, double y) {
  lxVectorAttribute* p = findPosition(v);
  if (!p) return;
  provideComponents(p->value(), 2);
  p->value()[1] = y;
}

// The source of v's first in-edge: the parent whose level v's level follows.
// It need not be the vertex whose walk reached v.
VanonetVertex* treeParent(VanonetVertex* v) {
  VanonetEdge** first = v->inEdges().first();
  return first ? (*first)->source() : nullptr;
}

struct extent {
  double width;
  double height;
};

// Every vertex is one unit wide and one unit high.
extent vertexExtent(VanonetVertex* /*v*/) { return {1.0, 1.0}; }

using edgeNode = lxListNode<VanonetEdge*>;

edgeNode* firstOutEdge(VanonetVertex* v) {
  v->outEdges().first();
  return v->outEdges().getCursor();
}

// Sets v's level: the root's is 0.0 (and the row of leaves starts again at
// 0.0); a vertex below it follows its tree parent's y as it is now (an
// unplaced parent lends its old y, 0.0 without "position").
void placeLevel(VanonetVertex* v, int depth) {
  if (depth == 0) {
    nextLeafX = 0.0;
    setPositionY(v, 0.0);
    return;
  }
  VanonetVertex* p = treeParent(v);
  if (!p) return;
  setPositionY(v, getPositionY(p) + vertexExtent(p).height + 1.0);
}

// After all children of v are placed: an inner vertex is centred over its
// children (those already averaged into another parent add nothing but still
// count), a leaf takes the next place in the row of leaves.
void placeColumn(VanonetVertex* v) {
  lxList<VanonetEdge*>& out = v->outEdges();
  const std::int32_t m = out.count();
  if (m >= 1) {
    double s = 0.0;
    for (VanonetEdge** e = out.first(); e; e = out.next()) {
      VanonetVertex* c = (*e)->target();
      if (markAveraged(c) == 0) s = s + getPositionX(c);
    }
    setPositionX(v, s / m);
  } else {
    setPositionX(v, nextLeafX);
    nextLeafX = vertexExtent(v).width + nextLeafX + 0.75;
  }
}

// The depth-first walk from v at the given depth. Each vertex's level is set
// when the walk reaches it, its children are walked in the order of its
// out-edge list, and its x is set when they are all done. The walk keeps its
// own stack, so a deep tree does not exhaust the thread's stack; a vertex
// enters the walk at most once (a child is walked only the first time it is
// placed), so cycles end.
void placeSubtree(VanonetVertex* v, int depth) {
  struct frame {
    VanonetVertex* vertex;
    int depth;
    edgeNode* nextEdge;  // the out-edge to look at next
  };
  placeLevel(v, depth);
  std::vector<frame> walk;
  walk.push_back({v, depth, firstOutEdge(v)});
  while (!walk.empty()) {
    frame& top = walk.back();
    VanonetVertex* child = nullptr;
    while (top.nextEdge && !child) {
      VanonetVertex* c = (*top.nextEdge->element)->target();
      top.nextEdge = top.nextEdge->next;
      if (markPlaced(c) == 0) child = c;
    }
    if (child) {
      const int childDepth = top.depth + 1;
      placeLevel(child, childDepth);
      walk.push_back({child, childDepth, firstOutEdge(child)});
    } else {
      placeColumn(top.vertex);
      walk.pop_back();
    }
  }
}

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  Vanonet* g = layoutTarget(graph);
  if (!g) return;

  VanonetVertex* root = nullptr;
  lxList<VanonetVertex*>& vertices = g->vertices();
  for (VanonetVertex** v = vertices.first(); v && !root; v = vertices.next())
    if ((*v)->inEdges().isEmpty()) root = *v;
  if (!root) return;

  nextLeafX = 0.0;
  placedVertices.clear();
  averagedVertices.clear();
  placeSubtree(root, 0);
  placedVertices.clear();
  averagedVertices.clear();

  layoutNotify(listener, layoutFinished, graph);
}
