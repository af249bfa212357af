#include "recordingMessageStream.h"

void recordingMessageStream::flushLine() {
  const textString& text = line();
  lines.emplace_back(text.length() == 0 ? std::string() : std::string(text.text(), static_cast<std::size_t>(text.length())));
  clearLine();
}

void recordingMessageStream::lineWithoutMemory(std::string_view text) noexcept {
  clearLine();
  try {
    lines.emplace_back(text);
  } catch (...) {
  }
}

void recordingMessageStream::endLineWithoutMemory() noexcept {
  if (lineSoFar().empty()) return;
  try {
    lines.emplace_back(lineSoFar());
  } catch (...) {
  }
  clearLine();
}

void recordingMessageStream::clear() {
  lines.clear();
  clearLine();
}

// Built by constant initialisation, so library code may write messages even
// from the static initialisation of a test program.
constinit recordingMessageStream zeltoTestMessages;
constinit messageStream* zeltoMessages = &zeltoTestMessages;
