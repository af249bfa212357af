/*
 * Keeps the vertex pairs in the inherited list and the edge pairs in m_edgePairs, with the same
 * helpers serving both lists through a list argument. Every insertion passes through put, which
 * takes a node from the m_spareNodes chain before it allocates; removeTouching and emptyList
 * unlink nodes onto that chain instead of freeing them, and only releaseSpareNodes (called by the
 * destructor) frees them. The lookups go through lookup, which puts the searched list's cursor
 * back, while the other walks leave the cursor where their loop ended.
 */
#include "lxMorphism.h"

#include <utility>

namespace {

using pairList = lxList<lxPair>;

int hasPair(pairList& list, std::uintptr_t source, std::uintptr_t target) {
  for (lxPair* p = list.first(); p; p = list.next())
    if (p->source == source && p->target == target) return 1;
  return 0;
}

// One walk for the three refusals of a guarded insertion.
bool clashes(pairList& list, std::uintptr_t source, std::uintptr_t target) {
  // An exact duplicate of the pair also matches the source test, so it needs no test of its own.
  for (lxPair* p = list.first(); p; p = list.next())
    if (p->source == source || p->target == target) return true;
  return false;
}

// Searches from the front and leaves the list's cursor as it was.
template <class Fits>
lxPair* lookup(pairList& list, Fits fits) {
  // Saved because the walk below moves the one cursor the list has.
  pairList::Node* saved = list.getCursor();
  lxPair* found = nullptr;
  for (lxPair* p = list.first(); p; p = list.next())
    if (fits(*p)) {
      found = p;
      break;
    }
  list.setCursor(saved);
  return found;
}

lxPair* bySource(pairList& list, std::uintptr_t n) {
  return lookup(list, [n](const lxPair& p) { return p.source == n; });
}

lxPair* byTarget(pairList& list, std::uintptr_t n) {
  return lookup(list, [n](const lxPair& p) { return p.target == n; });
}

lxPair* byEither(pairList& list, std::uintptr_t n) {
  return lookup(list,
                [n](const lxPair& p) { return p.source == n || p.target == n; });
}

}  // namespace

lxMorphism::lxMorphism(const lxMorphism& other)
    : lxList<lxPair>(other), m_edgePairs(other.m_edgePairs) {}

lxMorphism& lxMorphism::operator=(const lxMorphism& other) {
  if (this != &other) {
    // Copied whole before anything changes (std::bad_alloc leaves this
    // morphism as it was).
    lxList<lxPair> vertices(other);
    lxList<lxPair> edges(other.m_edgePairs);
    lxList<lxPair>::operator=(std::move(vertices));
    m_edgePairs = std::move(edges);
  }
  return *this;
}

// The qualified base clear is called rather than lxMorphism::clear, which would only move the
// nodes onto the spare chain and leave them to be freed here.
lxMorphism::~lxMorphism() {
  m_edgePairs.clear();
  lxList<lxPair>::clear();
  releaseSpareNodes();
}

void lxMorphism::releaseSpareNodes() noexcept {
  while (Node* n = m_spareNodes) {
    // The link is read before the node is discarded, since the node's storage goes with it.
    m_spareNodes = n->next;
    lxList<lxPair>::discardNode(n);
  }
}

int lxMorphism::put(pairList& list, std::uintptr_t source,
                    std::uintptr_t target) {
  Node* n = m_spareNodes;
  // Without a spare node, the list allocates and its result is passed on.
  if (n == nullptr) return list.insertFront(lxPair{source, target});
  m_spareNodes = n->next;
  *n->element = lxPair{source, target};
  list.insertFrontNode(n);
  return 1;
}

int lxMorphism::removeTouching(pairList& list, std::uintptr_t n) {
  for (lxPair* p = list.first(); p; p = list.next()) {
    if (p->source == n || p->target == n) {
      // Once unlinked, the node's next link is free to chain it onto the spare nodes; the walk
      // stops here, so at most one pair is taken out.
      Node* node = list.unlinkCurrent();
      node->next = m_spareNodes;
      m_spareNodes = node;
      return 1;
    }
  }
  return 0;
}

void lxMorphism::emptyList(pairList& list) noexcept {
  // The cursor stays at the first node, so each unlinkCurrent takes the current front until
  // first() finds none.
  while (list.first()) {
    Node* node = list.unlinkCurrent();
    node->next = m_spareNodes;
    m_spareNodes = node;
  }
  list.setCursor(nullptr);  // as a cleared list has it
}

int lxMorphism::addVertexPair(std::uintptr_t source, std::uintptr_t target) {
  return clashes(*this, source, target) ? 0 : put(*this, source, target);
}

int lxMorphism::addEdgePair(std::uintptr_t source, std::uintptr_t target) {
  return clashes(m_edgePairs, source, target) ? 0
                                              : put(m_edgePairs, source, target);
}

int lxMorphism::putVertexPair(std::uintptr_t source, std::uintptr_t target) {
  return put(*this, source, target);
}

int lxMorphism::putEdgePair(std::uintptr_t source, std::uintptr_t target) {
  return put(m_edgePairs, source, target);
}

int lxMorphism::removeVertex(std::uintptr_t n) {
  return removeTouching(*this, n);
}

int lxMorphism::removeEdge(std::uintptr_t n) {
  return removeTouching(m_edgePairs, n);
}

void lxMorphism::clearEdgePairs() { emptyList(m_edgePairs); }

void lxMorphism::clear() {
  emptyList(m_edgePairs);
  emptyList(*this);
}

lxPair* lxMorphism::vertexBySource(std::uintptr_t n) {
  return bySource(*this, n);
}

lxPair* lxMorphism::vertexByTarget(std::uintptr_t n) {
  return byTarget(*this, n);
}

lxPair* lxMorphism::findVertex(std::uintptr_t n) { return byEither(*this, n); }

lxPair* lxMorphism::edgeBySource(std::uintptr_t n) {
  return bySource(m_edgePairs, n);
}

lxPair* lxMorphism::edgeByTarget(std::uintptr_t n) {
  return byTarget(m_edgePairs, n);
}

lxPair* lxMorphism::findEdge(std::uintptr_t n) {
  return byEither(m_edgePairs, n);
}

int lxMorphism::hasVertexPair(std::uintptr_t source, std::uintptr_t target) {
  return hasPair(*this, source, target);
}

int lxMorphism::hasEdgePair(std::uintptr_t source, std::uintptr_t target) {
  return hasPair(m_edgePairs, source, target);
}

int lxMorphism::overlaps(lxMorphism* other) {
  if (!other) return 0;
  // The lookups on other restore other's cursor, so this walk keeps its place even when other is
  // this morphism.
  for (lxPair* p = first(); p; p = next())
    if (other->vertexByTarget(p->target)) return 1;
  for (lxPair* p = m_edgePairs.first(); p; p = m_edgePairs.next())
    if (other->edgeByTarget(p->target)) return 1;
  return 0;
}

int lxMorphism::isInjective() {
  for (lxPair* p = first(); p; p = next()) {
    // The inner walk below uses the same cursor, so the outer position is saved and put back
    // before next() moves on. With targets 5, 7, 5, the first pair finds the third one in its
    // inner walk and the result is 0.
    Node* saved = getCursor();
    const std::uintptr_t target = p->target;
    int clash = 0;
    for (lxPair* q = first(); q && !clash; q = next())
      if (q != p && q->target == target) clash = 1;
    setCursor(saved);
    if (clash) return 0;
  }
  return 1;
}
