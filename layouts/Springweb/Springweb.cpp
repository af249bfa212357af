// Springweb: the force-directed layout in three dimensions. Vertices repel
// each other, edges pull their ends together, and every vertex moves by a
// limited step per iteration inside a box, over two phases that cool down.
// It is the only layout that gives "position" to vertices that have none.

#include "layoutFrame.h"

#include "exprRandom.h"
#include "vector.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

const char description[] = "Force directed layout algorithm!!!";

// The layout parameters: zero until lyConfigure sets them.
vector<double> boxHalfSize(3);
vector<double> phase1Temperature(3);
double phase1Cooling = 0.0;
std::int32_t phase1Iterations = 0;
vector<double> phase2Temperature(3);
double phase2Cooling = 0.0;
std::int32_t phase2Iterations = 0;
// Recomputed by every layout from the box and the number of vertices.
double optimalDistance = 0.0;
double optimalDistanceSquared = 0.0;

// The accumulated force on a vertex while a layout runs.
const textString& displacementName() {
  static const textString name("__displacement__");
  return name;
}

double attractiveForce(double x) { return x * x / optimalDistance; }
double repulsiveForce(double x) { return optimalDistanceSquared / x; }

// The element's attribute of that name as a vector of three reals: a vector
// of another length is given three components, an attribute of another kind
// is replaced by a vector of zeros.
vector<double>& vectorOfThree(lxElement* element, const textString& name) {
  lxVectorAttribute* a = findVectorAttribute(element, name);
  if (!a) {
    element->removeAttribute(name);
    a = new lxVectorAttribute(name, vector<double>(3));
    element->addAttribute(a);
  }
  provideComponents(a->value(), 3);
  return a->value();
}

// The forces are worked out on copies of the positions and displacements
// held side by side, three components per vertex in the order of the vertex
// list. Every iteration looks the attributes up by name in the graph as it is
// then and writes the results back into them, so a host that redraws on each
// iteration sees the current positions, and one that moves a vertex or
// replaces its attributes while it is told of an iteration has the layout go
// on from there.
struct spring {
  std::size_t source;
  std::size_t target;
};

struct forceSystem {
  std::vector<vector<double>*> positions;      // the vertices' attributes
  std::vector<vector<double>*> displacements;
  std::vector<double> P;                       // 3 per vertex
  std::vector<double> D;
  std::vector<spring> springs;  // in the order of the edge list

  std::size_t count() const { return positions.size(); }

  // Reads the vertices' "position" and "__displacement__" and the ends of
  // the edges. A vertex that lacks one of them (one a listener added) is
  // given it as a vector of zeros.
  void gather(Vanonet* G) {
    positions.clear();
    displacements.clear();
    springs.clear();
    std::unordered_map<VanonetVertex*, std::size_t> indexOf;
    lxList<VanonetVertex*>& vertices = G->vertices();
    for (VanonetVertex** pv = vertices.first(); pv; pv = vertices.next()) {
      indexOf.emplace(*pv, count());
      displacements.push_back(&vectorOfThree(*pv, displacementName()));
      positions.push_back(&vectorOfThree(*pv, positionName()));
    }
    lxList<VanonetEdge*>& edges = G->edges();
    for (VanonetEdge** pe = edges.first(); pe; pe = edges.next()) {
      auto s = indexOf.find((*pe)->source());
      auto t = indexOf.find((*pe)->target());
      if (s != indexOf.end() && t != indexOf.end())
        springs.push_back({s->second, t->second});
    }
    P.resize(3 * count());
    D.resize(3 * count());
    for (std::size_t v = 0; v < count(); ++v)
      for (int i = 0; i < 3; ++i) {
        P[3 * v + i] = (*positions[v])[i];
        D[3 * v + i] = (*displacements[v])[i];
      }
  }

  void store() {
    for (std::size_t v = 0; v < count(); ++v)
      for (int i = 0; i < 3; ++i) {
        (*positions[v])[i] = P[3 * v + i];
        (*displacements[v])[i] = D[3 * v + i];
      }
  }
};

// Seeds the generator, gives every vertex a random start inside the inner
// three quarters of the box and a displacement (one it already holds keeps
// its value), gives every edge a displacement, and sets the optimal distance.
void initForceLayout(Vanonet* G) {
  exprSeedRandom();

  lxList<VanonetVertex*>& vertices = G->vertices();
  for (VanonetVertex** pv = vertices.first(); pv; pv = vertices.next()) {
    VanonetVertex* v = *pv;
    vectorOfThree(v, displacementName());

    vector<double> p(3);
    for (int i = 0; i < 3; ++i)
      p[i] = boxHalfSize[i] * (exprRandomUnit() - 0.5) * 0.75;
    lxVectorAttribute* position = findPosition(v);
    if (position) {
      position->value() = p;
    } else {
      v->removeAttribute(positionName());
      v->addAttribute(new lxVectorAttribute(positionName(), p));
    }
  }

  lxList<VanonetEdge*>& edges = G->edges();
  for (VanonetEdge** pe = edges.first(); pe; pe = edges.next()) {
    VanonetEdge* e = *pe;
    if (!e->findAttribute(displacementName()))
      e->addAttribute(
          new lxVectorAttribute(displacementName(), vector<double>(3)));
  }

  const double n = G->vertexCount();
  const double k =
      std::sqrt(boxHalfSize[1] * (boxHalfSize[0] * boxHalfSize[2]) / n);
  optimalDistance = k;
  optimalDistanceSquared = k * k;
}

// The Euclidean length of d, summed in the order of the components.
double lengthOf(const double* d) {
  double sum = 0.0;
  sum += d[0] * d[0];
  sum += d[1] * d[1];
  sum += d[2] * d[2];
  return std::sqrt(sum);
}

// Repulsion: every vertex is pushed away from every other one, so each of
// two vertices pushes the other once. The push on u from v is exactly the
// negated push on v from u, so each pair is worked out once and both
// displacements change; each displacement still receives its pushes in the
// order of the vertex list. Two vertices at the same place push each other
// apart along x, the one earlier in the vertex list towards +x, with the
// force of the optimal distance.
void repel(forceSystem& system) {
  const std::size_t n = system.count();
  double* P = system.P.data();
  double* D = system.D.data();
  for (std::size_t v = 0; v < n; ++v) {
    const double* pv = P + 3 * v;
    double* dv = D + 3 * v;
    for (std::size_t u = v + 1; u < n; ++u) {
      const double* pu = P + 3 * u;
      double* du = D + 3 * u;
      const double d[3] = {pv[0] - pu[0], pv[1] - pu[1], pv[2] - pu[2]};
      const double length = lengthOf(d);
      if (length > 0.0) {
        const double force = repulsiveForce(length);
        for (int i = 0; i < 3; ++i) {
          const double push = (d[i] / length) * force;
          dv[i] = dv[i] + push;
          du[i] = du[i] - push;
        }
      } else {
        const double push = repulsiveForce(optimalDistance);
        dv[0] = dv[0] + push;
        du[0] = du[0] - push;
      }
    }
  }
}

// Attraction: each edge pulls its source and its target towards each other.
// A loop, or an edge whose ends are at the same place, pulls with no force.
void attract(forceSystem& system) {
  double* P = system.P.data();
  double* D = system.D.data();
  for (const spring& e : system.springs) {
    const double* ps = P + 3 * e.source;
    const double* pr = P + 3 * e.target;
    const double d[3] = {ps[0] - pr[0], ps[1] - pr[1], ps[2] - pr[2]};
    const double x = lengthOf(d);
    if (!(x > 0.0)) continue;
    const double force = attractiveForce(x);
    double* ds = D + 3 * e.source;
    double* dr = D + 3 * e.target;
    for (int i = 0; i < 3; ++i) {
      const double pull = (d[i] / x) * force;
      ds[i] = ds[i] - pull;
      dr[i] = dr[i] + pull;
    }
  }
}

// Moves every vertex along its accumulated displacement: each component is
// first limited to the temperature, then scaled by its share of the
// displacement's length; the result is kept inside the box. A vertex without
// displacement stays where it is.
void move(forceSystem& system, const vector<double>& t) {
  for (std::size_t v = 0; v < system.count(); ++v) {
    const double* D = system.D.data() + 3 * v;
    double* P = system.P.data() + 3 * v;
    const double L = lengthOf(D);
    if (!(L > 0.0)) continue;
    for (int i = 0; i < 3; ++i) {
      double step = std::abs(t[i]) >= std::abs(D[i])
                        ? D[i]
                        : (D[i] >= 0 ? t[i] : -t[i]);
      step = (std::abs(D[i]) / L) * step;
      double p = P[i] + step;
      if (p > boxHalfSize[i])
        p = boxHalfSize[i];
      else if (p < -boxHalfSize[i])
        p = -boxHalfSize[i];
      P[i] = p;
    }
  }
}

// One phase: iterations of repulsion, attraction, move and cooling, starting
// from its own copy of the start temperature. The displacements carry over
// from one iteration and one phase to the next.
void runForcePhase(Vanonet* G, lxGraph* graph,
                   vector<double> startTemperature, double cooling,
                   std::int32_t iterations, eventListener* listener) {
  vector<double>& t = startTemperature;
  forceSystem system;
  for (std::int32_t n = 0; n < iterations; ++n) {
    system.gather(G);
    repel(system);
    attract(system);
    move(system, t);
    system.store();
    t = t / cooling;
    layoutNotify(listener, layoutIterationDone, graph);
  }
}

void removeDisplacements(Vanonet* G) {
  lxList<VanonetVertex*>& vertices = G->vertices();
  for (VanonetVertex** v = vertices.first(); v; v = vertices.next())
    (*v)->removeAttribute(displacementName());
  lxList<VanonetEdge*>& edges = G->edges();
  for (VanonetEdge** e = edges.first(); e; e = edges.next())
    (*e)->removeAttribute(displacementName());
}

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  Vanonet* G = layoutTarget(graph);
  if (!G) return;

  initForceLayout(G);
  layoutNotify(listener, layoutStarted, graph);
  runForcePhase(G, graph, phase1Temperature, phase1Cooling, phase1Iterations,
                listener);
  runForcePhase(G, graph, phase2Temperature, phase2Cooling, phase2Iterations,
                listener);
  removeDisplacements(G);
  layoutNotify(listener, layoutFinished, graph);
}

LAYOUT_EXPORT void lyConfigure() {
  boxHalfSize = vector<double>(3, 5.0);
  phase1Temperature = vector<double>(3, 3.0);
  phase1Cooling = 1.2;
  phase1Iterations = 15;
  phase2Temperature = vector<double>(3, 2.0);
  phase2Cooling = 1.1;
  phase2Iterations = 40;
}

LAYOUT_EXPORT const char* lyDescription() { return description; }

LAYOUT_EXPORT textString lyGraphType() { return textString("Vanonet"); }

// The complete layout without a listener: it reports no events.
LAYOUT_EXPORT void lyIncrementalLayout(lxGraph* graph) {
  lyCompleteLayout(graph, nullptr);
}
