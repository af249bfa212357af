#include "messageStream.h"

messageStream& messageStream::operator<<(char c) {
  if (c == '\n')
    flushLine();
  else
    m_buffer += textString(c);
  return *this;
}

messageStream& messageStream::operator<<(const char* text) {
  m_buffer += textString(text);
  return *this;
}

messageStream& messageStream::operator<<(short value) {
  m_buffer += textString(static_cast<int>(value));
  return *this;
}

messageStream& messageStream::operator<<(int value) {
  m_buffer += textString(value);
  return *this;
}

messageStream& messageStream::operator<<(long value) {
  m_buffer += textString(value);
  return *this;
}

messageStream& messageStream::operator<<(float value) {
  m_buffer += textString(value);
  return *this;
}

messageStream& messageStream::operator<<(double value) {
  m_buffer += textString(value);
  return *this;
}

messageStream& messageStream::operator<<(const textString& text) {
  m_buffer += text;
  return *this;
}

void messageStream::flushLine() { clearLine(); }
