#include "Cache.h"
#include "exprLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A scanner over a text in memory.
struct scanning {
  explicit scanning(const char* definition) : source(1024) {
    compiled = lexer.compileTokens(definition);
  }
  void over(const std::string& text) {
    input = text;
    source.setText(input.c_str());
    lexer.attach(&source);
  }
  // The text of the accepted token, or "<none>" when the class does not
  // match.
  std::string take(const char* name) {
    if (!lexer.matchTokenClass(name)) return "<none>";
    return lexer.token(0)->text;
  }
  std::string input;
  Cache source;
  exprLexer lexer;
  int compiled = 0;
};

const char* const words =
    "$COMMENT : 0 = \"%\" {\"$CHAR$\"}."
    "$IF : 1 = \"if\"."
    "$ID : 2 = LETTER {LETTER | DIGIT | \"_\"}."
    "$NUMBER : 3 = [\"\\-\"] DIGIT {DIGIT} [\".\" DIGIT {DIGIT}]."
    "$STRING : 4 = \"\\\"\" {(ESCAPE | \"#\"\")} \"\\\"\"."
    "$ESCAPE : 5 = \"\\\\\" \"$CHAR$\"."
    "$ARROW : 6 = \"\\->\"."
    "$DASH : 7 = \"\\-\"."
    "DIGIT = \"0-9\"."
    "LETTER = \"a-z\" | \"A-Z\"..";

} // namespace

TEST(exprLexer, FirstMatchingClassWinsWithoutWordEnd) {
  scanning s(words);
  ASSERT_EQ(s.compiled, 1);
  s.over("iffy");
  EXPECT_EQ(s.take("IF"), "if");
  EXPECT_EQ(s.take("ID"), "fy");
  s.over("iffy");
  // Asking for the identifier first does not help: the keyword wins.
  EXPECT_EQ(s.take("ID"), "<none>");
  EXPECT_EQ(s.source.getPosition(), 0);
}

TEST(exprLexer, TokenOfAnotherClassIsNotConsumed) {
  scanning s(words);
  s.over("  abc 12");
  EXPECT_EQ(s.take("NUMBER"), "<none>");
  EXPECT_EQ(s.lexer.token(0), nullptr);
  EXPECT_EQ(s.take("ID"), "abc");
  EXPECT_EQ(s.take("ID"), "<none>");
  EXPECT_EQ(s.take("NUMBER"), "12");
  EXPECT_EQ(s.lexer.token(0)->code, 3);
  EXPECT_EQ(s.take("NUMBER"), "<none>");
}

TEST(exprLexer, UnknownClassNeverMatchesButCommentsArePassed) {
  scanning s(words);
  s.over("% note\nabc");
  EXPECT_EQ(s.take("NOSUCH"), "<none>");
  EXPECT_EQ(s.take("DIGIT"), "<none>"); // a rule, not a class
  EXPECT_EQ(s.source.getPosition(), 6);
  EXPECT_EQ(s.take("ID"), "abc");
}

TEST(exprLexer, CommentsEndBelowCode32AndManyArePassedInOneCall) {
  scanning s(words);
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "% comment line " + std::to_string(i) + "\n";
  s.over(many + "x");
  EXPECT_EQ(s.take("ID"), "x");
  // A tab ends a comment: what follows is scanned as tokens.
  s.over("% note\tword");
  EXPECT_EQ(s.take("ID"), "word");
  // So do bytes of 128 and above.
  s.over("% caf\xc3\xa9 rest");
  EXPECT_EQ(s.take("ID"), "<none>");
  EXPECT_EQ(s.source.getPosition(), 5);
}

TEST(exprLexer, CommentOfAnyLengthIsPassedOver) {
  scanning s(words);
  s.over("%" + std::string(300000, 'c') + "\n42");
  EXPECT_EQ(s.take("NUMBER"), "42");
}

TEST(exprLexer, NumbersAndStringsStopAtTheRightPlace) {
  struct row {
    const char* input;
    const char* cls;
    const char* text; // "<none>" when the class does not match
    int positionAfter;
  };
  const std::vector<row> rows = {
      {"12.5", "NUMBER", "12.5", 4},
      {"-7", "NUMBER", "-7", 2},
      // "." matched, the digit after it did not: the class failed and the
      // position went back to the 1.
      {"1.x", "NUMBER", "<none>", 0},
      {"\"a\\\"b\" rest", "STRING", "\"a\\\"b\"", 6},
      // An unterminated string stops at the end instead of matching it.
      {"\"abc", "STRING", "<none>", 0},
      {"\"abc\\", "STRING", "<none>", 0},
      {"->", "ARROW", "->", 2},
      {"-x", "DASH", "-", 1},
      {"", "ID", "<none>", 0},
      {"   ", "ID", "<none>", 0},
  };
  for (const row& r : rows) {
    scanning s(words);
    s.over(r.input);
    EXPECT_EQ(s.take(r.cls), r.text) << r.input;
    EXPECT_EQ(s.source.getPosition(), r.positionAfter) << r.input;
  }
}

TEST(exprLexer, ScanTokenGivesCodeOrMinusOne) {
  scanning s(words);
  s.over(" \t\r\n?");
  EXPECT_EQ(s.lexer.scanToken(), -1);
  EXPECT_EQ(s.source.getPosition(), 4);
  s.over("abc");
  EXPECT_EQ(s.lexer.scanToken(), 2);
  EXPECT_EQ(s.lexer.tokenText(), "abc");
  EXPECT_EQ(s.source.getPosition(), 3);
}

TEST(exprLexer, HistoryIsNewestFirstAndEmptiedByAttach) {
  scanning s(words);
  s.over("a b c");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.lexer.matchTokenClass("ID"));
  EXPECT_EQ(s.lexer.token(0)->text, "c");
  EXPECT_EQ(s.lexer.token(2)->text, "a");
  EXPECT_EQ(s.lexer.token(3), nullptr);
  EXPECT_EQ(s.lexer.token(-1), nullptr);
  s.lexer.attach(&s.source);
  EXPECT_EQ(s.lexer.token(0), nullptr);
  s.lexer.detach();
  EXPECT_EQ(s.lexer.token(0), nullptr);
}

TEST(exprLexer, HistoryKeepsTheMostRecentTokensOfALongInput) {
  scanning s(words);
  std::string text;
  for (int i = 0; i < 1000; ++i) text.append("t").append(std::to_string(i)).append(" ");
  s.over(text);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(s.lexer.matchTokenClass("ID"));
  EXPECT_EQ(s.lexer.token(0)->text, "t999");
  const int last = exprLexer::historySize - 1;
  EXPECT_EQ(s.lexer.token(last)->text, std::string("t").append(std::to_string(999 - last)));
  EXPECT_EQ(s.lexer.token(last + 1), nullptr);
}

TEST(exprLexer, LongTokensAreKeptWhole) {
  scanning s(words);
  const std::string name(100000, 'n');
  const std::string value = "\"" + std::string(5000, 'v') + "\\\"" + std::string(200, 'w') + "\"";
  s.over(name + " " + value);
  EXPECT_EQ(s.take("ID"), name);
  EXPECT_EQ(s.take("STRING"), value);
}

TEST(exprLexer, CharactersAreComparedAsSignedBytes) {
  // A range over signed bytes: bytes of 128 and above are below every
  // letter; "$CHAR$" takes only 32 to 127.
  scanning s("$ANY : 1 = \"$CHAR$\" {\"$CHAR$\"}.$NOTQ : 2 = \"#q\".$LOW : 3 = \"\\\x01-z\"..");
  ASSERT_EQ(s.compiled, 1);
  s.over("ab\xe9");
  EXPECT_EQ(s.take("ANY"), "ab");
  EXPECT_EQ(s.take("LOW"), "<none>");
  // A negation takes any byte but its own character and the end.
  EXPECT_EQ(s.take("NOTQ"), "\xe9");
  EXPECT_EQ(s.take("NOTQ"), "<none>");
  s.over("q");
  EXPECT_EQ(s.take("NOTQ"), "<none>");
}

TEST(exprLexer, LiteralMarksAndEscapes) {
  struct row {
    const char* literal; // as written in a token rule
    const char* input;
    const char* text;
  };
  const std::vector<row> rows = {
      {"\"0-9\"", "7", "7"},
      {"\"0-9\"", "a", "<none>"},
      {"\"#)\"", "x", "x"},
      {"\"#)\"", ")", "<none>"},
      {"\"#\"\"", "\"", "<none>"},
      {"\"#\"\"", "a", "a"},
      {"\"\\-\"", "-", "-"},
      {"\"\\\"\"", "\"", "\""},
      {"\"\\\\\"", "\\", "\\"},
      {"\"a\\-b\"", "a-b", "a-b"},
      {"\"\"", "zzz", ""},
  };
  for (const row& r : rows) {
    const std::string definition = std::string("$T : 5 = ") + r.literal + "..";
    scanning s(definition.c_str());
    ASSERT_EQ(s.compiled, 1) << definition;
    s.over(r.input);
    EXPECT_EQ(s.take("T"), r.text) << definition << " on " << r.input;
  }
}

TEST(exprLexer, AlternativesAreChosenByTheirFirstElementOnly) {
  // After "a" matched, the failing "b" fails the whole class: "a" "c" is
  // never tried. An alternative after an option is never tried either.
  scanning s("$T : 1 = \"a\" \"b\" | \"a\" \"c\".$U : 2 = [\"x\"] | \"y\"..");
  ASSERT_EQ(s.compiled, 1);
  s.over("ac");
  EXPECT_EQ(s.take("T"), "<none>");
  s.over("y");
  EXPECT_EQ(s.take("U"), "");
  EXPECT_EQ(s.source.getPosition(), 0);
}

TEST(exprLexer, FailedReferenceKeepsWhatItRead) {
  // R reads "p" and fails on "r"; the alternative "q" then goes on from
  // after the "p".
  scanning s("$T : 1 = (R | \"q\").R = \"p\" \"r\"..");
  ASSERT_EQ(s.compiled, 1);
  s.over("pq");
  EXPECT_EQ(s.take("T"), "pq");
}

TEST(exprLexer, SpecificationNotation) {
  struct row {
    const char* definition;
    int compiles;
  };
  const std::vector<row> rows = {
      {"$A : 1 = \"a\"..", 1},
      {"  $A : 1 = \"a\" .  .", 1},
      {"$A : 1 = \"a\".", 0},           // no closing "."
      {"$A: 1 = \"a\"..", 0},           // ":" taken as the character after the name
      {"$A :1= \"a\"..", 1},
      {"$A : 1\r= \"a\"..", 0},         // only space, tab or line feed after the code
      {"$A : 1 = B..", 0},              // B is never defined
      {"$A : 1 = B.B = \"b\"..", 1},
      {"$A : 1 = \"a\" <1>..", 0},      // token rules have no actions
      {"$A : 1 = $B.$B : 2 = \"b\"..", 0},
      {"$A : 1 = \"a..", 0},            // the text ends inside a literal
      {"$A : 1 = (\"a\"..", 0},
      {"$A : 1 = \"a\"\r..", 0},
      {"a = \"a\"..", 0},
      {"$A : 1 = \"a\". junk", 0},
      {"$A : 1 = \"a\"..junk", 1},      // nothing after the end is read
      {"", 0},
  };
  for (const row& r : rows) {
    exprLexer lexer;
    EXPECT_EQ(lexer.compileTokens(r.definition), r.compiles) << r.definition;
  }
  exprLexer lexer;
  EXPECT_EQ(lexer.compileTokens(nullptr), 0);
}

TEST(exprLexer, NamesAndLiteralsBeyond127CharactersFailWithoutOverflow) {
  const std::string longName(128, 'N');
  const std::string okName(127, 'N');
  exprLexer lexer;
  EXPECT_EQ(lexer.compileTokens(("$" + okName + " : 1 = \"a\"..").c_str()), 1);
  EXPECT_EQ(lexer.compileTokens(("$" + longName + " : 1 = \"a\"..").c_str()), 0);
  EXPECT_EQ(lexer.compileTokens(("$A : 1 = \"" + std::string(127, 'x') + "\"..").c_str()), 1);
  EXPECT_EQ(lexer.compileTokens(("$A : 1 = \"" + std::string(5000, 'x') + "\"..").c_str()), 0);
}

TEST(exprLexer, FailedSpecificationRecognisesNothing) {
  scanning s("$A : 1 = \"a\"");
  EXPECT_EQ(s.compiled, 0);
  s.over("a");
  EXPECT_EQ(s.lexer.scanToken(), -1);
  EXPECT_EQ(s.take("A"), "<none>");
}

TEST(exprLexer, CompiledSpecificationIsSharedAndRecompileEmptiesHistory) {
  scanning a(words), b(words);
  EXPECT_EQ(a.lexer.specification(), b.lexer.specification());
  a.over("x");
  ASSERT_TRUE(a.lexer.matchTokenClass("ID"));
  a.lexer.compileTokens(words);
  EXPECT_EQ(a.lexer.token(0), nullptr);
}

TEST(exprLexer, WithoutSourceNothingMatches) {
  exprLexer lexer;
  lexer.compileTokens(words);
  EXPECT_EQ(lexer.scanToken(), -1);
  EXPECT_EQ(lexer.matchTokenClass("ID"), 0);
}

namespace {

// Drops the quotes of strings, reads the character after an escape from the
// source and refuses the identifier "no".
class rewritingScanner : public exprLexer {
public:
  int accept(int code) override {
    if (code == 4) {
      std::string& text = tokenText();
      text = text.substr(1, text.size() - 2);
    } else if (code == 5) {
      tokenText().push_back(getSource()->nextChar());
    } else if (code == 2 && tokenText() == "no") {
      return 0;
    }
    return code;
  }
};

} // namespace

TEST(exprLexer, AcceptRewritesTheStoredTextAndMayReadOn) {
  rewritingScanner lexer;
  ASSERT_EQ(lexer.compileTokens(words), 1);
  Cache source(1024);
  source.setText("\"quoted\" \\ab no");
  lexer.attach(&source);
  ASSERT_EQ(lexer.matchTokenClass("STRING"), 4);
  EXPECT_EQ(lexer.token(0)->text, "quoted");
  ASSERT_EQ(lexer.matchTokenClass("ESCAPE"), 5);
  EXPECT_EQ(lexer.token(0)->text, "\\ab");
  // A refused token is still stored; the result passes accept's value on.
  EXPECT_EQ(lexer.matchTokenClass("ID"), 0);
  EXPECT_EQ(lexer.token(0)->text, "no");
  EXPECT_EQ(lexer.token(1)->text, "\\ab");
}

TEST(exprLexer, RewrittenTextIsNotReusedForTheNextScan) {
  rewritingScanner lexer;
  lexer.compileTokens(words);
  Cache source(1024);
  source.setText("\"s\"");
  lexer.attach(&source);
  ASSERT_EQ(lexer.scanToken(), 4);
  lexer.tokenText() = "changed";
  source.setPosition(0);
  ASSERT_EQ(lexer.scanToken(), 4);
  EXPECT_EQ(lexer.tokenText(), "\"s\"");
}
