// The match searches against a plain working of their steps on random
// graphs: every host vertex tried in list order with the five tests, edges
// found with findEdgeTo and findNextEdgeTo, list positions saved and
// restored around every nested step, and the dangling condition decided by
// walking the whole host edge list. The searches must find the same
// occurrences in the same order.

#include "VanonetMatchTestSupport.h"
#include "lxRule.h"

#include <random>

namespace {

using namespace matchTest;

std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <class T>
T* element(std::uintptr_t r) {
  return reinterpret_cast<T*>(r);
}

class plainSearch {
 public:
  plainSearch(Vanonet& host, Vanonet& pattern, lxMorphism& match, VanonetRule* rule,
              std::vector<std::string>* all)
      : m_host(host), m_match(match), m_rule(rule), m_all(all) {
    for (VanonetVertex** v = pattern.vertices().first(); v; v = pattern.vertices().next())
      m_vertices.push_back(*v);
    for (VanonetEdge** e = pattern.edges().first(); e; e = pattern.edges().next())
      m_edges.push_back(*e);
  }

  int vertices(std::size_t i) {
    if (i == m_vertices.size()) {
      if (m_all ? greedyEdges() : edges(0)) return 1;
      m_match.clearEdgePairs();
      return 0;
    }
    VanonetVertex* p = m_vertices[i];
    lxList<VanonetVertex*>& list = m_host.vertices();
    for (VanonetVertex** hp = list.first(); hp; hp = list.next()) {
      VanonetVertex* h = *hp;
      if (h->outDegree() < p->outDegree()) continue;
      if (h->inDegree() < p->inDegree()) continue;
      if (m_match.vertexByTarget(ref(h))) continue;
      if (!(str(p->label()) == "*") && !(p->label() == h->label())) continue;
      if (i > 0 && !adjacent(p, h)) continue;
      m_match.putVertexPair(ref(p), ref(h));
      auto saved = list.getCursor();
      int found = vertices(i + 1);
      list.setCursor(saved);
      if (found) return 1;
      m_match.removeVertex(ref(p));
    }
    return 0;
  }

 private:
  bool adjacent(VanonetVertex* p, VanonetVertex* h) {
    std::vector<lxPair> pairs;
    for (lxPair* q = m_match.firstVertexPair(); q; q = m_match.nextVertexPair()) pairs.push_back(*q);
    for (const lxPair& q : pairs) {
      auto* a = element<VanonetVertex>(q.source);
      auto* b = element<VanonetVertex>(q.target);
      if (a->hasEdgeTo(p) && !b->hasEdgeTo(h)) return false;
      if (p->hasEdgeTo(a) && !h->hasEdgeTo(b)) return false;
    }
    return true;
  }

  VanonetVertex* image(VanonetVertex* v) {
    lxPair* q = m_match.vertexBySource(ref(v));
    return q ? element<VanonetVertex>(q->target) : nullptr;
  }

  bool dangling() {
    lxMorphism* interface = m_rule->anchor();
    for (VanonetVertex** x = m_rule->leftGraph()->vertices().first(); x;
         x = m_rule->leftGraph()->vertices().next()) {
      if (interface->findVertex(ref(*x)) || m_rule->isReferenced(ref(*x))) continue;
      VanonetVertex* h = image(*x);
      for (VanonetEdge** e = m_host.edges().first(); e; e = m_host.edges().next())
        if (!m_match.findEdge(ref(*e)) && ((*e)->source() == h || (*e)->target() == h))
          return true;
    }
    return false;
  }

  int edges(std::size_t j) {
    if (j == m_edges.size()) return !dangling() && m_rule->checkCondition(&m_match) == 1;
    VanonetEdge* f = m_edges[j];
    VanonetVertex* s = image(f->source());
    VanonetVertex* t = image(f->target());
    for (VanonetEdge* e = s->findEdgeTo(t); e; e = s->findNextEdgeTo(t)) {
      if (m_match.findEdge(ref(e))) continue;
      if (!(str(f->label()) == "*") && !(f->label() == e->label())) continue;
      m_match.putEdgePair(ref(f), ref(e));
      auto saved = s->outEdges().getCursor();
      int found = edges(j + 1);
      s->outEdges().setCursor(saved);
      if (found) return 1;
      m_match.removeEdge(ref(f));
    }
    return 0;
  }

  int greedyEdges() {
    std::vector<lxPair> pairs;
    for (lxPair* q = m_match.firstVertexPair(); q; q = m_match.nextVertexPair()) pairs.push_back(*q);
    for (const lxPair& q : pairs) {
      auto* a = element<VanonetVertex>(q.source);
      auto* b = element<VanonetVertex>(q.target);
      for (VanonetEdge** f = a->outEdges().first(); f; f = a->outEdges().next()) {
        VanonetVertex* c = image((*f)->target());
        VanonetEdge* e = nullptr;
        for (VanonetEdge** g = b->outEdges().first(); g; g = b->outEdges().next())
          if ((*g)->target() == c && !m_match.findEdge(ref(*g))) {
            e = *g;
            break;
          }
        if (!e) return 0;
        if (!(str((*f)->label()) == "*") && !((*f)->label() == e->label())) return 0;
        m_match.addEdgePair(ref(*f), ref(e));
      }
    }
    m_all->push_back(matchText(m_match));
    return 0;
  }

  Vanonet& m_host;
  lxMorphism& m_match;
  VanonetRule* m_rule;
  std::vector<std::string>* m_all;
  std::vector<VanonetVertex*> m_vertices;
  std::vector<VanonetEdge*> m_edges;
};

const char* pick(std::mt19937& random, std::initializer_list<const char*> choices) {
  return choices.begin()[random() % choices.size()];
}

std::unique_ptr<Vanonet> randomHost(std::mt19937& random) {
  auto g = std::make_unique<Vanonet>();
  const int n = 6 + static_cast<int>(random() % 8);
  std::vector<VanonetVertex*> vs;
  for (int i = 1; i <= n; ++i) {
    VanonetVertex* v = g->addVertex();
    v->setLabel(textString(pick(random, {"a", "b", "b"})));
    v->addAttribute(new lxIntegerAttribute(textString("n"), i));
    vs.push_back(v);
  }
  const int m = n + static_cast<int>(random() % (2 * n));
  for (int j = 1; j <= m; ++j) {
    VanonetEdge* e = g->addEdge(vs[random() % vs.size()], vs[random() % vs.size()]);
    e->setLabel(textString(pick(random, {"", "", "x"})));
    e->addAttribute(new lxIntegerAttribute(textString("n"), j));
  }
  return g;
}

std::unique_ptr<VanonetRule> randomRule(std::mt19937& random) {
  auto* left = new Vanonet;
  auto* right = new Vanonet;
  auto* interface = new lxMorphism;
  const int n = 1 + static_cast<int>(random() % 3);
  std::vector<VanonetVertex*> vs;
  for (int i = 1; i <= n; ++i) {
    VanonetVertex* v = left->addVertex();
    v->setLabel(textString(pick(random, {"a", "b", "*"})));
    v->addAttribute(new lxIntegerAttribute(textString("k"), i));
    vs.push_back(v);
    if (random() % 2) interface->addVertexPair(ref(v), ref(right->addVertex()));
  }
  const int m = static_cast<int>(random() % 4);
  for (int j = 1; j <= m; ++j) {
    VanonetEdge* e = left->addEdge(vs[random() % vs.size()], vs[random() % vs.size()]);
    e->setLabel(textString(pick(random, {"", "x", "*", "*"})));
    e->addAttribute(new lxIntegerAttribute(textString("k"), j));
  }
  auto rule = std::make_unique<VanonetRule>(textString("r"), left, interface, right);
  if (random() % 3 == 0) rule->addReference(ref(vs[0]));
  if (random() % 3 == 0) {
    rule->addVariable(textString("x"), vs[0]);
    rule->setCondition(textString(pick(random, {"x.n > 3", "x.n < 5"})));
  }
  return rule;
}

TEST(VanonetMatchReference, SameOccurrencesInTheSameOrder) {
  std::mt19937 random(2026);
  int occurrences = 0;
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    auto g = randomHost(random);
    auto r = randomRule(random);

    std::vector<std::string> expected;
    {
      lxMorphism m;
      plainSearch(*g, *r->leftGraph(), m, r.get(), &expected).vertices(0);
    }
    std::vector<std::string> actual;
    lxList<lxMorphism> all = g->findAllMatches(r->leftGraph());
    for (lxMorphism* m = all.first(); m; m = all.next()) actual.push_back(matchText(*m));
    ASSERT_EQ(actual, expected) << "round " << round;
    occurrences += static_cast<int>(actual.size());

    // The main search, after the degree sort that findMatch makes.
    lxMorphism mine;
    const int result = g->findMatch(r.get(), &mine, 0);
    lxMorphism theirs;
    const int plain = plainSearch(*g, *r->leftGraph(), theirs, r.get(), nullptr).vertices(0);
    ASSERT_EQ(result, plain) << "round " << round;
    ASSERT_EQ(matchText(mine), matchText(theirs)) << "round " << round;
    found += result;
  }
  // The random cases are not all trivial.
  EXPECT_GT(occurrences, 400);
  EXPECT_GT(found, 50);
  EXPECT_LT(found, 400);
}

}  // namespace
