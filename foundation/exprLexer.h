#ifndef EXPR_LEXER_H
#define EXPR_LEXER_H

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Cache;

// Reads the given text from the source: true when it follows there,
// otherwise false with what was read given back.
bool exprMatchLiteral(Cache& source, std::string_view text);
// Passes over space, tab, line feed and carriage return in the source.
void exprSkipBlanks(Cache& source);

// An accepted token of a scanner's history: its whole text as the scanner's
// accept left it, and its class code.
struct exprToken {
  std::string text;
  int code = 0;
};

// ---------------------------------------------------------------------------
// Compiled syntax graphs, shared by the scanner and the parser.
//
// A token specification or a grammar is compiled once per process into an
// immutable graph that every scanner or parser of that language shares.

struct exprRuleHeader;

// One node of a syntax graph. Kinds in token rules: 0 reference to a rule,
// 1 literal (the empty text matches without reading), 2 range lo..hi,
// 3 any character but lo, 4 any printable character, and 5, which the
// compiler makes of alternatives of single characters: one byte of `set`
// (the end of the input never matches). Kinds in grammars:
// 0 reference to a production, 1 literal, 2 semantic action `number`,
// 3 token class `text` (resolved to its code `number` when `known`).
struct exprSyntaxNode {
  const exprSyntaxNode* successor = nullptr;
  const exprSyntaxNode* alternative = nullptr;
  int kind = 1;
  std::string text;
  signed char lo = 0;
  signed char hi = 0;
  bool known = false;
  int number = 0;
  const exprRuleHeader* rule = nullptr;
  std::bitset<256> set;
};

// Header of a token rule or grammar production: its name, its body's entry
// node (null while not defined) and, for a token class, its code.
struct exprRuleHeader {
  std::string name;
  std::int32_t code = 0;
  bool isClass = false;
  const exprSyntaxNode* first = nullptr;
};
using exprTokenRule = exprRuleHeader;
using exprProduction = exprRuleHeader;

struct exprTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

class exprSyntaxReader;

// The nodes and headers of one compiled text, with the construction of
// single items, terms, alternatives, options and repetitions, and the
// reading of rule bodies, which both notations write alike apart from
// their own kinds of item.
class exprSyntaxGraph {
public:
  virtual ~exprSyntaxGraph() = default;

  // A construct under way: its entry node, its alternative end (whose
  // alternative receives the next alternative) and its open exits (whose
  // successor is still to be set).
  struct part {
    exprSyntaxNode* entry = nullptr;
    exprSyntaxNode* alternativeEnd = nullptr;
    std::vector<exprSyntaxNode*> exits;
  };

  exprSyntaxNode* newNode(int kind);
  // The header of the given name, made (in order of first mention) when it
  // is new.
  exprRuleHeader* header(std::string_view name);
  const exprRuleHeader* find(std::string_view name) const;
  // 1 when every header mentioned has a body.
  bool allDefined() const;

  static part single(exprSyntaxNode* node);
  // t := t followed by f.
  static void sequence(part& t, part&& f);
  // e := e | t.
  static void alternative(part& e, part&& t);
  // [ e ] and { e }, each with a new empty node.
  void option(part& e);
  void repetition(part& e);

  const std::deque<exprRuleHeader>& headers() const { return m_headers; }

protected:
  exprSyntaxGraph() = default;
  exprSyntaxGraph(const exprSyntaxGraph&) = delete;
  exprSyntaxGraph& operator=(const exprSyntaxGraph&) = delete;

  std::deque<exprSyntaxNode>& nodes() { return m_nodes; }

  // From the "=" of a rule whose name has been read: "=", blanks, the body
  // (an expression), "."; the body becomes the rule's first node.
  bool readDefinition(exprSyntaxReader& r, exprRuleHeader* rule);
  // Alternatives of terms separated by "|", blanks after each "|".
  bool readExpression(exprSyntaxReader& r, part& out);
  // Factors one after the other, as long as the next character can start
  // one.
  bool readTerm(exprSyntaxReader& r, part& out);
  // A name (a reference to a rule), a group "(...)", an option "[...]" or
  // a repetition "{...}", or else an item of the notation's own. After a
  // group blanks are passed over; after any other factor only when a space,
  // tab or line feed follows.
  bool readFactor(exprSyntaxReader& r, part& out);

  // Whether a character other than "(", "[" and "{" lets a term go on with
  // another factor (a digit does not, although a name may start with one).
  virtual bool startsItem(char c) const = 0;
  // Reads an item of the notation's own (a literal, and in a grammar also
  // a token class or an action) at a character that starts no name and no
  // group: its node, or null when the text is wrong there.
  virtual exprSyntaxNode* readItem(exprSyntaxReader& r) = 0;

private:
  std::deque<exprSyntaxNode> m_nodes;
  std::deque<exprRuleHeader> m_headers;
  std::unordered_map<std::string, exprRuleHeader*, exprTextHash,
                     std::equal_to<>>
      m_byName;
};

// Reads the text of a grammar or token specification: the current
// character and the blank rules shared by both notations.
class exprSyntaxReader {
public:
  explicit exprSyntaxReader(const char* text) : m_text(text) {}
  char ch() const { return m_text[m_index]; }
  void next() {
    if (m_text[m_index] != 0) ++m_index;
  }
  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
  static bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  void skipBlanks() {
    while (isBlank(ch())) next();
  }
  // After a name, literal, class or action: blanks are passed over when the
  // next character is a space, tab or line feed.
  void skipBlanksAfterItem() {
    const char c = ch();
    if (c == ' ' || c == '\t' || c == '\n') skipBlanks();
  }
  // The run of name characters from here; false when it is longer than
  // the limit of names.
  bool readName(std::string& name);
  // The name at the head of a rule: the name, the one character after it
  // passed over whatever it is, then blanks.
  bool readRuleName(std::string& name);

  // Names, literals and action texts hold at most this many characters.
  static constexpr std::size_t limit = 127;

private:
  const char* m_text;
  std::size_t m_index = 0;
};

// A compiled token specification: the rules, the token classes in scan
// order, and for every first byte the classes that can match there.
class exprTokenSpecification : public exprSyntaxGraph {
public:
  // The shared compiled form of the text (a failed or null text gives a
  // specification without classes, which recognises nothing).
  static std::shared_ptr<const exprTokenSpecification>
  compiled(const char* text);

  bool ok() const { return m_ok; }
  // The code of the named token class, or -1 when the name is no class.
  int classCode(std::string_view name) const;
  const std::vector<const exprRuleHeader*>& classes() const {
    return m_classes;
  }
  // Indexes into classes() of the classes worth trying when the next byte
  // is b (0 to 255), or -1 at the end of the input, in scan order.
  const std::vector<std::uint16_t>& candidates(int b) const {
    return m_candidates[static_cast<std::size_t>(b + 1)];
  }

private:
  bool compile(const char* text);
  bool startsItem(char c) const override;
  exprSyntaxNode* readItem(exprSyntaxReader& r) override;
  void optimise();
  void analyse();

  bool m_ok = false;
  std::vector<const exprRuleHeader*> m_classes;
  std::array<std::vector<std::uint16_t>, 257> m_candidates;
};

// ---------------------------------------------------------------------------

// Base of every token scanner. It compiles a token specification (once per
// process and text), reads from the character source of its parser and
// answers the parser's question whether the next token is of a given class.
// A derived scanner overrides accept to rewrite the text of each accepted
// token; it reads and writes the text with tokenText/setTokenText (or
// dropDelimiters) and may read further characters from getSource().
class exprLexer {
public:
  // How many of the most recent tokens the history keeps.
  static constexpr int historySize = 32;

  exprLexer();
  virtual ~exprLexer();
  exprLexer(const exprLexer&) = delete;
  exprLexer& operator=(const exprLexer&) = delete;

  // Compiles (or takes the shared compiled form of) the specification and
  // empties the history: 1, or 0 when the text does not follow the
  // notation; a failed specification recognises no token.
  int compileTokens(const char* specification);
  // The same with the compiled form at hand (never null).
  int useTokens(std::shared_ptr<const exprTokenSpecification> tokens);
  // Empties the history and reads from the given source from now on.
  void attach(Cache* source);
  // Empties the history.
  void detach();
  // Scans one token: the code of the first class that matches (its text is
  // then in tokenText()), or -1 with the position back at the token start.
  int scanToken();
  // The value of accept when the next token (comments passed over) is of
  // the named class, else 0 with the position where it was.
  int matchTokenClass(const char* className);
  // History entry i (0 = the most recent), or null when there are not that
  // many or i is beyond historySize.
  const exprToken* token(int i) const;
  // Called for every token that matchTokenClass accepts, before it is
  // stored; returns the value matchTokenClass passes on (non-zero means
  // accepted). The base returns code.
  virtual int accept(int code);

  // The source the scanner reads from (null when not attached).
  Cache* getSource() const { return m_source; }
  // The text of the token being scanned or accepted.
  const std::string& tokenText() const { return m_tokenText; }
  std::string& tokenText() {
    m_memoValid = false;
    return m_tokenText;
  }
  void setTokenText(const char* text);
  void setTokenText(const std::string& text);

  // The compiled specification in use (null before the first compile).
  const exprTokenSpecification* specification() const { return m_tokens.get(); }
  // matchTokenClass for a class given by its code (known false: a name
  // that is no class of the specification, which never matches).
  int matchTokenCode(int code, bool known);

protected:
  // Drops the first and the last character of the token text: the
  // delimiters of a quoted or bracketed token. A shorter text becomes empty.
  void dropDelimiters();

private:
  int walkRule(const exprRuleHeader* rule);
  void pushHistory(int code);

  Cache* m_source = nullptr;
  std::shared_ptr<const exprTokenSpecification> m_tokens;
  std::string m_tokenText;
  // The ring of the most recent tokens, made at the first token accepted
  // and released when the scanner is detached: most scanners (those of the
  // graphs a rule is made of, of graphs never read from a file) never
  // accept a token, and many are kept long after their last parse.
  std::unique_ptr<exprToken[]> m_history;
  int m_historyNewest = historySize - 1;
  int m_historyCount = 0;

  // The last scan, so that asking for another class at the same place does
  // not scan the same characters again: its start (after blanks), code and
  // end, for the source contents of the given generation.
  bool m_memoValid = false;
  int m_memoStart = 0;
  int m_memoCode = -1;
  int m_memoEnd = 0;
  unsigned m_memoGeneration = 0;
};

#endif
