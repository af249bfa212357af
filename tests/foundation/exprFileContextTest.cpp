#include "exprFileContext.h"

#include "temporaryFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class exprFileContextTest : public temporaryFiles {
protected:
  exprFileContextTest() : temporaryFiles("fileContextTest") {}
};

// The line of the offset and the bytes from 6 before it to 16 after it,
// written on one line, whatever they are, with no byte that a terminal
// takes for a command.
TEST_F(exprFileContextTest, TheLineAndTheBytesAroundTheOffset) {
  struct Case {
    std::string bytes;
    long position;
    int line;
    std::string dump;
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  const Case cases[] = {
      {letters, 10, 1, "efghijklmnopqrstuvwxyz"},
      // Cut at the start and at the end of the file.
      {letters, 2, 1, "abcdefghijklmnopqr"},
      {letters, 30, 1, "yz0123456789"},
      {letters, 36, 1, "456789"},
      // Line feeds before the offset count; the ones after it do not.
      {"a\nb\r\nc\td\n\ne", 6, 3, "a\\nb\\r\\nc\\td\\n\\ne"},
      {"a\nb\r\nc\td\n\ne", 0, 1, "a\\nb\\r\\nc\\td\\n\\ne"},
      // A zero byte is no end.
      {std::string("vertex 1 \0 vertex 2 }", 21), 9, 1, "tex 1 \\0 vertex 2 }"},
      {std::string("\0\0\n\0", 4), 3, 2, "\\0\\0\\n\\0"},
      // Every other control byte, and DEL, as "\x" and two upper-case hex
      // digits; UTF-8 text stays, and a byte that is part of none is in hex.
      {"a\x1b]0;t\x07\x01\x1f\x7f\x0b\x0c \x80\xc3\xa4\xff~", 0, 1,
       "a\\x1B]0;t\\x07\\x01\\x1F\\x7F\\x0B\\x0C \\x80\xc3\xa4"},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 un caf\xe9", 0, 1,
       "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80 un caf"},
      {"un caf\xe9 cr\xe8me", 0, 1, "un caf\\xE9 cr\\xE8me"},
      // Both bytes of a C1 control in UTF-8 (C2 80 to C2 9F) in hex.
      {"a\xc2\x9b" "2J\xc2\xa0", 0, 1, "a\\xC2\\x9B2J\xc2\xa0"},
      // A window that begins inside a sequence shows the bytes of it that
      // it holds in hex: the 9B of a C1 control is no CSI of its own.
      {"abcdef\xc2\x9b" "ghijklmnopqrstuvwxyz", 13, 1, "\\x9Bghijklmnopqrstuvwxyz"},
      {"ab\xe2\x82\xac" "cdefghijklmnopqrst", 9, 1, "\\x82\\xACcdefghijklmnopqrst"},
      // And so does one that ends inside a sequence.
      {"0123456789abcd\xf0\x9f\x98\x80x", 0, 1, "0123456789abcd\\xF0\\x9F"},
      // Past the first block of the reading.
      {std::string(70000, '\n') + "xyz", 70001, 70001, "\\n\\n\\n\\n\\nxyz"},
  };
  for (const Case& c : cases) {
    const std::string file = write("f", c.bytes);
    std::string dump = "left over";
    EXPECT_EQ(exprFileContext(file.c_str(), c.position, 6, 16, dump), c.line)
        << c.position;
    EXPECT_EQ(dump, c.dump) << c.position;
  }
}

TEST_F(exprFileContextTest, AFileThatCannotBeReadGivesLineOneAndNoDump) {
  std::string dump = "left over";
  EXPECT_EQ(exprFileContext((dir_ / "none").string().c_str(), 0, 6, 16, dump), 1);
  EXPECT_EQ(dump, "");
  EXPECT_EQ(exprFileContext(nullptr, 0, 6, 16, dump), 1);
  EXPECT_EQ(dump, "");
  EXPECT_EQ(exprFileContext(dir_.string().c_str(), 0, 6, 16, dump), 1);
  EXPECT_EQ(dump, "");
}

}  // namespace
