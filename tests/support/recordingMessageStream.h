#ifndef RECORDING_MESSAGE_STREAM_H
#define RECORDING_MESSAGE_STREAM_H

#include "messageStream.h"

#include <string>
#include <vector>

// A message stream for the tests: it keeps every finished line, so a test can
// assert the exact messages that library code wrote.
class recordingMessageStream : public messageStream {
public:
  std::vector<std::string> lines;

  void flushLine() override;
  // Keeps text as a line of its own after dropping the line begun; a line
  // that cannot be kept for want of memory is lost.
  void lineWithoutMemory(std::string_view text) noexcept override;
  // Keeps the line begun, when there is one, as a finished line.
  void endLineWithoutMemory() noexcept override;
  // Forgets the recorded lines and any unfinished one.
  void clear();
};

// The stream that zeltoMessages points to in every test program.
extern recordingMessageStream zeltoTestMessages;

#endif
