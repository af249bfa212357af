#include "escapedText.h"

namespace {

// Whether the byte is written as an escape of its own.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// Whether the bytes from i on begin with a C1 control in UTF-8.
bool isC1Pair(std::string_view bytes, std::size_t i) {
  return i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i]) == 0xc2 &&
         static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(bytes[i + 1]) <= 0x9f;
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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isControl(byte)) {
          appendHex(out, byte);
        } else if (isC1Pair(bytes, i)) {
          appendHex(out, byte);
          appendHex(out, static_cast<unsigned char>(bytes[++i]));
        } else {
          out += c;
        }
        break;
      }
    }
  }
  return out;
}

textString escapedText(const textString& text) {
  if (text.length() == 0) return textString();
  return textString(
      escapedText(std::string_view(text.text(), static_cast<std::size_t>(text.length())))
          .c_str());
}
