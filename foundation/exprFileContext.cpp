#include "exprFileContext.h"

#include <cstdio>

int exprFileContext(const char* fileName, long position, int before, int after,
                    std::string& dump) {
  dump.clear();
  std::FILE* f = fileName != nullptr ? std::fopen(fileName, "rb") : nullptr;
  if (f == nullptr) return 1;
  // One pass from the start: the line feeds before the offset, and the
  // bytes around it.
  int line = 1;
  long offset = 0;
  const long end = position + after;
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
      if (offset < position - before) continue;
      switch (c) {
        case '\n': dump += "\\n"; break;
        case '\t': dump += "\\t"; break;
        case '\r': dump += "\\r"; break;
        case '\0': dump += "\\0"; break;
        default: {
          // Any other control byte, and DEL, would act on the terminal
          // that shows the report.
          const unsigned char byte = static_cast<unsigned char>(c);
          if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789ABCDEF";
            const char escaped[] = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
            dump.append(escaped, sizeof escaped);
          } else {
            dump += c;
          }
          break;
        }
      }
    }
  }
  std::fclose(f);
  return line;
}
