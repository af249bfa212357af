#include "exprFileContext.h"

#include "escapedText.h"
#include "regularFile.h"

#include <cstdio>

int exprFileContext(const char* fileName, long position, int before, int after,
                    std::string& dump) {
  dump.clear();
  std::FILE* f = openRegularFile(fileName);
  if (f == nullptr) return 1;
  // One pass from the start: the line feeds before the offset, and the
  // bytes around it, which are escaped together once they are all read (a
  // UTF-8 sequence may be cut by the end of a block). The window's ends may
  // cut a sequence too: the bytes of it that the window holds are shown in
  // hex, as any byte that is part of no well-formed sequence.
  int line = 1;
  long offset = 0;
  const long end = position + after;
  std::string bytes;
  char block[65536];
  while (offset < end) {
    const long left = end - offset;
    const std::size_t want = left < static_cast<long>(sizeof block)
                                 ? static_cast<std::size_t>(left)
                                 : sizeof block;
    const std::size_t got = std::fread(block, 1, want, f);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i, ++offset) {
      const char c = block[i];
      if (offset < position && c == '\n') ++line;
      if (offset >= position - before) bytes += c;
    }
  }
  std::fclose(f);
  dump = escapedText(bytes);
  return line;
}
