#include "consoleMessageStream.h"

#include <cstdio>

void consoleMessageStream::flushLine() {
  const textString& text = line();
  // The whole line goes out under one lock of standard output, so a line of
  // the worker is never split by the main thread's spinner characters.
  std::FILE* out = stdout;
  flockfile(out);
  if (text.length() > 0) {
    std::fwrite(text.text(), 1, static_cast<std::size_t>(text.length()), out);
  }
  std::fputc('\n', out);
  std::fflush(out);
  funlockfile(out);
  clearLine();
}

void consoleMessageStream::lineWithoutMemory(std::string_view text) noexcept {
  clearLine();
  std::FILE* out = stdout;
  flockfile(out);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
  funlockfile(out);
}

// Constructed at compile time, and its destruction is registered before
// that of any object with ordinary dynamic initialisation, so it is
// destroyed last.
__attribute__((init_priority(101))) constinit consoleMessageStream
    consoleMessages;

constinit messageStream* zeltoMessages = &consoleMessages;
