// Rule application on large host graphs: the cost of one application of a
// small rule in the randomised mode the interpreter uses (shuffle, search,
// rewrite), of the search alone, and of the pass over every disjoint
// occurrence, per occurrence.
//
// The host graph has n vertices labelled "a" or "b" at random and 2n edges
// between random vertices. The rule "flip" takes an edge from an "a" to a
// "b", swaps the two labels and turns the edge round (deleting it and adding
// the reversed one), so the graph keeps its size and its mix of labels from
// one application to the next.

#include "Vanonet.h"
#include "VanonetRule.h"
#include "eventListener.h"
#include "lxAttribute.h"
#include "lxMorphism.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// The messages of the library code linked in go nowhere.
messageStream benchMessages;
messageStream* zeltoMessages = &benchMessages;

namespace {

std::unique_ptr<Vanonet> makeHost(int n) {
  auto g = std::make_unique<Vanonet>();
  std::mt19937 random(12345);
  std::vector<VanonetVertex*> vertices;
  vertices.reserve(static_cast<std::size_t>(n));
  const textString a("a");
  const textString b("b");
  const textString counter("c");
  for (int i = 0; i < n; ++i) {
    VanonetVertex* v = g->addVertex();
    v->setLabel(random() % 2 ? a : b);
    v->addAttribute(new lxIntegerAttribute(counter, 0));
    vertices.push_back(v);
  }
  std::uniform_int_distribution<int> pick(0, n - 1);
  for (int i = 0; i < 2 * n; ++i)
    g->addEdge(vertices[static_cast<std::size_t>(pick(random))],
               vertices[static_cast<std::size_t>(pick(random))]);
  return g;
}

std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// a -> b becomes b <- a with the labels swapped.
std::unique_ptr<VanonetRule> flipRule() {
  auto* left = new Vanonet;
  VanonetVertex* la = left->addVertex();
  VanonetVertex* lb = left->addVertex();
  la->setLabel(textString("a"));
  lb->setLabel(textString("b"));
  left->addEdge(la, lb);
  auto* right = new Vanonet;
  VanonetVertex* ra = right->addVertex();
  VanonetVertex* rb = right->addVertex();
  ra->setLabel(textString("b"));
  rb->setLabel(textString("a"));
  right->addEdge(rb, ra);
  auto* interface = new lxMorphism;
  interface->addVertexPair(ref(la), ref(ra));
  interface->addVertexPair(ref(lb), ref(rb));
  return std::make_unique<VanonetRule>(textString("flip"), left, interface, right);
}

// One "a" vertex whose counter is raised by an attribute expression, under
// a condition on it.
std::unique_ptr<VanonetRule> countRule() {
  auto* left = new Vanonet;
  VanonetVertex* la = left->addVertex();
  la->setLabel(textString("a"));
  auto* right = new Vanonet;
  VanonetVertex* ra = right->addVertex();
  ra->setLabel(textString("*"));
  auto* raised = new lxIntegerAttribute(textString("c"), 0);
  raised->setExpression(textString("x.c + 1"));
  ra->addAttribute(raised);
  auto* interface = new lxMorphism;
  interface->addVertexPair(ref(la), ref(ra));
  auto rule = std::make_unique<VanonetRule>(textString("count"), left, interface, right);
  rule->addVariable(textString("x"), la);
  rule->setCondition(textString("x.c < 1000000000"));
  return rule;
}

class counter : public eventListener {
 public:
  std::int64_t executed = 0;
  void notify(int code, void*, void*, void*, void*) override {
    if (code == 2001) ++executed;
  }
};

void applyRandom(benchmark::State& state, std::unique_ptr<VanonetRule> rule) {
  auto g = makeHost(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (g->applyRule(rule.get(), 1, nullptr) != 0) {
      state.SkipWithError("the rule was not applied");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Mode 1, as the interpreter applies rules.
void BM_ApplyFlipRandom(benchmark::State& state) { applyRandom(state, flipRule()); }
void BM_ApplyCountRandom(benchmark::State& state) { applyRandom(state, countRule()); }

// One "a" vertex that the rule keeps as it is.
std::unique_ptr<VanonetRule> keepRule() {
  auto* left = new Vanonet;
  VanonetVertex* la = left->addVertex();
  la->setLabel(textString("a"));
  auto* right = new Vanonet;
  VanonetVertex* ra = right->addVertex();
  ra->setLabel(textString("a"));
  auto* interface = new lxMorphism;
  interface->addVertexPair(ref(la), ref(ra));
  return std::make_unique<VanonetRule>(textString("keep"), left, interface, right);
}

// A host of one "a" vertex with a counter: an application whose shuffle,
// search and rewrite are as small as they get.
std::unique_ptr<Vanonet> oneVertexHost() {
  auto g = std::make_unique<Vanonet>();
  VanonetVertex* v = g->addVertex();
  v->setLabel(textString("a"));
  v->addAttribute(new lxIntegerAttribute(textString("c"), 0));
  return g;
}

void applyOnOneVertex(benchmark::State& state, std::unique_ptr<VanonetRule> rule) {
  auto g = oneVertexHost();
  for (auto _ : state) {
    if (g->applyRule(rule.get(), 1, nullptr) != 0) {
      state.SkipWithError("the rule was not applied");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ApplyCountOneVertex(benchmark::State& state) {
  applyOnOneVertex(state, countRule());
}
void BM_ApplyKeepOneVertex(benchmark::State& state) {
  applyOnOneVertex(state, keepRule());
}

// The search without the shuffle: the first occurrence in vertex order.
void BM_FindFlipInOrder(benchmark::State& state) {
  auto g = makeHost(static_cast<int>(state.range(0)));
  auto rule = flipRule();
  lxMorphism match;
  for (auto _ : state) benchmark::DoNotOptimize(g->findMatch(rule.get(), &match, 0));
}

// The shuffle alone, which every randomised application starts with.
void BM_ShuffleVertices(benchmark::State& state) {
  auto g = makeHost(static_cast<int>(state.range(0)));
  for (auto _ : state) g->shuffleVertices();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same permutation made by the list itself, which first walks its nodes
// (scattered among the vertices, edges and attributes) to collect them.
void BM_ShuffleVertexListItself(benchmark::State& state) {
  auto g = makeHost(static_cast<int>(state.range(0)));
  for (auto _ : state) g->vertices().shuffle();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Mode 2 over a fresh copy of the host: every disjoint occurrence, timed
// per rewritten occurrence.
void BM_ApplyFlipAllDisjoint(benchmark::State& state) {
  auto g = makeHost(static_cast<int>(state.range(0)));
  auto rule = flipRule();
  counter listener;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<lxGraph> copy(g->clone());
    state.ResumeTiming();
    copy->applyRule(rule.get(), 2, &listener);
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(listener.executed);
  state.counters["occurrences"] = benchmark::Counter(
      static_cast<double>(listener.executed) / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ApplyFlipRandom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyCountRandom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyCountOneVertex);
BENCHMARK(BM_ApplyKeepOneVertex);
BENCHMARK(BM_FindFlipInOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffleVertices)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffleVertexListItself)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyFlipAllDisjoint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
