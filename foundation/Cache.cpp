#include "Cache.h"

#include "regularFile.h"
#include "zeltoAssert.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

Cache::Cache(int Size) : m_windowSize(Size) { zeltoAssert(0 < Size); }

Cache::~Cache() {
  // A file left open by its owner would otherwise stay open for the rest of
  // the process.
  if (m_file != nullptr) std::fclose(m_file);
  delete[] m_fileBuffer;
  freeWindow();
}

void Cache::freeWindow() {
  delete[] m_window;
  m_window = nullptr;
  m_windowStart = -1;
  m_windowFill = -1;
  updateFast();
}

void Cache::updateFast() {
  if (m_text != nullptr) {
    m_fast = reinterpret_cast<const unsigned char*>(m_text);
    m_fastStart = 0;
    m_fastEnd = m_size < m_textLength ? m_size : m_textLength;
  } else if (m_file != nullptr && m_readWhole) {
    m_fast = m_whole.data();
    m_fastStart = 0;
    m_fastEnd = std::min<std::int32_t>(m_size, static_cast<std::int32_t>(m_whole.size()));
  } else if (m_file != nullptr && m_window != nullptr && m_windowStart >= 0 &&
             m_windowFill > 0) {
    m_fast = m_window;
    m_fastStart = m_windowStart;
    m_fastEnd = m_windowFill < m_size - m_windowStart ? m_windowStart + m_windowFill
                                                      : m_size;
  } else {
    m_fast = nullptr;
    m_fastStart = 0;
    m_fastEnd = 0;
  }
}

int Cache::open(const char* fileName) {
  if (m_file != nullptr) close();
  if (fileName == nullptr) return 0;
  // Only a regular file is read: the parsers move back and forth in it.
  struct stat info;
  std::FILE* file = openRegularFile(fileName, &info);
  if (file == nullptr) return 0;
  m_file = file;
  ++m_generation;
  // Memory that cannot be had for the buffers leaves no file open.
  try {
    return openedFile(info);
  } catch (...) {
    close();
    throw;
  }
}

int Cache::openedFile(const struct stat& info) {
  std::FILE* file = m_file;
  // The length as the system keeps it. A length that does not fit the
  // 32-bit offsets counts as not found.
  long length = -1;
  // The window is refilled block after block while a file is read
  // through: the C library reads ahead in blocks of up to 64 KiB into a
  // buffer of the source's own, so most refills cost a copy and no system
  // call. A small file gets a buffer of its size and is read in one call.
  // A regular file of length 0 may hold bytes all the same (see the class
  // comment): it is read to its end.
  const bool sizeless = info.st_size == 0;
  std::size_t buffered = std::size_t{1} << 16;
  if (!sizeless && info.st_size >= 0 &&
      static_cast<unsigned long long>(info.st_size) < buffered)
    buffered = static_cast<std::size_t>(info.st_size) + 1;
  m_fileBuffer = new char[buffered];
  std::setvbuf(file, m_fileBuffer, _IOFBF, buffered);
  if (sizeless) {
    length = readWhole();
  } else {
    length = info.st_size <= INT32_MAX ? static_cast<long>(info.st_size) : -1;
  }
  if (length < 0 || length > INT32_MAX) {
    close();
    return 0;
  }
  m_size = static_cast<std::int32_t>(length);
  m_position = 0;
  if (m_readWhole) {
    updateFast();
    return 1;
  }
  if (m_window == nullptr) m_window = new unsigned char[m_windowSize];
  // No more than the file holds: a short file is then read in one call,
  // without a second one that finds its end.
  m_windowFill = static_cast<std::int32_t>(std::fread(
      m_window, 1, std::min(m_windowSize, m_size), file));
  m_windowStart = 0;
  updateFast();
  return 1;
}

long Cache::readWhole() {
  m_readWhole = true;
  m_whole.clear();
  std::size_t filled = 0;
  for (;;) {
    if (m_whole.size() - filled < 4096)
      m_whole.resize(std::max<std::size_t>(2 * m_whole.size(), 4096));
    const std::size_t got =
        std::fread(m_whole.data() + filled, 1, m_whole.size() - filled, m_file);
    filled += got;
    if (filled > static_cast<std::size_t>(INT32_MAX)) return -1;
    if (got == 0) break;
  }
  if (std::ferror(m_file)) return -1;
  m_whole.resize(filled);
  return static_cast<long>(filled);
}

void Cache::close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  // The bytes of a file read whole.
  std::vector<unsigned char>().swap(m_whole);
  m_readWhole = false;
  // The stream's buffer, which the stream used up to its closing.
  delete[] m_fileBuffer;
  m_fileBuffer = nullptr;
  m_position = 0;
  freeWindow();
  ++m_generation;
}

int Cache::setText(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  m_text = text;
  m_size = length > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(length);
  m_textLength = m_size;
  m_position = 0;
  freeWindow();
  updateFast();
  ++m_generation;
  return 1;
}

void Cache::detachText() {
  m_text = nullptr;
  updateFast();
  ++m_generation;
}

char Cache::nextCharSlow() {
  if (m_text != nullptr) {
    if (m_position >= 0 && m_position < m_size && m_position < m_textLength)
      return m_text[m_position++];
    return 0;
  }
  // No open file (never opened, closed, or a text detached): the end.
  if (m_file == nullptr || m_position < 0 || m_position >= m_size) return 0;
  if (m_readWhole) {
    // A size taken over from a longer text may reach beyond the bytes.
    if (static_cast<std::size_t>(m_position) >= m_whole.size()) return 0;
    return static_cast<char>(m_whole[static_cast<std::size_t>(m_position++)]);
  }
  if (m_window == nullptr) {
    m_window = new unsigned char[m_windowSize];
    m_windowStart = -1;
    m_windowFill = -1;
  }
  std::int32_t off = m_position - m_windowStart;
  if (off < 0 || off >= m_windowFill) {
    // The block right after a full window is where the file stands already;
    // any other offset is sought first.
    const bool following = m_windowStart >= 0 && m_windowFill == m_windowSize &&
                           m_position == m_windowStart + m_windowFill;
    if (!following && std::fseek(m_file, m_position, SEEK_SET) != 0) {
      m_position = -1;
      return 0;
    }
    m_windowFill = static_cast<std::int32_t>(
        std::fread(m_window, 1, m_windowSize, m_file));
    m_windowStart = m_position;
    off = 0;
    updateFast();
    // Nothing could be read although the length said otherwise (the file
    // shrank, or a read error): answer the end instead of stale bytes.
    if (m_windowFill <= 0) return 0;
  }
  ++m_position;
  return static_cast<char>(m_window[off]);
}

void Cache::getText(int from, int to, char* buffer) {
  if (from < 0) from = 0;
  if (to > m_size) to = m_size;
  setPosition(from);
  if (buffer == nullptr) return;
  char* out = buffer;
  while (from < to) {
    const char c = nextChar();
    *out = c;
    if (c == 0) return;
    ++out;
    ++from;
  }
  *out = 0;
}

void Cache::appendText(int from, int to, std::string& out) {
  if (from < 0) from = 0;
  if (to > m_size) to = m_size;
  setPosition(from);
  if (from >= to) return;
  // Within the text or the window: one copy (a file may hold a zero byte,
  // which ends the copy).
  if (from >= m_fastStart && to <= m_fastEnd) {
    const unsigned char* begin = m_fast + (from - m_fastStart);
    const std::size_t count = static_cast<std::size_t>(to - from);
    if (m_text != nullptr || std::memchr(begin, 0, count) == nullptr) {
      out.append(reinterpret_cast<const char*>(begin), count);
      m_position = to;
      return;
    }
  }
  while (from < to) {
    const char c = nextChar();
    if (c == 0) return;
    out.push_back(c);
    ++from;
  }
}

int Cache::lineOf() {
  if (!hasInput()) return 1;
  const std::int32_t saved = m_position;
  std::int32_t end = saved < m_size ? saved : m_size;
  int line = 1;
  if (m_text != nullptr) {
    if (end > m_textLength) end = m_textLength;
    for (std::int32_t i = 0; i < end; ++i)
      if (m_text[i] == '\n') ++line;
  } else {
    setPosition(0);
    for (std::int32_t i = 0; i < end; ++i)
      if (nextChar() == '\n') ++line;
  }
  m_position = saved;
  return line;
}
