#ifndef CACHE_H
#define CACHE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct stat;

// Character source of the parsers: the characters of a file, read through a
// window of Size bytes so that a parser can move back and forth cheaply, or
// of a zero-terminated text in memory (which the source does not own).
//
// A regular file whose length the system gives as 0 may still hold bytes
// (files under /proc, some network and FUSE file systems): such a file is
// read to its end when it is opened, and its bytes are kept whole in memory.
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
  // 1, or 0 when the file cannot be opened, is no regular file (a FIFO, a
  // device, a directory: refused at once, without waiting for a writer) or
  // its length cannot be found (no file is then left open). A file already
  // open is closed first. A regular file of length 0 is read to its end
  // here; 0 when that read fails or goes beyond the 32-bit offsets. Memory
  // that cannot be had throws std::bad_alloc, with no file left open.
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
    if (m_position >= m_fastStart && m_position < m_fastEnd)
      return static_cast<char>(m_fast[m_position++ - m_fastStart]);
    return nextCharSlow();
  }

  // The byte at the position (0 to 255) without moving, or -1 where
  // nextChar would answer the end without advancing.
  int peekByte() {
    if (m_position >= m_fastStart && m_position < m_fastEnd)
      return m_fast[m_position - m_fastStart];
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
  // open, once the regular file described by info is open: its length, its
  // buffers and its first window.
  int openedFile(const struct stat& info);
  char nextCharSlow();
  void freeWindow();
  // Points the fast path at the text, or at the window's valid bytes (at
  // all the bytes of a file read whole).
  void updateFast();
  // Reads the open file from its start to its end into m_whole: the
  // length, or -1 on a read error or a length beyond the 32-bit offsets.
  long readWhole();

  std::FILE* m_file = nullptr;
  // The buffer of m_file, owned here and freed once m_file is closed.
  char* m_fileBuffer = nullptr;
  std::int32_t m_size = 0;
  std::int32_t m_position = 0;
  unsigned char* m_window = nullptr;
  // The bytes of a file that was read whole when opened (see the class
  // comment); empty otherwise.
  std::vector<unsigned char> m_whole;
  bool m_readWhole = false;
  std::int32_t m_windowStart = -1;
  std::int32_t m_windowFill = -1;
  std::int32_t m_windowSize;
  const char* m_text = nullptr;
  // The length of the text: reading stops there even when a file opened
  // meanwhile has set a larger size.
  std::int32_t m_textLength = 0;
  unsigned m_generation = 0;
  // The characters of offsets m_fastStart up to m_fastEnd are m_fast[0...]:
  // the text in text mode, the window's bytes within the size in file mode.
  const unsigned char* m_fast = nullptr;
  std::int32_t m_fastStart = 0;
  std::int32_t m_fastEnd = 0;
};

#endif
