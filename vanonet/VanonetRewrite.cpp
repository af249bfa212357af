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
// references) and 2001 (rule executed). A rewrite works out everything
// that can make it fail before it changes the host graph, so a rewrite that
// fails leaves the graph as it was.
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

#include <cstdint>
#include <unordered_set>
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

void notify(eventListener* listener, int code, void* rule, void* match) {
  if (listener != nullptr)
    listener->notify(code, rule, match, nullptr, nullptr);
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
  std::unordered_set<std::uintptr_t> vertices;
  std::unordered_set<std::uintptr_t> edges;

  // 1 when the occurrence shares a host vertex or edge with one applied.
  int overlaps(lxMorphism& match) {
    for (lxListNode<lxPair>* n = headOf<lxPair>(match); n; n = n->next)
      if (vertices.count(n->element->target)) return 1;
    for (lxListNode<lxPair>* n = headOf(match.edgePairs()); n; n = n->next)
      if (edges.count(n->element->target)) return 1;
    return 0;
  }

  void add(lxMorphism& match) {
    for (lxListNode<lxPair>* n = headOf<lxPair>(match); n; n = n->next)
      vertices.insert(n->element->target);
    for (lxListNode<lxPair>* n = headOf(match.edgePairs()); n; n = n->next)
      edges.insert(n->element->target);
  }
};

}  // namespace

int Vanonet::applyRule(lxRule* rule, std::int32_t mode,
                       eventListener* listener) {
  if (int status = ruleStatus(rule)) return status;
  void* r = ruleObject(rule);

  // An empty left-hand side is applied in any mode, without a match.
  if (leftOf(rule)->isEmpty()) {
    if (!applyAtMatch(rule, nullptr, listener)) return lxExecutionError;
    notify(listener, eventRuleExecuted, nullptr, nullptr);
    return lxApplied;
  }

  // A rewrite at an occurrence, between the events that announce it.
  auto rewriteAt = [&](lxMorphism* match) {
    notify(listener, eventRuleMatched, r, match);
    if (!applyAtMatch(rule, match, listener)) return false;
    notify(listener, eventRuleExecuted, r, match);
    return true;
  };
  // Whether an occurrence of all occurrences passes the dangling condition
  // and the application condition (the randomised search tests both itself).
  auto passesTests = [&](lxMorphism* match) {
    return !violatesDanglingCondition(rule, match) &&
           rule->checkCondition(match) == 1;
  };

  switch (mode) {
    case lxApplyRandom: {
      lxMorphism match;
      if (!findMatch(rule, &match, 1)) return lxNoOccurrence;
      return rewriteAt(&match) ? lxApplied : lxExecutionError;
    }
    case lxApplyFirst: {
      lxList<lxMorphism> occurrences = findAllMatches(leftOf(rule));
      for (lxMorphism* match = occurrences.first(); match;
           match = occurrences.next()) {
        if (!passesTests(match)) continue;
        return rewriteAt(match) ? lxApplied : lxExecutionError;
      }
      return lxNotApplicable;
    }
    case lxApplyAllDisjoint: {
      lxList<lxMorphism> occurrences = findAllMatches(leftOf(rule));
      if (occurrences.isEmpty()) return lxNoOccurrence;
      // An occurrence that overlaps none applied before is untouched by the
      // rewrites so far, so its tests read live elements.
      appliedElements applied;
      for (lxMorphism* match = occurrences.first(); match;
           match = occurrences.next()) {
        if (applied.overlaps(*match) || !passesTests(match)) continue;
        if (!rewriteAt(match)) return lxExecutionError;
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
  if (leftOf(rule)->isEmpty())
    return applyAtMatch(rule, nullptr, listener) ? lxApplied : lxExecutionError;
  // A match that is no occurrence of the left-hand side in this graph
  // cannot be rewritten safely; it counts as not applicable.
  if (!isOccurrence(*this, *leftOf(rule), match)) return lxNotApplicable;
  if (violatesDanglingCondition(rule, match) || rule->checkCondition(match) != 1)
    return lxNotApplicable;
  notify(listener, eventRuleMatched, r, match);
  if (!applyAtMatch(rule, match, listener)) return lxExecutionError;
  notify(listener, eventRuleExecuted, r, match);
  return lxApplied;
}

int Vanonet::applyAtMatch(lxRule* rule, lxMorphism* match,
                          eventListener* listener) {
  // Two left-hand vertices kept as one right-hand vertex cannot be merged.
  if (match != nullptr && !rule->anchor()->isInjective()) return 0;
  return rewrite(rule, match, listener);
}

void rewritePlan::clear() {
  deletedEdges.clear();
  deletedVertices.clear();
  vertexImages.clear();
  edgeImages.clear();
  edgeEnds.clear();
  for (lxAttribute* value : values) delete value;
  values.clear();
  valuesEnd.clear();
  loose.clear();
}

int Vanonet::rewrite(lxRule* rule, lxMorphism* match,
                     eventListener* listener) {
  // Made at the first rewrite: most graphs (those of rules, of conditions'
  // templates) are never rewritten. The values evaluated for this rewrite
  // go when it ends, however it ends.
  if (!m_plan) m_plan = std::make_unique<rewritePlan>();
  struct planRelease {
    rewritePlan& plan;
    ~planRelease() { plan.clear(); }
  } release{*m_plan};
  // Everything that can fail is worked out on the graph as it is: a
  // rewrite that fails changes nothing.
  if (!planRewrite(rule, match)) return 0;
  return carryOutRewrite(rule, match, listener);
}

int Vanonet::planRewrite(lxRule* rule, lxMorphism* match) {
  Vanonet* left = leftOf(rule);
  Vanonet* right = rightOf(rule);
  lxMorphism* interface = rule->anchor();
  rewritePlan& plan = *m_plan;  // empty: rewrite clears it when it ends

  // The images to delete, each an element of this graph.
  for (lxListNode<VanonetEdge*>* n = headOf(left->m_edges); n; n = n->next) {
    if (interface->findEdge(ref(*n->element))) continue;
    VanonetEdge* e = imageOfLeftEdge(match, *n->element);
    if (e == nullptr || !containsEdge(e)) return 0;
    plan.deletedEdges.push_back(e);
  }
  for (lxListNode<VanonetVertex*>* n = headOf(left->m_vertices); n;
       n = n->next) {
    if (interface->findVertex(ref(*n->element))) continue;
    VanonetVertex* h = imageOfLeftVertex(match, *n->element);
    if (h == nullptr || !containsVertex(h)) return 0;
    plan.deletedVertices.push_back(h);
  }

  // The host elements that stand for the kept right-hand elements, and the
  // ends of the new edges: a kept end's image, or a vertex made for a
  // right-hand vertex.
  for (lxListNode<VanonetVertex*>* n = headOf(right->m_vertices); n;
       n = n->next) {
    VanonetVertex* w = *n->element;
    VanonetVertex* h = nullptr;
    if (interface->findVertex(ref(w))) {
      h = imageOfRightVertex(interface, match, w);
      if (h == nullptr) return 0;
    }
    plan.vertexImages.push_back(h);
  }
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
  for (lxListNode<VanonetEdge*>* n = headOf(right->m_edges); n; n = n->next) {
    VanonetEdge* r = *n->element;
    VanonetEdge* e = nullptr;
    VanonetVertex* s = nullptr;
    VanonetVertex* t = nullptr;
    if (interface->findEdge(ref(r))) {
      e = imageOfRightEdge(interface, match, r);
      if (e == nullptr) return 0;
    } else if (!endOf(r->source(), s) || !endOf(r->target(), t)) {
      return 0;
    }
    plan.edgeImages.push_back(e);
    plan.edgeEnds.push_back(s);
    plan.edgeEnds.push_back(t);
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
  if (!references.isEmpty() && !collectNeighbours(rule, match)) return 0;

  // The attributes that the right-hand vertices, then the right-hand edges,
  // pass on, each in list order: the order in which their expressions have
  // always been evaluated, and with them the library functions they call.
  exprVariables* context = rule->getVariableContext();
  lxCompiledExpressions* compiled = rule->compiledExpressions();
  auto evaluate = [&](auto* head) {
    for (auto* n = head; n; n = n->next) {
      if (!lxEvaluateAttributeValues(*n->element, context, compiled,
                                     plan.values))
        return false;
      plan.valuesEnd.push_back(plan.values.size());
    }
    return true;
  };
  if (!evaluate(headOf(right->m_vertices)) || !evaluate(headOf(right->m_edges))) {
    m_neighbours.clear();
    return 0;
  }
  return 1;
}

int Vanonet::carryOutRewrite(lxRule* rule, lxMorphism* match,
                             eventListener* listener) {
  Vanonet* right = rightOf(rule);
  rewritePlan& plan = *m_plan;
  const bool hasReferences = !rule->getReferences().isEmpty();
  // The plan holds for every step below; only memory running out can stop
  // the rewrite now, and what it did then stays.

  // The vertices made here, each marked with "__ID__" until the end, and
  // the kept ones that took attributes (a right-hand "__ID__" copied to them
  // goes at the end as well). The list keeps its storage from one rewrite
  // to the next.
  std::vector<VanonetVertex*>& marked = m_marked;
  marked.clear();
  m_madeFor.clear();
  auto finish = [&](int result) {
    for (VanonetVertex* v : marked) v->removeAttribute(markName());
    m_madeFor.clear();
    m_neighbours.clear();
    return result;
  };

  // Deletion of the edges, then of the vertices, outside the interface:
  // the plan found each of them in the graph.
  for (VanonetEdge* e : plan.deletedEdges) removeEdge(e);
  // The edges still at a deleted vertex: those of a referenceable vertex
  // outside the occurrence. They are removed once every vertex is gone.
  std::vector<VanonetEdge*>& loose = plan.loose;
  for (VanonetVertex* h : plan.deletedVertices) {
    for (lxListNode<VanonetEdge*>* e = headOf(h->outEdges()); e; e = e->next)
      loose.push_back(*e->element);
    for (lxListNode<VanonetEdge*>* e = headOf(h->inEdges()); e; e = e->next)
      loose.push_back(*e->element);
    deleteVertex(h);
  }
  // No edge may be left joined to a vertex that is gone. An edge listed
  // twice (a loop, or one between two deleted vertices) goes once.
  for (VanonetEdge* e : loose)
    if (containsEdge(e)) removeEdge(e);

  if (m_neighbours.isEmpty()) notify(listener, eventRewriteStep, nullptr, nullptr);

  // The planned values of the next right-hand element (vertices first,
  // then edges, each in list order), passed on to the host element that
  // stands for it.
  std::size_t passed = 0;
  auto passOn = [&](lxElement* target) {
    const std::size_t first = passed == 0 ? 0 : plan.valuesEnd[passed - 1];
    const std::size_t end = plan.valuesEnd[passed++];
    lxApplyAttributeValues(target, plan.values.data() + first, end - first);
  };

  // Right-hand vertices: the kept ones take label and attributes, the
  // others are made. The "__ID__" mark of a made vertex holds the identity
  // of its right-hand vertex: the position in the right-hand vertex list,
  // counted from 1. The made vertices are found again through m_madeFor,
  // by the right-hand vertex itself, as the reference table names it.
  std::int32_t identity = 0;
  for (lxListNode<VanonetVertex*>* n = headOf(right->m_vertices); n;
       n = n->next) {
    VanonetVertex* w = *n->element;
    VanonetVertex* h = plan.vertexImages[identity];
    ++identity;
    if (h != nullptr) {
      if (!(w->label() == wildcard())) h->setLabel(w->label());
      passOn(h);
      marked.push_back(h);
    } else {
      VanonetVertex* v = addVertex();
      if (v == nullptr) return finish(0);
      v->setLabel(w->label());
      passOn(v);
      lxAttribute* mark = new lxIntegerAttribute(markName(), identity);
      if (!v->addAttribute(mark)) delete mark;
      marked.push_back(v);
      m_madeFor.insert(w, v);
    }
  }

  // Right-hand edges: the kept ones take label and attributes, the others
  // are made between the host vertices that stand for their ends.
  std::size_t j = 0;
  for (lxListNode<VanonetEdge*>* n = headOf(right->m_edges); n;
       n = n->next, ++j) {
    VanonetEdge* r = *n->element;
    VanonetEdge* e = plan.edgeImages[j];
    if (e != nullptr) {
      if (!(r->label() == wildcard())) e->setLabel(r->label());
      passOn(e);
      continue;
    }
    auto standsFor = [&](VanonetVertex* w, VanonetVertex* kept) {
      return kept != nullptr ? kept : *m_madeFor.find(w);
    };
    e = addEdge(standsFor(r->source(), plan.edgeEnds[2 * j]),
                standsFor(r->target(), plan.edgeEnds[2 * j + 1]));
    if (e == nullptr) return finish(0);
    e->setLabel(r->label());
    passOn(e);
  }

  if (hasReferences && !connectReferences(rule, match)) return finish(0);
  return finish(1);
}

int Vanonet::collectNeighbours(lxRule* rule, lxMorphism* match) {
  if (rule == nullptr || match == nullptr) return 0;
  m_neighbours.clear();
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
      m_neighbours.clear();
      return 0;
    }
    neighbourRecord record;
    record.leftVertex = element<VanonetVertex>(n->element->key);
    for (lxListNode<VanonetEdge*>* e = headOf(h->outEdges()); e; e = e->next)
      if (survives((*e->element)->target()))
        record.targets.append((*e->element)->target());
    for (lxListNode<VanonetEdge*>* e = headOf(h->inEdges()); e; e = e->next)
      if (survives((*e->element)->source()))
        record.sources.append((*e->element)->source());
    m_neighbours.append(record);
  }
  return 1;
}

int Vanonet::connectReferences(lxRule* rule, lxMorphism* match) {
  if (rule == nullptr || match == nullptr) return 0;
  auto fail = [this]() {
    m_neighbours.clear();
    return 0;
  };
  lxList<lxReferenceEntry>& references = rule->getReferences();
  for (lxListNode<lxReferenceEntry>* n = headOf(references); n; n = n->next) {
    neighbourRecord* record =
        findNeighbourRecord(element<VanonetVertex>(n->element->key));
    if (record == nullptr) return fail();
    for (lxListNode<std::uintptr_t>* y = headOf(n->element->referrers); y;
         y = y->next) {
      // The vertex made for the referrer; an interface vertex has none.
      VanonetVertex** made = m_madeFor.find(element<VanonetVertex>(*y->element));
      if (made == nullptr) return fail();
      VanonetVertex* v = *made;
      for (lxListNode<VanonetVertex*>* t = headOf(record->targets); t; t = t->next)
        if (!addEdge(v, *t->element)) return fail();
      for (lxListNode<VanonetVertex*>* s = headOf(record->sources); s; s = s->next)
        if (!addEdge(*s->element, v)) return fail();
    }
  }
  m_neighbours.clear();
  return 1;
}

neighbourRecord* Vanonet::findNeighbourRecord(const VanonetVertex* leftVertex) {
  for (lxListNode<neighbourRecord>* n = headOf(m_neighbours); n; n = n->next)
    if (n->element->leftVertex == leftVertex) return n->element;
  return nullptr;
}
