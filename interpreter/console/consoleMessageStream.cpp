#include "consoleMessageStream.h"

#include <cstdio>

namespace {

// Writes the text and an end of line to standard output and shows them at
// once. The whole line goes out under one lock of standard output, so a line
// of the worker is never split by the main thread's spinner characters.
void showLine(std::string_view text) noexcept {
  std::FILE* out = stdout;
  flockfile(out);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  funlockfile(out);
}

}  // namespace

void consoleMessageStream::flushLine() {
  // Read in place: showing a line that is complete needs no memory.
  showLine(lineSoFar());
  clearLine();
}

void consoleMessageStream::endLineWithoutMemory() noexcept {
  if (lineSoFar().empty()) return;
  showLine(lineSoFar());
  clearLine();
}

void consoleMessageStream::lineWithoutMemory(std::string_view text) noexcept {
  clearLine();
  showLine(text);
}

// Constructed at compile time, and its destruction is registered before
// that of any object with ordinary dynamic initialisation, so it is
// destroyed last.
__attribute__((init_priority(101))) constinit consoleMessageStream
    consoleMessages;

constinit messageStream* zeltoMessages = &consoleMessages;
