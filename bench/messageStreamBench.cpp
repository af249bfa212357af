// Writing one message line piece by piece: one character at a time and one
// short text at a time. The cost should grow linearly with the line.

#include "escapedText.h"
#include "messageStream.h"

#include <benchmark/benchmark.h>

#include <string>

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

// Escaping what a message line repeats from outside: a line of plain ASCII,
// one of UTF-8 text, and one of controls and bytes that are no UTF-8.
void BM_EscapedText(benchmark::State& state) {
  const char* const lines[] = {
      "Module '/home/user/programs/sample.mod' contains errors near position 1234 in line 56",
      "Dump 'un caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e, \xe2\x82\xac 12 \xf0\x9f\x98\x80' !!!",
      "Dump 'a\tb\nc\x1b[2J\xc2\x9b" "d caf\xe9 \x9b" "2J\r\n' !!!",
  };
  const std::string line = lines[state.range(0)];
  for (auto _ : state) {
    std::string shown = escapedText(line);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_EscapedText)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
