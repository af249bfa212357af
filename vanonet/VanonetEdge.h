#ifndef VANONET_EDGE_H
#define VANONET_EDGE_H

#include "lxGraph.h"

class VanonetVertex;

// An edge of a directed graph: label and attributes, and its two ends, fixed
// when it is made. Making an edge does not attach it to its ends; the graph
// does that (Vanonet::addEdge).
class VanonetEdge : public lxEdge {
 public:
  // An unlabelled edge from s to t without attributes.
  VanonetEdge(VanonetVertex* s, VanonetVertex* t);
  ~VanonetEdge() override;

  VanonetVertex* source() const { return m_source; }
  VanonetVertex* target() const { return m_target; }

 private:
  VanonetVertex* m_source;
  VanonetVertex* m_target;
};

#endif
