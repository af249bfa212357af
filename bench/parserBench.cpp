// Throughput of the grammar-driven parser on the graph text format: a file
// of vertex and edge clauses as the graph writer lays them out, parsed with
// trivial actions. Sizes grow tenfold so that the time per byte shows
// whether parsing stays linear in the input.
#include "Vanonet.h"
#include "exprLexer.h"
#include "exprParser.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

messageStream benchMessages;

}  // namespace

// The graph classes, linked for the format's grammar and tokens, write their
// messages through this stream.
messageStream* zeltoMessages = &benchMessages;

namespace {

// A graph parser whose actions only look at the newest token.
class graphReader : public exprParser {
public:
  graphReader() : exprParser(&m_scanner) { compileGrammar(VanonetGraphGrammar, VanonetGraphTokens); }
  int action(int n) override {
    ++actions;
    if (n == 2 || n == 10) sum += std::atoi(token(0)->text.c_str());
    return 1;
  }
  long actions = 0;
  long sum = 0;

private:
  exprLexer m_scanner;
};

std::string graphText(int vertices, int edges) {
  std::string text = "directed graph\n{\n";
  char line[160];
  for (int v = 1; v <= vertices; ++v) {
    std::snprintf(line, sizeof line,
                  "\n\tvertex %d {\n\t\tlabel place\n\t\treal weight = %g\n\t}\n",
                  v, v * 0.25);
    text += line;
  }
  text += "\n";
  for (int e = 0; e < edges; ++e) {
    std::snprintf(line, sizeof line, "\n\tedge %d -> %d\n\t{\n\t\tlabel arc\n\t}\n",
                  e % vertices + 1, (e * 7 + 3) % vertices + 1);
    text += line;
  }
  text += "}\n";
  return text;
}

// The files written in this run, removed at its end.
struct benchFiles {
  std::map<int, std::string> paths;
  ~benchFiles() {
    for (const auto& entry : paths) std::filesystem::remove(entry.second);
  }
};

// The file for a size, written once per run.
const std::string& graphFile(int vertices) {
  static benchFiles written;
  std::map<int, std::string>& files = written.paths;
  auto found = files.find(vertices);
  if (found != files.end()) return found->second;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("parserBench." + std::to_string(vertices) + ".graph"))
                               .string();
  std::ofstream(path, std::ios::binary) << graphText(vertices, 3 * vertices);
  return files.emplace(vertices, path).first->second;
}

void parseGraphFile(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const std::string& path = graphFile(vertices);
  const auto bytes = std::filesystem::file_size(path);
  graphReader reader;
  for (auto _ : state) {
    if (reader.parseFileSilent(path.c_str()) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(reader.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["clauses"] = 4.0 * vertices;
  state.counters["ns/byte"] = benchmark::Counter(
      static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

void parseGraphText(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const std::string text = graphText(vertices, 3 * vertices);
  graphReader reader;
  for (auto _ : state) {
    if (reader.parseText(text.c_str()) != 1) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(reader.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["ns/byte"] = benchmark::Counter(
      static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate |
                                            benchmark::Counter::kInvert);
}

// Building a parser (as every graph object and clone does): the compiled
// grammar is shared, so this costs a cache look-up, not a compilation.
void constructGraphParser(benchmark::State& state) {
  for (auto _ : state) {
    graphReader reader;
    benchmark::DoNotOptimize(&reader);
  }
}

} // namespace

BENCHMARK(parseGraphFile)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseGraphText)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(constructGraphParser);

BENCHMARK_MAIN();
