// Conditions of the module language on generated directed graphs of n
// vertices and 2n edges: a label condition (one walk over the vertices and
// one over the edges), a unit condition (a copy of the whole graph made,
// handed to the unit and deleted at every evaluation) and a template
// condition (the isomorphism search against a copy of the graph).

#include "Vanonet.h"
#include "lxAttribute.h"
#include "messageStream.h"
#include "zeltoUnit.h"
#include "zeltoVNGraphClassExpression.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

messageStream benchMessages;

}  // namespace

messageStream* zeltoMessages = &benchMessages;

namespace {

// Vertices labelled "place" and "transition" in turn, each with two
// attributes; edges labelled "arc" from each vertex to the next two.
std::unique_ptr<Vanonet> makeGraph(int n) {
  auto g = std::make_unique<Vanonet>();
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < n; ++i) {
    VanonetVertex* x = g->addVertex();
    x->setLabel(textString(i % 2 ? "place" : "transition"));
    x->addAttribute(new lxIntegerAttribute(textString("tokens"), i % 97));
    vector<double> p(3);
    p[0] = i;
    p[1] = 0;
    p[2] = 0;
    x->addAttribute(new lxVectorAttribute(textString("position"), p));
    v.push_back(x);
  }
  for (int i = 0; i < n; ++i) {
    for (int d = 1; d <= 2; ++d) {
      g->addEdge(v[i], v[(i + d) % n])->setLabel(textString("arc"));
    }
  }
  return g;
}

// A unit that does nothing: what is measured is the copy.
class emptyUnit : public zeltoUnit {
public:
  emptyUnit() : zeltoUnit("Empty") {}
  void evaluate(lxGraph*, zeltoUnit*, eventListener*, int*) override {}
};

void BM_LabelCondition(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeGraph(n);
  zeltoVNGraphClassExpression e;
  e.parseExpression(nullptr, "vertices labeled place, transition edges not labeled x",
                    nullptr);
  int abortFlag = 0;
  for (auto _ : state) benchmark::DoNotOptimize(e.evaluate(g.get(), &abortFlag));
  state.SetItemsProcessed(state.iterations() * 3 * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_LabelCondition)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_UnitCondition(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeGraph(n);
  emptyUnit unit;
  zeltoVNGraphClassExpression e;
  e.addCondition(zeltoVNGraphClassExpression::unitSucceeds, &unit);
  int abortFlag = 0;
  for (auto _ : state) benchmark::DoNotOptimize(e.evaluate(g.get(), &abortFlag));
  state.SetComplexityN(n);
}
BENCHMARK(BM_UnitCondition)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_TemplateCondition(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeGraph(n);
  zeltoVNGraphClassExpression e;
  // The argument is taken as an lxGraph pointer.
  lxGraph* pattern = makeGraph(n).release();
  e.addCondition(zeltoVNGraphClassExpression::isomorphicToTemplate, pattern);
  int abortFlag = 0;
  int holds = 0;
  for (auto _ : state) benchmark::DoNotOptimize(holds = e.evaluate(g.get(), &abortFlag));
  state.counters["holds"] = holds;
  state.SetComplexityN(n);
}
BENCHMARK(BM_TemplateCondition)->Arg(100)->Arg(300)->Arg(1000)->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
