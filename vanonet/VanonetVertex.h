#ifndef VANONET_VERTEX_H
#define VANONET_VERTEX_H

#include "lxGraph.h"
#include "lxList.h"

#include <cstdint>

class VanonetEdge;

// A vertex of a directed graph. Besides label and attributes it keeps its
// incidence lists: the edges that end here and the edges that start here, in
// the order they were attached. The lists do not own the edges; the graph
// does.
class VanonetVertex : public lxVertex {
 public:
  // An unlabelled vertex without attributes or edges.
  VanonetVertex();
  ~VanonetVertex() override;

  // Appends e when its target (for addInEdge) or its source (for
  // addOutEdge) is this vertex: 1; otherwise 0 and nothing changes.
  int addInEdge(VanonetEdge* e);
  int addOutEdge(VanonetEdge* e);
  // Removes the first entry e: 1, or 0 when e is not in the list.
  int removeInEdge(VanonetEdge* e);
  int removeOutEdge(VanonetEdge* e);

  lxList<VanonetEdge*>& inEdges() { return m_inEdges; }
  lxList<VanonetEdge*>& outEdges() { return m_outEdges; }
  std::int32_t inDegree() const { return m_inEdges.count(); }
  std::int32_t outDegree() const { return m_outEdges.count(); }

  // The first out-edge leading to w, walking the out-edge list from its
  // start; the list's cursor is left on it. Null when there is none.
  VanonetEdge* findEdgeTo(const VanonetVertex* w);
  // The next out-edge after the out-edge list's cursor that leads to w, the
  // cursor left on it; null when there is none.
  VanonetEdge* findNextEdgeTo(const VanonetVertex* w);
  // 1 when some out-edge leads to w. The out-edge list's cursor is kept.
  int hasEdgeTo(const VanonetVertex* w);
  // 1 when at least two out-edges lead to w. The out-edge list's cursor is
  // kept.
  int hasParallelEdgesTo(const VanonetVertex* w);

 private:
  // The number of out-edges leading to w, counting no further than limit.
  int countEdgesTo(const VanonetVertex* w, int limit);

  lxList<VanonetEdge*> m_inEdges;
  lxList<VanonetEdge*> m_outEdges;
};

#endif
