#ifndef EXPR_PARSER_H
#define EXPR_PARSER_H

#include "Cache.h"
#include "exprLexer.h"

#include <memory>

class exprGrammar;

// Base of every parser of the system. A derived parser owns its scanner
// (derived from exprLexer) as a member and hands its address to this
// constructor; in its own constructor it then calls compileGrammar with its
// grammar and token specification. Parsing walks the compiled grammar and
// calls action(n) wherever the grammar has <n>; the actions read the tokens
// just accepted with token(i).
//
// A grammar and its token specification are compiled once per process and
// shared by every parser of the language; each parser keeps its own source,
// scanner state and token history.
class exprParser {
public:
  // Keeps the scanner pointer only: the scanner, a member of the derived
  // parser, is not yet constructed at this moment.
  explicit exprParser(exprLexer* scanner);
  virtual ~exprParser();
  exprParser(const exprParser&) = delete;
  exprParser& operator=(const exprParser&) = delete;

  // Compiles the token specification on the scanner (its result is not
  // looked at), then the grammar, replacing one compiled before: 1, or 0
  // when the grammar does not follow the notation or is null (every parse
  // then gives 0).
  int compileGrammar(const char* grammar, const char* tokens);

  // Parses a file. 1 when the start production matched. Otherwise 0 and,
  // when the input did not match, the stop position (the offset where the
  // walk ended) and in contextBuffer the characters from before characters
  // ahead of it to after characters behind it (cut at the ends of the
  // file; the buffer holds before + after + 1 characters); an action that
  // stopped the parse gives -1 and an empty context, a file that cannot be
  // opened 0 and an empty context. contextBuffer and stopPosition may be
  // null. The file is closed on every way out, exceptions included.
  int parseFile(const char* fileName, int before, int after,
                char* contextBuffer, int* stopPosition);
  // parseFile without stop position and context.
  int parseFileSilent(const char* fileName);
  // Parses a zero-terminated text (null gives 0). The token history stays
  // readable until the next parse.
  int parseText(const char* text);

  // Called when the walk reaches the action n: non-zero lets the walk go
  // on, 0 stops the whole parse, which then gives 0. The base returns 1.
  virtual int action(int n);

  // The i-th most recent token accepted in this parse (0 = the latest), or
  // null.
  const exprToken* token(int i) const;
  // The character source of every parse.
  Cache* getSource() { return &m_source; }
  const Cache* getSource() const { return &m_source; }

  // Nested productions deeper than this end the parse as a non-match
  // instead of exhausting the stack.
  static constexpr int depthLimit = 5000;

protected:
  // Whole clauses. Off, a production that fails keeps what it read and the
  // walk goes on with the alternative after it. On, a production that has
  // matched a token or a non-empty literal and then ends without a match
  // fails the whole parse right there, like input that does not match: a
  // clause that has begun must complete, so that a clause cut short or
  // holding a word the scanner reads as a keyword is a syntax error and not
  // a clause silently dropped or misread. What was read is counted in
  // matched tokens and literals, not by the source position, because a
  // token request that fails has passed over comments already.
  void requireWholeClauses(bool on) { m_wholeClauses = on; }

private:
  void walk(const exprRuleHeader* production, int& state, int depth);
  void startWalk();

  Cache m_source;
  exprLexer* m_scanner;
  std::shared_ptr<const exprGrammar> m_grammar;
  // 1 while the scanner uses the specification the grammar was resolved
  // against, so that token classes are matched by their precomputed code.
  bool m_codesResolved = false;
  // The offset (and source generation) where blanks were last passed over:
  // a non-blank character or the end, so no need to look again.
  int m_nonBlankAt = -1;
  unsigned m_nonBlankGeneration = 0;
  bool m_wholeClauses = false;
  // Tokens and non-empty literals matched; only its growth within one
  // production is looked at.
  std::size_t m_matched = 0;
};

#endif
