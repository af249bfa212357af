#ifndef VANONET_VERTEX_H
#define VANONET_VERTEX_H

#include "lxGraph.h"
#include "lxList.h"

#include <cstdint>
#include <memory>

class VanonetEdge;

// A vertex of a directed graph. Besides label and attributes it keeps its
// incidence lists: the edges that end here and the edges that start here, in
// the order they were attached. The lists do not own the edges; the graph
// does.
//
// Once a vertex has many out-edges it also keeps them indexed by target, so
// that the edges to a given vertex are found without walking the whole
// out-edge list; a vertex with few out-edges (or one that could not have the
// memory for the index) has no index and walks its list. The out-edge list
// is therefore changed only through addOutEdge and removeOutEdge; it may be
// walked freely.
class VanonetVertex : public lxVertex {
 public:
  using EdgeNode = lxListNode<VanonetEdge*>;

  // An unlabelled vertex without attributes or edges.
  VanonetVertex();
  ~VanonetVertex() override;

  // Appends e when its target (for addInEdge) or its source (for
  // addOutEdge) is this vertex: 1; otherwise, or when memory cannot be had
  // for the list entry, 0 and nothing changes.
  int addInEdge(VanonetEdge* e);
  int addOutEdge(VanonetEdge* e);
  // The same with the list entry made in advance (a node of
  // lxList<VanonetEdge*>::detachedNode holding e, which the list takes
  // over), for an edge whose target (source) is known to be this vertex.
  // These need no memory and cannot fail: when the out-edge index cannot
  // have the memory it needs, the vertex goes on without it and walks its
  // list.
  void addInEdge(EdgeNode* node) noexcept;
  void addOutEdge(EdgeNode* node) noexcept;
  // Makes the room in the out-edge index that count more out-edges need
  // (the index itself, when they bring the vertex to many out-edges), so
  // that adding them with addOutEdge needs no memory, as long as no removal
  // in between makes the vertex drop its index. Throws std::bad_alloc, with
  // the vertex as it was, when the memory cannot be had.
  void reserveOutEdges(std::int32_t count);
  // Whether the vertex has an out-edge index, or count more out-edges
  // would bring it one: only then has reserveOutEdges(count) anything to do.
  bool wouldIndexOutEdges(std::int32_t count) const;
  // Removes the first entry e: 1, or 0 when e is not in the list. The
  // list's cursor is left as lxList::removeCurrent leaves it, or null when
  // e is not in the list.
  int removeInEdge(VanonetEdge* e);
  int removeOutEdge(VanonetEdge* e);

  lxList<VanonetEdge*>& inEdges() { return m_inEdges; }
  lxList<VanonetEdge*>& outEdges() { return m_outEdges; }
  std::int32_t inDegree() const { return m_inEdges.count(); }
  std::int32_t outDegree() const { return m_outEdges.count(); }

  // The first out-edge leading to w, in the order of the out-edge list; the
  // list's cursor is left on it. Null (and the cursor null) when there is
  // none.
  VanonetEdge* findEdgeTo(const VanonetVertex* w);
  // The next out-edge after the out-edge list's cursor that leads to w, the
  // cursor left on it; null (and the cursor null) when there is none.
  VanonetEdge* findNextEdgeTo(const VanonetVertex* w);
  // 1 when some out-edge leads to w. The out-edge list's cursor is kept.
  int hasEdgeTo(const VanonetVertex* w);
  // 1 when at least two out-edges lead to w. The out-edge list's cursor is
  // kept.
  int hasParallelEdgesTo(const VanonetVertex* w);

  // The out-edges leading to w, node by node in list order: the node of the
  // first, and the node of the first after node n (a node of the out-edge
  // list); null when there is none. These leave the list's cursor alone, so
  // such walks may be nested.
  EdgeNode* firstOutNodeTo(const VanonetVertex* w);
  EdgeNode* nextOutNodeTo(const EdgeNode* n, const VanonetVertex* w);

 private:
  class OutEdgeIndex;

  // The number of out-edges leading to w, or limit when there are more.
  int countEdgesTo(const VanonetVertex* w, int limit);

  lxList<VanonetEdge*> m_inEdges;
  lxList<VanonetEdge*> m_outEdges;
  // The out-edges by target, while the vertex has many; null otherwise.
  std::unique_ptr<OutEdgeIndex> m_outIndex;

  // The slot of this vertex in its graph's record of the vertex order
  // (Vanonet::m_orderSlots); the graph checks the slot before it trusts it.
  friend class Vanonet;
  std::int32_t m_orderSlot = -1;
};

#endif
