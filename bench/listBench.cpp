// Shuffling a list of n elements: expected to grow as n log n.

#include "lxList.h"

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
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

// The order alone, from one vertex up, drawn in a scratch kept from one
// shuffle to the next as a graph keeps it: the cost of a shuffle without the
// list around it, per element. Beside it, measured in turn in the same
// iterations, the floor that any shuffle of these draws has: the same draws
// (exprRandomBelowDescending, each already below its bound) with one swap
// each, as a Fisher-Yates shuffle makes them. The counters give both per
// vertex and their ratio. In the given way, or in the one chosen for this
// processor when none is given.
static void drawShuffleOrderBesideFisherYates(benchmark::State& state,
                                              std::optional<lxShuffleWay> way) {
  using clock = std::chrono::steady_clock;
  const auto n = static_cast<std::int32_t>(state.range(0));
  // Enough shuffles in a turn that reading the clock costs little beside them.
  const std::int32_t turn = std::max<std::int32_t>(1, 16384 / n);
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::vector<std::int32_t> swapped(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) swapped[static_cast<std::size_t>(i)] = i;
  constexpr int chunk = 512;
  int draws[chunk];
  lxShuffleScratch scratch;
  exprSrand(1);
  clock::duration drawing{}, swapping{};
  for (auto _ : state) {
    const auto start = clock::now();
    for (std::int32_t t = 0; t < turn; ++t) {
      if (way)
        lxDrawShuffleOrder(n, order.data(), scratch, *way);
      else
        lxDrawShuffleOrder(n, order.data(), scratch);
      benchmark::DoNotOptimize(order.data());
    }
    const auto middle = clock::now();
    for (std::int32_t t = 0; t < turn; ++t) {
      for (std::int32_t drawn = 0; drawn < n;) {
        const int m = static_cast<int>(std::min<std::int32_t>(chunk, n - drawn));
        exprRandomBelowDescending(n - drawn, m, draws);
        for (int i = 0; i < m; ++i, ++drawn)
          std::swap(swapped[static_cast<std::size_t>(draws[i])],
                    swapped[static_cast<std::size_t>(n - 1 - drawn)]);
      }
      benchmark::DoNotOptimize(swapped.data());
    }
    const auto end = clock::now();
    drawing += middle - start;
    swapping += end - middle;
  }
  const double vertices =
      static_cast<double>(state.iterations()) * static_cast<double>(turn) * n;
  const double drawingNs = std::chrono::duration<double, std::nano>(drawing).count();
  const double swappingNs = std::chrono::duration<double, std::nano>(swapping).count();
  state.counters["ns_per_vertex"] = drawingNs / vertices;
  state.counters["fisher_yates_ns"] = swappingNs / vertices;
  state.counters["ratio"] = swappingNs > 0 ? drawingNs / swappingNs : 0;
}

static void BM_DrawShuffleOrder(benchmark::State& state) {
  drawShuffleOrderBesideFisherYates(state, std::nullopt);
}
BENCHMARK(BM_DrawShuffleOrder)
    ->Arg(1)->Arg(2)->Arg(8)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)
    ->Arg(1024)->Arg(2048)->Arg(4096)->Arg(16384)->Arg(30000)->Arg(65536)->Arg(100000)
    ->Arg(300000);

// The same in each way (the second argument: 0 portable, 1 with 256-bit
// vectors, 2 with 512-bit ones), whichever this processor would choose; a
// way the processor lacks is reported as skipped.
static void BM_DrawShuffleOrderInWay(benchmark::State& state) {
  constexpr lxShuffleWay ways[] = {lxShuffleWay::portable, lxShuffleWay::avx2,
                                   lxShuffleWay::wide};
  const lxShuffleWay way = ways[state.range(1)];
  if (!lxShuffleWayAvailable(way)) {
    state.SkipWithError("this processor lacks what the way needs");
    return;
  }
  drawShuffleOrderBesideFisherYates(state, way);
}
BENCHMARK(BM_DrawShuffleOrderInWay)
    ->ArgsProduct({{512, 4096, 30000, 100000, 300000}, {0, 1, 2}});

BENCHMARK_MAIN();
