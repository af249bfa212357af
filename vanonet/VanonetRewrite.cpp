// Rule application: an occurrence of the rule's left-hand side is taken (one
// found by the randomised search, the first or every disjoint one of all
// occurrences, or the caller's), tested, and the host graph is rewritten
// through the rule's interface: images of left-hand elements outside the
// interface are deleted, images of interface elements take the right-hand
// labels and attributes, the other right-hand elements are added, and the
// vertices made for referring right-hand vertices are joined to the former
// neighbours of the image of the vertex they refer to.
//
// A listener, when one is given, hears 2000 (rule matched: the rule as its
// VanonetRule object and the match), 2002 (deletions done, for rules without
// references) and 2001 (rule executed).
//
// A rewrite is all or nothing. It first works out, on the graph as it is,
// everything that can make it fail (the images, the values of the
// attribute expressions, the neighbours of the references) and makes
// everything its changes need: the new vertices and edges with their labels,
// values and list entries, the entries for the values that kept elements
// append, the copies of their labels, and the room in the graph's indexes.
// Only then does it change the graph, and that part needs no memory, so
// neither a failing expression nor memory running out leaves the graph
// between two states. Each rewrite has a working state of its own for the
// length of the call, so a listener may apply rules to the same graph while
// it hears of a rewrite.
//
// Memory that runs out reaches the caller as std::bad_alloc, wherever it
// runs out: in the search and in the dangling and condition tests (an
// occurrence is never passed over for want of memory, so 3 and 4 mean what
// they say) and in the plan, before anything has changed. In mode 2 each
// occurrence is rewritten whole or not at all, and nothing can fail between
// the rewrite of one and the tests of the next: when memory runs out, the
// occurrences rewritten before stay, each whole, and a listener has heard
// 2001 for each of them and for no other.
//
// A listener may change the graph while it is told of an event, even
// apply rules to it; the graph records what is removed meanwhile (see
// Vanonet::tell). An occurrence that lost an element while 2000 was told is
// not rewritten (status 5), nor is one that no longer passes the dangling
// condition, because the listener joined an edge to a vertex that the rule
// deletes (status 4); a kept element that went while 2002 was told takes
// nothing, and no new edge is joined to it (the vertices the rewrite makes
// come later, and cannot have gone); in mode 2 an occurrence that lost an
// element is no occurrence any more. What a listener throws at
// 2002 waits until the rewrite is complete and is then passed on; at 2000
// and 2001 the graph is whole, and it passes on at once.
//
// This code is compiled into the layout plug-ins as well, which have no rule
// class: a rule is reached through its lxRule part only, and its sides as
// the Vanonet graphs behind lxRule::leftSide and lxRule::rightSide.

#include "Vanonet.h"
#include "VanonetMatchSupport.h"
#include "eventListener.h"
#include "lxAttribute.h"
#include "lxAttributeEvaluation.h"
#include "lxMorphism.h"
#include "lxRule.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace vanonetMatchSupport;

namespace {

enum : int {
  eventRuleMatched = 2000,
  eventRuleExecuted = 2001,
  eventRewriteStep = 2002
};

const textString& markName() {
  static const textString name("__ID__");
  return name;
}

// The whole rule object behind the lxRule part, which a listener receives
// (a VanonetRule for a rule of this class).
void* ruleObject(lxRule* rule) { return dynamic_cast<void*>(rule); }

Vanonet* leftOf(lxRule* rule) { return static_cast<Vanonet*>(rule->leftSide()); }
Vanonet* rightOf(lxRule* rule) {
  return static_cast<Vanonet*>(rule->rightSide());
}

// The image of a left-hand vertex or edge under the match, or null.
VanonetVertex* imageOfLeftVertex(lxMorphism* match, const VanonetVertex* x) {
  if (match == nullptr) return nullptr;
  lxPair* pair = match->vertexBySource(ref(x));
  return pair ? element<VanonetVertex>(pair->target) : nullptr;
}

VanonetEdge* imageOfLeftEdge(lxMorphism* match, const VanonetEdge* f) {
  if (match == nullptr) return nullptr;
  lxPair* pair = match->edgeBySource(ref(f));
  return pair ? element<VanonetEdge>(pair->target) : nullptr;
}

// The image of the left-hand element that the interface keeps as the given
// right-hand element (the first pair whose second element it is), or null.
VanonetVertex* imageOfRightVertex(lxMorphism* interface, lxMorphism* match,
                                  const VanonetVertex* w) {
  lxPair* pair = interface->vertexByTarget(ref(w));
  return pair ? imageOfLeftVertex(match, element<VanonetVertex>(pair->source))
              : nullptr;
}

VanonetEdge* imageOfRightEdge(lxMorphism* interface, lxMorphism* match,
                              const VanonetEdge* r) {
  lxPair* pair = interface->edgeByTarget(ref(r));
  return pair ? imageOfLeftEdge(match, element<VanonetEdge>(pair->source))
              : nullptr;
}

// The status of the tests made before anything else: 1 no rule, 7 a rule of
// another class, 2 an inconsistent rule; 0 when the rule may be applied.
// Besides the interface test of the rule class, a rule whose interface keeps
// an edge but deletes one of its ends counts as inconsistent: the kept
// image would be left joined to a deleted vertex.
int ruleStatus(lxRule* rule) {
  if (rule == nullptr) return lxNoRule;
  if (!rule->isType(ruleClassName())) return lxForeignRule;
  if (!rule->isConsistent()) return lxInconsistentRule;
  if (rule->leftSide() == nullptr || rule->rightSide() == nullptr ||
      rule->anchor() == nullptr)
    return lxInconsistentRule;
  lxMorphism* interface = rule->anchor();
  for (lxListNode<lxPair>* n = headOf(interface->edgePairs()); n; n = n->next) {
    VanonetEdge* f = element<VanonetEdge>(n->element->source);
    if (!interface->vertexBySource(ref(f->source())) ||
        !interface->vertexBySource(ref(f->target())))
      return lxInconsistentRule;
  }
  return 0;
}

// 1 when the match is a complete, one-to-one mapping of the left-hand side
// into this graph that respects the edges' ends: what a rewrite at a
// caller's match relies on.
int isOccurrence(Vanonet& host, Vanonet& left, lxMorphism* match) {
  if (match == nullptr) return 0;
  std::unordered_set<std::uintptr_t> images;
  for (lxListNode<VanonetVertex*>* n = headOf(left.vertices()); n; n = n->next) {
    VanonetVertex* h = imageOfLeftVertex(match, *n->element);
    if (h == nullptr || !host.containsVertex(h) || !images.insert(ref(h)).second)
      return 0;
  }
  images.clear();
  for (lxListNode<VanonetEdge*>* n = headOf(left.edges()); n; n = n->next) {
    VanonetEdge* f = *n->element;
    VanonetEdge* e = imageOfLeftEdge(match, f);
    if (e == nullptr || !host.containsEdge(e) || !images.insert(ref(e)).second)
      return 0;
    if (e->source() != imageOfLeftVertex(match, f->source()) ||
        e->target() != imageOfLeftVertex(match, f->target()))
      return 0;
  }
  return 1;
}

// The host elements of the occurrences applied so far in one mode-2 call.
struct appliedElements {
  VanonetIndex<bool> vertices;
  VanonetIndex<bool> edges;

  // 1 when the occurrence shares a host vertex or edge with one applied.
  int overlaps(lxMorphism& match) {
    for (lxListNode<lxPair>* n = headOf<lxPair>(match); n; n = n->next)
      if (vertices.contains(element<void>(n->element->target))) return 1;
    for (lxListNode<lxPair>* n = headOf(match.edgePairs()); n; n = n->next)
      if (edges.contains(element<void>(n->element->target))) return 1;
    return 0;
  }

  // Makes room for the occurrence's elements before it is rewritten
  // (std::bad_alloc), so that adding them once it has been needs no memory:
  // nothing can fail after the graph has changed.
  void makeRoomFor(lxMorphism& match) {
    vertices.reserve(vertices.size() + static_cast<std::size_t>(match.count()));
    edges.reserve(edges.size() +
                  static_cast<std::size_t>(match.edgePairs().count()));
  }

  void add(lxMorphism& match) noexcept {
    for (lxListNode<lxPair>* n = headOf<lxPair>(match); n; n = n->next)
      vertices.insert(element<void>(n->element->target), true);
    for (lxListNode<lxPair>* n = headOf(match.edgePairs()); n; n = n->next)
      edges.insert(element<void>(n->element->target), true);
  }
};

// Runs the function when the scope ends, however it ends.
template <class F>
class atExit {
 public:
  explicit atExit(F f) : m_f(std::move(f)) {}
  atExit(const atExit&) = delete;
  atExit& operator=(const atExit&) = delete;
  ~atExit() { m_f(); }

 private:
  F m_f;
};

// What the plan asks for, or std::bad_alloc.
template <class T>
T* had(T* made) {
  if (made == nullptr) throw std::bad_alloc();
  return made;
}

}  // namespace

void Vanonet::tell(eventListener* listener, int code, void* p1, void* p2) {
  ++m_telling;
  atExit told([this] { --m_telling; });
  listener->notify(code, p1, p2, nullptr, nullptr);
}

void Vanonet::beginListened(eventListener* listener) {
  if (listener != nullptr) ++m_listenedApplications;
}

void Vanonet::endListened(eventListener* listener) noexcept {
  if (listener != nullptr && --m_listenedApplications == 0) {
    m_removedWhileTelling.clear();
    m_clearedAt = 0;
  }
}

bool Vanonet::occurrenceLost(lxMorphism& match, std::uint64_t since) const {
  if (m_removals <= since) return false;
  for (lxListNode<lxPair>* n = headOf<lxPair>(match); n; n = n->next)
    if (removedSince(element<void>(n->element->target), since)) return true;
  for (lxListNode<lxPair>* n = headOf(match.edgePairs()); n; n = n->next)
    if (removedSince(element<void>(n->element->target), since)) return true;
  return false;
}

inline int Vanonet::announce(lxRule* rule, lxMorphism* match,
                             eventListener* listener, std::uint64_t since) {
  const std::uint64_t removals = m_removals;
  const std::int32_t edges = edgeCount();
  tell(listener, eventRuleMatched, ruleObject(rule), match);
  // A listener that removed nothing and added no edge has left the
  // occurrence as it was: an edge added without a removal changes the
  // count of edges.
  if (m_removals == removals && edgeCount() == edges) return 0;
  if (occurrenceLost(*match, since)) return lxExecutionError;
  if (violatesDanglingCondition(rule, match)) return lxNotApplicable;
  return 0;
}

int Vanonet::applyRule(lxRule* rule, std::int32_t mode,
                       eventListener* listener) {
  if (int status = ruleStatus(rule)) return status;
  void* r = ruleObject(rule);
  beginListened(listener);
  atExit leave([&] { endListened(listener); });

  // An empty left-hand side is applied in any mode, without a match.
  if (leftOf(rule)->isEmpty()) {
    if (!applyAtMatch(rule, nullptr, listener)) return lxExecutionError;
    if (listener != nullptr) tell(listener, eventRuleExecuted, nullptr, nullptr);
    return lxApplied;
  }

  // A rewrite at an occurrence (whose elements were all in the graph when
  // the count of recorded removals was since), between the events that
  // announce it: its status. An occurrence that the listener changes when
  // it hears of it may be rewritten no more (see announce).
  auto rewriteAt = [&](lxMorphism* match, std::uint64_t since) -> int {
    if (listener != nullptr)
      if (int status = announce(rule, match, listener, since)) return status;
    if (!applyAtMatch(rule, match, listener)) return lxExecutionError;
    if (listener != nullptr) tell(listener, eventRuleExecuted, r, match);
    return lxApplied;
  };
  // Whether an occurrence of all occurrences passes the dangling condition
  // and the application condition (the randomised search tests both itself).
  auto passesTests = [&](lxMorphism* match) {
    return !violatesDanglingCondition(rule, match) &&
           rule->checkCondition(match) == 1;
  };

  switch (mode) {
    case lxApplyRandom: {
      // The match of a state of its own, whose pairs' storage the next
      // applications reuse.
      searchState* state = takeSearchState();
      atExit release([&] { giveBack(state); });
      lxMorphism& match = state->match;
      if (!findMatch(rule, &match, 1)) return lxNoOccurrence;
      return rewriteAt(&match, m_removals);
    }
    case lxApplyFirst: {
      lxList<lxMorphism> occurrences = findAllMatches(leftOf(rule));
      const std::uint64_t since = m_removals;
      for (lxMorphism* match = occurrences.first(); match;
           match = occurrences.next()) {
        if (!passesTests(match)) continue;
        return rewriteAt(match, since);
      }
      return lxNotApplicable;
    }
    case lxApplyAllDisjoint: {
      lxList<lxMorphism> occurrences = findAllMatches(leftOf(rule));
      if (occurrences.isEmpty()) return lxNoOccurrence;
      const std::uint64_t since = m_removals;
      // An occurrence that overlaps none applied before is untouched by the
      // rewrites so far, so its tests read live elements, unless a listener
      // took one of its elements away: it is then passed over before
      // anything of it is read.
      appliedElements applied;
      for (lxMorphism* match = occurrences.first(); match;
           match = occurrences.next()) {
        if (applied.overlaps(*match) || occurrenceLost(*match, since) ||
            !passesTests(match))
          continue;
        applied.makeRoomFor(*match);
        if (int status = rewriteAt(match, since)) return status;
        applied.add(*match);
      }
      return lxApplied;
    }
    default:
      return lxModeNotSupported;
  }
}

int Vanonet::applyRuleAt(lxRule* rule, lxMorphism* match,
                         eventListener* listener) {
  if (int status = ruleStatus(rule)) return status;
  void* r = ruleObject(rule);
  beginListened(listener);
  atExit leave([&] { endListened(listener); });
  if (leftOf(rule)->isEmpty())
    return applyAtMatch(rule, nullptr, listener) ? lxApplied : lxExecutionError;
  // A match that is no occurrence of the left-hand side in this graph
  // cannot be rewritten safely; it counts as not applicable.
  if (!isOccurrence(*this, *leftOf(rule), match)) return lxNotApplicable;
  if (violatesDanglingCondition(rule, match) || rule->checkCondition(match) != 1)
    return lxNotApplicable;
  if (listener != nullptr)
    if (int status = announce(rule, match, listener, m_removals)) return status;
  if (!applyAtMatch(rule, match, listener)) return lxExecutionError;
  if (listener != nullptr) tell(listener, eventRuleExecuted, r, match);
  return lxApplied;
}

int Vanonet::applyAtMatch(lxRule* rule, lxMorphism* match,
                          eventListener* listener) {
  // Two left-hand vertices kept as one right-hand vertex cannot be merged.
  if (match != nullptr && !rule->anchor()->isInjective()) return 0;
  return rewrite(rule, match, listener);
}

namespace {

// Empties a vector of a rewrite's state. Its storage is kept for the next
// rewrites unless it is much larger than this rewrite needed (used entries)
// or than room, which the size of the graph gives: a large rewrite does not
// leave the graph holding its storage for the rest of its life.
template <class T>
void emptyVector(std::vector<T>& v, std::size_t used, std::size_t room) noexcept {
  const std::size_t capacity = v.capacity();
  if (capacity > 64 && (capacity > 16 * used || capacity > room))
    std::vector<T>().swap(v);
  else
    v.clear();
}

}  // namespace

void rewriteState::clear(std::size_t room) noexcept {
  emptyVector(deletedEdges, deletedEdges.size(), room);
  emptyVector(deletedVertices, deletedVertices.size(), room);
  emptyVector(images, images.size(), room);
  emptyVector(edgeEnds, edgeEnds.size(), room);
  // A few texts are kept for the next rewrites.
  labelCount = 0;
  if (labels.size() > keptLabels) emptyVector(labels, 0, room);
  for (lxAttribute* value : values) delete value;
  emptyVector(values, values.size(), room);
  emptyVector(takers, takers.size(), room);
  for (AttributeNode* node : attributeNodes) lxList<lxAttribute*>::discardNode(node);
  emptyVector(attributeNodes, attributeNodes.size(), room);
  // What the graph has not taken over: the edges first, which do not
  // follow their ends when they go.
  for (madeEdge& made : madeEdges) {
    if (made.edge == nullptr) continue;
    for (EdgeNode* node : {made.node, made.outNode, made.inNode})
      if (node != nullptr) lxList<VanonetEdge*>::discardNode(node);
    delete made.edge;
  }
  emptyVector(madeEdges, madeEdges.size(), room);
  for (madeVertex& made : madeVertices) {
    if (made.vertex == nullptr) continue;
    if (made.node != nullptr) lxList<VanonetVertex*>::discardNode(made.node);
    delete made.vertex;
  }
  emptyVector(madeVertices, madeVertices.size(), room);
  madeFor.removeAll(room);
  if (!neighbours.isEmpty()) neighbours.clear();
  emptyVector(loose, loose.size(), room);
  gains.removeAll(room);
  emptyVector(gainers, gainers.size(), room);
  told = false;
}

rewriteState* Vanonet::takeState() {
  rewriteState* state = m_spareStates;
  if (state == nullptr) return new rewriteState();
  m_spareStates = state->nextSpare;
  return state;
}

void Vanonet::giveBack(rewriteState* state) noexcept {
  // Storage for about as many entries as the graph has elements is kept.
  state->clear(2 * (static_cast<std::size_t>(m_vertices.count()) +
                    static_cast<std::size_t>(m_edges.count())) +
               64);
  state->nextSpare = m_spareStates;
  m_spareStates = state;
}

void Vanonet::dropSpareStates() noexcept {
  while (rewriteState* state = m_spareStates) {
    m_spareStates = state->nextSpare;
    delete state;
  }
}

int Vanonet::rewrite(lxRule* rule, lxMorphism* match,
                     eventListener* listener) {
  std::exception_ptr listenerError;
  {
    rewriteState* state = takeState();
    atExit release([&] { giveBack(state); });
    // Everything that can fail is worked out, and everything the changes
    // need is made, on the graph as it is: a rewrite that fails, or that
    // runs out of memory, changes nothing.
    if (!planRewrite(rule, match, *state, listener != nullptr)) return 0;
    carryOutRewrite(*state, listener, listenerError);
  }
  if (listenerError) std::rethrow_exception(listenerError);
  return 1;
}

int Vanonet::planRewrite(lxRule* rule, lxMorphism* match, rewriteState& state,
                         bool listened) {
  // The name of the temporary numbers is made once per process, at its
  // first rewrite: here, before anything changes, since the carry-out uses
  // it too.
  markName();
  Vanonet* left = leftOf(rule);
  Vanonet* right = rightOf(rule);
  lxMorphism* interface = rule->anchor();

  // The images to delete, each an element of this graph, with its list
  // entry: the deletions look nothing up and need no memory.
  for (lxListNode<VanonetEdge*>* n = headOf(left->m_edges); n; n = n->next) {
    if (interface->findEdge(ref(*n->element))) continue;
    VanonetEdge* e = imageOfLeftEdge(match, *n->element);
    EdgeNode* node = e != nullptr ? edgeNode(e) : nullptr;
    if (node == nullptr) return 0;
    state.deletedEdges.push_back(rewriteState::deletedEdge{e, node});
  }
  for (lxListNode<VanonetVertex*>* n = headOf(left->vertices()); n;
       n = n->next) {
    if (interface->findVertex(ref(*n->element))) continue;
    VanonetVertex* h = imageOfLeftVertex(match, *n->element);
    VertexNode* node = h != nullptr ? vertexNode(h) : nullptr;
    if (node == nullptr) return 0;
    state.deletedVertices.push_back(rewriteState::deletedVertex{h, node});
  }
  // The removals look up both indexes, which are made now if need be.
  if (!state.deletedEdges.empty() || !state.deletedVertices.empty()) {
    indexVertices();
    indexEdges();
  }

  // The host elements that stand for the kept right-hand elements, and the
  // ends of the new edges: a kept end's image, or a vertex made for a
  // right-hand vertex.
  std::size_t newVertices = 0;
  for (lxListNode<VanonetVertex*>* n = headOf(right->vertices()); n;
       n = n->next) {
    VanonetVertex* w = *n->element;
    VanonetVertex* h = nullptr;
    if (interface->findVertex(ref(w))) {
      h = imageOfRightVertex(interface, match, w);
      if (h == nullptr) return 0;
    } else {
      ++newVertices;
    }
    state.images.push_back(rewriteState::rightImage{h, nullptr, 0, false});
  }
  state.rightVertices = state.images.size();
  // A new edge's end w: end is set to the image when the interface keeps
  // w, and left null when w is made; false when neither can be.
  auto endOf = [&](VanonetVertex* w, VanonetVertex*& end) {
    end = nullptr;
    if (interface->findVertex(ref(w))) {
      end = imageOfRightVertex(interface, match, w);
      return end != nullptr;
    }
    return right->containsVertex(w) != 0;
  };
  std::size_t newEdges = 0;
  for (lxListNode<VanonetEdge*>* n = headOf(right->m_edges); n; n = n->next) {
    VanonetEdge* r = *n->element;
    VanonetEdge* e = nullptr;
    if (interface->findEdge(ref(r))) {
      e = imageOfRightEdge(interface, match, r);
      if (e == nullptr) return 0;
    } else {
      VanonetVertex* s = nullptr;
      VanonetVertex* t = nullptr;
      if (!endOf(r->source(), s) || !endOf(r->target(), t)) return 0;
      state.edgeEnds.push_back(s);
      state.edgeEnds.push_back(t);
      ++newEdges;
    }
    state.images.push_back(rewriteState::rightImage{nullptr, e, 0, false});
  }

  // Every referrer must be a right-hand vertex that is made: only a made
  // vertex can take over the neighbours of the vertex it refers to.
  lxList<lxReferenceEntry>& references = rule->getReferences();
  for (lxListNode<lxReferenceEntry>* n = headOf(references); n; n = n->next)
    for (lxListNode<std::uintptr_t>* y = headOf(n->element->referrers); y;
         y = y->next)
      if (interface->findVertex(*y->element) ||
          !right->containsVertex(element<VanonetVertex>(*y->element)))
        return 0;

  // The surviving neighbours of the referenceable vertices' images, before
  // anything is deleted.
  if (!references.isEmpty() && !collectNeighbours(rule, match, state)) return 0;

  // The attributes that the right-hand vertices, then the right-hand edges,
  // pass on, each in list order: the order in which their expressions have
  // always been evaluated, and with them the library functions they call.
  exprVariables* context = rule->getVariableContext();
  lxCompiledExpressions* compiled = rule->compiledExpressions();
  std::size_t k = 0;
  auto evaluate = [&](auto* head) {
    for (auto* n = head; n; n = n->next, ++k) {
      // An element without attributes has nothing to evaluate.
      if (!(*n->element)->attributes().isEmpty() &&
          !lxEvaluateAttributeValues(*n->element, context, compiled,
                                     state.values, &state.spareValues))
        return false;
      state.images[k].valuesEnd = state.values.size();
    }
    return true;
  };
  if (!evaluate(headOf(right->vertices())) || !evaluate(headOf(right->m_edges)))
    return 0;

  // Nothing can fail now but memory: everything the changes need is made
  // here. A listener that hears of the intermediate step may change the
  // graph before the changes are made, so then an attribute entry is made
  // for every value of a kept element.
  state.told = listened && state.neighbours.isEmpty();
  const bool told = state.told;
  state.since = m_removals;
  for (lxListNode<lxReferenceEntry>* n = headOf(references); n; n = n->next) {
    neighbourRecord* record =
        findNeighbourRecord(state, element<VanonetVertex>(n->element->key));
    if (record == nullptr) return 0;
    newEdges += static_cast<std::size_t>(n->element->referrers.count()) *
                static_cast<std::size_t>(record->targets.count() +
                                         record->sources.count());
  }
  if (newVertices > 0 || newEdges > 0) {
    reserveRoom(newVertices, newEdges);
    state.madeVertices.reserve(newVertices);
    state.madeEdges.reserve(newEdges);
  }
  if (!state.deletedVertices.empty()) {
    std::size_t loose = 0;
    for (const rewriteState::deletedVertex& d : state.deletedVertices)
      loose += static_cast<std::size_t>(d.vertex->inDegree() + d.vertex->outDegree());
    state.loose.reserve(loose);
  }
  // The removals are recorded when this rewrite runs while a listener of
  // another one is told (see tell).
  if (m_telling > 0)
    m_removedWhileTelling.reserve(m_removedWhileTelling.size() +
                                  state.loose.capacity() +
                                  state.deletedEdges.size() +
                                  state.deletedVertices.size());

  // For each kept right-hand element whether it takes a label (one it has
  // already needs no copy, unless the listener may change it), the labels,
  // and for each of its values the attribute of the element that takes it
  // (entries are made for the values it appends). Its values begin at
  // first.
  // Room for the values that kept elements give up.
  if (state.spareValues.capacity() < rewriteState::keptValues)
    state.spareValues.reserve(rewriteState::keptValues);
  std::size_t appended = 0;
  auto planKept = [&](rewriteState::rightImage& image, lxElement* kept,
                      const textString& label, std::size_t first) {
    image.relabel =
        !isWildcard(label) && (told || !(kept->label() == label));
    if (image.relabel) {
      if (state.labelCount < state.labels.size())
        state.labels[state.labelCount] = label;
      else
        state.labels.push_back(label);
      ++state.labelCount;
    }
    if (told) {
      // Looked up when the values are passed on, after the listener.
      appended += image.valuesEnd - first;
      return;
    }
    for (std::size_t i = first; i < image.valuesEnd; ++i) {
      lxAttribute* taker = kept->findAttribute(state.values[i]->name());
      state.takers.push_back(taker);
      if (taker == nullptr) ++appended;
    }
  };
  // A made element takes its values at once: a value whose name it has
  // already merges into that attribute, the others are appended.
  auto give = [&](lxElement* made, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      lxAttribute* value = state.values[i];
      lxAttribute* mine = made->findAttribute(value->name());
      if (mine != nullptr) {
        lxMoveAttributeValue(mine, value);
        delete value;
      } else if (!made->attributes().append(value)) {
        throw std::bad_alloc();
      }
      state.values[i] = nullptr;
    }
  };
  auto makeEdge = [&](VanonetVertex* s, VanonetVertex* t) {
    state.madeEdges.push_back(rewriteState::madeEdge{nullptr, nullptr, nullptr, nullptr});
    rewriteState::madeEdge& made = state.madeEdges.back();
    made.edge = new VanonetEdge(s, t);
    made.node = had(lxList<VanonetEdge*>::detachedNode(made.edge));
    made.outNode = had(lxList<VanonetEdge*>::detachedNode(made.edge));
    made.inNode = had(lxList<VanonetEdge*>::detachedNode(made.edge));
    return made.edge;
  };

  // Right-hand vertices. The made ones are found again through madeFor,
  // by the right-hand vertex itself, as the reference table names it.
  // "__ID__" is the name of the temporary numbers of vertices: a vertex
  // comes out of a rewrite without an attribute of that name, whatever the
  // rule gives it (a kept one loses it when the graph changes).
  std::size_t first = 0;
  k = 0;
  for (lxListNode<VanonetVertex*>* n = headOf(right->vertices()); n;
       n = n->next, ++k) {
    VanonetVertex* w = *n->element;
    rewriteState::rightImage& image = state.images[k];
    if (image.vertex != nullptr) {
      planKept(image, image.vertex, w->label(), first);
      first = image.valuesEnd;
      continue;
    }
    state.madeVertices.push_back(rewriteState::madeVertex{nullptr, nullptr});
    rewriteState::madeVertex& made = state.madeVertices.back();
    made.vertex = new VanonetVertex();
    made.node = had(lxList<VanonetVertex*>::detachedNode(made.vertex));
    VanonetVertex* v = made.vertex;
    v->setLabel(w->label());
    give(v, first, image.valuesEnd);
    first = image.valuesEnd;
    v->removeAttribute(markName());
    if (!state.madeFor.insert(w, v)) return 0;
  }

  // Right-hand edges, made between the host vertices that stand for their
  // ends.
  std::size_t end = 0;
  for (lxListNode<VanonetEdge*>* n = headOf(right->m_edges); n;
       n = n->next, ++k) {
    VanonetEdge* r = *n->element;
    rewriteState::rightImage& image = state.images[k];
    if (image.edge != nullptr) {
      planKept(image, image.edge, r->label(), first);
      first = image.valuesEnd;
      continue;
    }
    auto standsFor = [&](VanonetVertex* w, VanonetVertex* kept) {
      return kept != nullptr ? kept : *state.madeFor.find(w);
    };
    VanonetEdge* e = makeEdge(standsFor(r->source(), state.edgeEnds[end]),
                              standsFor(r->target(), state.edgeEnds[end + 1]));
    end += 2;
    e->setLabel(r->label());
    give(e, first, image.valuesEnd);
    first = image.valuesEnd;
  }

  // The edges of the references: for each entry of the reference table and
  // each referrer, from the vertex made for it to the recorded targets, then
  // from the recorded sources to it. They have no label and no attributes.
  for (lxListNode<lxReferenceEntry>* n = headOf(references); n; n = n->next) {
    neighbourRecord* record =
        findNeighbourRecord(state, element<VanonetVertex>(n->element->key));
    for (lxListNode<std::uintptr_t>* y = headOf(n->element->referrers); y;
         y = y->next) {
      VanonetVertex* v = *state.madeFor.find(element<VanonetVertex>(*y->element));
      for (lxListNode<VanonetVertex*>* t = headOf(record->targets); t; t = t->next)
        makeEdge(v, *t->element);
      for (lxListNode<VanonetVertex*>* s = headOf(record->sources); s; s = s->next)
        makeEdge(*s->element, v);
    }
  }

  if (appended > 0) {
    state.attributeNodes.reserve(appended);
    for (; appended > 0; --appended)
      state.attributeNodes.push_back(
          had(lxList<lxAttribute*>::detachedNode(nullptr)));
  }

  // Room in the out-edge indexes of the vertices that gain out-edges, each
  // told how many; a vertex that cannot come to an index with all the new
  // edges is passed over without counting.
  const auto more = static_cast<std::int32_t>(newEdges);
  auto gainsIndex = [&](const rewriteState::madeEdge& made) {
    return made.edge->source()->wouldIndexOutEdges(more);
  };
  if (std::any_of(state.madeEdges.begin(), state.madeEdges.end(), gainsIndex)) {
    VanonetIndex<std::int32_t>& gains = state.gains;
    std::vector<VanonetVertex*>& gainers = state.gainers;
    for (const rewriteState::madeEdge& made : state.madeEdges) {
      VanonetVertex* s = made.edge->source();
      if (!s->wouldIndexOutEdges(more)) continue;
      if (std::int32_t* gained = gains.find(s)) {
        ++*gained;
      } else {
        gains.insert(s, 1);
        gainers.push_back(s);
      }
    }
    for (VanonetVertex* s : gainers) s->reserveOutEdges(*gains.find(s));
  }
  return 1;
}

namespace {

// A value whose contents a kept element took: kept for the next rewrites'
// values while there is room for it (an attribute of a kind, without an
// expression, as the values are made), else deleted.
void giveUp(rewriteState& state, lxAttribute* value) noexcept {
  std::vector<lxAttribute*>& spares = state.spareValues;
  if (spares.size() < spares.capacity() && !value->hasExpression())
    spares.push_back(value);
  else
    delete value;
}

}  // namespace

void Vanonet::carryOutRewrite(rewriteState& state, eventListener* listener,
                              std::exception_ptr& listenerError) {
  // Deletion of the edges, then of the vertices, outside the interface,
  // through the list entries the plan found.
  for (const rewriteState::deletedEdge& d : state.deletedEdges)
    unlinkEdge(d.edge, d.node);
  // The edges still at a deleted vertex: those of a referenceable vertex
  // outside the occurrence. They are removed once every vertex is gone.
  for (const rewriteState::deletedVertex& d : state.deletedVertices) {
    VanonetVertex* h = d.vertex;
    for (lxListNode<VanonetEdge*>* e = headOf(h->outEdges()); e; e = e->next)
      state.loose.push_back(*e->element);
    for (lxListNode<VanonetEdge*>* e = headOf(h->inEdges()); e; e = e->next)
      state.loose.push_back(*e->element);
    unlinkVertex(h, d.node);
  }
  // No edge may be left joined to a vertex that is gone. An edge listed
  // twice (a loop, or one between two deleted vertices) goes once.
  for (VanonetEdge* e : state.loose) removeEdge(e);

  // The intermediate step. The sender goes on with its work whatever the
  // listener does: what it throws waits until the rewrite is complete, and
  // what it takes out of the graph is left alone.
  const bool told = state.told;
  if (told) {
    try {
      tell(listener, eventRewriteStep, nullptr, nullptr);
    } catch (...) {
      listenerError = std::current_exception();
    }
  }
  const bool removals = m_removals > state.since;
  auto gone = [&](const void* kept) {
    return removals && removedSince(kept, state.since);
  };

  // The planned label and values of a kept right-hand element (vertices
  // first, then edges, each in list order; its values begin at first),
  // passed on to the host element that stands for it, the target, which is
  // null when that has gone: an attribute of the value's name takes the
  // value, and the others are appended through the entries made for them.
  std::size_t label = 0;
  std::size_t taker = 0;
  std::size_t first = 0;
  auto passOn = [&](const rewriteState::rightImage& image, lxElement* target) {
    const bool kept = target != nullptr;
    if (image.relabel) {
      if (kept) target->exchangeLabel(state.labels[label]);
      ++label;
    }
    for (std::size_t i = first; i < image.valuesEnd; ++i) {
      // Found when the plan was made, unless the listener may have changed
      // the element; looked up again when an earlier value of this rewrite
      // may have added it.
      lxAttribute* mine = told ? nullptr : state.takers[taker++];
      if (!kept) continue;  // the value goes with the state
      lxAttribute* value = state.values[i];
      state.values[i] = nullptr;
      if (mine == nullptr) mine = target->findAttribute(value->name());
      if (mine != nullptr) {
        lxMoveAttributeValue(mine, value);
        giveUp(state, value);
        continue;
      }
      // The plan made an entry for every value that may be appended; one
      // missing is a fault of the plan, which must not lose a value.
      if (state.attributeNodes.empty()) std::terminate();
      rewriteState::AttributeNode* node = state.attributeNodes.back();
      state.attributeNodes.pop_back();
      *node->element = value;
      target->attributes().appendNode(node);
    }
    first = image.valuesEnd;
  };

  // Right-hand vertices: the kept ones take label and attributes and lose
  // any "__ID__", the others are added as made.
  std::size_t made = 0;
  const std::size_t rightVertices = state.rightVertices;
  for (std::size_t k = 0; k < rightVertices; ++k) {
    const rewriteState::rightImage& image = state.images[k];
    if (image.vertex == nullptr) {
      rewriteState::madeVertex& v = state.madeVertices[made++];
      linkVertex(v.node);
      v.vertex = nullptr;
      v.node = nullptr;
      first = image.valuesEnd;
      continue;
    }
    VanonetVertex* h = gone(image.vertex) ? nullptr : image.vertex;
    passOn(image, h);
    if (h != nullptr) h->removeAttribute(markName());
  }
  // Right-hand edges, then the edges of the references: the kept ones take
  // label and attributes, the others are added as made, unless one of their
  // kept ends has gone. The i-th edge made for the right-hand side has its
  // ends' host vertices at 2i and 2i + 1 of edgeEnds, null for an end that
  // is made. Only what was in the graph while the listener was told can
  // have gone: a vertex made for the right-hand side was not, and after a
  // clear every address would count as gone. A rule with references hears
  // of no intermediate step, so only this rewrite's own removals are
  // recorded since the plan, and they leave the ends of the edges of the
  // references alone.
  auto goneEnd = [&](const VanonetVertex* kept) {
    return kept != nullptr && gone(kept);
  };
  auto add = [&](std::size_t i) {
    if (removals && 2 * i < state.edgeEnds.size() &&
        (goneEnd(state.edgeEnds[2 * i]) || goneEnd(state.edgeEnds[2 * i + 1])))
      return;
    rewriteState::madeEdge& m = state.madeEdges[i];
    linkEdge(m.node, m.outNode, m.inNode);
    m = rewriteState::madeEdge{nullptr, nullptr, nullptr, nullptr};
  };
  made = 0;
  for (std::size_t k = rightVertices; k < state.images.size(); ++k) {
    const rewriteState::rightImage& image = state.images[k];
    if (image.edge == nullptr) {
      add(made++);
      first = image.valuesEnd;
    } else {
      passOn(image, gone(image.edge) ? nullptr : image.edge);
    }
  }
  while (made < state.madeEdges.size()) add(made++);
}

int Vanonet::collectNeighbours(lxRule* rule, lxMorphism* match,
                               rewriteState& state) {
  if (rule == nullptr || match == nullptr) return 0;
  state.neighbours.clear();
  lxMorphism* interface = rule->anchor();
  // Whether a host vertex outlives the rewrite: it is no image, or the
  // image of a vertex that the interface keeps.
  auto survives = [&](VanonetVertex* v) {
    lxPair* pair = match->vertexByTarget(ref(v));
    return pair == nullptr || interface->findVertex(pair->source) != nullptr;
  };
  lxList<lxReferenceEntry>& references = rule->getReferences();
  for (lxListNode<lxReferenceEntry>* n = headOf(references); n; n = n->next) {
    VanonetVertex* h =
        element<VanonetVertex>(lxMorphismImage(match, n->element->key));
    if (h == nullptr || !containsVertex(h)) {
      state.neighbours.clear();
      return 0;
    }
    // Filled in place: a copy of a record could not tell that memory
    // ran out.
    if (!state.neighbours.append(neighbourRecord{})) throw std::bad_alloc();
    neighbourRecord& record = *state.neighbours.last();
    record.leftVertex = element<VanonetVertex>(n->element->key);
    for (lxListNode<VanonetEdge*>* e = headOf(h->outEdges()); e; e = e->next)
      if (survives((*e->element)->target()) &&
          !record.targets.append((*e->element)->target()))
        throw std::bad_alloc();
    for (lxListNode<VanonetEdge*>* e = headOf(h->inEdges()); e; e = e->next)
      if (survives((*e->element)->source()) &&
          !record.sources.append((*e->element)->source()))
        throw std::bad_alloc();
  }
  return 1;
}

neighbourRecord* Vanonet::findNeighbourRecord(rewriteState& state,
                                              const VanonetVertex* leftVertex) {
  for (lxListNode<neighbourRecord>* n = headOf(state.neighbours); n; n = n->next)
    if (n->element->leftVertex == leftVertex) return n->element;
  return nullptr;
}
