// Load, save and clone of generated directed graphs: n vertices and 3n edges,
// each with a label and two attributes. Reports MB/s of the graph file both
// ways; the complexity fit over n = 10,000 to 100,000 shows the growth.
// The Plain benchmarks do the same for a graph with short labels and no
// attributes, the shape of bench/load-save, which times the same load and
// save through the console program.

#include "Vanonet.h"

#include "lxAttribute.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

messageStream benchMessages;

}  // namespace

messageStream* zeltoMessages = &benchMessages;

namespace {

std::unique_ptr<Vanonet> makeGraph(int n) {
  auto g = std::make_unique<Vanonet>();
  std::vector<VanonetVertex*> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    VanonetVertex* x = g->addVertex();
    x->setLabel(textString(i % 2 ? "place" : "transition"));
    x->addAttribute(new lxIntegerAttribute(textString("tokens"), i % 97));
    vector<double> p(3);
    p[0] = i * 0.25;
    p[1] = (i % 1000) * 1.5;
    p[2] = 0;
    x->addAttribute(new lxVectorAttribute(textString("position"), p));
    v.push_back(x);
  }
  unsigned state = 12345;
  for (int i = 0; i < 3 * n; ++i) {
    state = state * 1103515245u + 12345u;
    VanonetEdge* e = g->addEdge(v[static_cast<std::size_t>(i % n)],
                                v[(state >> 8) % static_cast<unsigned>(n)]);
    e->setLabel(textString("arc"));
    e->addAttribute(new lxRealAttribute(textString("weight"), (i % 1000) / 8.0));
    e->addAttribute(new lxStringAttribute(textString("kind"), textString("normal")));
  }
  return g;
}

// n vertices and 3n edges with labels of one or two letters and no
// attributes; the edge ends follow the same sequence as bench/load-save.
std::unique_ptr<Vanonet> makePlainGraph(int n) {
  static const char* const labels[] = {"a", "b", "c", "d", "ab", "cd", "ef"};
  auto g = std::make_unique<Vanonet>();
  std::vector<VanonetVertex*> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    VanonetVertex* x = g->addVertex();
    x->setLabel(textString(labels[i % 7]));
    v.push_back(x);
  }
  unsigned long long state = 12345;
  for (int i = 0; i < 3 * n; ++i) {
    state = (state * 1103515245ull + 12345ull) % 2147483648ull;
    VanonetEdge* e = g->addEdge(v[static_cast<std::size_t>(i % n)],
                                v[static_cast<std::size_t>((state / 256) % static_cast<unsigned>(n))]);
    e->setLabel(textString(labels[i % 5]));
  }
  return g;
}

std::string fileFor(int n) {
  return "/tmp/vanonetBench-" + std::to_string(getpid()) + "-" + std::to_string(n) +
         ".graph";
}

long fileSize(const std::string& file) {
  struct stat info;
  return stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

// Loads the file once per iteration; the graph's destruction is not part
// of the figure.
void timeLoads(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    auto g = std::make_unique<Vanonet>();
    if (!g->load(textString(file.c_str()))) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(g->vertexCount());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fileSize(file));
}

// Clones the graph once per iteration; the copy's destruction is not part
// of the figure.
void timeClones(benchmark::State& state, Vanonet& g) {
  for (auto _ : state) {
    std::unique_ptr<lxGraph> copy(g.clone());
    benchmark::DoNotOptimize(copy.get());
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}

void BM_Save(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeGraph(n);
  const std::string file = fileFor(n);
  for (auto _ : state)
    if (!g->save(textString(file.c_str()))) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * fileSize(file));
  state.SetComplexityN(n);
  std::remove(file.c_str());
}

void BM_Load(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = fileFor(n);
  makeGraph(n)->save(textString(file.c_str()));
  timeLoads(state, file);
  state.SetComplexityN(n);
  std::remove(file.c_str());
}

void BM_SavePlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makePlainGraph(n);
  const std::string file = fileFor(n) + "p";
  for (auto _ : state)
    if (!g->save(textString(file.c_str()))) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * fileSize(file));
  std::remove(file.c_str());
}

// The same graph with its vertex list in a random order, as the match
// search leaves a graph that rules were applied to: the vertices are no
// longer in the order of their addresses.
void BM_SaveShuffledPlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makePlainGraph(n);
  g->vertices().shuffle();
  const std::string file = fileFor(n) + "s";
  for (auto _ : state)
    if (!g->save(textString(file.c_str()))) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * fileSize(file));
  std::remove(file.c_str());
}

void BM_LoadPlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = fileFor(n) + "p";
  makePlainGraph(n)->save(textString(file.c_str()));
  timeLoads(state, file);
  std::remove(file.c_str());
}

// What the console program does with the graph besides running the unit:
// load, save and destroy. Bytes are those of the file, counted once.
void BM_LoadSaveDestroyPlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = fileFor(n) + "p";
  const std::string copy = file + "2";
  makePlainGraph(n)->save(textString(file.c_str()));
  for (auto _ : state) {
    auto g = std::make_unique<Vanonet>();
    if (!g->load(textString(file.c_str())) || !g->save(textString(copy.c_str())))
      state.SkipWithError("load or save failed");
  }
  state.SetBytesProcessed(state.iterations() * fileSize(file));
  std::remove(file.c_str());
  std::remove(copy.c_str());
}

void BM_Clone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeGraph(n);
  timeClones(state, *g);
  state.SetItemsProcessed(state.iterations() * 4 * n);  // vertices and edges
  state.SetComplexityN(n);
}

// For comparison: building the same graph through addVertex and addEdge.
// Clone, load and this grow alike with n; the growth above n is that of
// the memory system (millions of small allocations, random edge ends), not
// of any lookup.
void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto g = makeGraph(n);
    benchmark::DoNotOptimize(g.get());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 4 * n);
  state.SetComplexityN(n);
}

// Edge removal and vertex deletion cost the degree, not the graph size:
// emptying a graph element by element is linear.
void BM_RemoveAll(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto g = makeGraph(n);
    std::vector<VanonetEdge*> edges;
    for (VanonetEdge** e = g->edges().first(); e; e = g->edges().next()) edges.push_back(*e);
    std::vector<VanonetVertex*> vertices;
    for (VanonetVertex** v = g->vertices().first(); v; v = g->vertices().next())
      vertices.push_back(*v);
    state.ResumeTiming();
    for (std::size_t i = edges.size(); i-- > 0;) g->removeEdge(edges[i]);
    for (VanonetVertex* v : vertices) g->deleteVertex(v);
    benchmark::DoNotOptimize(g->isEmpty());
  }
  state.SetComplexityN(n);
}

// One vertex with n attributes: reading and cloning it stay linear in n
// (a second attribute of a name is found without walking the others).
std::unique_ptr<Vanonet> makeWideVertex(int n) {
  auto g = std::make_unique<Vanonet>();
  VanonetVertex* v = g->addVertex();
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%d", i);
    v->attributes().append(new lxIntegerAttribute(textString(name), i));
  }
  return g;
}

void BM_LoadWideVertex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = fileFor(-n);
  makeWideVertex(n)->save(textString(file.c_str()));
  timeLoads(state, file);
  state.SetComplexityN(n);
  std::remove(file.c_str());
}

void BM_CloneWideVertex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto g = makeWideVertex(n);
  timeClones(state, *g);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 20000, 50000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Clone)->Apply(sizes);
BENCHMARK(BM_SavePlain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveShuffledPlain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSaveDestroyPlain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Apply(sizes);
BENCHMARK(BM_RemoveAll)->Apply(sizes);
BENCHMARK(BM_LoadWideVertex)->Apply(sizes);
BENCHMARK(BM_CloneWideVertex)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
