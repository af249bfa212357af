// The graph's record of its vertex order and the shuffle of the vertex list
// that works from it.

#include "Vanonet.h"

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <algorithm>
#include <utility>

namespace {

// Room for one more element, grown as push_back grows it; std::bad_alloc,
// with nothing changed, when memory cannot be had.
template <class T>
void roomForOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(1, 2 * v.capacity()));
}

}  // namespace

const std::vector<std::int32_t>& Vanonet::vertexOrder() {
  const auto n = static_cast<std::size_t>(m_vertices.count());
  if (!m_orderStale && !m_vertices.reordered() && m_vertexOrder.size() - m_orderGaps == n)
    return m_vertexOrder;
  // The room is had before anything changes.
  m_vertexOrder.reserve(n);
  m_orderSlots.reserve(n);
  m_orderPositions.reserve(n);
  m_vertexOrder.clear();
  m_orderSlots.clear();
  m_orderPositions.clear();
  VertexNode* saved = m_vertices.getCursor();
  for (VanonetVertex** v = m_vertices.first(); v; v = m_vertices.next()) {
    const auto slot = static_cast<std::int32_t>(m_vertexOrder.size());
    (*v)->m_orderSlot = slot;
    m_vertexOrder.push_back(slot);
    m_orderSlots.push_back(orderSlot{m_vertices.getCursor(), *v});
    m_orderPositions.push_back(slot);
  }
  m_vertices.setCursor(saved);
  m_freeSlot = noSlot;
  m_orderGaps = 0;
  m_orderStale = false;
  m_vertices.forgetReordering();
  return m_vertexOrder;
}

std::int32_t Vanonet::slotOf(const VanonetVertex* v) const {
  const std::int32_t slot = v->m_orderSlot;
  return slot >= 0 && static_cast<std::size_t>(slot) < m_orderSlots.size() &&
                 m_orderSlots[static_cast<std::size_t>(slot)].vertex == v
             ? slot
             : noSlot;
}

std::int32_t Vanonet::orderIndexOf(const VanonetVertex* v) const {
  const std::int32_t slot = slotOf(v);
  return slot < 0 ? -1 : m_orderPositions[static_cast<std::size_t>(slot)];
}

std::int32_t Vanonet::takeSlot(VanonetVertex* v, VertexNode* node) noexcept {
  try {
    roomForOne(m_vertexOrder);
    if (m_freeSlot == noSlot) {
      roomForOne(m_orderSlots);
      roomForOne(m_orderPositions);
    }
  } catch (const std::bad_alloc&) {
    return noSlot;
  }
  std::int32_t slot = m_freeSlot;
  if (slot == noSlot) {
    slot = static_cast<std::int32_t>(m_orderSlots.size());
    m_orderSlots.push_back(orderSlot{nullptr, nullptr});
    m_orderPositions.push_back(0);
  } else {
    m_freeSlot = m_orderPositions[static_cast<std::size_t>(slot)];
  }
  m_orderSlots[static_cast<std::size_t>(slot)] = orderSlot{node, v};
  m_orderPositions[static_cast<std::size_t>(slot)] =
      static_cast<std::int32_t>(m_vertexOrder.size());
  m_vertexOrder.push_back(slot);
  v->m_orderSlot = slot;
  return slot;
}

void Vanonet::compactVertexOrder() {
  relinkVertices();
  vertexOrder();
  if (m_orderGaps == 0) return;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < m_vertexOrder.size(); ++k) {
    const std::int32_t slot = m_vertexOrder[k];
    if (slot < 0) continue;
    m_orderPositions[static_cast<std::size_t>(slot)] = static_cast<std::int32_t>(kept);
    m_vertexOrder[kept++] = slot;
  }
  m_vertexOrder.resize(kept);
  m_orderGaps = 0;
}

// The record's slots are drawn into their new order as they are (the draw
// takes them from the record, emptied entries left out, in place of their
// positions), so the new record comes out of the draw itself; then each
// slot learns its new position. The list nodes are linked in the new order
// only when the list is next walked (relinkVertices): between two rule
// applications nothing walks it, as the match search takes the vertices
// from the record. Everything that can fail is done before anything
// changes: the record made afresh when it does not hold, the working array,
// the draw's memory.
void Vanonet::shuffleVertices() {
  exprSeedRandom();
  vertexOrder();
  const std::int32_t n = m_vertices.count();
  const auto count = static_cast<std::size_t>(n);
  if (m_shuffledOrder.size() < count) m_shuffledOrder.resize(count);
  if (m_orderGaps == 0) {
    lxDrawShuffledValues(n, m_vertexOrder.data(), m_shuffledOrder.data(), m_shuffleScratch);
    m_shuffledOrder.resize(count);
    std::swap(m_vertexOrder, m_shuffledOrder);
  } else {
    // The slots without the emptied entries go to the working array, and the
    // draw puts them back into the record, which is left as it was when the
    // draw's memory cannot be had.
    std::size_t kept = 0;
    for (const std::int32_t slot : m_vertexOrder)
      if (slot >= 0) m_shuffledOrder[kept++] = slot;
    lxDrawShuffledValues(n, m_shuffledOrder.data(), m_vertexOrder.data(), m_shuffleScratch);
    m_vertexOrder.resize(count);
    m_orderGaps = 0;
  }
  const std::int32_t* const order = m_vertexOrder.data();
  std::int32_t* const positions = m_orderPositions.data();
  for (std::int32_t j = 0; j < n; ++j) positions[order[j]] = j;
  // As after a shuffle of the list: the cursor null, once the nodes are
  // linked.
  m_cursorEntry = -1;
  if (n > 0)
    m_vertices.markLinksPending();
  else
    m_vertices.setCursor(nullptr);
}

void VanonetVertexList::linkPendingOrder() noexcept { m_graph.linkInRecordOrder(); }

void Vanonet::linkInRecordOrder() noexcept {
  const std::int32_t* const order = m_vertexOrder.data();
  const orderSlot* const slots = m_orderSlots.data();
  const std::size_t entries = m_vertexOrder.size();
  VertexNode* cursor = nullptr;
  if (m_cursorEntry >= 0) {
    // The last vertex before the entry, if any.
    auto k = static_cast<std::size_t>(m_cursorEntry);
    while (k > 0 && order[k - 1] < 0) --k;
    cursor = k > 0 ? slots[order[k - 1]].node : nullptr;
  }
  // The nodes lie all over memory: each one is fetched a few dozen entries
  // ahead of its turn, and its slot further ahead still.
  constexpr std::size_t ahead = 24;
  std::size_t at = 0;
  m_vertices.relink([&](std::int32_t) {
    while (order[at] < 0) ++at;
    if (at + 2 * ahead < entries && order[at + 2 * ahead] >= 0)
      __builtin_prefetch(&slots[order[at + 2 * ahead]]);
    if (at + ahead < entries && order[at + ahead] >= 0)
      __builtin_prefetch(slots[order[at + ahead]].node, 1);
    return slots[order[at++]].node;
  });
  m_vertices.forgetReordering();
  if (m_cursorEntry < 0)
    m_vertices.setCursor(nullptr);
  else if (cursor != nullptr)
    m_vertices.setCursor(cursor);
  else
    m_vertices.setCursorBeforeFirst();
  m_cursorEntry = -1;
}

void Vanonet::removeUnlinkedNode(VertexNode* node, std::int32_t entry) noexcept {
  m_vertices.unlinkPendingNode(node);
  m_cursorEntry = entry;
  if (m_vertices.count() == 0) {
    // Nothing is left to link: the list is as removing the node from the
    // list in any order leaves it.
    m_vertices.dropPendingOrder();
    m_vertices.setCursorBeforeFirst();
    m_cursorEntry = -1;
  }
}
