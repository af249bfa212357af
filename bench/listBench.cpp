// Shuffling a list of n elements: expected to grow as n log n.

#include "lxList.h"

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

static void BM_ListShuffle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lxList<int> list;
  for (int i = 0; i < n; ++i) list.append(i);
  for (auto _ : state) {
    list.shuffle();
    benchmark::DoNotOptimize(list.first());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_ListShuffle)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// For comparison: the same picks, each element found by positional access and
// copied into a new list, which costs a number of steps quadratic in n.
static void BM_ListShuffleByPositions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lxList<int> list;
  for (int i = 0; i < n; ++i) list.append(i);
  for (auto _ : state) {
    exprSeedRandom();
    lxList<int> picked;
    for (int remaining = n; remaining > 0; --remaining) {
      picked.insertFront(*list.at(exprRandomBelow(remaining)));
      list.removeCurrent();
    }
    list = std::move(picked);
    benchmark::DoNotOptimize(list.first());
  }
}
BENCHMARK(BM_ListShuffleByPositions)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Walking the list after a shuffle: the nodes keep their addresses, so the
// walk visits memory in a scattered order.
static void BM_ListWalkAfterShuffle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lxList<int> list;
  for (int i = 0; i < n; ++i) list.append(i);
  list.shuffle();
  for (auto _ : state) {
    long sum = 0;
    for (int* e = list.first(); e; e = list.next()) sum += *e;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ListWalkAfterShuffle)->Arg(100000)->Unit(benchmark::kMillisecond);

// The order alone, from one vertex up: the cost of a shuffle without the
// list around it, per element.
static void BM_DrawShuffleOrder(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  exprSrand(1);
  for (auto _ : state) {
    lxDrawShuffleOrder(n, order.data());
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_DrawShuffleOrder)
    ->Arg(1)->Arg(2)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->Arg(1024)->Arg(2048)->Arg(4096)->Arg(16384)->Arg(65536)->Arg(100000);

BENCHMARK_MAIN();
