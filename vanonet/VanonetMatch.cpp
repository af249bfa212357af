// The match search: occurrences of a rule's left-hand side (or of a pattern
// graph) in this graph, the host graph.
//
// Both searches pair the pattern vertices one after the other, in the order
// of the pattern's vertex list, with host vertices taken in the order of the
// host's vertex list, and backtrack. The main search (findMatch,
// completeMatch) then pairs the pattern edges one after the other, again
// backtracking over parallel host edges, and tests the dangling condition and
// the application condition at every complete candidate, so an occurrence
// that fails them is passed over. The enumerating search (findAllMatches,
// isIsomorphic, matchSubgraph) pairs the edges greedily and tests nothing
// more.
//
// The host graph is not changed while a search runs, so its lists are walked
// node by node rather than with their cursors: a nested step walking the same
// list cannot disturb the walk of the step above it.
//
// A search that cannot have the memory it needs (a pair, a copy of an
// occurrence, the binding of the condition's variables) throws
// std::bad_alloc: an occurrence passed over for want of memory would be
// taken for none, and a rule for one that cannot be applied.

#include "Vanonet.h"
#include "VanonetMatchSupport.h"
#include "lxMorphism.h"
#include "lxRule.h"
#include "stackRoom.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

using namespace vanonetMatchSupport;

namespace {

// Non-zero when a has the greater total degree: the order in which the
// pattern vertices are paired, the most constrained first.
int compareByDegree(VanonetVertex* const* a, VanonetVertex* const* b) {
  return (*a)->inDegree() + (*a)->outDegree() >
                 (*b)->inDegree() + (*b)->outDegree()
             ? 1
             : 0;
}

}  // namespace

// One run of a search: the pattern's vertices and edges in the order they
// are paired, the match being filled and what a complete mapping leads to.
class VanonetSearch {
 public:
  enum class Kind {
    rule,        // the main search: edges by backtracking, then both tests
    all,         // every occurrence, collected into a list
    isomorphic,  // the first complete mapping, labels compared exactly
    subgraph     // the first complete mapping
  };

  VanonetSearch(Vanonet& host, Vanonet& pattern, lxMorphism& match,
                lxRule* rule, Kind kind)
      : m_host(host),
        m_state(host),
        m_match(match),
        m_rule(rule),
        m_kind(kind),
        m_vertices(pattern.vertices()),
        m_edges(pattern.edges()),
        m_order(host.vertexOrder()) {
    // One level for each pattern vertex, made now: the levels above the
    // one being searched walk their candidates while it runs.
    auto& levels = m_state->candidates;
    if (levels.size() < m_vertices.size()) levels.resize(m_vertices.size());
  }

  void collectInto(lxList<lxMorphism>* results) { m_results = results; }

  // Pairs the pattern vertex at position i and those after it: 1 when the
  // whole search succeeded, the match holding the occurrence; 0 otherwise,
  // with the pairs made here taken out again. Each pattern element is a
  // level of the recursion: one the stack has no room for throws
  // stackExhausted.
  int matchVertices(std::size_t i) {
    checkStackRoom();
    if (i >= m_vertices.size()) {
      if (m_kind == Kind::rule ? matchEdges(0) : pairEdgesGreedily())
        return 1;
      m_match.clearEdgePairs();
      return 0;
    }
    VanonetVertex* p = m_vertices[i];
    // The host vertices are tried in the order of the host's vertex list.
    // When p has a pattern edge to or from a vertex paired already, only
    // the ends of that vertex's image's edges can pass the adjacency test,
    // so only they are tried, put in list order by their entries in the
    // host's record of the vertex order.
    VanonetVertex* owner = nullptr;
    lxList<VanonetEdge*>* incidence = i > 0 ? restrictingEdges(p, owner) : nullptr;
    if (incidence == nullptr) {
      // By index: the record stays as it is while the search runs.
      for (std::size_t k = 0; k < m_order.size(); ++k) {
        VanonetVertex* h = m_host.orderedVertex(k);
        if (h != nullptr && tryCandidate(i, p, h)) return 1;
      }
      return 0;
    }
    for (const auto& candidate : inListOrder(*incidence, owner, i))
      if (tryCandidate(i, p, candidate.second)) return 1;
    return 0;
  }

 private:
  // Tests h as the image of p, in the order cheapest first: degrees, used,
  // label, adjacency to the vertices paired so far. When h passes, pairs it
  // and goes on with the next pattern vertex: 1 when the whole search
  // succeeded; else the pair is taken out again and the result is 0.
  int tryCandidate(std::size_t i, VanonetVertex* p, VanonetVertex* h) {
    if (h->outDegree() < p->outDegree()) return 0;
    if (h->inDegree() < p->inDegree()) return 0;
    if (m_match.vertexByTarget(ref(h))) return 0;
    const bool anyLabel = m_kind != Kind::isomorphic && p->label() == wildcard();
    if (!anyLabel && !(p->label() == h->label())) return 0;
    if (i > 0 && !fitsPairedNeighbours(p, h)) return 0;
    const std::uintptr_t pRef = ref(p);
    if (!m_match.putVertexPair(pRef, ref(h))) throw std::bad_alloc();
    if (matchVertices(i + 1)) return 1;
    m_match.removeVertex(pRef);
    return 0;
  }

  // The shortest incidence list of an image b of a paired vertex a such
  // that the pattern has an edge from a to p (b's out-edges) or from p to a
  // (b's in-edges): every image of p is an end of one of its edges. Null
  // when p is joined to no paired vertex. owner is set to that image.
  lxList<VanonetEdge*>* restrictingEdges(VanonetVertex* p, VanonetVertex*& owner) {
    lxList<VanonetEdge*>* best = nullptr;
    lxList<lxPair>& pairs = m_match;
    for (lxListNode<lxPair>* n = headOf(pairs); n; n = n->next) {
      VanonetVertex* a = element<VanonetVertex>(n->element->source);
      VanonetVertex* b = element<VanonetVertex>(n->element->target);
      if (a->hasEdgeTo(p) && (!best || b->outEdges().count() < best->count())) {
        best = &b->outEdges();
        owner = b;
      }
      if (p->hasEdgeTo(a) && (!best || b->inEdges().count() < best->count())) {
        best = &b->inEdges();
        owner = b;
      }
    }
    return best;
  }

  // The ends of the edges that are vertices of the host, each once, in the
  // order of the host's vertex list, with their positions in it: the
  // candidates of level i, kept in the storage of that level. The owner of
  // the incidence list, an end of every edge of it, is left out: it is the
  // image of a paired vertex, which no candidate may be.
  const std::vector<std::pair<std::int32_t, VanonetVertex*>>& inListOrder(
      lxList<VanonetEdge*>& incidence, const VanonetVertex* owner,
      std::size_t i) {
    std::vector<std::pair<std::int32_t, VanonetVertex*>>& ends =
        m_state->candidates[i];
    ends.clear();
    ends.reserve(static_cast<std::size_t>(incidence.count()));
    for (lxListNode<VanonetEdge*>* n = headOf(incidence); n; n = n->next) {
      VanonetEdge* e = *n->element;
      for (VanonetVertex* v : {e->source(), e->target()}) {
        if (v == owner) continue;
        const std::int32_t k = m_host.orderIndexOf(v);
        if (k >= 0) ends.emplace_back(k, v);
      }
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    return ends;
  }

  // 0 when some paired vertex a (image b) has a pattern edge to p while b
  // has no edge to h, or p has a pattern edge to a while h has none to b.
  int fitsPairedNeighbours(VanonetVertex* p, VanonetVertex* h) {
    lxList<lxPair>& pairs = m_match;
    for (lxListNode<lxPair>* n = headOf(pairs); n; n = n->next) {
      VanonetVertex* a = element<VanonetVertex>(n->element->source);
      VanonetVertex* b = element<VanonetVertex>(n->element->target);
      if (a->hasEdgeTo(p) && !b->hasEdgeTo(h)) return 0;
      if (p->hasEdgeTo(a) && !h->hasEdgeTo(b)) return 0;
    }
    return 1;
  }

  VanonetVertex* imageOf(const VanonetVertex* v) {
    lxPair* pair = m_match.vertexBySource(ref(v));
    return pair ? element<VanonetVertex>(pair->target) : nullptr;
  }

  // The main search's edge step: pairs the pattern edge at position j and
  // those after it with unused host edges between the images of its ends,
  // trying parallel host edges in the order of the source's out-edges.
  int matchEdges(std::size_t j) {
    checkStackRoom();
    if (j >= m_edges.size())
      return !m_host.violatesDanglingCondition(m_rule, &m_match) &&
                     m_rule->checkCondition(&m_match) == 1
                 ? 1
                 : 0;
    VanonetEdge* f = m_edges[j];
    const std::uintptr_t fRef = ref(f);
    VanonetVertex* s = imageOf(f->source());
    VanonetVertex* t = imageOf(f->target());
    if (s == nullptr || t == nullptr) return 0;
    const bool anyLabel = f->label() == wildcard();
    for (lxListNode<VanonetEdge*>* n = s->firstOutNodeTo(t); n;
         n = s->nextOutNodeTo(n, t)) {
      VanonetEdge* e = *n->element;
      if (m_match.findEdge(ref(e))) continue;
      if (!anyLabel && !(f->label() == e->label())) continue;
      if (!m_match.putEdgePair(fRef, ref(e))) throw std::bad_alloc();
      if (matchEdges(j + 1)) return 1;
      m_match.removeEdge(fRef);
    }
    return 0;
  }

  // The enumerating search's edge step: for each vertex pair (a, b) in the
  // match's order and each out-edge f of a, the first out-edge of b to the
  // image of f's target that is not paired yet. The mapping yields nothing
  // when there is none or its label does not fit; the choice among
  // parallel edges is not revisited.
  int pairEdgesGreedily() {
    lxList<lxPair>& pairs = m_match;
    for (lxListNode<lxPair>* n = headOf(pairs); n; n = n->next) {
      VanonetVertex* a = element<VanonetVertex>(n->element->source);
      VanonetVertex* b = element<VanonetVertex>(n->element->target);
      for (lxListNode<VanonetEdge*>* fn = headOf(a->outEdges()); fn;
           fn = fn->next) {
        VanonetEdge* f = *fn->element;
        VanonetVertex* c = imageOf(f->target());
        VanonetEdge* e = nullptr;
        for (lxListNode<VanonetEdge*>* en = b->firstOutNodeTo(c); en;
             en = b->nextOutNodeTo(en, c)) {
          if (!m_match.findEdge(ref(*en->element))) {
            e = *en->element;
            break;
          }
        }
        if (e == nullptr) return 0;
        const bool anyLabel =
            m_kind != Kind::isomorphic && f->label() == wildcard();
        if (!anyLabel && !(f->label() == e->label())) return 0;
        // Each pattern edge is paired once and e is unused, so the pair
        // goes in unguarded.
        if (!m_match.putEdgePair(ref(f), ref(e))) throw std::bad_alloc();
      }
    }
    if (m_kind == Kind::all) {
      if (m_results && !m_results->append(m_match)) throw std::bad_alloc();
      return 0;  // go on: the caller removes the edge pairs
    }
    return 1;
  }

  // The search's own state, taken from the host for the length of the
  // search and given back, however it ends.
  class stateLease {
   public:
    explicit stateLease(Vanonet& host)
        : m_host(host), m_state(host.takeSearchState()) {}
    stateLease(const stateLease&) = delete;
    stateLease& operator=(const stateLease&) = delete;
    ~stateLease() { m_host.giveBack(m_state); }
    searchState* operator->() const { return m_state; }

   private:
    Vanonet& m_host;
    searchState* m_state;
  };

  Vanonet& m_host;
  stateLease m_state;
  lxMorphism& m_match;
  lxRule* m_rule;
  Kind m_kind;
  snapshot<VanonetVertex*> m_vertices;
  snapshot<VanonetEdge*> m_edges;
  lxList<lxMorphism>* m_results = nullptr;
  // The host's record of its vertex order.
  const std::vector<std::int32_t>& m_order;
};

void searchState::clear(std::size_t room) noexcept {
  match.clear();
  for (auto& level : candidates) {
    if (level.capacity() > room)
      std::vector<std::pair<std::int32_t, VanonetVertex*>>().swap(level);
    else
      level.clear();
  }
}

searchState* Vanonet::takeSearchState() {
  searchState* state = m_spareSearchStates;
  if (state == nullptr) return new searchState();
  m_spareSearchStates = state->nextSpare;
  return state;
}

void Vanonet::giveBack(searchState* state) noexcept {
  // Storage for about as many candidates as the graph has vertices is kept.
  state->clear(2 * static_cast<std::size_t>(m_vertices.count()) + 64);
  state->nextSpare = m_spareSearchStates;
  m_spareSearchStates = state;
}

void Vanonet::dropSpareSearchStates() noexcept {
  while (searchState* state = m_spareSearchStates) {
    m_spareSearchStates = state->nextSpare;
    delete state;
  }
}

int Vanonet::findMatch(lxRule* rule, lxMorphism* match, std::int32_t shuffle) {
  if (rule == nullptr || match == nullptr || !rule->isType(ruleClassName()))
    return 0;
  Vanonet* left = static_cast<Vanonet*>(rule->leftSide());
  if (left == nullptr) return 0;
  match->clear();
  left->vertices().sort(compareByDegree);
  if (shuffle != 0) shuffleVertices();
  try {
    VanonetSearch search(*this, *left, *match, rule, VanonetSearch::Kind::rule);
    return search.matchVertices(0);
  } catch (...) {
    // Left as after a search that found nothing.
    match->clear();
    throw;
  }
}

int Vanonet::completeMatch(lxRule* rule, lxMorphism* match) {
  if (rule == nullptr || match == nullptr || !rule->isType(ruleClassName()))
    return 0;
  Vanonet* left = static_cast<Vanonet*>(rule->leftSide());
  if (left == nullptr) return 0;
  // The given pairs are taken as they stand, but each must join a vertex of
  // the left-hand side with one of this graph: the search follows them.
  for (lxListNode<lxPair>* n = headOf<lxPair>(*match); n; n = n->next)
    if (!left->containsVertex(element<VanonetVertex>(n->element->source)) ||
        !containsVertex(element<VanonetVertex>(n->element->target)))
      return 0;

  // The paired vertices go to the front, in the reverse of their order, the
  // others follow in theirs. The values are moved between the list's nodes,
  // as a sort does.
  std::vector<VanonetVertex*> paired;
  std::vector<VanonetVertex*> others;
  for (lxListNode<VanonetVertex*>* n = headOf(left->vertices()); n; n = n->next)
    (match->findVertex(ref(*n->element)) ? paired : others)
        .push_back(*n->element);
  std::size_t k = 0;
  lxListNode<VanonetVertex*>* n = headOf(left->vertices());
  for (auto v = paired.rbegin(); v != paired.rend(); ++v, n = n->next, ++k)
    *n->element = *v;
  for (VanonetVertex* v : others) {
    *n->element = v;
    n = n->next;
  }
  left->m_orderStale = true;

  const std::int32_t given = match->count();
  try {
    VanonetSearch search(*this, *left, *match, rule, VanonetSearch::Kind::rule);
    return search.matchVertices(k);
  } catch (...) {
    // Left as after a search that found nothing: the given vertex pairs
    // (the search puts its own in front of them), no edge pairs.
    while (match->count() > given) match->removeFirst();
    match->clearEdgePairs();
    throw;
  }
}

int Vanonet::violatesDanglingCondition(lxRule* rule, lxMorphism* match) {
  if (rule == nullptr || match == nullptr || !rule->isType(ruleClassName()))
    return 0;
  Vanonet* left = static_cast<Vanonet*>(rule->leftSide());
  if (left == nullptr) return 0;
  lxMorphism* interface = rule->anchor();
  for (lxListNode<VanonetVertex*>* n = headOf(left->vertices()); n; n = n->next) {
    const std::uintptr_t x = ref(*n->element);
    if (interface != nullptr && interface->findVertex(x)) continue;
    if (rule->isReferenced(x)) continue;
    lxPair* pair = match->vertexBySource(x);
    if (pair == nullptr) continue;
    VanonetVertex* h = element<VanonetVertex>(pair->target);
    if (!containsVertex(h)) continue;
    // The edges at h are exactly those of the host's edge list with h as
    // an end, so walking h's incidence lists gives the same answer.
    for (lxListNode<VanonetEdge*>* e = headOf(h->outEdges()); e; e = e->next)
      if (!match->findEdge(ref(*e->element))) return 1;
    for (lxListNode<VanonetEdge*>* e = headOf(h->inEdges()); e; e = e->next)
      if (!match->findEdge(ref(*e->element))) return 1;
  }
  return 0;
}

lxList<lxMorphism> Vanonet::findAllMatches(Vanonet* left) {
  lxList<lxMorphism> results;
  if (left == nullptr) return results;
  lxMorphism match;
  VanonetSearch search(*this, *left, match, nullptr, VanonetSearch::Kind::all);
  search.collectInto(&results);
  search.matchVertices(0);
  return results;
}

int Vanonet::isIsomorphic(Vanonet* templateGraph) {
  if (templateGraph == nullptr) return 0;
  if (vertexCount() != templateGraph->vertexCount() ||
      edgeCount() != templateGraph->edgeCount())
    return 0;
  lxMorphism match;
  VanonetSearch search(*this, *templateGraph, match, nullptr,
                       VanonetSearch::Kind::isomorphic);
  return search.matchVertices(0);
}

int Vanonet::matchSubgraph(Vanonet* pattern, lxMorphism* match) {
  if (pattern == nullptr || match == nullptr) return 0;
  match->clear();
  pattern->vertices().sort(compareByDegree);
  try {
    VanonetSearch search(*this, *pattern, *match, nullptr,
                         VanonetSearch::Kind::subgraph);
    return search.matchVertices(0);
  } catch (...) {
    match->clear();
    throw;
  }
}
