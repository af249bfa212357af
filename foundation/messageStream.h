#ifndef MESSAGE_STREAM_H
#define MESSAGE_STREAM_H

#include "textString.h"

#include <optional>
#include <string>
#include <string_view>

// The line-buffered sink for the library's messages. Text and numbers are
// appended piece by piece; writing the newline character hands the line to
// the virtual flushLine. This base class drops every line; a deliverable that
// shows its messages derives its own stream. The stream takes no lock.
class messageStream {
public:
  constexpr messageStream() noexcept = default;
  // A line not yet ended by a newline is dropped without a flushLine call.
  virtual ~messageStream() = default;

  messageStream(const messageStream&) = delete;
  messageStream& operator=(const messageStream&) = delete;

  // The newline character (code 10) ends the line and appends nothing; any
  // other character is appended.
  messageStream& operator<<(char c);
  // Appends the whole text (a newline inside it is stored and does not end
  // the line); null appends nothing.
  messageStream& operator<<(const char* text);
  // Numbers, formatted like the number constructors of textString: "%i"
  // (a short widened to int), "%li", "%f" (a float widened to double), "%lf".
  messageStream& operator<<(short value);
  messageStream& operator<<(int value);
  messageStream& operator<<(long value);
  messageStream& operator<<(float value);
  messageStream& operator<<(double value);
  messageStream& operator<<(const textString& text);

  // Called for each newline written. An override reads line(), does what it
  // wants with it and must leave the buffer empty (clearLine()) for the next
  // line; this base only empties the buffer, so the line is lost.
  virtual void flushLine();

  // The last way out of a report that cannot be made for want of memory:
  // drops the line written so far, which could not be ended, and shows text
  // as a whole line of its own at once, needing no memory for it. This base
  // shows nothing.
  virtual void lineWithoutMemory(std::string_view text) noexcept;

  // Ends the line written so far, when anything was written since the last
  // newline, as a whole line, needing no memory: a line that a failure cut
  // short is shown as far as it got, and what comes next (the report of
  // the failure) begins on a line of its own. This base drops it.
  virtual void endLineWithoutMemory() noexcept;

  // The text of the line written so far, without a newline.
  const textString& line() const;

protected:
  // Empties the buffer; needs no memory.
  void clearLine() noexcept;
  // The line written so far, read in place; needs no memory.
  std::string_view lineSoFar() const noexcept {
    return m_buffer ? std::string_view(*m_buffer) : std::string_view();
  }

private:
  // Appends the characters in place: a line written piece by piece costs
  // time in proportion to its length.
  void append(const char* text, std::size_t length);
  void append(const textString& text);

  // The line so far; it never holds a zero character. The string is made at
  // the first append (an empty one needs no memory): the stream is then
  // built by constant initialisation with every compiler, also where the
  // string's own constructor cannot be evaluated at compile time.
  std::optional<std::string> m_buffer;
  // The line as a string, made again by line() after the line has grown.
  mutable textString m_line;
  mutable bool m_lineCurrent = true;
};

// The stream that receives this deliverable's messages. Each deliverable
// defines the pointer itself and sets it, before any library code runs, to
// its one global stream object.
extern messageStream* zeltoMessages;

#endif
