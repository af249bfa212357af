#ifndef CACHE_H
#define CACHE_H

#include <cstdint>
#include <cstdio>
#include <string>

// Character source of the parsers: the characters of a file, read through a
// window of Size bytes so that a parser can move back and forth cheaply, or
// of a zero-terminated text in memory (which the source does not own).
//
// The source is in text mode while a text is set and in file mode otherwise.
// The character 0 is the end-of-input answer; a zero byte inside a file reads
// like the end. A source with neither a text nor an open file answers 0.
class Cache {
public:
  // Asserts "0 < Size".
  explicit Cache(int Size);
  // Frees the window and closes a file that is still open.
  ~Cache();

  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Opens the file for reading ("rb") and fills the window from offset 0:
  // 1, or 0 when the file cannot be opened or its length cannot be found
  // (no file is then left open). A file already open is closed first.
  int open(const char* fileName);
  // Closes the file; position 0, no window.
  void close();
  // Text mode over the given text: 1, or 0 (and nothing changes) for null.
  int setText(const char* text);
  // Leaves text mode; position and size stay.
  void detachText();

  // The character at the position, which then advances by one; 0 at and
  // after the end, without advancing.
  char nextChar() {
    if (m_text != nullptr) {
      if (m_position < m_size) return m_text[m_position++];
      return 0;
    }
    const std::int32_t off = m_position - m_windowStart;
    if (m_position >= 0 && m_position < m_size && off >= 0 &&
        off < m_windowFill) {
      ++m_position;
      return static_cast<char>(m_window[off]);
    }
    return nextCharSlow();
  }

  // The byte at the position (0 to 255) without moving, or -1 where
  // nextChar would answer the end without advancing.
  int peekByte() {
    if (m_text != nullptr)
      return m_position < m_size
                 ? static_cast<unsigned char>(m_text[m_position])
                 : -1;
    const std::int32_t off = m_position - m_windowStart;
    if (m_position >= 0 && m_position < m_size && off >= 0 &&
        off < m_windowFill)
      return m_window[off];
    const std::int32_t p = m_position;
    const char c = nextCharSlow();
    if (m_position == p) return -1;
    m_position = p;
    return static_cast<unsigned char>(c);
  }

  int getPosition() const { return m_position; }
  void setPosition(int offset) { m_position = offset; }

  // Copies the characters from offset from up to (not including) offset to
  // into buffer and terminates it; from below 0 counts as 0, to above the
  // size as the size; the copy stops after a 0 answer. The buffer holds at
  // least to - from + 1 bytes. The position is left after the last
  // character read.
  void getText(int from, int to, char* buffer);
  // As getText, but appends to a growable string (no terminating 0 is
  // stored and the copy stops before a 0 answer).
  void appendText(int from, int to, std::string& out);

  // 1 plus the number of line feeds before the position, counted by reading
  // from offset 0; the position is restored. A source with neither a text
  // nor an open file gives 1.
  int lineOf();

  // Number of characters of the source.
  int getSize() const { return m_size; }
  // 1 in text mode, or in file mode with an open file.
  int hasInput() const { return m_text != nullptr || m_file != nullptr; }
  // Changes whenever the source is given other contents (open, close,
  // setText, detachText), so that derived data can tell it is stale.
  unsigned generation() const { return m_generation; }

private:
  char nextCharSlow();
  void freeWindow();

  std::FILE* m_file = nullptr;
  std::int32_t m_size = 0;
  std::int32_t m_position = 0;
  unsigned char* m_window = nullptr;
  std::int32_t m_windowStart = -1;
  std::int32_t m_windowFill = -1;
  std::int32_t m_windowSize;
  const char* m_text = nullptr;
  unsigned m_generation = 0;
};

#endif
