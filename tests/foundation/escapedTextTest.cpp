#include "escapedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a text from outside becomes in a message line: no byte of it can act
// on the terminal that shows the line, and whatever else it holds stays.
TEST(escapedText, ControlBytesAreWrittenAsEscapesAndEverythingElseStays) {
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
      // A C2 that begins no such pair stays, and so does the byte after it.
      {"\xc2", "\xc2"},
      {"x\xc2", "x\xc2"},
      {"\xc2\x41", "\xc2\x41"},
      {"\xc2\xa0", "\xc2\xa0"},
      {"\xc2\xc2\x9b", "\xc2\\xC2\\x9B"},
      {"\xc2\x1b", "\xc2\\x1B"},
      // Other bytes from 0x80 up stay: UTF-8 text, and lone bytes.
      {"\xc3\xa4\xe2\x82\xac", "\xc3\xa4\xe2\x82\xac"},
      {"\x80\x9b\xa0\xff", "\x80\x9b\xa0\xff"},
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
  }
}

}  // namespace
