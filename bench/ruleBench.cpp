// Rules are made while modules are parsed: what making and reading a rule
// costs. A small rule of the usual kind (a few vertices, variables,
// expressions and a condition), and generated rules whose sides hold n
// vertices and n - 1 edges each, all of them kept by the interface; the
// complexity fit over n shows the growth of reading and writing.
//
// Rules are applied many times each: what one step costs beyond the search
// on the smallest host, a single vertex whose counter a rule raises through
// an attribute expression, and a two-vertex rule that sets one attribute of
// every type from both matched vertices.

#include "Vanonet.h"
#include "VanonetRule.h"

#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Only the global pointer below names this stream; both have static storage, so the address it
// takes stays valid for the whole run.
messageStream benchMessages;

}  // namespace

// Defined at global scope, outside the unnamed namespace, so that code linked in from other files
// can reach the stream under this name.
messageStream* zeltoMessages = &benchMessages;

namespace {

// This rule is only loaded and never applied, so whether its condition holds has no effect on the
// timing. It has three matched vertices and two edges, all kept through the interface, and the
// right side adds a fourth vertex.
const char* const smallRule =
    "directed graphrule fire {\n"
    " left-hand side {\n"
    "  vertex @ 1 = p { label place integer tokens = 0 }\n"
    "  vertex 2 = t { label transition }\n"
    "  vertex 3 = q { label place }\n"
    "  edge 1 : 1 -> 2 edge 2 : 2 -> 3\n"
    " }\n"
    " interface { vertex 1 <-> 1 vertex 2 <-> 2 vertex 3 <-> 3 edge 1 <-> 1 edge 2 <-> 2 }\n"
    " right-hand side {\n"
    "  vertex 1 { label * integer tokens = [p.tokens - 1] }\n"
    "  vertex 2 { label * }\n"
    "  vertex 3 { label * integer tokens = [q.tokens + 1] }\n"
    "  vertex 4 @ 1 { label copy }\n"
    "  edge 1 : 1 -> 2 edge 2 : 2 -> 3\n"
    " }\n"
    " application condition = [p.tokens > 0 && t.label == \"transition\"]\n"
    "}\n";

// The process id keeps concurrent runs apart, and what and n keep benchmarks apart:
// fileName("large", 4000) gives /tmp/ruleBench-<pid>-large-4000.rule.
std::string fileName(const char* what, long n) {
  return "/tmp/ruleBench-" + std::to_string(getpid()) + "-" + what + "-" +
         std::to_string(n) + ".rule";
}

// Builds a rule with vertices 1..n and a chain of edges i -> i+1 that are all kept; the right side
// relabels a to b. For n = 3 this gives edges 1 : 1 -> 2 and 2 : 2 -> 3; for n = 1 there are no
// edges. The text grows about linearly with n.
std::string largeRule(int n) {
  std::string text = "directed graphrule big {\n left-hand side {\n";
  for (int i = 1; i <= n; ++i)
    text += "  vertex " + std::to_string(i) + " { label a integer n = " +
            std::to_string(i) + " }\n";
  for (int i = 1; i < n; ++i)
    text += "  edge " + std::to_string(i) + " : " + std::to_string(i) + " -> " +
            std::to_string(i + 1) + "\n";
  text += " }\n interface {\n";
  for (int i = 1; i <= n; ++i)
    text += "  vertex " + std::to_string(i) + " <-> " + std::to_string(i) + "\n";
  for (int i = 1; i < n; ++i)
    text += "  edge " + std::to_string(i) + " <-> " + std::to_string(i) + "\n";
  text += " }\n right-hand side {\n";
  for (int i = 1; i <= n; ++i) text += "  vertex " + std::to_string(i) + " { label b }\n";
  for (int i = 1; i < n; ++i)
    text += "  edge " + std::to_string(i) + " : " + std::to_string(i) + " -> " +
            std::to_string(i + 1) + "\n";
  text += " }\n}\n";
  return text;
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before any load. A failed open is not reported here; the later load fails and skips the
// benchmark.
void writeFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Times only constructing and destroying an empty rule, a baseline for the load figures.
void BM_MakeRule(benchmark::State& state) {
  for (auto _ : state) {
    VanonetRule rule;
    benchmark::DoNotOptimize(&rule);
  }
}

void BM_LoadSmallRule(benchmark::State& state) {
  const std::string file = fileName("small", 0);
  writeFile(file, smallRule);
  for (auto _ : state) {
    // A fresh rule in each iteration keeps what one load leaves behind out of the next.
    VanonetRule rule;
    if (!rule.load(textString(file.c_str()))) state.SkipWithError("load failed");
  }
  std::remove(file.c_str());
}

void BM_LoadLargeRule(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = fileName("large", n);
  writeFile(file, largeRule(n));
  for (auto _ : state) {
    VanonetRule rule;
    if (!rule.load(textString(file.c_str()))) state.SkipWithError("load failed");
  }
  state.SetComplexityN(n);
  std::remove(file.c_str());
}

void BM_SaveLargeRule(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string in = fileName("in", n);
  const std::string out = fileName("out", n);
  writeFile(in, largeRule(n));
  // The rule is loaded once, outside the timing, so only save is measured; every iteration
  // overwrites the same output file.
  VanonetRule rule;
  if (!rule.load(textString(in.c_str()))) state.SkipWithError("load failed");
  for (auto _ : state)
    if (!rule.save(textString(out.c_str()))) state.SkipWithError("save failed");
  state.SetComplexityN(n);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// Each step raises the c attribute of the single vertex by one, so on the host below it counts 1,
// 2, 3 and so on.
const char* const countRule =
    "directed graphrule count {\n"
    " left-hand side { vertex 1 = x { label a } }\n"
    " interface { vertex 1 <-> 1 }\n"
    " right-hand side { vertex 1 { label * integer c = [x.c + 1] } }\n"
    "}\n";

// Vertex 1 gets one attribute of each type (integer, real, string, boolean), computed from both
// matched vertices.
const char* const typedRule =
    "directed graphrule typed {\n"
    " left-hand side { vertex 1 = x { label a } vertex 2 = y { label b }\n"
    "  edge 1 : 1 -> 2 = e }\n"
    " interface { vertex 1 <-> 1 vertex 2 <-> 2 edge 1 <-> 1 }\n"
    " right-hand side {\n"
    "  vertex 1 { label * integer c = [x.c + y.c] real r = [x.r * 2.0]\n"
    "   string s = [x.label + y.label] boolean b = [x.c < y.c] }\n"
    "  vertex 2 { label * integer c = [x.c > y.c ? x.c : y.c + 1] }\n"
    "  edge 1 : 1 -> 2 { label * string s = [e.label + \"!\"] }\n"
    " }\n"
    "}\n";

// A rule read from its text, or a skipped benchmark.
std::unique_ptr<VanonetRule> readRule(benchmark::State& state, const char* name,
                                      const char* text) {
  // The file is removed right after the load whether or not the load succeeded. On failure the
  // function returns null, which applySteps treats as nothing to run.
  const std::string file = fileName(name, 0);
  writeFile(file, text);
  auto rule = std::make_unique<VanonetRule>();
  if (!rule->load(textString(file.c_str()))) {
    state.SkipWithError("load failed");
    rule.reset();
  }
  std::remove(file.c_str());
  return rule;
}

// Gives the vertex the attributes c and r that the rules' expressions read; the label decides
// which left-side vertex it can match.
VanonetVertex* addCounted(Vanonet& host, const char* label) {
  VanonetVertex* v = host.addVertex();
  v->setLabel(textString(label));
  v->addAttribute(new lxIntegerAttribute(textString("c"), 0));
  v->addAttribute(new lxRealAttribute(textString("r"), 1.0));
  return v;
}

void applySteps(benchmark::State& state, Vanonet& host, VanonetRule* rule) {
  // A null rule means readRule has already marked the benchmark skipped.
  if (rule == nullptr) return;
  for (auto _ : state)
    if (host.applyRule(rule, 1, nullptr) != 0) {
      state.SkipWithError("the rule was not applied");
      break;
    }
  state.SetItemsProcessed(state.iterations());
}

void BM_ApplyCountOneVertex(benchmark::State& state) {
  auto rule = readRule(state, "count", countRule);
  Vanonet host;
  addCounted(host, "a");
  applySteps(state, host, rule.get());
}

void BM_ApplyTypedExpressions(benchmark::State& state) {
  auto rule = readRule(state, "typed", typedRule);
  Vanonet host;
  // Builds the host a -> b, one vertex for each side of the rule's single edge.
  host.addEdge(addCounted(host, "a"), addCounted(host, "b"));
  applySteps(state, host, rule.get());
}

}  // namespace

BENCHMARK(BM_MakeRule);
BENCHMARK(BM_LoadSmallRule);
// Sizes grow fourfold, and Complexity() fits the times against the n that each benchmark gives to
// SetComplexityN.
BENCHMARK(BM_LoadLargeRule)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLargeRule)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ApplyCountOneVertex);
BENCHMARK(BM_ApplyTypedExpressions);

BENCHMARK_MAIN();
