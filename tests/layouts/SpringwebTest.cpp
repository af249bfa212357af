// The force-directed layout: random starts inside the box, two phases of
// repulsion, attraction and limited moves, and the events around them.

#include "layoutTestSupport.h"

#include "exprRandom.h"
#include "vector.h"

#include <cmath>
#include <ctime>
#include <functional>
#include <utility>

namespace {

using position = std::vector<double>;
using edgeList = std::vector<std::pair<int, int>>;

// The layout worked through with whole-vector operations, as a plain
// account of the method with the parameters that lyConfigure sets. start
// gives the displacement each vertex holds before the layout (empty: none,
// so it starts at zero). Two vertices at the same place push each other
// apart along x, the earlier one in the vertex list towards +x, with the
// force of the optimal distance; an edge whose ends are at the same place
// pulls with no force; a vertex without displacement does not move.
// afterIteration, when given, is called with the number of iterations done
// and the positions after each iteration, and may change them.
using iterationHook =
    std::function<void(int, std::vector<vector<double>>&)>;
std::vector<vector<double>> referenceLayout(
    unsigned seed, int n, const edgeList& edges,
    const std::vector<position>& start,
    const iterationHook& afterIteration = nullptr) {
  const vector<double> W(3, 5.0);
  exprSrand(seed);
  std::vector<vector<double>> P, D;
  for (int v = 0; v < n; ++v) {
    vector<double> d(3);
    for (std::size_t i = 0; i < start[v].size(); ++i)
      d[static_cast<int>(i)] = start[v][i];
    D.push_back(d);
    vector<double> p(3);
    for (int i = 0; i < 3; ++i) p[i] = W[i] * (exprRandomUnit() - 0.5) * 0.75;
    P.push_back(p);
  }
  const double k = std::sqrt(W[1] * (W[0] * W[2]) / n);
  const double kk = k * k;

  int done = 0;
  auto phase = [&](double temperature, double cooling, int iterations) {
    vector<double> t(3, temperature);
    for (int it = 0; it < iterations; ++it) {
      for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u) {
          if (u == v) continue;
          vector<double> d = P[v] - P[u];
          const double x = d.norm();
          if (x > 0) {
            D[v] += (d / x) * (kk / x);
          } else {
            vector<double> push(3);
            push[0] = (u > v ? 1.0 : -1.0) * (kk / k);
            D[v] += push;
          }
        }
      for (const auto& [s, r] : edges) {
        vector<double> d = P[s] - P[r];
        const double x = d.norm();
        if (x == 0) continue;
        D[s] -= (d / x) * (x * x / k);
        D[r] += (d / x) * (x * x / k);
      }
      for (int v = 0; v < n; ++v) {
        const double L = D[v].norm();
        if (L == 0) continue;
        vector<double> step = D[v].limitMagnitude(t);
        for (int i = 0; i < 3; ++i) step[i] = (std::abs(D[v][i]) / L) * step[i];
        P[v] += step;
        P[v] = P[v].clampTo(W);
      }
      t = t / cooling;
      ++done;
      if (afterIteration) afterIteration(done, P);
    }
  };
  phase(3.0, 1.2, 15);
  phase(2.0, 1.1, 40);
  return P;
}

// The reference layout from the second, among those from before to after,
// whose layout the vertices show: the plug-in seeds its generator from the
// clock once as it starts, at some time in that span, however long a busy
// machine makes the layout take. When none fits, the one from before.
std::vector<vector<double>> referenceLayoutWithin(
    std::time_t before, std::time_t after, const std::vector<VanonetVertex*>& v,
    const edgeList& edges, const std::vector<position>& start,
    const iterationHook& afterIteration = nullptr) {
  const int n = static_cast<int>(v.size());
  for (std::time_t second = before; second <= after; ++second) {
    std::vector<vector<double>> reference =
        referenceLayout(static_cast<unsigned>(second), n, edges, start, afterIteration);
    bool fits = true;
    for (int i = 0; i < n && fits; ++i) {
      const position p = positionOf(v[i]);
      fits = p.size() == 3;
      for (int k = 0; fits && k < 3; ++k) fits = p[k] == reference[i][k];
    }
    if (fits) return reference;
  }
  return referenceLayout(static_cast<unsigned>(before), n, edges, start, afterIteration);
}

class springweb : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin.loaded()) << plugin.error(); }

  // Every vertex at a position of three components inside the box, and no
  // displacement left on any vertex or edge.
  static void expectLaidOutInTheBox(Vanonet& g) {
    lxList<VanonetVertex*>& vertices = g.vertices();
    for (VanonetVertex** v = vertices.first(); v; v = vertices.next()) {
      const position p = positionOf(*v);
      ASSERT_EQ(p.size(), 3u);
      for (double x : p) {
        EXPECT_GE(x, -5.0);
        EXPECT_LE(x, 5.0);
      }
      EXPECT_EQ((*v)->findAttribute("__displacement__"), nullptr);
    }
    lxList<VanonetEdge*>& edges = g.edges();
    for (VanonetEdge** e = edges.first(); e; e = edges.next())
      EXPECT_EQ((*e)->findAttribute("__displacement__"), nullptr);
  }

  layoutPlugin plugin{ZELTO_SPRINGWEB_FILE};
};

// Records the events and, after every iteration, checks that the positions
// and displacements that the graph holds are finite numbers.
class finiteStateListener : public recordingListener {
 public:
  explicit finiteStateListener(Vanonet& g) : m_graph(g) {}
  int nonFinite = 0;
  int displacementsSeen = 0;

  void notify(int code, void* p1, void* p2, void* p3, void* p4) override {
    recordingListener::notify(code, p1, p2, p3, p4);
    if (code != 6001) return;
    lxList<VanonetVertex*>& vertices = m_graph.vertices();
    for (VanonetVertex** v = vertices.first(); v; v = vertices.next()) {
      const std::vector<double> d = vectorValue(*v, "__displacement__");
      displacementsSeen += d.empty() ? 0 : 1;
      for (const char* name : {"position", "__displacement__"})
        for (double x : vectorValue(*v, name))
          if (!std::isfinite(x)) ++nonFinite;
    }
  }

 private:
  Vanonet& m_graph;
};

struct forceCase {
  const char* name;
  int vertices;
  edgeList edges;
};

void PrintTo(const forceCase& c, std::ostream* os) { *os << c.name; }

class springwebMatches : public springweb,
                         public ::testing::WithParamInterface<forceCase> {};

// The plug-in's result is the layout worked through by hand from the same
// seed (the second at which the layout started, one of those that the test
// saw around it). Vertex 1 starts with a
// "position" of its own, which is not kept; vertex 0 with a short one,
// vertex 2 with one that is no vector. Vertex 3 holds a displacement of its
// own, which the layout starts from; vertex 0 a short one, completed with
// zeros; vertex 2 one that is no vector, replaced by zeros.
TEST_P(springwebMatches, TheLayoutWorkedThroughByHand) {
  const forceCase& c = GetParam();
  plugin.configure();
  std::vector<position> start(c.vertices);
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < c.vertices; ++i) v.push_back(addVertex(g, "v"));
  if (c.vertices >= 4) {
    v[0]->addAttribute(new lxVectorAttribute("position", vector<double>(2, 1.0)));
    v[1]->addAttribute(new lxVectorAttribute("position", vector<double>(3, 9.0)));
    v[2]->addAttribute(new lxStringAttribute("position", "nowhere"));
    vector<double> shortDisplacement(2);
    shortDisplacement[0] = 1.0;
    shortDisplacement[1] = 2.0;
    v[0]->addAttribute(new lxVectorAttribute("__displacement__", shortDisplacement));
    v[2]->addAttribute(new lxIntegerAttribute("__displacement__", 7));
    vector<double> held(3);
    held[0] = 0.5;
    held[1] = -0.25;
    held[2] = 1.0;
    v[3]->addAttribute(new lxVectorAttribute("__displacement__", held));
    start[0] = {1.0, 2.0};
    start[3] = {0.5, -0.25, 1.0};
  }
  for (const auto& [s, t] : c.edges) g.addEdge(v[s], v[t]);
  finiteStateListener listener(g);

  const std::time_t before = std::time(nullptr);
  plugin.complete(&g, &listener);
  const std::time_t after = std::time(nullptr);

  const std::vector<vector<double>> expected =
      referenceLayoutWithin(before, after, v, c.edges, start);
  for (int i = 0; i < c.vertices; ++i) {
    SCOPED_TRACE(i);
    const position p = positionOf(v[i]);
    ASSERT_EQ(p.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], expected[i][k]);
  }
  expectLaidOutInTheBox(g);
  EXPECT_EQ(listener.nonFinite, 0);
  EXPECT_EQ(listener.displacementsSeen, 55 * c.vertices);

  // One start, 55 iterations over both phases, one end; always the graph
  // as it was passed in.
  ASSERT_EQ(listener.events.size(), 57u);
  EXPECT_EQ(listener.events.front().code, 6000);
  EXPECT_EQ(listener.events.back().code, 6002);
  lxGraph* host = &g;
  for (std::size_t i = 0; i < listener.events.size(); ++i) {
    const recordedEvent& e = listener.events[i];
    if (i > 0 && i + 1 < listener.events.size()) {
      EXPECT_EQ(e.code, 6001);
    }
    EXPECT_EQ(e.p1, static_cast<void*>(host));
    EXPECT_EQ(e.p2, nullptr);
    EXPECT_EQ(e.p3, nullptr);
    EXPECT_EQ(e.p4, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    graphs, springwebMatches,
    ::testing::Values(
        forceCase{"TriangleWithPendantAndParallelEdge", 4,
                  {{0, 1}, {0, 1}, {1, 2}, {2, 0}, {2, 3}}},
        forceCase{"ManyVerticesNoEdges", 12, {}},
        // So many vertices that some are pushed into the same corner of the
        // box and then meet at one place.
        forceCase{"CrowdedBoxNoEdges", 60, {}},
        forceCase{"LoopOnASingleVertex", 1, {{0, 0}}},
        forceCase{"TwoVerticesOneEdge", 2, {{1, 0}}}),
    [](const ::testing::TestParamInfo<forceCase>& info) {
      return std::string(info.param.name);
    });

// The layout reads the positions from the graph in every iteration: a host
// that moves vertices while it is told of an iteration, whether by changing a
// position's value or by replacing the attribute, has the layout go on from
// the new places.
TEST_F(springweb, AVertexMovedByTheHostDuringTheLayoutGoesOnFromThere) {
  plugin.configure();
  const int n = 5;
  const edgeList edges = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
  const int movedAfter = 20;
  Vanonet g;
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < n; ++i) v.push_back(addVertex(g, "v"));
  for (const auto& [s, t] : edges) g.addEdge(v[s], v[t]);

  class movingHost : public recordingListener {
   public:
    explicit movingHost(std::vector<VanonetVertex*>& v) : m_v(v) {}
    void notify(int code, void* p1, void* p2, void* p3, void* p4) override {
      recordingListener::notify(code, p1, p2, p3, p4);
      if (code != 6001 || ++m_iterations != movedAfter) return;
      m_v[0]->removeAttribute("position");
      m_v[0]->addAttribute(
          new lxVectorAttribute("position", vector<double>(3, 4.0)));
      lxAttribute* p = m_v[1]->findAttribute("position");
      static_cast<lxVectorAttribute*>(p)->value() = vector<double>(3, -1.5);
    }

   private:
    std::vector<VanonetVertex*>& m_v;
    int m_iterations = 0;
  } host(v);

  const std::time_t before = std::time(nullptr);
  plugin.complete(&g, &host);
  const std::time_t after = std::time(nullptr);

  const std::vector<vector<double>> expected = referenceLayoutWithin(
      before, after, v, edges, std::vector<position>(n),
      [&](int done, std::vector<vector<double>>& P) {
        if (done != movedAfter) return;
        P[0] = vector<double>(3, 4.0);
        P[1] = vector<double>(3, -1.5);
      });
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const position p = positionOf(v[i]);
    ASSERT_EQ(p.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], expected[i][k]);
  }
  expectLaidOutInTheBox(g);
  EXPECT_EQ(host.events.size(), 57u);
}

// Before lyConfigure the box has no size: every vertex is put at the origin,
// no iteration runs, and the start and the end are still reported.
TEST_F(springweb, BeforeConfigurationEveryVertexIsAtTheOrigin) {
  Vanonet g;
  VanonetVertex* a = addVertex(g, "a", {1.0, 2.0, 3.0});
  VanonetVertex* b = addVertex(g, "b");
  g.addEdge(a, b);
  recordingListener listener;
  plugin.complete(&g, &listener);
  EXPECT_EQ(positionOf(a), (position{0.0, 0.0, 0.0}));
  EXPECT_EQ(positionOf(b), (position{0.0, 0.0, 0.0}));
  expectLaidOutInTheBox(g);
  EXPECT_EQ(listener.codes(), (std::vector<int>{6000, 6002}));
}

TEST_F(springweb, AGraphWithoutVerticesStillReportsEveryStep) {
  plugin.configure();
  Vanonet g;
  recordingListener listener;
  plugin.complete(&g, &listener);
  EXPECT_TRUE(g.isEmpty());
  ASSERT_EQ(listener.events.size(), 57u);
  EXPECT_EQ(listener.events.front().code, 6000);
  EXPECT_EQ(listener.events.back().code, 6002);
}

// The incremental layout takes the graph only, so it has no listener to
// report to: called through its own type (a call through any other type is
// undefined, and clang's sanitizer stops it), it lays the graph out.
TEST_F(springweb, TheIncrementalLayoutReportsNothing) {
  plugin.configure();
  Vanonet g;
  VanonetVertex* a = addVertex(g, "a");
  VanonetVertex* b = addVertex(g, "b");
  g.addEdge(a, b);
  plugin.function<lyForceIncrementalFn>("lyIncrementalLayout")(&g);
  expectLaidOutInTheBox(g);
  EXPECT_NE(positionOf(a), positionOf(b));
}

}  // namespace
