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

void appendHex(std::string& out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  const char escaped[] = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
  out.append(escaped, sizeof escaped);
}

}  // namespace

std::string escapedText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // The bytes that stay, appended together: printable ASCII, and UTF-8
    // sequences that are well-formed and no C1 control.
    const std::size_t start = i;
    bool c1 = false;
    for (;;) {
      while (i < size && isPrintableAscii(bytes[i])) ++i;
      if (i == size || static_cast<unsigned char>(bytes[i]) < 0x80) break;
      const std::size_t length = sequenceLength(bytes, i);
      if (length == 0) break;
      c1 = isC1(bytes, i, length);
      if (c1) break;
      i += length;
    }
    out.append(bytes.data() + start, i - start);
    if (i == size) break;
    // The byte at i is escaped (both bytes of a C1 control).
    switch (bytes[i]) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        appendHex(out, static_cast<unsigned char>(bytes[i]));
        if (c1) appendHex(out, static_cast<unsigned char>(bytes[++i]));
        break;
    }
    ++i;
  }
  return out;
}

textString escapedText(const textString& text) {
  if (text.length() == 0) return textString();
  return textString(
      escapedText(std::string_view(text.text(), static_cast<std::size_t>(text.length())))
          .c_str());
}
