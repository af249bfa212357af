#ifndef LX_MORPHISM_H
#define LX_MORPHISM_H

// A correspondence between the elements of two graphs: a list of vertex pairs
// and a list of edge pairs. It serves as a rule's interface (left-side element
// to right-side element) and as a match (left-side element to host element).
// It stores and compares element references only and never looks into the
// elements.
//
// An element reference is the element's address as an integer; while a rule
// file is read it may also hold an element number, replaced later in place.
//
// Every insertion goes to the front, so iteration yields the newest pair
// first. The morphism is itself the list of vertex pairs (count, first/next);
// the edge pairs are a second list.
//
// Cursors: the lookups (vertexBySource ... findEdge) save and restore the
// cursor of the list they search, so they may be called while iterating over
// it. hasVertexPair, hasEdgePair, the guarded insertions, the removals,
// overlaps, isInjective and lxMorphismImage move the cursor of the list they
// walk: do not call them inside an iteration over that list.
//
// The removals keep the nodes of the pairs they remove, and the insertions
// take them again before they allocate: a morphism holds the storage of as
// many pairs as it has held at once until it is destroyed (or
// releaseSpareNodes).

#include "lxList.h"

#include <cstdint>

struct lxPair {
  std::uintptr_t source;  // element of the first graph (a rule's left side)
  std::uintptr_t target;  // element of the second graph (right side or host)
};

class lxMorphism : public lxList<lxPair> {
 public:
  lxMorphism() = default;
  // A copy holds the pairs only, not the other's kept nodes.
  lxMorphism(const lxMorphism& other);
  lxMorphism& operator=(const lxMorphism& other);
  ~lxMorphism() override;

  // Guarded insertion: refused (0) when the pair exists, when source is
  // already a source or target already a target of a pair of that list;
  // otherwise the pair goes to the front (1).
  int addVertexPair(std::uintptr_t source, std::uintptr_t target);
  int addEdgePair(std::uintptr_t source, std::uintptr_t target);
  // Unguarded insertion at the front; 1.
  int putVertexPair(std::uintptr_t source, std::uintptr_t target);
  int putEdgePair(std::uintptr_t source, std::uintptr_t target);

  // Removes the first pair, in list order, with n as its source or target;
  // 1, or 0 when there is none. At most one pair goes.
  int removeVertex(std::uintptr_t n);
  int removeEdge(std::uintptr_t n);
  void clearEdgePairs();
  // Every edge pair, then every vertex pair.
  void clear();
  // Frees the list nodes that the removals keep for the next insertions.
  void releaseSpareNodes() noexcept;

  // The first pair in list order that fits, or null. The pointer points into
  // the list and may be used to change the pair in place.
  lxPair* vertexBySource(std::uintptr_t n);
  lxPair* vertexByTarget(std::uintptr_t n);
  lxPair* findVertex(std::uintptr_t n);
  lxPair* edgeBySource(std::uintptr_t n);
  lxPair* edgeByTarget(std::uintptr_t n);
  lxPair* findEdge(std::uintptr_t n);

  int hasVertexPair(std::uintptr_t source, std::uintptr_t target);
  int hasEdgePair(std::uintptr_t source, std::uintptr_t target);
  // 1 when some vertex pair target of this morphism is a vertex pair target
  // of other, or some edge pair target is an edge pair target of other.
  int overlaps(lxMorphism* other);
  // 1 when no two vertex pairs have the same target; edge pairs are not
  // examined.
  int isInjective();

  lxPair* firstVertexPair() { return first(); }
  lxPair* nextVertexPair() { return next(); }
  lxPair* firstEdgePair() { return m_edgePairs.first(); }
  lxPair* nextEdgePair() { return m_edgePairs.next(); }

  // The edge pair list, for its count and cursor.
  lxList<lxPair>& edgePairs() { return m_edgePairs; }

 private:
  using Node = lxList<lxPair>::Node;
  int put(lxList<lxPair>& list, std::uintptr_t source, std::uintptr_t target);
  int removeTouching(lxList<lxPair>& list, std::uintptr_t n);
  void emptyList(lxList<lxPair>& list) noexcept;

  lxList<lxPair> m_edgePairs;
  // The nodes of the pairs removed, chained through their next links: a
  // match that the search fills and empties again and again (a pair put at
  // every step forward, removed at every step back) takes them again
  // instead of allocating.
  Node* m_spareNodes = nullptr;
};

#endif
