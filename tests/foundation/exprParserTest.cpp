#include "Cache.h"
#include "Vanonet.h"
#include "VanonetRule.h"
#include "exprExpressionParser.h"
#include "exprLexer.h"
#include "exprParser.h"
#include "zeltoModule.h"
#include "zeltoVNGraphClassExpression.h"

#include "temporaryFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A parser that records the actions it passes and the newest token text at
// each, and that can be told to stop or throw at an action.
class recordingParser : public exprParser {
public:
  recordingParser(const char* grammar, const char* tokens)
      : exprParser(&m_scanner) {
    compiled = compileGrammar(grammar, tokens);
  }
  int action(int n) override {
    actions.push_back(n);
    texts.push_back(token(0) != nullptr ? token(0)->text : "<none>");
    if (n == stopAt) return 0;
    if (n == throwAt) throw std::runtime_error("action failed");
    return 1;
  }
  const exprLexer& scanner() const { return m_scanner; }
  using exprParser::requireWholeClauses;

  int compiled = 0;
  int stopAt = -1000;
  int throwAt = -1000;
  std::vector<int> actions;
  std::vector<std::string> texts;

private:
  exprLexer m_scanner;
};

// The system's five languages, with the grammars and token specifications
// that their own parsers compile, a text each reads and one it refuses.
struct language {
  const char* name;
  const char* grammar;
  const char* tokens;
  const char* valid;
  const char* invalid;
};

const std::vector<language>& languages() {
  static const std::vector<language> all = {
      {"expression", exprExpressionGrammar, exprExpressionTokens,
       "a.b + 2 * (3 - -x) >= 4.5 && !(y != \"s\\\"q\") ? $(lib.f)(1, 2) : "
       "false",
       "(1 +"},
      {"module", zeltoModuleGrammar, zeltoModuleTokens,
       "% a module\n"
       "module m\n"
       "graph class : Vanonet\n"
       "uses a, b;\n"
       "exports transformation unit main\n"
       "realized by\n"
       "transformation unit main\n"
       "initial : (vertices labeled a\\) b)\n"
       "body : apply once r1 | r2; % choose\n"
       "  if (x) then call lib.f else apply 3 times r end;\n"
       "  while (y) do apply as long as possible r < s end\n"
       "terminal :\n"
       "end\n"
       "end.",
       "module m graph class Vanonet"},
      {"graph", VanonetGraphGrammar, VanonetGraphTokens,
       "directed graph g\n{\n"
       "\tvertex 1 {\n\t\tlabel a\n\t\tinteger n = 3\n\t\treal r = -2.5\n"
       "\t\tstring s = \"x\\\"y\"\n\t\tboolean b = true\n"
       "\t\tvector v = (1 2.5 -3)\n\t}\n"
       "\tvertex 2 % no block\n"
       "\tedge 1 -> 2\n\t{\n\t\tlabel e\n\t}\n}\n",
       "directed graph { vertex 1 edge 1 -> 1 vertex 2 }"},
      {"graph-class expression", zeltoVNConditionGrammar, zeltoVNConditionTokens,
       "vertices not labeled a, b edges unlabeled", "vertices labeled"},
      {"rule", VanonetRuleGrammar, VanonetRuleTokens,
       "directed graphrule r\n{\n"
       "\tleft-hand side\n\t{\n\t\tvertex @ 1 = x { label a }\n"
       "\t\tvertex 2\n\t\tedge 1 : 1 -> 2 = e { label * }\n\t}\n"
       "\tinterface\n\t{\n\t\tvertex 1 <-> 1\n\t\tedge 1 <-> 1\n\t}\n"
       "\tright-hand side\n\t{\n"
       "\t\tvertex 1 @ 1 { label b integer n = [x.n + 1] }\n"
       "\t\tvertex 3\n\t\tedge 1 : 1 -> 3\n\t}\n"
       "\tapplication condition = [x.n > 0 && x.label == \"a\\]\"]\n}\n",
       "directed graphrule r { left-hand side { } right-hand side { } }"},
  };
  return all;
}

// Files in a fresh temporary directory, removed with the fixture.
class parserFiles : public temporaryFiles {
protected:
  parserFiles() : temporaryFiles("parserTest") {}
};

} // namespace

TEST(exprParser, SystemLanguagesCompileAndParse) {
  for (const language& l : languages()) {
    recordingParser p(l.grammar, l.tokens);
    EXPECT_EQ(p.compiled, 1) << l.name;
    exprLexer scanner;
    EXPECT_EQ(scanner.compileTokens(l.tokens), 1) << l.name;
    EXPECT_EQ(p.parseText(l.valid), 1) << l.name;
    EXPECT_EQ(p.parseText(l.invalid), 0) << l.name;
    // The valid texts, comments included, hold whole clauses only.
    p.requireWholeClauses(true);
    EXPECT_EQ(p.parseText(l.valid), 1) << l.name;
  }
}

// The expression texts are the language's own, with one action added to the
// grammar: "<22>" and a blank before PRIMARY in UNARY.
TEST(exprParser, ExpressionLanguageTextsHaveTheirExactLengths) {
  EXPECT_EQ(std::strlen(exprExpressionGrammar), 650u);
  EXPECT_EQ(std::strlen(exprExpressionTokens), 817u);
  EXPECT_NE(std::strstr(exprExpressionGrammar,
                        "UNARY = [($LXSUB | $LXNOT) <7>] <22> PRIMARY <21>."),
            nullptr);
}

TEST_F(parserFiles, SystemLanguagesParseFiles) {
  for (const language& l : languages()) {
    recordingParser p(l.grammar, l.tokens);
    const std::string path = write("valid", l.valid);
    char context[32];
    int stop = 7;
    EXPECT_EQ(p.parseFile(path.c_str(), 6, 16, context, &stop), 1) << l.name;
    EXPECT_EQ(stop, -1) << l.name;
    EXPECT_STREQ(context, "") << l.name;
    EXPECT_EQ(p.parseFileSilent(write("invalid", l.invalid).c_str()), 0) << l.name;
  }
}

TEST(exprParser, ActionsRunInWalkOrderAndReadTheNewestTokens) {
  recordingParser p(VanonetGraphGrammar, VanonetGraphTokens);
  ASSERT_EQ(p.parseText("directed graph g { vertex 1 { label a real x = 2 } "
                        "vertex 2 edge 1 -> 2 }"),
            1);
  EXPECT_EQ(p.actions, (std::vector<int>{0, 1, 2, 11, 5, 2, 10}));
  EXPECT_EQ(p.texts, (std::vector<std::string>{"directed graph", "g", "1", "a",
                                                "2", "2", "2"}));
  // The history stays readable after a text was parsed: token(1) is the
  // arrow, token(2) the source number; literals make no tokens.
  ASSERT_NE(p.token(2), nullptr);
  EXPECT_EQ(p.token(1)->text, "->");
  EXPECT_EQ(p.token(1)->code, 13);
  EXPECT_EQ(p.token(2)->text, "1");
}

TEST(exprParser, LiteralFollowsBlanksButNotAComment) {
  const char* tokens = "$COMMENT : 0 = \"%\" {\"$CHAR$\"}.$ID : 1 = \"a-z\" {\"a-z\"}..";
  recordingParser p("G = $ID \":\" $ID <1>.#G..", tokens);
  ASSERT_EQ(p.compiled, 1);
  EXPECT_EQ(p.parseText("a \n\t\r: % comment\n% another\n b"), 1);
  EXPECT_EQ(p.texts.back(), "b");
  EXPECT_EQ(p.parseText("a % comment\n : b"), 0);
}

TEST(exprParser, InputAfterTheStartProductionIsIgnored) {
  recordingParser p(VanonetGraphGrammar, VanonetGraphTokens);
  EXPECT_EQ(p.parseText("directed graph { } vertex ))) \"unterminated"), 1);
}

TEST_F(parserFiles, ActionReturningZeroStopsAtOnce) {
  recordingParser p("G = $ID <1> $ID <2> $ID <3>.#G..",
                    "$ID : 1 = \"a-z\" {\"a-z\"}..");
  p.stopAt = 2;
  EXPECT_EQ(p.parseText("a b c"), 0);
  EXPECT_EQ(p.actions, (std::vector<int>{1, 2}));
  p.actions.clear();
  char context[32] = "junk";
  int stop = 0;
  EXPECT_EQ(p.parseFile(write("f", "a b c").c_str(), 6, 16, context, &stop), 0);
  EXPECT_EQ(p.actions, (std::vector<int>{1, 2}));
  EXPECT_EQ(stop, -1);
  EXPECT_STREQ(context, "");
}

TEST(exprParser, ActionPassesOnTheResultOfTheNodeBeforeIt) {
  // B is reached after A failed: its first action runs with that failure,
  // and the walk goes on to the action's alternative (none).
  recordingParser p("G = A | B.A = \"x\".B = <5> $ID <6>.#G..",
                    "$ID : 1 = \"a-z\"..");
  EXPECT_EQ(p.parseText("y"), 0);
  EXPECT_EQ(p.actions, (std::vector<int>{5}));
  p.actions.clear();
  EXPECT_EQ(p.parseText("x"), 1);
  EXPECT_TRUE(p.actions.empty());
}

TEST(exprParser, NoBacktracking) {
  recordingParser p("G = \"a\" \"b\" | \"a\" \"c\".#G..", "..");
  ASSERT_EQ(p.compiled, 1);
  EXPECT_EQ(p.parseText("ab"), 1);
  EXPECT_EQ(p.parseText("ac"), 0);
  // A production that fails keeps what it read: the alternative after it
  // starts from there.
  recordingParser q("G = A | \"b\".A = \"a\" \"x\".#G..", "..");
  EXPECT_EQ(q.parseText("ab"), 1);
  // An alternative after a term that begins with an option is never tried.
  recordingParser r("G = [\"a\"] \"b\" | \"c\".#G..", "..");
  EXPECT_EQ(r.parseText("c"), 0);
}

// With whole clauses, a production that has matched a token or a non-empty
// literal and then ends without a match fails the whole parse there, as
// input that does not match.
TEST_F(parserFiles, WholeClausesFailWhereAProductionBreaksOff) {
  recordingParser p("G = B | \"b\" <2>.B = A.A = \"a\" <1> \"x\".#G..", "..");
  EXPECT_EQ(p.parseText("ab"), 1);
  EXPECT_EQ(p.actions, (std::vector<int>{1, 2}));
  p.requireWholeClauses(true);
  p.actions.clear();
  char context[32];
  int stop = 0;
  EXPECT_EQ(p.parseFile(write("f", "a  b c").c_str(), 6, 16, context, &stop), 0);
  EXPECT_EQ(p.actions, (std::vector<int>{1}));
  EXPECT_EQ(stop, 3);
  EXPECT_STREQ(context, "a  b c");
  EXPECT_EQ(p.parseText("axb"), 1);
  // What was read is counted in matches: a token request that fails after
  // passing over a comment, and the empty literal, read nothing.
  const char* tokens = "$COMMENT : 0 = \"%\" {\"$CHAR$\"}.$KW : 1 = \"k\".$ID : 2 = \"a-z\" {\"a-z\"}..";
  recordingParser q("G = {A} $ID <3>.A = \"\" $KW $ID <1>.#G..", tokens);
  q.requireWholeClauses(true);
  EXPECT_EQ(q.parseText("kx % note\n y"), 1);
  EXPECT_EQ(q.actions, (std::vector<int>{1, 3}));
  // A clause that completes leaves the rest to the walk.
  EXPECT_EQ(q.parseText("kx ky kz z k"), 1);
  // The walk stops behind the comment, where the name is missing.
  EXPECT_EQ(q.parseText("kx k % note\n"), 0);
  EXPECT_EQ(q.getSource()->getPosition(), 11);
}

TEST(exprParser, GrammarLiteralsAndActionNumbers) {
  recordingParser quote("G = \"\"\" \"a\"\" <-7> < +12x> <x>.#G..", "..");
  ASSERT_EQ(quote.compiled, 1);
  EXPECT_EQ(quote.parseText("\" a\""), 1);
  EXPECT_EQ(quote.actions, (std::vector<int>{-7, 12, 0}));
  EXPECT_EQ(quote.parseText("\"\"a\""), 0);
  // The empty literal matches without reading.
  recordingParser empty("G = \"\" <1>.#G..", "..");
  EXPECT_EQ(empty.parseText(""), 1);
}

TEST(exprParser, GrammarNotation) {
  struct row {
    const char* grammar;
    int compiles;
  };
  const std::vector<row> rows = {
      {"G = \"a\".#G..", 1},
      {"G = \"a\".#G", 1},            // nothing after the name is read
      {"G = \"a\".", 0},              // the text ends where a production or "." belongs
      {"G = \"a\"..", 1},
      {".", 1},
      {"G = H.#G..", 0},              // H is never defined
      {"G = \"a\".#X..", 0},          // the start production has no body
      {"G=\"a\".#G..", 0},            // "=" taken as the character after the name
      {"G = \"a.#G..", 0},            // the text ends inside a literal
      {"G = <1 .#G..", 0},            // ... or inside an action
      {"G = \"a\" 1B.1B = \"b\".#G..", 0}, // a digit only starts a term
      {"G = 1B.1B = \"b\".#G..", 1},
      {"G = (\"a\" .#G..", 0},
      {"g = \"a\".#g..", 0},
      {"G = \"a\" | .#G..", 0},
      {"G = \"a\"\r.#G..", 0},        // only space, tab or line feed after an item
  };
  for (const row& r : rows) {
    recordingParser p(r.grammar, "..");
    EXPECT_EQ(p.compiled, r.compiles) << r.grammar;
  }
  recordingParser none(nullptr, "..");
  EXPECT_EQ(none.compiled, 0);
  EXPECT_EQ(none.parseText("a"), 0);
  recordingParser failed("G = ", "..");
  EXPECT_EQ(failed.parseText(""), 0);
}

TEST(exprParser, WithoutStartMarkTheLastProductionStarts) {
  recordingParser p("A = \"a\".B = \"b\"..", "..");
  ASSERT_EQ(p.compiled, 1);
  EXPECT_EQ(p.parseText("b"), 1);
  EXPECT_EQ(p.parseText("a"), 0);
}

TEST(exprParser, UnknownTokenClassNeverMatches) {
  recordingParser p("G = $NOPE | $CHARS | \"a\".#G..",
                    "$X : 1 = CHARS.CHARS = \"a-z\"..");
  ASSERT_EQ(p.compiled, 1);
  EXPECT_EQ(p.parseText("a"), 1);
}

TEST(exprParser, FailedTokenSpecificationLeavesTheGrammarUsable) {
  recordingParser p("G = $X | \"a\".#G..", "$X : 1 = \"x\"");
  EXPECT_EQ(p.compiled, 1);
  EXPECT_EQ(p.parseText("x"), 0);
  EXPECT_EQ(p.parseText("a"), 1);
}

TEST(exprParser, NullTextGivesZero) {
  recordingParser p(VanonetGraphGrammar, VanonetGraphTokens);
  EXPECT_EQ(p.parseText(nullptr), 0);
}

TEST_F(parserFiles, StopPositionAndContext) {
  recordingParser p("G = $ID $ID \"!\".#G..", "$ID : 1 = \"a-z\" {\"a-z\"}..");
  const std::string text = "abcd efgh ?0123456789abcdefghijXYZ";
  char context[23];
  int stop = 0;
  EXPECT_EQ(p.parseFile(write("f", text).c_str(), 6, 16, context, &stop), 0);
  EXPECT_EQ(stop, 10);
  EXPECT_EQ(std::string(context), text.substr(4, 22));
  // Cut at the start and the end of the file.
  EXPECT_EQ(p.parseFile(write("g", "ab ?").c_str(), 6, 16, context, &stop), 0);
  EXPECT_EQ(stop, 3);
  EXPECT_STREQ(context, "ab ?");
  // A file that cannot be opened.
  std::strcpy(context, "junk");
  EXPECT_EQ(p.parseFile((dir_ / "none").string().c_str(), 6, 16, context, &stop), 0);
  EXPECT_EQ(stop, 0);
  EXPECT_STREQ(context, "");
  EXPECT_EQ(p.parseFileSilent((dir_ / "none").string().c_str()), 0);
  // The history is emptied when a file parse ends.
  EXPECT_EQ(p.parseFile(write("h", "ab cd!").c_str(), 6, 16, context, &stop), 1);
  EXPECT_EQ(p.token(0), nullptr);
}

TEST_F(parserFiles, ThrowingActionLeavesNoFileOpenAndNoTextAttached) {
  recordingParser p(VanonetGraphGrammar, VanonetGraphTokens);
  p.throwAt = 2;
  const std::string path = write("g", "directed graph { vertex 1 }");
  EXPECT_THROW(p.parseFile(path.c_str(), 6, 16, nullptr, nullptr), std::runtime_error);
  EXPECT_EQ(p.getSource()->hasInput(), 0);
  EXPECT_EQ(p.token(0), nullptr);
  {
    std::string text = "directed graph { vertex 1 }";
    EXPECT_THROW(p.parseText(text.c_str()), std::runtime_error);
  }
  EXPECT_EQ(p.getSource()->hasInput(), 0);
  EXPECT_EQ(p.getSource()->nextChar(), 0);
  p.throwAt = -1000;
  EXPECT_EQ(p.parseFile(path.c_str(), 6, 16, nullptr, nullptr), 1);
}

TEST_F(parserFiles, LongTokensAreKeptWholeAcrossTheWindow) {
  recordingParser p(VanonetGraphGrammar, VanonetGraphTokens);
  const std::string value = std::string(100000, 'v') + "\\\"" + std::string(3000, 'w');
  const std::string name(5000, 'n');
  const std::string path =
      write("g", "directed graph {\n vertex 1 { string " + name + " = \"" + value + "\" } }\n");
  ASSERT_EQ(p.parseFile(path.c_str(), 6, 16, nullptr, nullptr), 1);
  ASSERT_EQ(p.actions, (std::vector<int>{0, 2, 6}));
  EXPECT_EQ(p.texts[2], "\"" + value + "\"");
  p.actions.clear();
  p.texts.clear();
  ASSERT_EQ(p.parseText(("directed graph { vertex 1 { string " + name + " = \"" + value + "\" } }").c_str()), 1);
  EXPECT_EQ(p.texts[2], "\"" + value + "\"");
  EXPECT_EQ(p.token(1)->text, name);
}

TEST(exprParser, DeepNestingFailsInsteadOfExhaustingTheStack) {
  recordingParser p("E = \"(\" E \")\" | \"x\".#E..", "..");
  EXPECT_EQ(p.parseText("((((x))))"), 1);
  const std::string deep = std::string(200000, '(') + "x" + std::string(200000, ')');
  EXPECT_EQ(p.parseText(deep.c_str()), 0);
}

TEST(exprParser, CompiledGrammarIsSharedAndParsersWorkOnManyThreads) {
  recordingParser a(VanonetGraphGrammar, VanonetGraphTokens), b(VanonetGraphGrammar, VanonetGraphTokens);
  EXPECT_EQ(a.scanner().specification(), b.scanner().specification());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 50; ++i) {
        // Every thread also compiles texts of its own.
        const std::string grammar = "G = $IDENTIFIER <" + std::to_string(t) + ">.#G..";
        recordingParser g(VanonetGraphGrammar, VanonetGraphTokens);
        recordingParser own(grammar.c_str(), VanonetGraphTokens);
        if (g.parseText("directed graph { vertex 1 vertex 2 edge 1 -> 2 }") != 1 ||
            own.parseText("abc") != 1 || own.actions != std::vector<int>{t})
          ++failures;
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

namespace {

// A plain second reading of the token-specification notation and of the
// scanning rules, without any of the scanner's shortcuts (shared compiled
// graphs, byte sets, first-byte dispatch, reuse of the last scan), to check
// that the scanner answers exactly as the rules say.
namespace reference {

// Rules of random specifications may loop for ever (a repetition of
// something that matches empty): the plain reading then gives up when it has
// tried this many more nodes, and the case is left out.
struct tooLong {};
inline long budget = LONG_MAX;

struct rule;
// A node of a compiled rule: kind 0 refers to a rule, kind 1 is a literal
// (the empty node when its text is empty); each notation has kinds of its own.
struct node {
  node* successor = nullptr;
  node* alternative = nullptr;
  int kind = 1;
  std::string text;
  int number = 0;
  rule* target = nullptr;
};
struct rule {
  std::string name;
  int code = 0;
  node* first = nullptr;
};
struct piece {
  node* entry;
  node* altEnd;
  std::vector<node*> exits;
};

// What the token-specification and grammar notations share: names, blanks,
// rules by name, alternatives, sequences and the three kinds of brackets.
class notation {
public:
  notation(const notation&) = delete;
  notation& operator=(const notation&) = delete;

  rule* find(const std::string& name) {
    for (rule& r : rules_)
      if (r.name == name) return &r;
    return nullptr;
  }

protected:
  explicit notation(const char* t) : t_(t) {}
  virtual ~notation() = default;

  // Whether a factor of a sequence may start with c.
  virtual bool startsFactor(char c) const = 0;
  // The factors other than a rule name and a bracketed expression.
  virtual bool item(piece& f) = 0;

  char ch() const { return t_[i_]; }
  void next() {
    if (t_[i_]) ++i_;
  }
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool nameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
  void blanks() {
    while (blank(ch())) next();
  }
  void blanksAfterItem() {
    if (ch() == ' ' || ch() == '\t' || ch() == '\n') blanks();
  }
  std::string name() {
    std::string n;
    while (nameChar(ch())) {
      n += ch();
      next();
    }
    return n;
  }
  rule* get(const std::string& n) {
    if (rule* r = find(n)) return r;
    rules_.push_back(rule{n, 0, nullptr});
    return &rules_.back();
  }
  node* make(int kind) {
    nodes_.emplace_back();
    nodes_.back().kind = kind;
    return &nodes_.back();
  }
  // Reads "= expression ." after a rule's name and gives the rule its body.
  bool body(rule* r) {
    if (ch() != '=') return false;
    next();
    blanks();
    piece b;
    if (!expression(b) || ch() != '.') return false;
    next();
    r->first = b.entry;
    return true;
  }
  // Whether every rule named has a body.
  bool complete() const {
    for (const rule& r : rules_)
      if (!r.first) return false;
    return true;
  }
  bool expression(piece& e) {
    if (!term(e)) return false;
    while (ch() == '|') {
      next();
      blanks();
      piece t;
      if (!term(t)) return false;
      e.altEnd->alternative = t.entry;
      e.altEnd = t.altEnd;
      e.exits.insert(e.exits.end(), t.exits.begin(), t.exits.end());
    }
    return true;
  }
  bool term(piece& t) {
    if (!factor(t)) return false;
    while (startsFactor(ch())) {
      piece f;
      if (!factor(f)) return false;
      for (node* x : t.exits) x->successor = f.entry;
      t.exits = f.exits;
    }
    return true;
  }
  bool factor(piece& f) {
    if (nameChar(ch())) {
      node* n = make(0);
      n->target = get(name());
      return single(f, n);
    }
    if (ch() == '(' || ch() == '[' || ch() == '{') {
      const char open = ch();
      next();
      blanks();
      if (!expression(f)) return false;
      if (ch() != (open == '(' ? ')' : open == '[' ? ']' : '}')) return false;
      next();
      blanks();
      if (open == '(') return true;
      if (open == '{')
        for (node* x : f.exits) x->successor = f.entry;
      node* empty = make(1);
      f.altEnd->alternative = empty;
      f.altEnd = empty;
      if (open == '[')
        f.exits.push_back(empty);
      else
        f.exits = {empty};
      return true;
    }
    return item(f);
  }
  // A factor of the one node n, and the blanks after it.
  bool single(piece& f, node* n) {
    blanksAfterItem();
    f = piece{n, n, {n}};
    return true;
  }

private:
  const char* t_;
  std::size_t i_ = 0;
  std::deque<node> nodes_;
  std::deque<rule> rules_;
};

class tokenRules : public notation {
public:
  explicit tokenRules(const char* t) : notation(t) { ok = compile(); }
  bool ok;
  std::vector<rule*> classes;

private:
  bool startsFactor(char c) const override {
    return (c >= 'A' && c <= 'Z') || c == '"' || c == '(' || c == '[' || c == '{' || c == '<';
  }
  bool compile() {
    for (;;) {
      blanks();
      rule* r;
      if (ch() == '.') break;
      if (ch() == '$') {
        next();
        std::string n = name();
        next();
        blanks();
        if (ch() != ':') return false;
        next();
        blanks();
        int code = 0;
        while (ch() >= '0' && ch() <= '9') {
          code = code * 10 + (ch() - '0');
          next();
        }
        blanksAfterItem();
        if (ch() != '=') return false;
        r = get(n);
        r->code = code;
        classes.push_back(r);
      } else if (nameChar(ch())) {
        r = get(name());
        next();
        blanks();
        if (ch() != '=') return false;
      } else {
        return false;
      }
      if (!body(r)) return false;
    }
    return complete();
  }
  // A literal: kind 1 plain text, 2 a range, 3 a negation, 4 any character.
  bool item(piece& f) override {
    if (ch() != '"') return false;
    next();
    std::string s;
    bool range = false, negation = false;
    for (;;) {
      char c = ch();
      if (!c) return false;
      next();
      if (c == '"') break;
      if (c == '\\' || c == '-' || c == '#') {
        range |= c == '-';
        negation |= c == '#';
        c = ch();
        if (!c) return false;
        next();
      }
      s += c;
    }
    node* n;
    if (s == "$CHAR$") {
      n = make(4);
    } else if (range) {
      n = make(2);
      n->text = s + std::string(2, '\0');
    } else if (negation) {
      n = make(3);
      n->text = s + std::string(1, '\0');
    } else {
      n = make(1);
      n->text = s;
    }
    return single(f, n);
  }
};

// Scanning over a text, as the rules say it, character by character.
class scanner {
public:
  scanner(tokenRules& s, const std::string& in) : s_(s), in_(in) {}
  std::size_t pos = 0;
  std::vector<std::pair<std::string, int>> history;

  int match(const std::string& className) {
    std::size_t p = pos;
    int code = scan();
    while (code == 0) {
      p = pos;
      code = scan();
    }
    rule* r = s_.find(className);
    bool isClass = false;
    for (rule* c : s_.classes) isClass |= c == r;
    if (!isClass || code != r->code) {
      pos = p;
      return 0;
    }
    history.emplace_back(text_, code);
    return code;
  }

private:
  char get() {
    if (pos < in_.size()) return in_[pos++];
    return 0;
  }
  int scan() {
    while (pos < in_.size() && (in_[pos] == 9 || in_[pos] == 10 || in_[pos] == 13 || in_[pos] == 32))
      ++pos;
    const std::size_t start = pos;
    for (rule* c : s_.classes) {
      pos = start;
      text_.clear();
      if (walk(c)) return c->code;
    }
    pos = start;
    return -1;
  }
  int walk(rule* r) {
    int result = 0;
    for (node* n = r->first; n; n = result ? n->successor : n->alternative) {
      if (--budget < 0) throw tooLong();
      const std::size_t start = pos;
      const std::size_t had = text_.size();
      if (n->kind == 0) {
        result = walk(n->target);
        continue;
      }
      if (n->kind == 1) {
        result = 1;
        for (char c : n->text)
          if (get() != c) result = 0;
        // Reading stops at the first difference; the position goes back.
        if (!result) pos = start;
        else text_ += n->text;
        continue;
      }
      const signed char c = static_cast<signed char>(get());
      if (n->kind == 2)
        result = static_cast<signed char>(n->text[0]) <= c && c <= static_cast<signed char>(n->text[1]);
      else if (n->kind == 3)
        result = c != 0 && c != static_cast<signed char>(n->text[0]);
      else
        result = c >= 32;
      if (result) text_ += static_cast<char>(c);
      else {
        pos = start;
        text_.resize(had);
      }
    }
    return result;
  }
  tokenRules& s_;
  const std::string& in_;
  std::string text_;
};


// The grammar notation and the walk, read the same plain way.
class grammar : public notation {
public:
  explicit grammar(const char* t) : notation(t) { ok = compile(); }
  bool ok;
  rule* start = nullptr;

private:
  bool startsFactor(char c) const override {
    return (c >= 'A' && c <= 'Z') || c == '"' || c == '(' || c == '[' || c == '{' || c == '<' ||
           c == '$';
  }
  bool compile() {
    for (;;) {
      blanks();
      if (ch() == '.') break;
      if (ch() == '#') {
        next();
        start = get(name());
        break;
      }
      if (!nameChar(ch())) return false;
      rule* p = get(name());
      next();
      blanks();
      if (!body(p)) return false;
      start = p;
    }
    return complete();
  }
  // A token class (kind 3), a literal (kind 1) or an action (kind 2).
  bool item(piece& f) override {
    node* n;
    if (ch() == '$') {
      next();
      n = make(3);
      n->text = name();
    } else if (ch() == '"') {
      next();
      n = make(1);
      for (;;) {
        const char c = ch();
        if (!c) return false;
        next();
        if (c == '"') {
          if (ch() == '"') {
            n->text += '"';
            next();
          }
          break;
        }
        n->text += c;
      }
    } else if (ch() == '<') {
      next();
      std::string number;
      for (;;) {
        const char c = ch();
        if (!c) return false;
        next();
        if (c == '>') break;
        number += c;
      }
      n = make(2);
      n->number = std::atoi(number.c_str());
    } else {
      return false;
    }
    return single(f, n);
  }
};

// Walks a grammar over a text, recording every action with the newest token.
class parse {
public:
  parse(grammar& g, tokenRules& tokens, const std::string& in, bool whole = false)
      : in_(in), scanner_(tokens, in), whole_(whole) {
    int state = 0;
    walk(g.start, state);
    result = state == 1;
  }
  int result = 0;
  std::vector<std::pair<int, std::string>> actions;
  std::size_t position() const { return scanner_.pos; }

private:
  // With whole clauses, state -3: a production broke off after a match.
  void walk(rule* p, int& state) {
    const std::size_t before = matched_;
    for (node* n = p->first; n; n = state == 1 ? n->successor : n->alternative) {
      if (--budget < 0) throw tooLong();
      std::size_t& pos = scanner_.pos;
      while (pos < in_.size() && (in_[pos] == 9 || in_[pos] == 10 || in_[pos] == 13 || in_[pos] == 32))
        ++pos;
      if (n->kind == 0) {
        walk(n->target, state);
        if (state < 0) return;
      } else if (n->kind == 1) {
        state = in_.compare(pos, n->text.size(), n->text) == 0 ? 1 : 0;
        if (state) pos += n->text.size();
        if (state && !n->text.empty()) ++matched_;
      } else if (n->kind == 2) {
        actions.emplace_back(n->number, scanner_.history.empty() ? "<none>"
                                                                 : scanner_.history.back().first);
      } else {
        state = scanner_.match(n->text) != 0;
        if (state) ++matched_;
      }
    }
    if (whole_ && state == 0 && matched_ != before) state = -3;
  }
  const std::string& in_;
  scanner scanner_;
  bool whole_;
  std::size_t matched_ = 0;
};

} // namespace reference

// Texts made of the pieces the system's languages are written with.
std::string randomInput(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "vertex", "edge", "label", "integer", "real", "string", "vector", "boolean",
      "true", "false", "directed graph", "directed graphrule", "interface",
      "left-hand side", "right-hand side", "application condition", "module",
      "end", "if", "then", "else", "while", "do", "apply", "once", "times",
      "as long as possible", "transformation unit", "realized by", "graph class",
      "vertices", "edges", "labeled", "unlabeled", "not", "template", "iffy",
      "x1", "a_b", "A.b.c", "12", "-3", "4.5", "6.", "-", "->", "<->", "<", "<=",
      "|", "||", "&&", "!", "!=", "=", "==", "?", ":", "*", "@", "$(lib.f)", "$(",
      "(", ")", "[", "]", "{", "}", ",", ";", ".", "\"", "\\", "\\\"", "\\]", "\\)",
      "%", "% note", " ", "  ", "\t", "\n", "\r\n", "\xc3\xa9", "\x7f", "~",
      "a", "b", "c", "d", "e", "x", "y", "p", "q", "r", "z", "_", "\xff", "\x80"};
  std::string text;
  const int n = static_cast<int>(random() % 25);
  for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
  return text;
}

} // namespace

// Specifications that exercise what the system's own do not: alternatives
// with different continuations, classes that match empty, failed references
// that keep what they read, ranges over bytes of 128 and above.
const char* const oddTokens =
    "$COMMENT : 0 = \"%\" {\"$CHAR$\"}."
    "$AB : 1 = \"a\" \"b\" | \"c\" \"d\" | \"e\"."
    "$NOTA : 3 = \"#a\" {\"#a\"}."
    "$WORD : 4 = L1 {L1 | \"_\" | D} [\".\" D]."
    "$HIGH : 5 = \"\xc3-\xff\" {\"\x80-\xff\"}."
    "$REF : 6 = (R | \"q\") \"z\"."
    "$OPT : 2 = [\"x\"] | \"y\"."
    "R = \"p\" \"r\"."
    "L1 = \"a-c\" | \"x\" | Y."
    "Y = \"y\"."
    "D = \"0-9\"..";
const char* const oddTokens2 =
    "$ANY : 1 = \"$CHAR$\" {\"$CHAR$\" | \"\t\"} | \"\n\" \"\n\"."
    "$EMPTY : 2 = {\"#%\" \"%\"}..";

TEST_F(parserFiles, ScannerAnswersAsThePlainRulesSay) {
  std::mt19937 random(20240611);
  std::vector<language> specs = languages();
  specs.push_back({"odd", nullptr, oddTokens, nullptr, nullptr});
  specs.push_back({"odd2", nullptr, oddTokens2, nullptr, nullptr});
  for (const language& l : specs) {
    reference::tokenRules plain(l.tokens);
    ASSERT_TRUE(plain.ok) << l.name;
    std::vector<std::string> names{"NOSUCH", "CHARS", "COMMENT"};
    for (reference::rule* c : plain.classes) names.push_back(c->name);
    for (int round = 0; round < 400; ++round) {
      const std::string input = randomInput(random);
      std::vector<std::string> asked;
      for (int i = 0; i < 40; ++i) asked.push_back(names[random() % names.size()]);
      // Over the text in memory, and over a file read through a small window.
      const std::string path = write("input", input);
      for (int window : {1024, 3}) {
        Cache source(window);
        if (window == 1024)
          source.setText(input.c_str());
        else
          ASSERT_EQ(source.open(path.c_str()), 1);
        exprLexer lexer;
        lexer.compileTokens(l.tokens);
        lexer.attach(&source);
        reference::scanner expected(plain, input);
        for (const std::string& name : asked) {
          const int code = expected.match(name);
          ASSERT_EQ(lexer.matchTokenClass(name.c_str()), code)
              << l.name << " asked " << name << " in [" << input << "]";
          ASSERT_EQ(source.getPosition(), static_cast<int>(expected.pos))
              << l.name << " asked " << name << " in [" << input << "]";
          if (code != 0) {
            ASSERT_EQ(lexer.token(0)->text, expected.history.back().first);
          }
        }
        source.close();
      }
    }
  }
}

TEST(exprParser, ParserWalksAsThePlainRulesSay) {
  std::mt19937 random(4711);
  for (const language& l : languages()) {
    reference::tokenRules tokens(l.tokens);
    reference::grammar plain(l.grammar);
    ASSERT_TRUE(plain.ok) << l.name;
    recordingParser parser(l.grammar, l.tokens);
    const std::string valid = l.valid;
    for (int round = 0; round < 1500; ++round) {
      // Random texts, and valid texts cut, patched and continued at random.
      std::string input;
      if (round % 2 == 0) {
        input = randomInput(random);
      } else {
        const std::size_t cut = random() % (valid.size() + 1);
        const std::size_t resume = cut + random() % 8;
        input = valid.substr(0, cut) + randomInput(random).substr(0, random() % 12) +
                (resume < valid.size() ? valid.substr(resume) : "");
      }
      // Half of the rounds, of both kinds, also with whole clauses.
      for (const bool whole : {false, true}) {
        if (whole && round % 4 >= 2) break;
        reference::parse expected(plain, tokens, input, whole);
        parser.requireWholeClauses(whole);
        parser.actions.clear();
        parser.texts.clear();
        const std::string where = std::string(l.name) + (whole ? " whole" : "") + " [" + input + "]";
        ASSERT_EQ(parser.parseText(input.c_str()), expected.result) << where;
        ASSERT_EQ(parser.getSource()->getPosition(), static_cast<int>(expected.position())) << where;
        ASSERT_EQ(parser.actions.size(), expected.actions.size()) << where;
        for (std::size_t i = 0; i < expected.actions.size(); ++i) {
          ASSERT_EQ(parser.actions[i], expected.actions[i].first) << where;
          ASSERT_EQ(parser.texts[i], expected.actions[i].second) << where;
        }
      }
    }
  }
}

namespace {

// A random expression of the notation: alternatives of sequences of items
// and groups, where item() writes one item.
template <class Item>
std::string randomExpression(std::mt19937& random, int depth, const Item& item) {
  std::string text;
  const int terms = 1 + static_cast<int>(random() % (depth == 0 ? 3 : 2));
  for (int t = 0; t < terms; ++t) {
    if (t > 0) text += random() % 2 ? " | " : "|";
    const int factors = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < factors; ++f) {
      if (f > 0) text += " ";
      if (depth < 3 && random() % 5 == 0) {
        const std::size_t kind = random() % 3;
        text += "([{"[kind];
        text += randomExpression(random, depth + 1, item);
        text += ")]}"[kind];
      } else {
        text += item();
      }
    }
  }
  return text;
}

// A random token specification of rules N0 ... N(rules - 1), most of them
// classes, defined in random order; a rule refers only to rules of a higher
// number, so none is recursive. The literals cover every mark and kind, but
// no range reaches 0.
std::string randomTokens(std::mt19937& random, int rules) {
  static const std::vector<std::string> literals = {
      "\"a\"", "\"ab\"", "\"abc\"", "\"b\"", "\"ba\"", "\"x\"", "\"a-c\"", "\"b-a\"",
      "\"-a\"", "\"#a\"", "\"#b\"", "\"#\"\"", "\"#%\"", "\"#\n\"", "\"$CHAR$\"",
      "\"$C\\HAR$\"", "\"\"", "\"\\-\"", "\"a\\-c\"", "\"\\\\\"", "\"\\\"\"", "\"%\"",
      "\" \"", "\"a b\"", "\"\t\"", "\"\n\"", "\"_\"", "\".\"", "\"0-9\"",
      "\"\x01-\x20\"", "\"\xc3-\xff\"", "\"\x80-\xbf\""};
  static const int codes[] = {0, 1, 2, 3, 5, 7, 1000};
  std::vector<int> order(static_cast<std::size_t>(rules));
  for (int i = 0; i < rules; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::string text;
  for (const int i : order) {
    if (random() % 3 != 0)
      text += "$N" + std::to_string(i) + " : " + std::to_string(codes[random() % 7]) + " = ";
    else
      text += "N" + std::to_string(i) + " = ";
    text += randomExpression(random, 0, [&]() -> std::string {
      if (i + 1 < rules && random() % 4 == 0)
        return "N" + std::to_string(i + 1 + static_cast<int>(random() % static_cast<unsigned>(rules - i - 1)));
      return literals[random() % literals.size()];
    });
    text += ".\n";
  }
  return text + ".";
}

// A random grammar over the classes N0 ... N(rules - 1) (and the name NOPE,
// which is no class), with literals, actions and references to productions
// of a higher number.
std::string randomGrammar(std::mt19937& random, int rules) {
  static const std::vector<std::string> literals = {"\"a\"", "\":\"", "\"ab\"", "\"\"",
                                                    "\"\"\"", "\"%\""};
  const int productions = 1 + static_cast<int>(random() % 4);
  std::string text;
  for (int i = productions - 1; i >= 0; --i) {
    text += "P" + std::to_string(i) + " = ";
    text += randomExpression(random, 0, [&]() -> std::string {
      const unsigned kind = random() % 10;
      if (kind < 4) {
        const int n = static_cast<int>(random() % static_cast<unsigned>(rules + 1));
        return n == rules ? "$NOPE" : "$N" + std::to_string(n);
      }
      if (kind < 6) return literals[random() % literals.size()];
      if (kind < 8) return "<" + std::to_string(random() % 20) + ">";
      if (i + 1 < productions)
        return "P" + std::to_string(i + 1 + static_cast<int>(random() % static_cast<unsigned>(productions - i - 1)));
      return "\"b\"";
    });
    text += ".";
  }
  return text + "#P0..";
}

std::string randomOddInput(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "a", "b", "c", "ab", "abc", "x", "%", " ", "\t", "\n", "\r", "-", "_", ".",
      "0", "5", "\"", "\\", "\xc3", "\x90", ":", "ba", "a b", "\x01", "~", "$", "#"};
  std::string text;
  const int n = static_cast<int>(random() % 14);
  for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
  return text;
}

} // namespace

// The shortcuts (merged byte sets, inlined rules, first-byte dispatch, reuse
// of the last scan, resolved class codes) checked on random specifications
// and grammars, which reach what the system's own do not.
TEST_F(parserFiles, ShortcutsHoldForRandomSpecifications) {
  std::mt19937 random(8128);
  for (int round = 0; round < 60; ++round) {
    const int rules = 2 + static_cast<int>(random() % 6);
    const std::string tokens = randomTokens(random, rules);
    reference::tokenRules plain(tokens.c_str());
    exprLexer probe;
    ASSERT_EQ(probe.compileTokens(tokens.c_str()), plain.ok ? 1 : 0) << tokens;
    if (!plain.ok) continue;
    std::vector<std::string> names{"NOSUCH"};
    for (int i = 0; i < rules; ++i) names.push_back("N" + std::to_string(i));
    for (int i = 0; i < 8; ++i) {
      const std::string input = randomOddInput(random);
      std::vector<std::string> asked;
      for (int a = 0; a < 10; ++a) asked.push_back(names[random() % names.size()]);
      const std::string path = write("input", input);
      for (int window : {1024, 3}) {
        Cache source(window);
        if (window == 1024)
          source.setText(input.c_str());
        else
          ASSERT_EQ(source.open(path.c_str()), 1);
        exprLexer lexer;
        lexer.compileTokens(tokens.c_str());
        lexer.attach(&source);
        reference::scanner expected(plain, input);
        for (const std::string& name : asked) {
          reference::budget = 100000;
          int code = 0;
          try {
            code = expected.match(name);
          } catch (const reference::tooLong&) {
            break;
          }
          ASSERT_EQ(lexer.matchTokenClass(name.c_str()), code)
              << tokens << "\nasked " << name << " in [" << input << "]";
          ASSERT_EQ(source.getPosition(), static_cast<int>(expected.pos))
              << tokens << "\nasked " << name << " in [" << input << "]";
          if (code != 0) {
            ASSERT_EQ(lexer.token(0)->text, expected.history.back().first);
          }
        }
        source.close();
      }
    }
    for (int g = 0; g < 3; ++g) {
      const std::string grammar = randomGrammar(random, rules);
      reference::grammar plainGrammar(grammar.c_str());
      recordingParser parser(grammar.c_str(), tokens.c_str());
      ASSERT_EQ(parser.compiled, plainGrammar.ok ? 1 : 0) << grammar;
      if (!plainGrammar.ok) continue;
      for (int i = 0; i < 6; ++i) {
        const std::string input = randomOddInput(random);
        for (const bool whole : {false, true}) {
          std::optional<reference::parse> expected;
          reference::budget = 100000;
          try {
            expected.emplace(plainGrammar, plain, input, whole);
          } catch (const reference::tooLong&) {
            break;
          }
          parser.requireWholeClauses(whole);
          parser.actions.clear();
          parser.texts.clear();
          const std::string where =
              tokens + "\n" + grammar + "\n[" + input + "]" + (whole ? " whole" : "");
          ASSERT_EQ(parser.parseText(input.c_str()), expected->result) << where;
          ASSERT_EQ(parser.getSource()->getPosition(), static_cast<int>(expected->position())) << where;
          ASSERT_EQ(parser.actions.size(), expected->actions.size()) << where;
          for (std::size_t a = 0; a < expected->actions.size(); ++a) {
            ASSERT_EQ(parser.actions[a], expected->actions[a].first) << where;
            ASSERT_EQ(parser.texts[a], expected->actions[a].second) << where;
          }
        }
      }
    }
  }
  reference::budget = LONG_MAX;
}
