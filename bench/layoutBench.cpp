// Layout plug-ins on larger graphs: the force-directed layout (quadratic in
// the vertices per iteration) and the tree layout, loaded as a host loads
// them from the output directory beside this program's directory
// (build/bin/*.layout next to build/bench/).

#include "Vanonet.h"
#include "eventListener.h"
#include "lxGraph.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {
messageStream benchMessages;
}  // namespace

messageStream* zeltoMessages = &benchMessages;

namespace {

using completeLayout = void(lxGraph*, eventListener*);
using configure = void();

// The entry point of the plug-in file, loaded once and kept.
void* entry(const char* file, const char* name) {
  const std::filesystem::path here =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string path = (here.parent_path() / "bin" / file).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle ? dlsym(handle, name) : nullptr;
}

// n vertices in a ring with one chord per vertex.
void ringWithChords(Vanonet& g, int n) {
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < n; ++i) v.push_back(g.addVertex());
  for (int i = 0; i < n; ++i) {
    g.addEdge(v[i], v[(i + 1) % n]);
    g.addEdge(v[i], v[(i * 7 + 3) % n]);
  }
}

// A complete binary tree of n vertices, each with a "position".
void binaryTree(Vanonet& g, int n) {
  std::vector<VanonetVertex*> v;
  for (int i = 0; i < n; ++i) {
    VanonetVertex* x = g.addVertex();
    x->addAttribute(new lxVectorAttribute("position", vector<double>(3)));
    v.push_back(x);
    if (i > 0) g.addEdge(v[(i - 1) / 2], x);
  }
}

void BM_ForceDirected(benchmark::State& state) {
  auto layout = reinterpret_cast<completeLayout*>(
      entry("Springweb.layout", "lyCompleteLayout"));
  auto setUp = reinterpret_cast<configure*>(entry("Springweb.layout", "lyConfigure"));
  if (!layout || !setUp) {
    state.SkipWithError("Springweb.layout not found");
    return;
  }
  setUp();
  Vanonet g;
  ringWithChords(g, static_cast<int>(state.range(0)));
  for (auto _ : state) layout(&g, nullptr);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ForceDirected)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state) {
  auto layout = reinterpret_cast<completeLayout*>(
      entry("Arborix.layout", "lyCompleteLayout"));
  if (!layout) {
    state.SkipWithError("Arborix.layout not found");
    return;
  }
  Vanonet g;
  binaryTree(g, static_cast<int>(state.range(0)));
  for (auto _ : state) layout(&g, nullptr);
}
BENCHMARK(BM_Tree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
