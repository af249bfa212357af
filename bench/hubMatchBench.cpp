// A failing search next to a hub: the host graph is a star, one vertex with
// n out-edges labelled "x" to n unlabelled leaves, and the pattern is one
// edge labelled "y" between two vertices of any label. Every leaf passes the
// vertex tests as the image of the edge's target (it is adjacent to the
// hub), and every one is then turned down by the edge step, so the search
// visits all n candidates and finds nothing, as the last search of every
// "as long as possible" does. Its cost must grow linearly with n.

#include "Vanonet.h"
#include "VanonetRule.h"
#include "lxMorphism.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

// The messages of the library code linked in go nowhere.
messageStream benchMessages;
messageStream* zeltoMessages = &benchMessages;

namespace {

std::unique_ptr<Vanonet> star(int n) {
  auto g = std::make_unique<Vanonet>();
  VanonetVertex* hub = g->addVertex();
  const textString x("x");
  for (int i = 0; i < n; ++i) g->addEdge(hub, g->addVertex())->setLabel(x);
  return g;
}

// "*" -y-> "*", kept whole.
std::unique_ptr<VanonetRule> yEdgeRule() {
  auto* left = new Vanonet;
  VanonetVertex* a = left->addVertex();
  VanonetVertex* b = left->addVertex();
  a->setLabel(textString("*"));
  b->setLabel(textString("*"));
  left->addEdge(a, b)->setLabel(textString("y"));
  auto* right = new Vanonet;
  auto* interface = new lxMorphism;
  interface->addVertexPair(reinterpret_cast<std::uintptr_t>(a),
                           reinterpret_cast<std::uintptr_t>(right->addVertex()));
  interface->addVertexPair(reinterpret_cast<std::uintptr_t>(b),
                           reinterpret_cast<std::uintptr_t>(right->addVertex()));
  return std::make_unique<VanonetRule>(textString("y"), left, interface, right);
}

// The main search (backtracking edge step, as mode 1 applies rules).
void BM_FailingSearchNextToHub(benchmark::State& state) {
  auto g = star(static_cast<int>(state.range(0)));
  auto rule = yEdgeRule();
  lxMorphism match;
  for (auto _ : state) {
    if (g->findMatch(rule.get(), &match, 0) != 0) {
      state.SkipWithError("an occurrence was found");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The enumerating search (greedy edge step, as modes 0 and 2 use it).
void BM_NoOccurrenceNextToHub(benchmark::State& state) {
  auto g = star(static_cast<int>(state.range(0)));
  auto rule = yEdgeRule();
  for (auto _ : state) {
    if (g->findAllMatches(rule->leftGraph()).count() != 0) {
      state.SkipWithError("an occurrence was found");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_FailingSearchNextToHub)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoOccurrenceNextToHub)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
