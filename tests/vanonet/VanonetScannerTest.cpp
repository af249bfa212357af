#include "VanonetScanner.h"

#include "Cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The scanner drops the quotes of a string token and the brackets of a
// bracketed expression token; it leaves every other token and everything
// inside the delimiters as it is.
TEST(VanonetScanner, DropsDelimitersOfStringsAndExpressions) {
  VanonetScanner scanner;
  ASSERT_EQ(scanner.compileTokens(
                R"($WORD : 1 = "a-z" {"a-z"}.)"
                R"($LLSTRING : 1002 = "\"" {(INTERNAL | "#"")} "\"".)"
                R"($INTERNAL : 1003 = "\\" "$CHAR$".)"
                R"($EXPRESSION : 23 = "[" {"#]"} "]"..)"),
            1);
  Cache source(1024);
  const char* text = R"(word "a \" b" [x + "y"] "")";
  ASSERT_EQ(source.setText(text), 1);
  scanner.attach(&source);
  EXPECT_EQ(scanner.matchTokenClass("WORD"), 1);
  EXPECT_EQ(scanner.token(0)->text, "word");
  EXPECT_EQ(scanner.matchTokenClass("LLSTRING"), 1002);
  EXPECT_EQ(scanner.token(0)->text, R"(a \" b)");
  EXPECT_EQ(scanner.matchTokenClass("EXPRESSION"), 23);
  EXPECT_EQ(scanner.token(0)->text, R"(x + "y")");
  EXPECT_EQ(scanner.matchTokenClass("LLSTRING"), 1002);
  EXPECT_EQ(scanner.token(0)->text, "");
  source.detachText();
}

}  // namespace
