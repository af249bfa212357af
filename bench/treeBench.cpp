// Filling an ordered tree with rebalancing at every insertion, as the module
// parser fills a statement's trace records: one name repeated (an apply
// statement naming the same rule n times), names in increasing order, and
// names in a scattered order with many repeats. Each should grow as n log n.

#include "lxTree.h"

#include "textString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

std::vector<textString> oneName(int n) { return std::vector<textString>(n, textString("r")); }

std::vector<textString> increasingNames(int n) {
  std::vector<textString> names;
  char text[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, "r%07d", i);
    names.emplace_back(text);
  }
  return names;
}

// n names drawn from n / 8 distinct ones by a fixed linear congruence.
std::vector<textString> scatteredNames(int n) {
  std::vector<textString> names;
  char text[16];
  unsigned x = 12345;
  const unsigned distinct = static_cast<unsigned>(n / 8 + 1);
  for (int i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    std::snprintf(text, sizeof text, "r%u", (x >> 8) % distinct);
    names.emplace_back(text);
  }
  return names;
}

void fillTree(benchmark::State& state, std::vector<textString> (*make)(int)) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<textString> names = make(n);
  for (auto _ : state) {
    lxTree<textString> tree;
    for (const textString& name : names) tree.insert(name, 1);
    benchmark::DoNotOptimize(tree.find(names[0]));
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_TreeInsertOneName(benchmark::State& state) { fillTree(state, oneName); }
void BM_TreeInsertIncreasingNames(benchmark::State& state) { fillTree(state, increasingNames); }
void BM_TreeInsertScatteredNames(benchmark::State& state) { fillTree(state, scatteredNames); }

BENCHMARK(BM_TreeInsertOneName)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeInsertIncreasingNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeInsertScatteredNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
