/*
 * Tests textString's value rules. A string is either the empty form (null text, length 0) or a
 * zero-terminated text without inner zeros, and expectWellFormed checks this after the operations
 * that produce strings. The tests cover number formatting, byte-wise unsigned comparisons that
 * return int 0 or 1, concatenation, and copy, move, swap and assignment. They also cover
 * substrings with an inclusive end, find, indexing that refers to the first character when out of
 * range, replacement, "*" and "?" wildcards, and a stream format of the length, a blank, then the
 * characters.
 */
#include "textString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The empty form has a null text, so its length is tested before the text is read.
std::string str(const textString& s) {
  return s.length() == 0 ? std::string() : std::string(s.text(), static_cast<std::size_t>(s.length()));
}

// Every string is either the empty form (null text, length 0) or a
// zero-terminated text of its length with no zero byte inside.
void expectWellFormed(const textString& s) {
  if (s.length() == 0) {
    EXPECT_EQ(s.text(), nullptr);
  } else {
    ASSERT_NE(s.text(), nullptr);
    // strlen equal to length shows that the terminator sits at the end and that no zero byte lies
    // inside.
    EXPECT_EQ(std::strlen(s.text()), static_cast<std::size_t>(s.length()));
  }
}

}  // namespace

TEST(TextString, EmptyFormsAreNullTextAndEqualOnlyToEachOther) {
  // Five routes to the empty form: default, "", a null pointer, the '\0' character, and a
  // substring whose start 2 lies past its end 1.
  const textString forms[] = {textString(), textString(""), textString(static_cast<const char*>(nullptr)),
                              textString('\0'), textString("abc").substring(2, 1)};
  for (const textString& s : forms) {
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.text(), nullptr);
    // Comparison operators return int 1 or 0, not bool.
    EXPECT_EQ(s == textString(), 1);
    EXPECT_EQ(s != textString(), 0);
    EXPECT_EQ(s == textString("a"), 0);
    EXPECT_EQ(textString("a") == s, 0);
    EXPECT_EQ(s != textString("a"), 1);
  }
  textString copy(forms[0]);
  EXPECT_EQ(copy.text(), nullptr);
}

TEST(TextString, ConstructorsFormatNumbers) {
  struct Case { textString value; const char* text; };
  // Integers print in decimal and floats with six decimals. The minimum int is written as
  // -2147483647 - 1 so the literal stays an int and the int constructor is chosen. -0.0000001
  // rounds to "-0.000000" and keeps its sign.
  const Case cases[] = {
      {textString(5), "5"},
      {textString(-12L), "-12"},
      {textString(0.5f), "0.500000"},
      {textString(2.25), "2.250000"},
      {textString(static_cast<short>(-3)), "-3"},
      {textString(-2147483647 - 1), "-2147483648"},
      {textString(-0.0000001), "-0.000000"},
      {textString('x'), "x"},
      {textString("hello"), "hello"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(c.value), c.text);
    expectWellFormed(c.value);
  }
}

TEST(TextString, NumberConstructorsKeepTheWholeText) {
  textString big(1e300);
  expectWellFormed(big);
  // 1e300 is printed without an exponent. The last seven characters run from length-7 to length-1
  // because substring's end is inclusive.
  EXPECT_EQ(big.length(), 301 + 7);  // 301 digits, the point and six decimals
  EXPECT_EQ(big.substring(big.length() - 7, big.length() - 1), textString(".000000"));
  textString max(DBL_MAX);
  EXPECT_EQ(max.length(), 309 + 7);
  EXPECT_EQ(str(textString(-DBL_MAX)).substr(0, 4), "-179");
}

TEST(TextString, ComparisonsAreByteWiseAndUnsigned) {
  struct Case { const char* a; const char* b; int less; int greater; int equal; };
  // "B" (0x42) is below "a" (0x61), a prefix is below a longer text, and the empty string is below
  // any text.
  const Case cases[] = {
      {"abc", "abd", 1, 0, 0},
      {"abc", "abc", 0, 0, 1},
      {"ab", "abc", 1, 0, 0},
      {"", "a", 1, 0, 0},
      {"", "", 0, 0, 1},
      {"B", "a", 1, 0, 0},
      {"\xe9", "z", 0, 1, 0},  // characters compare as unsigned values
  };
  for (const Case& c : cases) {
    textString a(c.a), b(c.b);
    EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
    EXPECT_EQ(a > b, c.greater) << c.a << " > " << c.b;
    // Swapping the operands swaps the less and greater results.
    EXPECT_EQ(b < a, c.greater);
    EXPECT_EQ(b > a, c.less);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, 1 - c.equal);
  }
}

TEST(TextString, ConcatenationAndAssignment) {
  textString abc("abc"), empty;
  EXPECT_EQ(str(abc + empty), "abc");
  EXPECT_EQ(str(empty + abc), "abc");
  // Joining two empty strings stays in the empty form.
  EXPECT_EQ((empty + empty).text(), nullptr);
  EXPECT_EQ(str(abc + textString("de")), "abcde");
  textString s("x");
  s += textString("y");
  s += empty;
  (s += textString("z")) += textString("!");
  EXPECT_EQ(str(s), "xyz!");

  // Copies own their characters.
  textString copy(abc);
  // operator[] gives a writable character, and the copy has its own buffer, so abc keeps "abc".
  copy[0] = 'X';
  EXPECT_EQ(str(abc), "abc");
  EXPECT_NE(copy.text(), abc.text());

  textString& self = s;
  // Self-assignment through a reference keeps the text.
  s = self;
  EXPECT_EQ(str(s), "xyz!");
  s = empty;
  EXPECT_EQ(s.text(), nullptr);
  EXPECT_EQ(s.length(), 0);

  textString moved(std::move(copy));
  EXPECT_EQ(str(moved), "Xbc");
  textString target("old");
  target = std::move(moved);
  EXPECT_EQ(str(target), "Xbc");

  // Assignment between texts of the same length and of other lengths.
  target = abc;
  EXPECT_EQ(str(target), "abc");
  // Assignment copies into a buffer distinct from the source's.
  EXPECT_NE(target.text(), abc.text());
  target = textString("de");
  EXPECT_EQ(str(target), "de");
  EXPECT_EQ(target.length(), 2);

  textString other("uvwxyz");
  target.swap(other);
  EXPECT_EQ(str(target), "uvwxyz");
  EXPECT_EQ(str(other), "de");
  // Swapping with an empty string leaves target in the empty form and hands the text to empty.
  target.swap(empty);
  EXPECT_EQ(target.text(), nullptr);
  EXPECT_EQ(str(empty), "uvwxyz");
}

TEST(TextString, Substring) {
  textString hello("hello");
  struct Case { int start, end; const char* text; };
  // The end is inclusive: {1,3} gives "ell" and {4,4} gives "o". An end past the last index, a
  // negative start, or a start after the end each give the empty form.
  const Case cases[] = {
      {1, 3, "ell"}, {0, 4, "hello"}, {4, 4, "o"}, {0, 0, "h"},
      {0, 5, ""}, {-1, 2, ""}, {2, 1, ""}, {3, 1, ""},
  };
  for (const Case& c : cases) {
    textString s = hello.substring(c.start, c.end);
    EXPECT_EQ(str(s), c.text) << c.start << ".." << c.end;
    expectWellFormed(s);
  }
  EXPECT_EQ(textString().substring(0, 0).text(), nullptr);
}

TEST(TextString, FindAndCharacterAccess) {
  textString s("a.b.c");
  // find returns the first index at or after start. A negative start searches from 0, so -5 finds
  // index 1. A start past the text returns -1, and '\0' is never found.
  EXPECT_EQ(s.find('.', 0), 1);
  EXPECT_EQ(s.find('.', 2), 3);
  EXPECT_EQ(s.find('.', 3), 3);
  EXPECT_EQ(s.find('.', 4), -1);
  EXPECT_EQ(s.find('.', 9), -1);
  EXPECT_EQ(s.find('.', -5), 1);
  EXPECT_EQ(s.find('\0', 0), -1);
  EXPECT_EQ(textString().find('a', 0), -1);

  textString abc("abc");
  EXPECT_EQ(abc.at(0), 'a');
  EXPECT_EQ(abc.at(2), 'c');
  // at returns '\0' for any index outside 0..length-1.
  EXPECT_EQ(abc.at(3), '\0');
  EXPECT_EQ(abc.at(-1), '\0');
  EXPECT_EQ(abc[2], 'c');
  // An out-of-range index refers to element 0, so writing abc[7] replaces 'a'.
  EXPECT_EQ(&abc[7], &abc[0]);
  EXPECT_EQ(&abc[-1], &abc[0]);
  abc[7] = 'z';
  EXPECT_EQ(str(abc), "zbc");
  const textString& constAbc = abc;
  EXPECT_EQ(constAbc[9], 'z');
  EXPECT_EQ(textString().at(0), '\0');
}

TEST(TextString, IndexingTheEmptyStringChangesNothing) {
  textString empty, other;
  // Writes through [] on an empty string leave it in the empty form.
  empty[0] = 'x';
  empty[5] = 'y';
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.text(), nullptr);
  // A later caller, on any empty string and any thread, still reads zero.
  EXPECT_EQ(other[0], '\0');
  EXPECT_EQ(empty[0], '\0');
  std::thread([] {
    textString e;
    e[0] = 'q';
    EXPECT_EQ(e[0], '\0');
  }).join();
  const textString constEmpty;
  EXPECT_EQ(constEmpty[3], '\0');
}

TEST(TextString, Replacement) {
  textString s("a.b");
  // replaced returns a new string and leaves s unchanged. An empty replacement deletes the
  // character, and deleting every character gives the empty form.
  EXPECT_EQ(str(s.replaced('.', '/')), "a/b");
  EXPECT_EQ(str(s.replaced('.', textString("::"))), "a::b");
  EXPECT_EQ(str(s.replaced('.', textString())), "ab");
  EXPECT_EQ(str(s.replaced('x', textString("::"))), "a.b");
  EXPECT_EQ(str(textString("...").replaced('.', textString("ab"))), "ababab");
  EXPECT_EQ(textString("...").replaced('.', textString()).text(), nullptr);
  // Replacing with '\0' deletes, since no text may hold a zero byte.
  EXPECT_EQ(str(s.replaced('.', '\0')), "ab");  // a text never holds a zero
  EXPECT_EQ(textString().replaced('.', '/').text(), nullptr);
  EXPECT_EQ(textString().replaced('.', textString("::")).text(), nullptr);
  EXPECT_EQ(str(s), "a.b");
}

TEST(TextString, WildcardMatch) {
  struct Case { const char* text; const char* pattern; int result; };
  // "*" matches a run and "?" exactly one character. "____" matches with an empty run, while "___"
  // fails because the two delimiters cannot overlap. "axcy" fails because the text must end with
  // the final "c".
  const Case cases[] = {
      {"__ID__", "__*__", 1},
      {"__displacement__", "__*__", 1},
      {"____", "__*__", 1},
      {"___", "__*__", 0},
      {"_ID__", "__*__", 0},
      {"ID", "__*__", 0},
      {"__a_b__c__", "__*__", 1},  // the run may hold the delimiter
      {"", "*", 1},
      {"", "", 1},
      {"x", "", 0},
      {"", "?", 0},
      {"a", "?", 1},
      {"ab", "?", 0},
      {"a", "a*", 0},  // a final "*" after a matched character needs one more
      {"ab", "a*", 1},
      {"abc", "a*", 1},
      {"x?c", "*?c", 1},  // the character after "*" is searched as plain text
      {"xbc", "*?c", 0},
      {"abc", "abc", 1},
      {"abc", "abd", 0},
      {"abc", "ab", 0},
      {"ab", "abc", 0},
      {"abcbd", "a*b?", 1},
      {"aXbYc", "a*b*c", 1},
      {"abc", "a*c", 1},
      {"ac", "a*c", 1},
      {"axcyc", "a*c", 1},
      {"axcy", "a*c", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textString(c.text).matches(textString(c.pattern)), c.result)
        << '"' << c.text << "\" against \"" << c.pattern << '"';
}

TEST(TextString, StreamRoundTripKeepsEveryCharacter) {
  // Blanks, tabs, carriage returns and newlines inside a text are kept, because the length, not
  // whitespace, ends a read.
  const char* texts[] = {"", "a", "hello world", " leading and trailing ", "two\nlines\n",
                         "\t tab\r\n", "12 34", "  "};
  std::stringstream stream;
  for (const char* t : texts) stream << textString(t) << '\n';
  // The empty string writes "0 ", and the '\n' follows, so the stream starts "0 \n1".
  EXPECT_EQ(stream.str().substr(0, 4), "0 \n1");
  for (const char* t : texts) {
    // Starting from "previous" shows that each read replaces the whole string.
    textString s("previous");
    ASSERT_TRUE(stream >> s) << t;
    EXPECT_EQ(str(s), t);
    expectWellFormed(s);
  }
  textString s;
  EXPECT_FALSE(stream >> s);
}

TEST(TextString, StreamWritesLengthBlankAndCharacters) {
  std::ostringstream out;
  out << textString("a b") << textString() << textString("x");
  // "3 a b" + "0 " + "1 x": no separator is needed between strings, because each length says where
  // its text ends.
  EXPECT_EQ(out.str(), "3 a b0 1 x");
  std::istringstream in(out.str());
  textString a, b, c;
  ASSERT_TRUE(in >> a >> b >> c);
  EXPECT_EQ(str(a), "a b");
  // Reading a zero length yields the empty form.
  EXPECT_EQ(b.text(), nullptr);
  EXPECT_EQ(str(c), "x");
}

TEST(TextString, BadStreamInputFailsAndKeepsTheString) {
  // Negative length, a non-digit, empty input, fewer characters than the length, no blank after
  // the length, a length beyond int, and a zero byte in the text. The explicit sizes keep the
  // embedded zero.
  const char* inputs[] = {"-1 a", "x 3 abc", "", "5 abc", "3abc", "2147483648 a", "3 a\0b"};
  const std::size_t sizes[] = {4, 7, 0, 5, 4, 12, 6};
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    std::istringstream in(std::string(inputs[i], sizes[i]));
    textString s("kept");
    in >> s;
    // Each failure sets the fail bit and leaves the string as "kept".
    EXPECT_TRUE(in.fail()) << i;
    EXPECT_EQ(str(s), "kept") << i;
  }
  // A zero length at the very end of the input is still the empty string.
  std::istringstream end("0");
  textString s("kept");
  // The missing blank after the length does not fail here.
  EXPECT_FALSE((end >> s).fail());
  EXPECT_EQ(s.text(), nullptr);
}
