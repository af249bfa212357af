#include "VanonetVertex.h"

#include "VanonetEdge.h"
#include "VanonetIndex.h"
#include "VanonetMatchSupport.h"

#include <algorithm>
#include <new>

namespace {

// A vertex indexes its out-edges once it has indexFrom of them, and drops
// the index again when fewer than keepFrom are left, so that a degree going
// up and down around one value does not build and drop it every time.
constexpr std::int32_t indexFrom = 32;
constexpr std::int32_t keepFrom = 16;

using EdgeNode = VanonetVertex::EdgeNode;
using vanonetMatchSupport::headOf;

int removeFirstEntry(lxList<VanonetEdge*>& list, const VanonetEdge* e) {
  for (VanonetEdge** p = list.first(); p; p = list.next())
    if (*p == e) return list.removeCurrent();
  return 0;
}

// The first node from n on whose edge leads to w, or null.
EdgeNode* walkTo(EdgeNode* n, const VanonetVertex* w) {
  for (; n; n = n->next)
    if ((*n->element)->target() == w) return n;
  return nullptr;
}

}  // namespace

// The out-edge list's nodes grouped by the target of their edge: for each
// target the first and the last node leading to it and their number, and
// for each node the next one leading to the same target, when there is one.
// Each group keeps the order of the list, since nodes only ever join at its
// end.
class VanonetVertex::OutEdgeIndex {
 public:
  void append(EdgeNode* n) {
    const VanonetVertex* t = (*n->element)->target();
    Run* run = m_runs.find(t);
    if (run == nullptr) {
      m_runs.insert(t, Run{n, n, 1});
      return;
    }
    m_after.insert(run->last, n);
    run->last = n;
    ++run->count;
  }

  EdgeNode* first(const VanonetVertex* w) const {
    const Run* run = m_runs.find(w);
    return run ? run->first : nullptr;
  }

  // The node after n (a node of the index) leading to the same target.
  EdgeNode* next(const EdgeNode* n) const {
    EdgeNode* const* after = m_after.find(n);
    return after ? *after : nullptr;
  }

  // Room for count more nodes, whatever their targets.
  void reserve(std::size_t count) {
    m_runs.reserve(m_runs.size() + count);
    m_after.reserve(m_after.size() + count);
  }

  std::int32_t count(const VanonetVertex* w) const {
    const Run* run = m_runs.find(w);
    return run ? run->count : 0;
  }

  // Takes the first node holding e out of the index and gives it, or null
  // when no node holds e. The node stays in the list.
  EdgeNode* remove(const VanonetEdge* e) {
    Run* run = m_runs.find(e->target());
    if (run == nullptr) return nullptr;
    EdgeNode* before = nullptr;
    EdgeNode* n = run->first;
    for (; n != nullptr && *n->element != e; n = next(n)) before = n;
    if (n == nullptr) return nullptr;
    EdgeNode* after = next(n);
    if (after != nullptr) m_after.erase(n);
    if (before == nullptr)
      run->first = after;
    else if (after != nullptr)
      *m_after.find(before) = after;
    else
      m_after.erase(before);
    if (run->last == n) run->last = before;
    if (--run->count == 0) m_runs.erase(e->target());
    return n;
  }

 private:
  struct Run {
    EdgeNode* first = nullptr;
    EdgeNode* last = nullptr;
    std::int32_t count = 0;
  };

  VanonetIndex<Run> m_runs;
  VanonetIndex<EdgeNode*> m_after;
};

namespace {

// The class name every vertex copies, made once.
const textString& vertexTypeName() {
  static const textString name("VanonetVertex");
  return name;
}

}  // namespace

VanonetVertex::VanonetVertex() : lxVertex(vertexTypeName()) {}

VanonetVertex::~VanonetVertex() = default;

int VanonetVertex::addInEdge(VanonetEdge* e) {
  if (e == nullptr || e->target() != this) return 0;
  EdgeNode* node = lxList<VanonetEdge*>::detachedNode(e);
  if (node == nullptr) return 0;
  addInEdge(node);
  return 1;
}

int VanonetVertex::addOutEdge(VanonetEdge* e) {
  if (e == nullptr || e->source() != this) return 0;
  EdgeNode* node = lxList<VanonetEdge*>::detachedNode(e);
  if (node == nullptr) return 0;
  addOutEdge(node);
  return 1;
}

void VanonetVertex::addInEdge(EdgeNode* node) noexcept {
  m_inEdges.appendNode(node);
}

void VanonetVertex::addOutEdge(EdgeNode* node) noexcept {
  m_outEdges.appendNode(node);
  // The index only speeds up the walks: a vertex that cannot have the
  // memory for it walks its list instead, and tries again at its next edge.
  try {
    if (m_outIndex) {
      m_outIndex->append(node);
    } else if (m_outEdges.count() >= indexFrom) {
      auto index = std::make_unique<OutEdgeIndex>();
      for (EdgeNode* n = headOf(m_outEdges); n; n = n->next) index->append(n);
      m_outIndex = std::move(index);
    }
  } catch (const std::bad_alloc&) {
    m_outIndex.reset();
  }
}

bool VanonetVertex::wouldIndexOutEdges(std::int32_t count) const {
  return m_outIndex != nullptr || m_outEdges.count() + count >= indexFrom;
}

void VanonetVertex::reserveOutEdges(std::int32_t count) {
  if (count <= 0) return;
  if (m_outIndex) {
    m_outIndex->reserve(static_cast<std::size_t>(count));
    return;
  }
  const std::int32_t degree = m_outEdges.count();
  if (degree + count < indexFrom) return;
  // Made now instead of at the edge that brings the vertex to indexFrom;
  // an index of fewer out-edges answers the same.
  auto index = std::make_unique<OutEdgeIndex>();
  index->reserve(static_cast<std::size_t>(degree) + static_cast<std::size_t>(count));
  for (EdgeNode* n = headOf(m_outEdges); n; n = n->next) index->append(n);
  m_outIndex = std::move(index);
}

int VanonetVertex::removeInEdge(VanonetEdge* e) {
  return removeFirstEntry(m_inEdges, e);
}

int VanonetVertex::removeOutEdge(VanonetEdge* e) {
  if (!m_outIndex) return removeFirstEntry(m_outEdges, e);
  // Left as the walk of removeFirstEntry leaves it.
  EdgeNode* n = e != nullptr ? m_outIndex->remove(e) : nullptr;
  m_outEdges.setCursor(n);
  if (n == nullptr) return 0;
  m_outEdges.removeCurrent();
  if (m_outEdges.count() < keepFrom) m_outIndex.reset();
  return 1;
}

EdgeNode* VanonetVertex::firstOutNodeTo(const VanonetVertex* w) {
  if (m_outIndex) return m_outIndex->first(w);
  return walkTo(headOf(m_outEdges), w);
}

EdgeNode* VanonetVertex::nextOutNodeTo(const EdgeNode* n, const VanonetVertex* w) {
  if (m_outIndex && (*n->element)->target() == w) return m_outIndex->next(n);
  return walkTo(n->next, w);
}

VanonetEdge* VanonetVertex::findEdgeTo(const VanonetVertex* w) {
  EdgeNode* n = firstOutNodeTo(w);
  m_outEdges.setCursor(n);
  return n ? *n->element : nullptr;
}

VanonetEdge* VanonetVertex::findNextEdgeTo(const VanonetVertex* w) {
  // One step of the list's own walk, which also copes with a cursor that
  // stands before the head (or nowhere); from the node it reaches, the next
  // edge to w follows the node before it.
  VanonetEdge** p = m_outEdges.next();
  if (p == nullptr || (*p)->target() == w) return p ? *p : nullptr;
  EdgeNode* reached = m_outEdges.getCursor();
  EdgeNode* n = reached->previous ? nextOutNodeTo(reached->previous, w)
                                  : firstOutNodeTo(w);
  m_outEdges.setCursor(n);
  return n ? *n->element : nullptr;
}

int VanonetVertex::countEdgesTo(const VanonetVertex* w, int limit) {
  if (m_outIndex) return std::min(m_outIndex->count(w), limit);
  int found = 0;
  EdgeNode* n = headOf(m_outEdges);
  while (found < limit && (n = walkTo(n, w)) != nullptr) {
    ++found;
    n = n->next;
  }
  return found;
}

int VanonetVertex::hasEdgeTo(const VanonetVertex* w) {
  return countEdgesTo(w, 1) >= 1 ? 1 : 0;
}

int VanonetVertex::hasParallelEdgesTo(const VanonetVertex* w) {
  return countEdgesTo(w, 2) >= 2 ? 1 : 0;
}
