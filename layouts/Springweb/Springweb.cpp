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

// Direct access to the three components of the vertices' positions and
// displacements, gathered once per layout: the attributes belong to the
// vertices and are updated in place, so a host that redraws on each
// iteration sees the current positions.
struct body {
  double* position;
  double* displacement;
};

struct spring {
  int source;
  int target;
};

struct forceSystem {
  std::vector<body> bodies;     // in the order of the vertex list
  std::vector<spring> springs;  // in the order of the edge list
};

// Seeds the generator, gives every vertex a random start inside the inner
// three quarters of the box and a displacement (one it already holds keeps
// its value), gives every edge a displacement, and sets the optimal distance.
void initForceLayout(Vanonet* G, forceSystem& system) {
  exprSeedRandom();

  std::unordered_map<VanonetVertex*, int> indexOf;
  lxList<VanonetVertex*>& vertices = G->vertices();
  for (VanonetVertex** pv = vertices.first(); pv; pv = vertices.next()) {
    VanonetVertex* v = *pv;
    vector<double>& displacement = vectorOfThree(v, displacementName());

    vector<double> p(3);
    for (int i = 0; i < 3; ++i)
      p[i] = boxHalfSize[i] * (exprRandomUnit() - 0.5) * 0.75;
    lxVectorAttribute* position = findPosition(v);
    if (position) {
      position->value() = p;
    } else {
      v->removeAttribute(positionName());
      position = new lxVectorAttribute(positionName(), p);
      v->addAttribute(position);
    }

    indexOf.emplace(v, static_cast<int>(system.bodies.size()));
    system.bodies.push_back({&position->value()[0], &displacement[0]});
  }

  lxList<VanonetEdge*>& edges = G->edges();
  for (VanonetEdge** pe = edges.first(); pe; pe = edges.next()) {
    VanonetEdge* e = *pe;
    if (!e->findAttribute(displacementName()))
      e->addAttribute(
          new lxVectorAttribute(displacementName(), vector<double>(3)));
    auto s = indexOf.find(e->source());
    auto t = indexOf.find(e->target());
    if (s != indexOf.end() && t != indexOf.end())
      system.springs.push_back({s->second, t->second});
  }

  const double n = G->vertexCount();
  const double k =
      std::sqrt(boxHalfSize[1] * (boxHalfSize[0] * boxHalfSize[2]) / n);
  optimalDistance = k;
  optimalDistanceSquared = k * k;
}

// Repulsion: every vertex is pushed away from every other one; only the
// displacement of the vertex pushed changes, so each of two vertices pushes
// the other once. Two vertices at the same place push each other apart along
// x, the one earlier in the vertex list towards +x, with the force of the
// optimal distance.
void repel(forceSystem& system) {
  const std::size_t n = system.bodies.size();
  for (std::size_t vi = 0; vi < n; ++vi) {
    const double* pv = system.bodies[vi].position;
    double* dv = system.bodies[vi].displacement;
    for (std::size_t ui = 0; ui < n; ++ui) {
      if (ui == vi) continue;
      const double* pu = system.bodies[ui].position;
      const double d[3] = {pv[0] - pu[0], pv[1] - pu[1], pv[2] - pu[2]};
      double sum = 0.0;
      sum += d[0] * d[0];
      sum += d[1] * d[1];
      sum += d[2] * d[2];
      const double length = std::sqrt(sum);
      if (length > 0.0) {
        const double force = repulsiveForce(length);
        for (int i = 0; i < 3; ++i) dv[i] = dv[i] + (d[i] / length) * force;
      } else {
        dv[0] = dv[0] + (ui > vi ? 1.0 : -1.0) * repulsiveForce(optimalDistance);
      }
    }
  }
}

// Attraction: each edge pulls its source and its target towards each other.
// A loop, or an edge whose ends are at the same place, pulls with no force.
void attract(forceSystem& system) {
  for (const spring& e : system.springs) {
    const double* ps = system.bodies[e.source].position;
    const double* pr = system.bodies[e.target].position;
    const double d[3] = {ps[0] - pr[0], ps[1] - pr[1], ps[2] - pr[2]};
    double sum = 0.0;
    sum += d[0] * d[0];
    sum += d[1] * d[1];
    sum += d[2] * d[2];
    const double x = std::sqrt(sum);
    if (!(x > 0.0)) continue;
    const double force = attractiveForce(x);
    double* ds = system.bodies[e.source].displacement;
    double* dr = system.bodies[e.target].displacement;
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
  for (const body& b : system.bodies) {
    const double* D = b.displacement;
    double sum = 0.0;
    sum += D[0] * D[0];
    sum += D[1] * D[1];
    sum += D[2] * D[2];
    const double L = std::sqrt(sum);
    if (!(L > 0.0)) continue;
    for (int i = 0; i < 3; ++i) {
      double step = std::abs(t[i]) >= std::abs(D[i])
                        ? D[i]
                        : (D[i] >= 0 ? t[i] : -t[i]);
      step = (std::abs(D[i]) / L) * step;
      double p = b.position[i] + step;
      if (p > boxHalfSize[i])
        p = boxHalfSize[i];
      else if (p < -boxHalfSize[i])
        p = -boxHalfSize[i];
      b.position[i] = p;
    }
  }
}

// One phase: iterations of repulsion, attraction, move and cooling, starting
// from its own copy of the start temperature. The displacements carry over
// from one iteration and one phase to the next.
void runForcePhase(forceSystem& system, lxGraph* graph,
                   vector<double> startTemperature, double cooling,
                   std::int32_t iterations, eventListener* listener) {
  vector<double>& t = startTemperature;
  for (std::int32_t n = 0; n < iterations; ++n) {
    repel(system);
    attract(system);
    move(system, t);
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

  forceSystem system;
  initForceLayout(G, system);
  layoutNotify(listener, layoutStarted, graph);
  runForcePhase(system, graph, phase1Temperature, phase1Cooling,
                phase1Iterations, listener);
  runForcePhase(system, graph, phase2Temperature, phase2Cooling,
                phase2Iterations, listener);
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
