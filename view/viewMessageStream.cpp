// The message stream of ZELTOview: every line written to zeltoMessages (by
// the interpreter's environment, by the graph reader) appears on standard
// error at once, as the program's own messages do.

#include "messageStream.h"
#include "runMessages.h"

#include <cstdio>
#include <string_view>

namespace {

void showLine(std::string_view text) noexcept {
  // A recorded run shows its lines as ZELTOcpu does.
  if (runMessagesTake(text)) return;
  std::FILE* out = stderr;
  flockfile(out);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  funlockfile(out);
}

class viewMessageStream : public messageStream {
public:
  constexpr viewMessageStream() noexcept = default;

  // Reads the line in place: a complete line is shown without memory.
  void flushLine() override {
    showLine(lineSoFar());
    clearLine();
  }
  void lineWithoutMemory(std::string_view text) noexcept override {
    clearLine();
    showLine(text);
  }
  void endLineWithoutMemory() noexcept override {
    if (lineSoFar().empty()) return;
    showLine(lineSoFar());
    clearLine();
  }
};

// Constant-initialised and destroyed after every other static object, so
// lines written before main or while the environment is destroyed are shown.
__attribute__((init_priority(101))) constinit viewMessageStream viewMessages;

}  // namespace

constinit messageStream* zeltoMessages = &viewMessages;
