#include "exprParser.h"

#include "stackRoom.h"

#include <climits>
#include <mutex>
#include <utility>

// A compiled grammar: its productions, the start production and the token
// specification its token classes were resolved against.
class exprGrammar : public exprSyntaxGraph {
public:
  static std::shared_ptr<const exprGrammar>
  compiled(const char* text,
           const std::shared_ptr<const exprTokenSpecification>& tokens);

  const exprRuleHeader* start = nullptr;
  std::shared_ptr<const exprTokenSpecification> tokens;

private:
  bool compile(const char* text);
  bool startsItem(char c) const override;
  exprSyntaxNode* readItem(exprSyntaxReader& r) override;
};

namespace {

// The decimal value of a text the way the C library's atoi reads it
// (leading white space and a sign allowed, no digit gives 0), without its
// undefined overflow: the value is clamped.
int readActionNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

} // namespace

bool exprGrammar::compile(const char* text) {
  exprSyntaxReader r(text);
  std::string name;
  for (;;) {
    r.skipBlanks();
    const char c = r.ch();
    if (c == '.') break;
    if (c == '#') {
      // The start production's name; nothing after it is read.
      r.next();
      if (!r.readName(name)) return false;
      start = header(name);
      break;
    }
    if (!exprSyntaxReader::isNameChar(c)) return false;
    if (!r.readRuleName(name)) return false;
    exprRuleHeader* production = header(name);
    if (!readDefinition(r, production)) return false;
    start = production;
  }
  return allDefined();
}

bool exprGrammar::startsItem(char c) const {
  return (c >= 'A' && c <= 'Z') || c == '"' || c == '<' || c == '$';
}

exprSyntaxNode* exprGrammar::readItem(exprSyntaxReader& r) {
  const char c = r.ch();
  if (c == '$') {
    r.next();
    exprSyntaxNode* node = newNode(3);
    if (!r.readName(node->text)) return nullptr;
    return node;
  }
  if (c == '"') {
    // Characters as they stand; a double quote right after the closing one
    // adds one double quote and ends the literal.
    r.next();
    exprSyntaxNode* node = newNode(1);
    for (;;) {
      const char d = r.ch();
      if (d == 0) return nullptr;
      r.next();
      if (d == '"') {
        if (r.ch() == '"') {
          if (node->text.size() >= exprSyntaxReader::limit) return nullptr;
          node->text.push_back('"');
          r.next();
        }
        break;
      }
      if (node->text.size() >= exprSyntaxReader::limit) return nullptr;
      node->text.push_back(d);
    }
    return node;
  }
  if (c == '<') {
    r.next();
    std::string number;
    for (;;) {
      const char d = r.ch();
      if (d == 0) return nullptr;
      r.next();
      if (d == '>') break;
      if (number.size() >= exprSyntaxReader::limit) return nullptr;
      number.push_back(d);
    }
    exprSyntaxNode* node = newNode(2);
    node->number = readActionNumber(number);
    return node;
  }
  return nullptr;
}

std::shared_ptr<const exprGrammar> exprGrammar::compiled(
    const char* text,
    const std::shared_ptr<const exprTokenSpecification>& tokens) {
  if (text == nullptr) return nullptr;
  // One compiled form per grammar text and token specification for the
  // whole process (or library), shared by reference count.
  using byTokens = std::vector<std::pair<const exprTokenSpecification*,
                                         std::shared_ptr<const exprGrammar>>>;
  static std::mutex lock;
  static std::unordered_map<std::string, byTokens, exprTextHash, std::equal_to<>>
      table;
  std::lock_guard<std::mutex> guard(lock);
  auto found = table.find(std::string_view(text));
  if (found == table.end())
    found = table.emplace(std::string(text), byTokens{}).first;
  for (const auto& entry : found->second)
    if (entry.first == tokens.get()) return entry.second;
  auto grammar = std::make_shared<exprGrammar>();
  std::shared_ptr<const exprGrammar> result;
  if (grammar->compile(text)) {
    // Token classes are resolved to their codes now, so that the walk never
    // looks a class up by its name.
    grammar->tokens = tokens;
    for (exprSyntaxNode& n : grammar->nodes()) {
      if (n.kind == 3) {
        const int code = tokens != nullptr ? tokens->classCode(n.text) : -1;
        n.known = code >= 0;
        n.number = code;
      }
    }
    result = std::move(grammar);
  }
  found->second.emplace_back(tokens.get(), result);
  return result;
}

// ---------------------------------------------------------------------------

exprParser::exprParser(exprLexer* scanner) : m_source(1024), m_scanner(scanner) {}

exprParser::~exprParser() = default;

int exprParser::compileGrammar(const char* grammar, const char* tokens) {
  std::shared_ptr<const exprTokenSpecification> compiledTokens =
      exprTokenSpecification::compiled(tokens);
  // The scanner takes the same shared form (the text is looked up once).
  if (m_scanner != nullptr) m_scanner->useTokens(compiledTokens);
  m_grammar = exprGrammar::compiled(grammar, compiledTokens);
  return m_grammar != nullptr ? 1 : 0;
}

int exprParser::action(int) { return 1; }

const exprToken* exprParser::token(int i) const {
  return m_scanner != nullptr ? m_scanner->token(i) : nullptr;
}

void exprParser::startWalk() {
  m_scanner->attach(&m_source);
  m_codesResolved = m_scanner->specification() == m_grammar->tokens.get();
  m_nonBlankAt = -1;
  m_nonBlankGeneration = m_source.generation() - 1;
}

// The walk: state 1 the last node matched, 0 it did not, -1 an action
// stopped the parse, -2 the nesting went too deep, -3 a production broke off
// after it had read (whole clauses only). There is no backtracking: a
// production that fails keeps what it read.
void exprParser::walk(const exprRuleHeader* production, int& state, int depth) {
  if (state < 0) return;
  if (depth > depthLimit) {
    state = -2;
    return;
  }
  const std::size_t matchedBefore = m_matched;
  const exprSyntaxNode* node = production->first;
  while (node != nullptr) {
    // Pass over blanks, unless this was done at this very offset already.
    if (m_source.getPosition() != m_nonBlankAt ||
        m_source.generation() != m_nonBlankGeneration) {
      exprSkipBlanks(m_source);
      m_nonBlankAt = m_source.getPosition();
      m_nonBlankGeneration = m_source.generation();
    }
    switch (node->kind) {
    case 0:
      // A stack used up is no non-match of the text: the parse cannot be
      // made, and stackExhausted ends it.
      checkStackRoom();
      walk(node->rule, state, depth + 1);
      break;
    case 1:
      state = exprMatchLiteral(m_source, node->text) ? 1 : 0;
      if (state == 1 && !node->text.empty()) ++m_matched;
      break;
    case 2:
      // An action passes on the result of the node before it.
      if (action(node->number) == 0) state = -1;
      break;
    default:
      if (m_codesResolved)
        state = m_scanner->matchTokenCode(node->number, node->known) != 0;
      else
        state = m_scanner->matchTokenClass(node->text.c_str()) != 0;
      m_matched += static_cast<std::size_t>(state);
      break;
    }
    if (state < 0) return;
    node = state == 1 ? node->successor : node->alternative;
  }
  if (state == 0 && m_wholeClauses && m_matched != matchedBefore) state = -3;
}

int exprParser::parseFile(const char* fileName, int before, int after,
                          char* contextBuffer, int* stopPosition) {
  if (contextBuffer != nullptr) contextBuffer[0] = 0;
  if (!m_source.open(fileName)) {
    if (stopPosition != nullptr) *stopPosition = 0;
    return 0;
  }
  // Closes the file and detaches the scanner on every way out, also when
  // an action throws.
  struct closer {
    Cache& source;
    exprLexer* scanner;
    ~closer() {
      source.close();
      if (scanner != nullptr) scanner->detach();
    }
  } guard{m_source, m_scanner};
  int state = 0;
  if (m_scanner != nullptr && m_grammar != nullptr && m_grammar->start != nullptr) {
    startWalk();
    walk(m_grammar->start, state, 0);
  }
  if (state == 0 || state <= -2) {
    const int stop = m_source.getPosition();
    if (stopPosition != nullptr) *stopPosition = stop;
    if (contextBuffer != nullptr)
      m_source.getText(stop - before, stop + after, contextBuffer);
  } else if (stopPosition != nullptr) {
    *stopPosition = -1;
  }
  return state == 1 ? 1 : 0;
}

int exprParser::parseFileSilent(const char* fileName) {
  return parseFile(fileName, 0, 0, nullptr, nullptr);
}

int exprParser::parseText(const char* text) {
  if (text == nullptr || !m_source.setText(text)) return 0;
  // The source does not own the text: it is detached on every way out.
  struct detacher {
    Cache& source;
    ~detacher() { source.detachText(); }
  } guard{m_source};
  if (m_scanner == nullptr || m_grammar == nullptr || m_grammar->start == nullptr)
    return 0;
  startWalk();
  int state = 0;
  walk(m_grammar->start, state, 0);
  return state == 1 ? 1 : 0;
}
