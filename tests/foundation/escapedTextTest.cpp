#include "escapedText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The pieces that writeEscapedText hands out, put together; none is empty.
std::string piecesOf(const std::string& bytes) {
  std::string joined;
  writeEscapedText(
      bytes,
      [](void* context, const char* piece, std::size_t length) {
        EXPECT_GT(length, 0u);
        static_cast<std::string*>(context)->append(piece, length);
      },
      &joined);
  return joined;
}

// What a text from outside becomes in a message line: no byte of it can act
// on the terminal that shows the line, and whatever else it holds stays.
TEST(escapedText, ControlsAndBytesThatAreNoUtf8AreWrittenAsEscapes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"plain text, 0-9 ~!", "plain text, 0-9 ~!"},
      // Line ends, tab and the zero byte by name.
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("a\0b", 3), "a\\0b"},
      // Every other control byte below 0x20, and DEL, in upper-case hex.
      {"\x01\x07\x0b\x0c\x1b\x1f\x7f", "\\x01\\x07\\x0B\\x0C\\x1B\\x1F\\x7F"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      // The C1 controls in UTF-8: both bytes of C2 80 to C2 9F.
      {"\xc2\x80", "\\xC2\\x80"},
      {"a\xc2\x9b" "2Jb", "a\\xC2\\x9B2Jb"},
      {"\xc2\x9d" "0;t\xc2\x9c", "\\xC2\\x9D0;t\\xC2\\x9C"},
      {"\xc2\x9f", "\\xC2\\x9F"},
      // A C1 control after text that stays, and text that stays after it.
      {"\xc3\xa4\xc2\x9b\xc3\xa4", "\xc3\xa4\\xC2\\x9B\xc3\xa4"},
      {"\xe2\x82\xac\x1b[2J", "\xe2\x82\xac\\x1B[2J"},
      // Well-formed UTF-8 stays: 2, 3 and 4 bytes, at the edges of the
      // standard's table (U+00A0 just after C1, U+07FF, U+0800, U+D7FF just
      // before the surrogates, U+E000 just after, U+FFFF, U+10000, U+10FFFF).
      {"\xc2\xa0\xc3\xa4\xdf\xbf", "\xc2\xa0\xc3\xa4\xdf\xbf"},
      {"\xe0\xa0\x80\xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
       "\xe0\xa0\x80\xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
      {"\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // Every byte that is part of no well-formed sequence, each in hex.
      // A lone continuation byte (a lone 9B reads as CSI in an 8-bit mode).
      {"\x9b", "\\x9B"},
      {"a\x9b" "2Jb", "a\\x9B2Jb"},
      {"\x80\xbf\xa0", "\\x80\\xBF\\xA0"},
      {"\xc3\xa4\xa4", "\xc3\xa4\\xA4"},
      // Latin-1 text.
      {"caf\xe9", "caf\\xE9"},
      {"cr\xe8me br\xfbl\xe9" "e", "cr\\xE8me br\\xFBl\\xE9e"},
      // Overlong forms: C0 and C1 lead none, E0 80-9F and F0 80-8F neither.
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xc1\x9b", "\\xC1\\x9B"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"},
      {"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
      {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
      // Surrogates: ED A0-BF.
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xed\xbf\xbf", "\\xED\\xBF\\xBF"},
      // Above U+10FFFF: F4 90-BF, and F5 to FF, which lead nothing.
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
      {"\xfe\xff", "\\xFE\\xFF"},
      // Cut short by the end of the text.
      {"\xc2", "\\xC2"},
      {"x\xc3", "x\\xC3"},
      {"ab\xe2\x82", "ab\\xE2\\x82"},
      {"\xf0\x9f\x98", "\\xF0\\x9F\\x98"},
      // Cut short by another byte, which is read again as it is.
      {"\xe2\x82" "A", "\\xE2\\x82" "A"},
      {"\xc2\x41", "\\xC2" "A"},
      {"\xe2\xc3\xa4", "\\xE2\xc3\xa4"},
      {"\xf0\x9f\x98\x1b", "\\xF0\\x9F\\x98\\x1B"},
      {"\xc2\xc2\x9b", "\\xC2\\xC2\\x9B"},
      {"\xc2\x1b", "\\xC2\\x1B"},
      {"\xe1\x80\xe2\x82\xac", "\\xE1\\x80\xe2\x82\xac"},
      // The backslash is not escaped.
      {"a\\b\\x1B\\n", "a\\b\\x1B\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escapedText(c.bytes), c.shown);
    // Escaping what was escaped changes nothing.
    EXPECT_EQ(escapedText(escapedText(c.bytes)), c.shown);
    // The string class gives the same (it holds no zero byte).
    if (c.bytes.find('\0') == std::string::npos) {
      const textString shown = escapedText(textString(c.bytes.c_str()));
      EXPECT_EQ(shown.length() ? std::string(shown.text()) : std::string(), c.shown);
    }
    // So do the pieces handed out without memory, put together.
    EXPECT_EQ(piecesOf(c.bytes), c.shown);
  }
}

// A long text is shown as its pieces are, whatever their lengths: runs that
// stay, long and short, between escapes, at every offset.
TEST(escapedText, ALongTextIsShownPieceByPiece) {
  const struct {
    const char* bytes;
    const char* shown;
  } pieces[] = {
      {"\x1b", "\\x1B"},         {"\n", "\\n"},
      {"\xc2\x9b", "\\xC2\\x9B"}, {"a\x9b", "a\\x9B"},
      {"\xe9", "\\xE9"},         {"\xc3\xa4", "\xc3\xa4"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  std::string bytes;
  std::string shown;
  for (int i = 0; i < 3000; ++i) {
    const std::string run(static_cast<std::size_t>(i * 7 % 601), 'x');
    const auto& piece = pieces[i % (sizeof pieces / sizeof pieces[0])];
    bytes += run + piece.bytes;
    shown += run + piece.shown;
  }
  EXPECT_TRUE(escapedText(bytes) == shown);
  EXPECT_TRUE(escapedText(shown) == shown);
  EXPECT_TRUE(std::string(escapedText(textString(bytes.c_str())).text()) == shown);
  EXPECT_TRUE(piecesOf(bytes) == shown);
}

// Every code point that is no control (C0, DEL or C1), written in UTF-8,
// stays; and a byte on its own stays only when it is printable ASCII.
TEST(escapedText, EveryCharacterButTheControlsStaysAndNoLoneByteButPrintableAscii) {
  std::string text;
  text.reserve(4 * 0x110000);
  for (char32_t c = 0x20; c <= 0x10ffff; ++c) {
    if (c == 0x7f) c = 0xa0;
    if (c == 0xd800) c = 0xe000;
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xc0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xe0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      text += static_cast<char>(0xf0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  EXPECT_TRUE(escapedText(text) == text);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string bytes(1, static_cast<char>(byte));
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
    const std::string named = byte == '\n'   ? "\\n"
                              : byte == '\t' ? "\\t"
                              : byte == '\r' ? "\\r"
                              : byte == 0     ? "\\0"
                                              : hex;
    EXPECT_EQ(escapedText(bytes), byte >= 0x20 && byte < 0x7f ? bytes : named) << byte;
  }
}

}  // namespace
