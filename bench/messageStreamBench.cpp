// Writing one message line piece by piece: one character at a time and one
// short text at a time. The cost should grow linearly with the line.

#include "messageStream.h"

#include <benchmark/benchmark.h>

messageStream* zeltoMessages = nullptr;

namespace {

// Keeps the length of every line it is handed.
class lengthStream : public messageStream {
public:
  void flushLine() override {
    length = line().length();
    clearLine();
  }
  int length = 0;
};

void BM_MessageLineByCharacter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lengthStream out;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) out << static_cast<char>('a' + i % 26);
    out << '\n';
    benchmark::DoNotOptimize(out.length);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MessageLineByCharacter)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_MessageLineByText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lengthStream out;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) out << "ab";
    out << '\n';
    benchmark::DoNotOptimize(out.length);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MessageLineByText)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
