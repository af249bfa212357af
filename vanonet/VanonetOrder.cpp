// The graph's record of its vertex order and the shuffle of the vertex list
// that works from it.

#include "Vanonet.h"

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <utility>

const std::vector<Vanonet::orderEntry>& Vanonet::vertexOrder() {
  if (!m_orderStale && !m_vertices.reordered() &&
      m_vertexOrder.size() - m_orderGaps ==
          static_cast<std::size_t>(m_vertices.count()))
    return m_vertexOrder;
  m_vertexOrder.clear();
  m_vertexOrder.reserve(static_cast<std::size_t>(m_vertices.count()));
  VertexNode* saved = m_vertices.getCursor();
  for (VanonetVertex** v = m_vertices.first(); v; v = m_vertices.next()) {
    (*v)->m_orderIndex = static_cast<std::int32_t>(m_vertexOrder.size());
    m_vertexOrder.push_back(orderEntry{m_vertices.getCursor(), *v});
  }
  m_vertices.setCursor(saved);
  m_orderGaps = 0;
  m_orderStale = false;
  m_vertices.forgetReordering();
  return m_vertexOrder;
}

std::int32_t Vanonet::orderIndexOf(const VanonetVertex* v) const {
  const std::int32_t i = v->m_orderIndex;
  return i >= 0 && static_cast<std::size_t>(i) < m_vertexOrder.size() &&
                 m_vertexOrder[static_cast<std::size_t>(i)].vertex == v
             ? i
             : -1;
}

void Vanonet::compactVertexOrder() {
  vertexOrder();
  if (m_orderGaps == 0) return;
  std::size_t kept = 0;
  for (const orderEntry& e : m_vertexOrder)
    if (e.vertex != nullptr) {
      e.vertex->m_orderIndex = static_cast<std::int32_t>(kept);
      m_vertexOrder[kept++] = e;
    }
  m_vertexOrder.resize(kept);
  m_orderGaps = 0;
}

void Vanonet::shuffleVertices() {
  exprSeedRandom();
  compactVertexOrder();
  const std::int32_t n = m_vertices.count();
  m_draws.resize(static_cast<std::size_t>(n));
  lxDrawShuffleOrder(n, m_draws.data(), m_shuffleScratch);
  m_shuffledOrder.resize(static_cast<std::size_t>(n));
  for (std::int32_t j = 0; j < n; ++j) {
    const orderEntry& e = m_vertexOrder[static_cast<std::size_t>(m_draws[static_cast<std::size_t>(j)])];
    m_shuffledOrder[static_cast<std::size_t>(j)] = e;
    e.vertex->m_orderIndex = j;
  }
  m_vertices.relink(
      [this](std::int32_t k) { return m_shuffledOrder[static_cast<std::size_t>(k)].node; });
  m_vertices.forgetReordering();
  std::swap(m_vertexOrder, m_shuffledOrder);
}
