#include "escapedText.h"

namespace {

// Whether the byte stays as it is whatever is around it.
bool isPrintableAscii(char c) {
  return static_cast<unsigned char>(c) - 0x20u < 0x5fu;
}

// The length of the well-formed UTF-8 sequence that begins at i, whose
// first byte is 0x80 or above, or 0 when none begins there.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  // The range of the second byte, which excludes the overlong forms, the
  // surrogates and what lies above U+10FFFF; the bytes after it are 80-BF.
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  std::size_t length;
  if (lead < 0xc2) {
    return 0;  // a continuation byte, or the lead of an overlong form
  } else if (lead < 0xe0) {
    length = 2;
  } else if (lead < 0xf0) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead < 0xf5) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (bytes.size() - i < length) return 0;
  const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// Whether the well-formed sequence at i, of the given length, is a C1
// control (U+0080 to U+009F).
bool isC1(std::string_view bytes, std::size_t i, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(bytes[i]) == 0xc2 &&
         static_cast<unsigned char>(bytes[i + 1]) < 0xa0;
}

// The end of the bytes from i on that stay as they are: printable ASCII and
// UTF-8 sequences that are well-formed and no C1 control. c1 tells whether
// the byte there begins a C1 control.
std::size_t keptUpTo(std::string_view bytes, std::size_t i, bool& c1) {
  const std::size_t size = bytes.size();
  c1 = false;
  for (;;) {
    while (i < size && isPrintableAscii(bytes[i])) ++i;
    if (i == size || static_cast<unsigned char>(bytes[i]) < 0x80) return i;
    const std::size_t length = sequenceLength(bytes, i);
    if (length == 0) return i;
    if (isC1(bytes, i, length)) {
      c1 = true;
      return i;
    }
    i += length;
  }
}

// Writes "\x" and the byte in two upper-case hexadecimal digits at to;
// where the escape ends.
char* hexEscape(char* to, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  to[0] = '\\';
  to[1] = 'x';
  to[2] = digits[byte >> 4];
  to[3] = digits[byte & 15];
  return to + 4;
}

// The shown text, gathered in a buffer on the stack and appended to the
// result when the buffer is full, so that the short pieces of a text with
// many escapes do not cost a call to the string each.
class shownText {
public:
  explicit shownText(std::string& out) : m_out(out) {}

  void append(const char* bytes, std::size_t length) {
    if (length > sizeof m_buffer - m_used) {
      flush();
      if (length > sizeof m_buffer) {
        m_out.append(bytes, length);
        return;
      }
    }
    for (std::size_t k = 0; k < length; ++k) m_buffer[m_used + k] = bytes[k];
    m_used += length;
  }

  void flush() {
    m_out.append(m_buffer, m_used);
    m_used = 0;
  }

private:
  std::string& m_out;
  char m_buffer[256];
  std::size_t m_used = 0;
};

}  // namespace

namespace {

// Hands on the shown text of the bytes from i on, where a byte to escape
// stands (c1 tells whether it begins a C1 control), piece by piece to
// emit(piece, length).
template <class Emit>
void emitFrom(std::string_view bytes, std::size_t i, bool c1, Emit&& emit) {
  const std::size_t size = bytes.size();
  do {
    // The byte at i is escaped (both bytes of a C1 control), then the bytes
    // that stay after it are taken together.
    char escape[8] = {'\\'};
    char* end = escape + 2;
    switch (bytes[i]) {
      case '\n': escape[1] = 'n'; break;
      case '\t': escape[1] = 't'; break;
      case '\r': escape[1] = 'r'; break;
      case '\0': escape[1] = '0'; break;
      default:
        end = hexEscape(escape, static_cast<unsigned char>(bytes[i]));
        if (c1) end = hexEscape(end, static_cast<unsigned char>(bytes[++i]));
        break;
    }
    emit(escape, static_cast<std::size_t>(end - escape));
    const std::size_t start = ++i;
    i = keptUpTo(bytes, start, c1);
    if (i > start) emit(bytes.data() + start, i - start);
  } while (i < size);
}

}  // namespace

std::string escapedText(std::string_view bytes) {
  bool c1 = false;
  const std::size_t i = keptUpTo(bytes, 0, c1);
  // Most texts need no escape.
  if (i == bytes.size()) return std::string(bytes);
  // The buffer gathers the pieces, so a short text is appended to out
  // once, which then takes no more room than it needs.
  std::string out;
  shownText shown(out);
  shown.append(bytes.data(), i);
  emitFrom(bytes, i, c1,
           [&shown](const char* piece, std::size_t length) { shown.append(piece, length); });
  shown.flush();
  return out;
}

void writeEscapedText(std::string_view bytes,
                      void (*write)(void* context, const char* piece, std::size_t length),
                      void* context) {
  bool c1 = false;
  const std::size_t i = keptUpTo(bytes, 0, c1);
  if (i > 0) write(context, bytes.data(), i);
  if (i == bytes.size()) return;
  emitFrom(bytes, i, c1, [write, context](const char* piece, std::size_t length) {
    write(context, piece, length);
  });
}

textString escapedText(const textString& text) {
  if (text.length() == 0) return textString();
  const std::string_view bytes(text.text(), static_cast<std::size_t>(text.length()));
  bool c1 = false;
  if (keptUpTo(bytes, 0, c1) == bytes.size()) return text;
  return textString(escapedText(bytes).c_str());
}
