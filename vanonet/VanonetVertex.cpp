#include "VanonetVertex.h"

#include "VanonetEdge.h"

VanonetVertex::VanonetVertex() : lxVertex(textString("VanonetVertex")) {}

VanonetVertex::~VanonetVertex() = default;

int VanonetVertex::addInEdge(VanonetEdge* e) {
  if (e == nullptr || e->target() != this) return 0;
  return m_inEdges.append(e);
}

int VanonetVertex::addOutEdge(VanonetEdge* e) {
  if (e == nullptr || e->source() != this) return 0;
  return m_outEdges.append(e);
}

namespace {

int removeFirstEntry(lxList<VanonetEdge*>& list, const VanonetEdge* e) {
  for (VanonetEdge** p = list.first(); p; p = list.next())
    if (*p == e) return list.removeCurrent();
  return 0;
}

}  // namespace

int VanonetVertex::removeInEdge(VanonetEdge* e) {
  return removeFirstEntry(m_inEdges, e);
}

int VanonetVertex::removeOutEdge(VanonetEdge* e) {
  return removeFirstEntry(m_outEdges, e);
}

VanonetEdge* VanonetVertex::findEdgeTo(const VanonetVertex* w) {
  for (VanonetEdge** p = m_outEdges.first(); p; p = m_outEdges.next())
    if ((*p)->target() == w) return *p;
  return nullptr;
}

VanonetEdge* VanonetVertex::findNextEdgeTo(const VanonetVertex* w) {
  for (VanonetEdge** p = m_outEdges.next(); p; p = m_outEdges.next())
    if ((*p)->target() == w) return *p;
  return nullptr;
}

int VanonetVertex::countEdgesTo(const VanonetVertex* w, int limit) {
  lxListNode<VanonetEdge*>* saved = m_outEdges.getCursor();
  int found = 0;
  for (VanonetEdge** p = m_outEdges.first(); p && found < limit;
       p = m_outEdges.next())
    if ((*p)->target() == w) ++found;
  m_outEdges.setCursor(saved);
  return found;
}

int VanonetVertex::hasEdgeTo(const VanonetVertex* w) {
  return countEdgesTo(w, 1) >= 1 ? 1 : 0;
}

int VanonetVertex::hasParallelEdgesTo(const VanonetVertex* w) {
  return countEdgesTo(w, 2) >= 2 ? 1 : 0;
}
