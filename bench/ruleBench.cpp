// Rules are made while modules are parsed: what making and reading a rule
// costs. A small rule of the usual kind (a few vertices, variables,
// expressions and a condition), and generated rules whose sides hold n
// vertices and n - 1 edges each, all of them kept by the interface; the
// complexity fit over n shows the growth of reading and writing.

#include "VanonetRule.h"

#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

messageStream benchMessages;

}  // namespace

messageStream* zeltoMessages = &benchMessages;

namespace {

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

std::string fileName(const char* what, long n) {
  return "/tmp/ruleBench-" + std::to_string(getpid()) + "-" + what + "-" +
         std::to_string(n) + ".rule";
}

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

void writeFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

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
  VanonetRule rule;
  if (!rule.load(textString(in.c_str()))) state.SkipWithError("load failed");
  for (auto _ : state)
    if (!rule.save(textString(out.c_str()))) state.SkipWithError("save failed");
  state.SetComplexityN(n);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

}  // namespace

BENCHMARK(BM_MakeRule);
BENCHMARK(BM_LoadSmallRule);
BENCHMARK(BM_LoadLargeRule)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLargeRule)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
