// The match searches against a plain working of their steps on random
// graphs: every host vertex tried in list order with the five tests, edges
// found with findEdgeTo and findNextEdgeTo, list positions saved and
// restored around every nested step, and the dangling condition decided by
// walking the whole host edge list. The searches must find the same
// occurrences in the same order.

#include "VanonetMatchTestSupport.h"
#include "lxRule.h"

#include <algorithm>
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
  // With a rule: the main search. Without one: the enumerating search,
  // collecting every occurrence into all when it is given, else stopping at
  // the first; exact compares labels without the wildcard.
  plainSearch(Vanonet& host, Vanonet& pattern, lxMorphism& match, VanonetRule* rule,
              std::vector<std::string>* all, bool exact = false)
      : m_host(host), m_match(match), m_rule(rule), m_all(all), m_exact(exact) {
    for (VanonetVertex** v = pattern.vertices().first(); v; v = pattern.vertices().next())
      m_vertices.push_back(*v);
    for (VanonetEdge** e = pattern.edges().first(); e; e = pattern.edges().next())
      m_edges.push_back(*e);
  }

  int vertices(std::size_t i) {
    if (i == m_vertices.size()) {
      if (m_rule ? edges(0) : greedyEdges()) return 1;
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
      if ((m_exact || !(str(p->label()) == "*")) && !(p->label() == h->label())) continue;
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
        if ((m_exact || !(str((*f)->label()) == "*")) && !((*f)->label() == e->label()))
          return 0;
        m_match.addEdgePair(ref(*f), ref(e));
      }
    }
    if (m_all == nullptr) return 1;
    m_all->push_back(matchText(m_match));
    return 0;
  }

  Vanonet& m_host;
  lxMorphism& m_match;
  VanonetRule* m_rule;
  std::vector<std::string>* m_all;
  bool m_exact;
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
    // The ends are drawn one statement each, target first, so that every
    // compiler makes the same graphs (the order of a call's arguments is not
    // fixed).
    VanonetVertex* target = vs[random() % vs.size()];
    VanonetVertex* source = vs[random() % vs.size()];
    VanonetEdge* e = g->addEdge(source, target);
    e->setLabel(textString(pick(random, {"", "", "x"})));
    e->addAttribute(new lxIntegerAttribute(textString("n"), j));
  }
  return g;
}

std::unique_ptr<VanonetRule> randomRule(std::mt19937& random) {
  auto* left = new Vanonet;
  auto* right = new Vanonet;
  auto* interface = new lxMorphism;
  const int n = 1 + static_cast<int>(random() % 4);
  std::vector<VanonetVertex*> vs;
  for (int i = 1; i <= n; ++i) {
    VanonetVertex* v = left->addVertex();
    v->setLabel(textString(pick(random, {"a", "b", "*"})));
    v->addAttribute(new lxIntegerAttribute(textString("k"), i));
    vs.push_back(v);
    if (random() % 2) interface->addVertexPair(ref(v), ref(right->addVertex()));
  }
  const int m = static_cast<int>(random() % 5);
  for (int j = 1; j <= m; ++j) {
    VanonetVertex* target = vs[random() % vs.size()];
    VanonetVertex* source = vs[random() % vs.size()];
    VanonetEdge* e = left->addEdge(source, target);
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

// Every occurrence of r's left-hand side in g and the first one of the main
// search (after the degree sort that findMatch makes and, with shuffle set,
// its own shuffle, whose order the plain search then walks), against the
// plain search; counts the occurrences and whether the main search found
// one.
void expectSameOccurrences(Vanonet& g, VanonetRule& r, int shuffle, int round,
                           int& occurrences, int& found) {
  std::vector<std::string> expected;
  {
    lxMorphism m;
    plainSearch(g, *r.leftGraph(), m, nullptr, &expected).vertices(0);
  }
  std::vector<std::string> actual;
  lxList<lxMorphism> all = g.findAllMatches(r.leftGraph());
  for (lxMorphism* m = all.first(); m; m = all.next()) actual.push_back(matchText(*m));
  ASSERT_EQ(actual, expected) << "round " << round;
  occurrences += static_cast<int>(actual.size());

  lxMorphism mine;
  const int result = g.findMatch(&r, &mine, shuffle);
  lxMorphism theirs;
  const int plain = plainSearch(g, *r.leftGraph(), theirs, &r, nullptr).vertices(0);
  ASSERT_EQ(result, plain) << "round " << round;
  ASSERT_EQ(matchText(mine), matchText(theirs)) << "round " << round;
  found += result;
}

TEST(VanonetMatchReference, SameOccurrencesInTheSameOrder) {
  std::mt19937 random(2026);
  int occurrences = 0;
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    auto g = randomHost(random);
    auto r = randomRule(random);
    expectSameOccurrences(*g, *r, 0, round, occurrences, found);
    if (HasFatalFailure()) return;
  }
  // The random cases are not all trivial.
  EXPECT_GT(occurrences, 400);
  EXPECT_GT(found, 50);
  EXPECT_LT(found, 400);
}

std::vector<VanonetVertex*> vertexList(Vanonet& g) {
  std::vector<VanonetVertex*> out;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    out.push_back(*v);
  return out;
}

// A rule that keeps one vertex and adds a vertex labelled a with an edge to
// it from the kept one.
std::unique_ptr<VanonetRule> growRule() {
  auto* left = new Vanonet;
  auto* right = new Vanonet;
  auto* interface = new lxMorphism;
  VanonetVertex* l = left->addVertex();
  l->setLabel(textString("*"));
  VanonetVertex* kept = right->addVertex();
  kept->setLabel(textString("*"));
  VanonetVertex* added = right->addVertex();
  added->setLabel(textString("a"));
  right->addEdge(kept, added);
  interface->addVertexPair(ref(l), ref(kept));
  return std::make_unique<VanonetRule>(textString("grow"), left, interface, right);
}

// The searches keep finding what a walk of the list finds while the host is
// rewritten (vertices deleted and appended), shuffled by the searches and
// reordered through its vertex list directly.
TEST(VanonetMatchReference, SameOccurrencesAfterRewritesAndReorderings) {
  std::mt19937 random(31337);
  int occurrences = 0;
  int found = 0;
  for (int round = 0; round < 40; ++round) {
    auto g = randomHost(random);
    int number = 1000;
    for (int step = 0; step < 15; ++step) {
      switch (random() % 6) {
        case 0:
        case 1: {
          auto r = randomRule(random);
          g->applyRule(r.get(), 1, nullptr);
          break;
        }
        case 2: {
          auto r = growRule();
          g->applyRule(r.get(), 1, nullptr);
          break;
        }
        case 3:
          g->vertices().shuffle();
          break;
        case 4:
          g->vertices().sort([](VanonetVertex** a, VanonetVertex** b) {
            return str((*a)->label()) < str((*b)->label()) ? 1 : 0;
          });
          break;
        default: {
          // One vertex deleted with its edges, then two appended.
          std::vector<VanonetVertex*> vs = vertexList(*g);
          if (!vs.empty()) {
            VanonetVertex* v = vs[random() % vs.size()];
            std::vector<VanonetEdge*> es;
            for (VanonetEdge** e = g->edges().first(); e; e = g->edges().next())
              if ((*e)->source() == v || (*e)->target() == v) es.push_back(*e);
            for (VanonetEdge* e : es) g->removeEdge(e);
            g->deleteVertex(v);
          }
          VanonetVertex* a = g->addVertex();
          a->setLabel(textString("a"));
          VanonetVertex* b = g->addVertex();
          b->setLabel(textString("b"));
          g->addEdge(a, b);
          g->addEdge(b, b);
          break;
        }
      }
      // Vertices made by the rewrites get numbers too.
      for (VanonetVertex* v : vertexList(*g))
        if (v->findAttribute(textString("n")) == nullptr)
          v->addAttribute(new lxIntegerAttribute(textString("n"), ++number));

      auto r = randomRule(random);
      SCOPED_TRACE("step " + std::to_string(step));
      expectSameOccurrences(*g, *r, 1, round, occurrences, found);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(occurrences, 100);
  EXPECT_GT(found, 50);
  EXPECT_LT(found, 600);
}

// The vertex order a completion starts from: the paired vertices in front,
// in the reverse of their order, then the others in theirs.
std::vector<VanonetVertex*> completionOrder(Vanonet& left, lxMorphism& given) {
  std::vector<VanonetVertex*> paired;
  std::vector<VanonetVertex*> others;
  for (VanonetVertex** v = left.vertices().first(); v; v = left.vertices().next())
    (given.findVertex(ref(*v)) ? paired : others).push_back(*v);
  std::vector<VanonetVertex*> order(paired.rbegin(), paired.rend());
  order.insert(order.end(), others.begin(), others.end());
  return order;
}

// A copy of g with its vertices and edges listed in another order, and now
// and then one label changed or one edge turned round.
std::unique_ptr<Vanonet> permutedCopy(Vanonet& g, std::mt19937& random) {
  std::vector<VanonetVertex*> vs = vertexList(g);
  std::vector<VanonetEdge*> es;
  for (VanonetEdge** e = g.edges().first(); e; e = g.edges().next()) es.push_back(*e);
  std::shuffle(vs.begin(), vs.end(), random);
  std::shuffle(es.begin(), es.end(), random);
  auto copy = std::make_unique<Vanonet>();
  std::vector<std::pair<VanonetVertex*, VanonetVertex*>> copies;
  for (VanonetVertex* v : vs) {
    VanonetVertex* w = copy->addVertex();
    w->setLabel(v->label());
    w->addAttribute(new lxIntegerAttribute(textString("k"), intAttribute(v, "n")));
    copies.emplace_back(v, w);
  }
  auto copyOf = [&](VanonetVertex* v) {
    for (auto& c : copies)
      if (c.first == v) return c.second;
    return static_cast<VanonetVertex*>(nullptr);
  };
  const int change = static_cast<int>(random() % 6);
  for (std::size_t j = 0; j < es.size(); ++j) {
    VanonetEdge* e = es[j];
    const bool turn = change == 1 && j == 0;
    VanonetEdge* f = turn ? copy->addEdge(copyOf(e->target()), copyOf(e->source()))
                          : copy->addEdge(copyOf(e->source()), copyOf(e->target()));
    f->setLabel(e->label());
    f->addAttribute(new lxIntegerAttribute(textString("k"), intAttribute(e, "n")));
  }
  if (change == 2) (*copy->vertices().first())->setLabel(textString("*"));
  if (change == 3) (*copy->vertices().last())->setLabel(textString("a"));
  if (change == 4 && copy->edgeCount() > 0)
    (*copy->edges().first())->setLabel(textString("*"));
  return copy;
}

TEST(VanonetMatchReference, CompletionIsomorphismAndSubgraphs) {
  std::mt19937 random(4711);
  int completed = 0;
  int isomorphic = 0;
  int subgraphs = 0;
  for (int round = 0; round < 300; ++round) {
    auto g = randomHost(random);
    auto r = randomRule(random);
    Vanonet& left = *r->leftGraph();

    // completeMatch from one or two given pairs of left-hand and host
    // vertices picked at random.
    std::vector<VanonetVertex*> ls = vertexList(left);
    std::vector<VanonetVertex*> hs = vertexList(*g);
    std::shuffle(ls.begin(), ls.end(), random);
    std::shuffle(hs.begin(), hs.end(), random);
    const std::size_t given = ls.size() > 1 && random() % 2 ? 2 : 1;
    lxMorphism mine;
    for (std::size_t i = 0; i < given; ++i) mine.putVertexPair(ref(ls[i]), ref(hs[i]));
    lxMorphism theirs(mine);
    const std::vector<VanonetVertex*> order = completionOrder(left, mine);
    const int result = g->completeMatch(r.get(), &mine);
    ASSERT_EQ(vertexList(left), order) << "round " << round;
    const int plain = plainSearch(*g, left, theirs, r.get(), nullptr).vertices(given);
    ASSERT_EQ(result, plain) << "round " << round;
    ASSERT_EQ(matchText(mine), matchText(theirs)) << "round " << round;
    completed += result;

    // matchSubgraph with the left-hand side as the pattern.
    lxMorphism sub;
    const int subResult = g->matchSubgraph(&left, &sub);
    lxMorphism plainSub;
    const int plainSubResult = plainSearch(*g, left, plainSub, nullptr, nullptr).vertices(0);
    ASSERT_EQ(subResult, plainSubResult) << "round " << round;
    ASSERT_EQ(matchText(sub), matchText(plainSub)) << "round " << round;
    subgraphs += subResult;

    // isIsomorphic with a reordered, sometimes altered copy as template.
    auto copy = permutedCopy(*g, random);
    lxMorphism iso;
    const int isoPlain = plainSearch(*g, *copy, iso, nullptr, nullptr, true).vertices(0);
    ASSERT_EQ(g->isIsomorphic(copy.get()), isoPlain) << "round " << round;
    isomorphic += isoPlain;
  }
  EXPECT_GT(completed, 20);
  EXPECT_LT(completed, 300);
  EXPECT_GT(subgraphs, 50);
  EXPECT_GT(isomorphic, 50);
  EXPECT_LT(isomorphic, 300);
}

// A random host whose first two vertices have many out-edges, so many that
// they keep them indexed by target: to few targets, loops and parallel edges
// among them, some removed again.
std::unique_ptr<Vanonet> hubHost(std::mt19937& random) {
  auto g = randomHost(random);
  std::vector<VanonetVertex*> vs = vertexList(*g);
  std::vector<VanonetEdge*> added;
  for (int j = 1; j <= 120; ++j) {
    VanonetVertex* target = vs[random() % vs.size()];
    VanonetVertex* source = vs[random() % 2];
    VanonetEdge* e = g->addEdge(source, target);
    e->setLabel(textString(pick(random, {"", "", "x"})));
    e->addAttribute(new lxIntegerAttribute(textString("n"), 1000 + j));
    added.push_back(e);
  }
  for (VanonetEdge* e : added)
    if (random() % 4 == 0) g->removeEdge(e);
  return g;
}

TEST(VanonetMatchReference, SameOccurrencesNextToHubs) {
  std::mt19937 random(909);
  int occurrences = 0;
  int found = 0;
  for (int round = 0; round < 100; ++round) {
    auto g = hubHost(random);
    auto r = randomRule(random);
    expectSameOccurrences(*g, *r, 0, round, occurrences, found);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(occurrences, 1000);
  EXPECT_GT(found, 20);
  EXPECT_LT(found, 100);
}

}  // namespace
