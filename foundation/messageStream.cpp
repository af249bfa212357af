/*
 * Each operator<< turns its argument into characters and appends them to the buffer, which is made
 * at the first non-empty append. A newline instead calls the virtual flushLine. line() rebuilds
 * its cached textString only after appends have marked it stale. The base class's flushLine and
 * its two no-memory hooks do nothing but clearLine.
 */
#include "messageStream.h"

#include <cstring>

messageStream& messageStream::operator<<(char c) {
  if (c == '\n') {
    flushLine();
  } else if (c != 0) {  // like a string, the line holds no zero character
    append(&c, 1);
  }
  return *this;
}

messageStream& messageStream::operator<<(const char* text) {
  if (text) append(text, std::strlen(text));
  return *this;
}

messageStream& messageStream::operator<<(short value) {
  append(textString(static_cast<int>(value)));
  return *this;
}

messageStream& messageStream::operator<<(int value) {
  append(textString(value));
  return *this;
}

messageStream& messageStream::operator<<(long value) {
  append(textString(value));
  return *this;
}

messageStream& messageStream::operator<<(float value) {
  append(textString(value));
  return *this;
}

messageStream& messageStream::operator<<(double value) {
  append(textString(value));
  return *this;
}

messageStream& messageStream::operator<<(const textString& text) {
  append(text);
  return *this;
}

void messageStream::flushLine() { clearLine(); }

void messageStream::lineWithoutMemory(std::string_view text) noexcept {
  (void)text;
  clearLine();
}

void messageStream::endLineWithoutMemory() noexcept { clearLine(); }

// line() is const but refreshes the mutable cache, only when m_lineCurrent is false, so repeated
// calls between appends do no copying.
const textString& messageStream::line() const {
  if (!m_lineCurrent) {
    // No buffer means nothing was ever appended, so the line is empty.
    m_line = textString(m_buffer ? m_buffer->c_str() : "");
    m_lineCurrent = true;
  }
  return m_line;
}

void messageStream::clearLine() noexcept {
  if (m_buffer) m_buffer->clear();
  m_line = textString();
  // The cache now matches the empty buffer, so line() gives an empty text without rebuilding.
  m_lineCurrent = true;
}

void messageStream::append(const char* text, std::size_t length) {
  // Empty pieces neither make the buffer nor mark the cached line stale.
  if (length == 0) return;
  if (!m_buffer) m_buffer.emplace();
  m_buffer->append(text, length);
  m_lineCurrent = false;
}

void messageStream::append(const textString& text) {
  if (text.length() > 0) append(text.text(), static_cast<std::size_t>(text.length()));
}
