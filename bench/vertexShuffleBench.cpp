// The shuffle of a graph's vertex list before a randomised match search,
// beside the drawing of its order alone.
//
// The graph is made as a run makes it: read from a graph file (a random
// tree, as bench/programs/run writes it), so that its vertices, their list
// entries, edges and labels lie in memory as the reader leaves them; between
// two shuffles a vertex is deleted with its edges and another one added
// with an edge, as rules do, so that the record of the order has a gap to
// close at every shuffle and new entries behind the old ones.
//
// BM_ShuffleVertices times Vanonet::shuffleVertices; in the same iterations
// it times the drawing of the same number of positions alone, as
// BM_DrawShuffleOrder does, and gives both per vertex. apply_ratio is what
// the shuffle costs beyond the draw (putting the order into the graph and
// keeping the record) over what the draw costs.

#include "Vanonet.h"

#include "exprRandom.h"
#include "lxShuffleOrder.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

messageStream benchMessages;

}  // namespace

messageStream* zeltoMessages = &benchMessages;

namespace {

using benchClock = std::chrono::steady_clock;

// A random tree of n vertices: the parent of each vertex is an earlier one.
std::string writeTree(int n) {
  const std::string file =
      "/tmp/vertexShuffleBench-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".graph";
  std::ofstream out(file);
  std::mt19937 random(1);
  out << "directed graph tree\n{\n";
  for (int i = 1; i <= n; ++i) out << "\tvertex " << i << '\n';
  for (int i = 2; i <= n; ++i)
    out << "\tedge " << 1 + static_cast<int>(random() % static_cast<unsigned>(i - 1)) << " -> "
        << i << '\n';
  out << "}\n";
  return file;
}

// Deletes a vertex at random with its edges and adds one with an edge from
// another vertex at random; vertices holds the graph's vertices.
void deleteAndAdd(Vanonet& g, std::vector<VanonetVertex*>& vertices, std::mt19937& random) {
  const std::size_t at = random() % vertices.size();
  VanonetVertex* v = vertices[at];
  while (v->outDegree() > 0) g.removeEdge(*v->outEdges().first());
  while (v->inDegree() > 0) g.removeEdge(*v->inEdges().first());
  g.deleteVertex(v);
  VanonetVertex* w = g.addVertex();
  vertices[at] = w;
  g.addEdge(vertices[random() % vertices.size()], w);
}

void BM_ShuffleVertices(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = writeTree(n);
  Vanonet g;
  if (!g.load(textString(file.c_str()))) {
    state.SkipWithError("load failed");
    return;
  }
  std::remove(file.c_str());
  std::vector<VanonetVertex*> vertices;
  for (VanonetVertex** v = g.vertices().first(); v; v = g.vertices().next())
    vertices.push_back(*v);
  std::mt19937 random(2);
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  lxShuffleScratch scratch;
  g.shuffleVertices();
  benchClock::duration shuffling{}, drawing{};
  for (auto _ : state) {
    deleteAndAdd(g, vertices, random);
    const auto start = benchClock::now();
    g.shuffleVertices();
    const auto middle = benchClock::now();
    lxDrawShuffleOrder(n, order.data(), scratch);
    benchmark::DoNotOptimize(order.data());
    const auto end = benchClock::now();
    shuffling += middle - start;
    drawing += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  const double count = static_cast<double>(state.iterations()) * n;
  const double shuffleNs = std::chrono::duration<double, std::nano>(shuffling).count();
  const double drawNs = std::chrono::duration<double, std::nano>(drawing).count();
  state.counters["shuffle_ns"] = shuffleNs / count;
  state.counters["draw_ns"] = drawNs / count;
  state.counters["apply_ratio"] = drawNs > 0 ? (shuffleNs - drawNs) / drawNs : 0;
}

// The draw alone, in a scratch kept from one shuffle to the next.
void BM_DrawShuffleOrder(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  lxShuffleScratch scratch;
  exprSrand(1);
  benchClock::duration drawing{};
  for (auto _ : state) {
    const auto start = benchClock::now();
    lxDrawShuffleOrder(n, order.data(), scratch);
    benchmark::DoNotOptimize(order.data());
    drawing += benchClock::now() - start;
  }
  state.counters["ns_per_vertex"] = std::chrono::duration<double, std::nano>(drawing).count() /
                                    (static_cast<double>(state.iterations()) * n);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 30000, 65536, 100000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ShuffleVertices)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_DrawShuffleOrder)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
