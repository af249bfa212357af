#include "Vanonet.h"

#include "lxAttribute.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

// The grammar of the graph format.
const char* const VanonetGraphGrammar =
    "GRAPH = $LGRAPH <0> [$IDENTIFIER <1>] \"{\" VERTICES EDGES \"}\"."
    "VERTICES = { VERTEX }."
    "EDGES = { EDGE }."
    "VERTEX = $LVERTEX $NUMBER <2> [\"{\" [LABEL] {ATTRIBUTE} \"}\"]."
    "ATTRIBUTE = BOOLEAN | INTEGER | REAL | STRING | VECTOR."
    "LABEL = $LLABEL $IDENTIFIER <11>."
    "BOOLEAN = $LBOOLEAN $IDENTIFIER \"=\" ($LTRUE | $LFALSE) <3>."
    "INTEGER = $LINTEGER $IDENTIFIER \"=\" $NUMBER <4>."
    "REAL = $LREAL $IDENTIFIER \"=\" $NUMBER <5>."
    "STRING = $LSTRING $IDENTIFIER \"=\" $LLSTRING <6>."
    "VECTOR = $LVECTOR $IDENTIFIER <7> \"=\" \"(\" $NUMBER <8> { $NUMBER <8>} "
    "\")\" <9>."
    "EDGE = $LEDGE $NUMBER $LARROW $NUMBER <10> [\"{\" [LABEL] {ATTRIBUTE} "
    "\"}\" ].#GRAPH..";

// The token specification of the graph format.
const char* const VanonetGraphTokens =
    R"($COMMENT : 0     = "%" {"$CHAR$"}.)"
    R"($LGRAPH : 1        = "directed graph".)"
    R"($LVERTEX : 2       = "vertex".)"
    R"($LBOOLEAN : 3      = "boolean".)"
    R"($LTRUE : 4         = "true".)"
    R"($LFALSE : 5        = "false".)"
    R"($LINTEGER : 6      = "integer".)"
    R"($LREAL : 7         = "real".)"
    R"($LSTRING : 8       = "string".)"
    R"($LVECTOR : 9       = "vector".)"
    R"($LEDGE : 12        = "edge".)"
    R"($LARROW : 13       = "\->".)"
    R"($LLABEL : 14       = "label".)"
    R"($NUMBER : 1000     = ["\-"] DIGITS09 {DIGITS09} ["." DIGITS09 {DIGITS09}].)"
    R"($IDENTIFIER : 1001 = CHARS.)"
    R"tok($LLSTRING : 1002   = "\"" {(INTERNAL | "#"")} "\"".)tok"
    R"($INTERNAL : 1003   = "\\" "$CHAR$".)"
    R"(CHARS              = LETTER {LETTER | DIGITS09 | "_"}.)"
    R"(DIGITS09           = "0-9".)"
    R"(DIGITS19           = "1-9".)"
    R"(LETTER             = "a-z"|"A-Z"..)";

Vanonet::Vanonet()
    : exprParser(&m_scanner), lxGraph(textString("Vanonet")), m_vertices(*this) {
  // The compiled grammar is shared by every graph of the process, so this
  // costs a lookup, not a compilation.
  compileGrammar(VanonetGraphGrammar, VanonetGraphTokens);
  // A vertex, edge, label or attribute clause that has begun must complete.
  requireWholeClauses(true);
}

Vanonet::~Vanonet() { clear(); }

// ---------------------------------------------------------------------------
// Index of the list entries

namespace {

// Enters every element of the list with its node; the list's cursor is left
// where it was.
template <class T>
void indexList(lxList<T>& list, VanonetIndex<lxListNode<T>*>& index) {
  index.clear();
  index.reserve(static_cast<std::size_t>(list.count()));
  lxListNode<T>* saved = list.getCursor();
  for (T* x = list.first(); x; x = list.next()) index.insert(*x, list.getCursor());
  list.setCursor(saved);
}

}  // namespace

// The indexes are made from the lists when they are first needed and kept
// up to date from then on, so a graph that is only read, walked and written
// (or cloned) never builds them. Building one changes no visible state: the
// list's cursor is restored.
void Vanonet::indexVertices() const {
  if (m_verticesIndexed) return;
  indexList<VanonetVertex*>(const_cast<VanonetVertexList&>(m_vertices), m_vertexIndex);
  m_verticesIndexed = true;
}

void Vanonet::indexEdges() const {
  if (m_edgesIndexed) return;
  indexList(const_cast<lxList<VanonetEdge*>&>(m_edges), m_edgeIndex);
  m_edgesIndexed = true;
}

void Vanonet::rebuildIndex() {
  relinkVertices();
  m_orderStale = true;
  m_verticesIndexed = false;
  m_edgesIndexed = false;
  indexVertices();
  indexEdges();
}

Vanonet::VertexNode* Vanonet::vertexNode(const VanonetVertex* v) {
  indexVertices();
  VertexNode** node = m_vertexIndex.find(v);
  if (node == nullptr) return nullptr;
  if (*(*node)->element == v) return *node;
  // A sort of the vertex list moves the vertices between the nodes.
  rebuildIndex();
  node = m_vertexIndex.find(v);
  return node == nullptr ? nullptr : *node;
}

Vanonet::EdgeNode* Vanonet::edgeNode(const VanonetEdge* e) {
  indexEdges();
  EdgeNode** node = m_edgeIndex.find(e);
  if (node == nullptr) return nullptr;
  if (*(*node)->element == e) return *node;
  rebuildIndex();
  node = m_edgeIndex.find(e);
  return node == nullptr ? nullptr : *node;
}

namespace {

// Removes the given node of the list as removeCurrent does, leaving the
// cursor where a find followed by removeCurrent leaves it.
template <class T>
void removeNode(lxList<T>& list, lxListNode<T>* node) {
  list.setCursor(node);
  list.removeCurrent();
}

}  // namespace

// ---------------------------------------------------------------------------
// Vertices and edges

VanonetVertex* Vanonet::addVertex() {
  // A new vertex cannot be here yet.
  auto v = std::make_unique<VanonetVertex>();
  if (!appendVertex(v.get())) return nullptr;
  return v.release();
}

int Vanonet::insertVertex(VanonetVertex* v) {
  if (v == nullptr || containsVertex(v)) return 0;
  return appendVertex(v);
}

int Vanonet::appendVertex(VanonetVertex* v) {
  VertexNode* node = lxList<VanonetVertex*>::detachedNode(v);
  if (node == nullptr) return 0;
  linkVertex(node);
  return 1;
}

void Vanonet::linkVertex(VertexNode* node) noexcept {
  VanonetVertex* v = *node->element;
  // Recorded before the node joins the list: a record that cannot have the
  // memory is made afresh from the list when next needed, so the nodes
  // must follow it first.
  if (takeSlot(v, node) == noSlot) {
    relinkVertices();
    m_orderStale = true;
  }
  // Appended as the record has it, where the nodes are linked: pending
  // links stay pending.
  m_vertices.linkAtTail(node);
  // An index or a record that cannot have the memory for the new entry is
  // made afresh when next needed.
  if (m_verticesIndexed) {
    try {
      m_vertexIndex.insert(v, node);
    } catch (const std::bad_alloc&) {
      m_vertexIndex.clear();
      m_verticesIndexed = false;
    }
  }
}

void Vanonet::reserveRoom(std::size_t vertices, std::size_t edges) {
  if (m_verticesIndexed && vertices > 0)
    m_vertexIndex.reserve(m_vertexIndex.size() + vertices);
  if (m_edgesIndexed && edges > 0) m_edgeIndex.reserve(m_edgeIndex.size() + edges);
  // Grown as push_back grows it, so that a vertex added at a time does not
  // copy the record every time.
  const std::size_t needed = m_vertexOrder.size() + vertices;
  if (needed > m_vertexOrder.capacity())
    m_vertexOrder.reserve(std::max(needed, 2 * m_vertexOrder.capacity()));
  const std::size_t slots = m_orderSlots.size() + vertices;
  if (slots > m_orderSlots.capacity())
    m_orderSlots.reserve(std::max(slots, 2 * m_orderSlots.capacity()));
  if (slots > m_orderPositions.capacity())
    m_orderPositions.reserve(std::max(slots, 2 * m_orderPositions.capacity()));
}

int Vanonet::deleteVertex(VanonetVertex* v) {
  VertexNode* node = vertexNode(v);
  if (node == nullptr) return 0;
  if (m_telling > 0) noteRemoval(v);
  m_vertexIndex.erase(v);
  dropVertex(v, node);
  return 1;
}

void Vanonet::unlinkVertex(VanonetVertex* v, VertexNode* node) {
  // The removal is recorded before anything changes; otherwise the erasure
  // from the index tells whether v is still here.
  if (m_telling > 0) {
    if (!m_vertexIndex.contains(v)) return;
    noteRemoval(v);
  }
  if (!m_vertexIndex.erase(v)) return;
  dropVertex(v, node);
}

void Vanonet::dropVertex(VanonetVertex* v, VertexNode* node) noexcept {
  const std::int32_t slot = slotOf(v);
  const std::int32_t entry = slot < 0 ? -1 : m_orderPositions[static_cast<std::size_t>(slot)];
  if (entry >= 0 && static_cast<std::size_t>(entry) < m_vertexOrder.size() &&
      m_vertexOrder[static_cast<std::size_t>(entry)] == slot) {
    // The entry is emptied and the slot freed for the next vertex.
    m_vertexOrder[static_cast<std::size_t>(entry)] = noSlot;
    ++m_orderGaps;
    m_orderSlots[static_cast<std::size_t>(slot)] = orderSlot{nullptr, nullptr};
    m_orderPositions[static_cast<std::size_t>(slot)] = m_freeSlot;
    m_freeSlot = slot;
    if (m_vertices.linksPending()) {
      removeUnlinkedNode(node, entry);
      delete v;
      return;
    }
  } else {
    // The record still holds the vertex: the nodes follow it before it is
    // forgotten.
    relinkVertices();
    m_orderStale = true;
  }
  removeNode(m_vertices, node);
  delete v;
}

VanonetEdge* Vanonet::addEdge(VanonetVertex* s, VanonetVertex* t) {
  if (!containsVertex(s) || !containsVertex(t)) return nullptr;
  return attachEdge(s, t);
}

VanonetEdge* Vanonet::attachEdge(VanonetVertex* s, VanonetVertex* t) {
  // Everything the edge needs is had before the graph changes.
  auto e = std::make_unique<VanonetEdge>(s, t);
  EdgeNode* nodes[3] = {};
  for (int i = 0; i < 3; ++i) {
    nodes[i] = lxList<VanonetEdge*>::detachedNode(e.get());
    if (nodes[i] == nullptr) {
      for (int j = 0; j < i; ++j) lxList<VanonetEdge*>::discardNode(nodes[j]);
      return nullptr;
    }
  }
  linkEdge(nodes[0], nodes[1], nodes[2]);
  return e.release();
}

void Vanonet::linkEdge(EdgeNode* node, EdgeNode* outNode, EdgeNode* inNode) noexcept {
  VanonetEdge* e = *node->element;
  m_edges.appendNode(node);
  if (m_edgesIndexed) {
    try {
      m_edgeIndex.insert(e, node);
    } catch (const std::bad_alloc&) {
      m_edgeIndex.clear();
      m_edgesIndexed = false;
    }
  }
  e->source()->addOutEdge(outNode);
  e->target()->addInEdge(inNode);
}

int Vanonet::removeEdge(VanonetEdge* e) {
  EdgeNode* node = edgeNode(e);
  if (node == nullptr) return 0;
  // The index of the vertices, which tells which ends are still here, is
  // made before anything changes.
  indexVertices();
  if (m_telling > 0) noteRemoval(e);
  m_edgeIndex.erase(e);
  dropEdge(e, node);
  return 1;
}

void Vanonet::unlinkEdge(VanonetEdge* e, EdgeNode* node) {
  if (m_telling > 0) {
    if (!m_edgeIndex.contains(e)) return;
    noteRemoval(e);
  }
  if (!m_edgeIndex.erase(e)) return;
  dropEdge(e, node);
}

void Vanonet::dropEdge(VanonetEdge* e, EdgeNode* node) noexcept {
  // An end that is no longer a vertex of this graph (deleted before its
  // edges) is not followed.
  if (m_vertexIndex.contains(e->source())) e->source()->removeOutEdge(e);
  if (m_vertexIndex.contains(e->target())) e->target()->removeInEdge(e);
  removeNode(m_edges, node);
  delete e;
}

void Vanonet::noteRemoval(const void* element) {
  const std::uint64_t count = m_removals + 1;
  if (std::uint64_t* at = m_removedWhileTelling.find(element))
    *at = count;
  else
    m_removedWhileTelling.insert(element, count);
  m_removals = count;
}

bool Vanonet::removedSince(const void* element, std::uint64_t since) const {
  if (m_removals <= since) return false;
  if (m_clearedAt > since) return true;
  const std::uint64_t* at = m_removedWhileTelling.find(element);
  return at != nullptr && *at > since;
}

namespace {

template <class T>
T* findByAttribute(lxList<T*>& list, const lxAttribute* a) {
  if (a == nullptr) return nullptr;
  const textString& name = a->name();
  for (T** element = list.first(); element; element = list.next()) {
    lxAttribute* held = (*element)->findAttribute(name);
    if (held != nullptr && lxAttributesEqual(held, a)) return *element;
  }
  return nullptr;
}

// Gives to, an element without attributes, clones of the attributes of
// from in order, as replaceAttributes does. replaceAttributes looks every
// name up among the clones made so far; for an element with many attributes
// that is quadratic, so their names are then kept in a hash table.
void copyAttributes(lxElement& to, lxElement& from) {
  constexpr int manyAttributes = 16;
  lxList<lxAttribute*>& list = from.attributes();
  if (list.count() < manyAttributes) {
    to.replaceAttributes(list);
    return;
  }
  to.removeAllAttributes();
  std::unordered_map<std::string_view, lxAttribute*> copies;
  copies.reserve(static_cast<std::size_t>(list.count()));
  for (lxAttribute** a = list.first(); a; a = list.next()) {
    const textString& name = (*a)->name();
    std::string_view key = name.length() > 0
                               ? std::string_view(name.text(), static_cast<std::size_t>(name.length()))
                               : std::string_view();
    // A name given twice yields one attribute, which takes the later value
    // when the types agree.
    auto found = copies.find(key);
    if (found != copies.end()) {
      lxCopyAttributeValue(found->second, *a);
      continue;
    }
    lxAttribute* copy = (*a)->clone();
    if (!to.attributes().append(copy)) {
      delete copy;
      throw std::bad_alloc();
    }
    copies.emplace(key, copy);
  }
}

}  // namespace

VanonetVertex* Vanonet::findVertexByAttribute(const lxAttribute* a) {
  return findByAttribute(vertices(), a);
}

VanonetEdge* Vanonet::findEdgeByAttribute(const lxAttribute* a) {
  return findByAttribute(m_edges, a);
}

int Vanonet::containsVertex(const VanonetVertex* v) const {
  indexVertices();
  return m_vertexIndex.contains(v) ? 1 : 0;
}

int Vanonet::containsEdge(const VanonetEdge* e) const {
  indexEdges();
  return m_edgeIndex.contains(e) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// lxGraph operations

lxGraph* Vanonet::clone() {
  relinkVertices();
  auto copy = std::make_unique<Vanonet>();
  // The copy of each vertex, found by the original's identity; nothing of
  // it is stored in the elements.
  VanonetIndex<VanonetVertex*> copies;
  copies.reserve(static_cast<std::size_t>(m_vertices.count()));

  const textString hiddenId("__ID__");
  for (VanonetVertex** v = m_vertices.first(); v; v = m_vertices.next()) {
    VanonetVertex* w = copy->addVertex();
    if (w == nullptr) return nullptr;
    copyAttributes(*w, **v);
    w->setLabel((*v)->label());
    // A copy never carries the temporary number of a read or a rewrite.
    w->removeAttribute(hiddenId);
    copies.insert(*v, w);
  }
  for (VanonetEdge** e = m_edges.first(); e; e = m_edges.next()) {
    VanonetVertex** s = copies.find((*e)->source());
    VanonetVertex** t = copies.find((*e)->target());
    if (s == nullptr || t == nullptr) return nullptr;
    VanonetEdge* f = copy->attachEdge(*s, *t);
    if (f == nullptr) return nullptr;
    copyAttributes(*f, **e);
    f->setLabel((*e)->label());
  }
  return copy.release();
}

void Vanonet::clear() {
  if (m_telling > 0) m_clearedAt = ++m_removals;
  // Every vertex goes, in whatever order the nodes are linked.
  m_vertices.dropPendingOrder();
  for (VanonetVertex** v = m_vertices.first(); v; v = m_vertices.next())
    delete *v;
  m_vertices.clear();
  for (VanonetEdge** e = m_edges.first(); e; e = m_edges.next()) delete *e;
  m_edges.clear();
  m_vertexIndex.clear();
  m_edgeIndex.clear();
  m_orderGaps = 0;
  m_orderStale = false;
  m_cursorEntry = -1;
  m_vertices.forgetReordering();
  m_verticesIndexed = false;
  m_edgesIndexed = false;
  // An empty graph keeps no storage of the rule applications made on it
  // before: neither the room of the record of the order, nor the working
  // arrays and the memory of the draws of the shuffles, nor the states of
  // the rewrites.
  std::vector<std::int32_t>().swap(m_vertexOrder);
  std::vector<orderSlot>().swap(m_orderSlots);
  std::vector<std::int32_t>().swap(m_orderPositions);
  m_freeSlot = noSlot;
  std::vector<std::int32_t>().swap(m_shuffledOrder);
  m_shuffleScratch.release();
  dropSpareStates();
  dropSpareSearchStates();
}

int Vanonet::isEmpty() {
  return m_vertices.isEmpty() && m_edges.isEmpty() ? 1 : 0;
}
