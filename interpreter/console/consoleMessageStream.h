#ifndef CONSOLE_MESSAGE_STREAM_H
#define CONSOLE_MESSAGE_STREAM_H

#include "messageStream.h"

// The message stream of the console program: every line written to it
// appears on standard output at once, followed by an end of line. A line
// that never receives its newline is dropped when the stream is destroyed.
class consoleMessageStream : public messageStream {
public:
  constexpr consoleMessageStream() noexcept = default;

  // Writes the collected line (an empty line when nothing was collected)
  // with its end of line to standard output, flushes it and empties the
  // buffer. Needs no memory: a line that is complete is always shown.
  void flushLine() override;
  // Drops the line collected so far and writes text with its end of line
  // to standard output, through the stream's own buffer, which is there
  // since the program's first line.
  void lineWithoutMemory(std::string_view text) noexcept override;
  // Writes the line collected so far, when there is one, with an end of
  // line, as flushLine does.
  void endLineWithoutMemory() noexcept override;
};

// The one console stream of the program. It is constant-initialised and
// zeltoMessages holds its address from the start, so library messages
// written before or after main reach standard output. It is destroyed after
// every other static object of the program (the interpreter environment
// included), so lines written while those are destroyed are still shown.
extern consoleMessageStream consoleMessages;

#endif
