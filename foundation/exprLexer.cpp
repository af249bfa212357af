#include "exprLexer.h"

#include "Cache.h"

#include <bitset>
#include <mutex>

bool exprMatchLiteral(Cache& source, std::string_view text) {
  const int start = source.getPosition();
  for (const char c : text) {
    if (source.nextChar() != c) {
      source.setPosition(start);
      return false;
    }
  }
  return true;
}

void exprSkipBlanks(Cache& source) {
  int b;
  while ((b = source.peekByte()) == ' ' || b == '\t' || b == '\n' || b == '\r')
    source.nextChar();
}

// ---------------------------------------------------------------------------
// Syntax graph construction

exprSyntaxNode* exprSyntaxGraph::newNode(int kind) {
  exprSyntaxNode& node = m_nodes.emplace_back();
  node.kind = kind;
  return &node;
}

exprRuleHeader* exprSyntaxGraph::header(std::string_view name) {
  auto found = m_byName.find(name);
  if (found != m_byName.end()) return found->second;
  exprRuleHeader& header = m_headers.emplace_back();
  header.name = std::string(name);
  m_byName.emplace(header.name, &header);
  return &header;
}

const exprRuleHeader* exprSyntaxGraph::find(std::string_view name) const {
  auto found = m_byName.find(name);
  return found == m_byName.end() ? nullptr : found->second;
}

bool exprSyntaxGraph::allDefined() const {
  for (const exprRuleHeader& header : m_headers)
    if (header.first == nullptr) return false;
  return true;
}

exprSyntaxGraph::part exprSyntaxGraph::single(exprSyntaxNode* node) {
  part p;
  p.entry = node;
  p.alternativeEnd = node;
  p.exits.push_back(node);
  return p;
}

void exprSyntaxGraph::sequence(part& t, part&& f) {
  for (exprSyntaxNode* exit : t.exits) exit->successor = f.entry;
  t.exits = std::move(f.exits);
}

void exprSyntaxGraph::alternative(part& e, part&& t) {
  e.alternativeEnd->alternative = t.entry;
  e.alternativeEnd = t.alternativeEnd;
  e.exits.insert(e.exits.end(), t.exits.begin(), t.exits.end());
}

void exprSyntaxGraph::option(part& e) {
  exprSyntaxNode* empty = newNode(1);
  e.alternativeEnd->alternative = empty;
  e.alternativeEnd = empty;
  e.exits.push_back(empty);
}

void exprSyntaxGraph::repetition(part& e) {
  for (exprSyntaxNode* exit : e.exits) exit->successor = e.entry;
  exprSyntaxNode* empty = newNode(1);
  e.alternativeEnd->alternative = empty;
  e.alternativeEnd = empty;
  e.exits.assign(1, empty);
}

bool exprSyntaxGraph::readDefinition(exprSyntaxReader& r, exprRuleHeader* rule) {
  if (r.ch() != '=') return false;
  r.next();
  r.skipBlanks();
  part body;
  if (!readExpression(r, body)) return false;
  if (r.ch() != '.') return false;
  r.next();
  rule->first = body.entry;
  return true;
}

bool exprSyntaxGraph::readExpression(exprSyntaxReader& r, part& out) {
  if (!readTerm(r, out)) return false;
  while (r.ch() == '|') {
    r.next();
    r.skipBlanks();
    part next;
    if (!readTerm(r, next)) return false;
    alternative(out, std::move(next));
  }
  return true;
}

bool exprSyntaxGraph::readTerm(exprSyntaxReader& r, part& out) {
  if (!readFactor(r, out)) return false;
  for (;;) {
    const char c = r.ch();
    if (!(c == '(' || c == '[' || c == '{' || startsItem(c))) return true;
    part next;
    if (!readFactor(r, next)) return false;
    sequence(out, std::move(next));
  }
}

bool exprSyntaxGraph::readFactor(exprSyntaxReader& r, part& out) {
  const char c = r.ch();
  if (c == '(' || c == '[' || c == '{') {
    const char close = c == '(' ? ')' : c == '[' ? ']' : '}';
    r.next();
    r.skipBlanks();
    if (!readExpression(r, out)) return false;
    if (r.ch() != close) return false;
    r.next();
    r.skipBlanks();
    if (c == '[') option(out);
    if (c == '{') repetition(out);
    return true;
  }
  exprSyntaxNode* node;
  if (exprSyntaxReader::isNameChar(c)) {
    std::string name;
    if (!r.readName(name)) return false;
    node = newNode(0);
    node->rule = header(name);
  } else {
    node = readItem(r);
    if (node == nullptr) return false;
  }
  r.skipBlanksAfterItem();
  out = single(node);
  return true;
}

bool exprSyntaxReader::readName(std::string& name) {
  name.clear();
  while (isNameChar(ch())) {
    if (name.size() >= limit) return false;
    name.push_back(ch());
    next();
  }
  return true;
}

bool exprSyntaxReader::readRuleName(std::string& name) {
  if (!readName(name)) return false;
  next();
  skipBlanks();
  return true;
}

// ---------------------------------------------------------------------------
// Token specification compiler

bool exprTokenSpecification::compile(const char* text) {
  exprSyntaxReader r(text);
  std::string name;
  for (;;) {
    r.skipBlanks();
    const char c = r.ch();
    if (c == '.') break;
    exprRuleHeader* rule;
    if (c == '$') {
      // A token class: "$" NAME, one character passed over, blanks, ":",
      // blanks, the code, blanks when a space, tab or line feed follows.
      r.next();
      if (!r.readRuleName(name)) return false;
      if (r.ch() != ':') return false;
      r.next();
      r.skipBlanks();
      std::uint32_t code = 0;
      while (r.ch() >= '0' && r.ch() <= '9') {
        code = code * 10u + static_cast<std::uint32_t>(r.ch() - '0');
        r.next();
      }
      r.skipBlanksAfterItem();
      if (r.ch() != '=') return false;
      rule = header(name);
      rule->isClass = true;
      rule->code = static_cast<std::int32_t>(code & 0x7fffffffu);
      m_classes.push_back(rule);
    } else if (exprSyntaxReader::isNameChar(c)) {
      if (!r.readRuleName(name)) return false;
      rule = header(name);
    } else {
      return false;
    }
    if (!readDefinition(r, rule)) return false;
  }
  return allDefined();
}

// A "<" starts an item here too, which then fails: token rules have no
// actions.
bool exprTokenSpecification::startsItem(char c) const {
  return (c >= 'A' && c <= 'Z') || c == '"' || c == '<';
}

exprSyntaxNode* exprTokenSpecification::readItem(exprSyntaxReader& r) {
  if (r.ch() != '"') return nullptr;
  // Backslash stores the next character; unescaped "-" marks a range and
  // "#" a negation (neither is stored; the next character is); an
  // unescaped double quote ends the literal.
  r.next();
  std::string stored;
  bool range = false, negation = false;
  for (;;) {
    char d = r.ch();
    if (d == 0) return nullptr;
    if (d == '"') {
      r.next();
      break;
    }
    if (d == '\\' || d == '-' || d == '#') {
      if (d == '-') range = true;
      if (d == '#') negation = true;
      r.next();
      d = r.ch();
      if (d == 0) return nullptr;
    }
    if (stored.size() >= exprSyntaxReader::limit) return nullptr;
    stored.push_back(d);
    r.next();
  }
  exprSyntaxNode* node;
  if (stored == "$CHAR$") {
    node = newNode(4);
  } else if (range) {
    node = newNode(2);
    node->lo = static_cast<signed char>(stored.size() > 0 ? stored[0] : 0);
    node->hi = static_cast<signed char>(stored.size() > 1 ? stored[1] : 0);
  } else if (negation) {
    node = newNode(3);
    node->lo = static_cast<signed char>(stored.size() > 0 ? stored[0] : 0);
  } else {
    node = newNode(1);
    node->text = stored;
  }
  return node;
}

namespace {

// The bytes that an elementary node of a token rule reads when it matches
// (the end of the input is no byte and matches no node).
void consumedBytes(const exprSyntaxNode* n, std::bitset<256>& set) {
  switch (n->kind) {
  case 1:
    if (!n->text.empty()) set.set(static_cast<unsigned char>(n->text[0]));
    break;
  case 2:
    for (int b = 0; b < 256; ++b) {
      const signed char s = static_cast<signed char>(b);
      if (n->lo <= s && s <= n->hi) set.set(static_cast<std::size_t>(b));
    }
    break;
  case 3:
    for (int b = 1; b < 256; ++b)
      if (static_cast<signed char>(b) != n->lo) set.set(static_cast<std::size_t>(b));
    break;
  case 4:
    for (int b = 32; b < 128; ++b) set.set(static_cast<std::size_t>(b));
    break;
  case 5:
    set |= n->set;
    break;
  }
}

} // namespace

// Makes the graphs cheaper to walk without changing what they match: a
// node that reads one character becomes a byte set; a set whose
// alternative is a set with the same successor takes it in (trying one
// after the other reads the same character and goes to the same place); a
// reference to a rule that is only alternatives of single characters
// becomes the set of that rule.
void exprTokenSpecification::optimise() {
  for (exprSyntaxNode& n : nodes()) {
    if (n.kind == 2 || n.kind == 3 || n.kind == 4 ||
        (n.kind == 1 && n.text.size() == 1)) {
      std::bitset<256> set;
      consumedBytes(&n, set);
      n.set = set;
      n.kind = 5;
    }
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (exprSyntaxNode& n : nodes()) {
      if (n.kind == 5 && n.alternative != nullptr && n.alternative->kind == 5 &&
          n.alternative->successor == n.successor && n.alternative != &n) {
        n.set |= n.alternative->set;
        n.alternative = n.alternative->alternative;
        changed = true;
      }
      if (n.kind == 0) {
        const exprSyntaxNode* body = n.rule->first;
        if (body != nullptr && body->kind == 5 && body->successor == nullptr &&
            body->alternative == nullptr) {
          n.set = body->set;
          n.kind = 5;
          n.rule = nullptr;
          changed = true;
        }
      }
    }
  }
}

// For every class: which first bytes can let it match, and whether it can
// match without reading. A class is tried only where its first byte can
// occur or where it may match empty, which gives the same results as trying
// every class (a class that reads nothing and cannot match empty fails and
// gives back nothing).
void exprTokenSpecification::analyse() {
  using byteSet = std::bitset<256>;
  std::unordered_map<const exprRuleHeader*, byteSet> first;
  std::unordered_map<const exprRuleHeader*, bool> nullable;
  for (const exprRuleHeader& h : headers()) {
    first[&h];
    nullable[&h] = false;
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (const exprRuleHeader& h : headers()) {
      byteSet set;
      bool empty = false;
      // The nodes reachable before anything is read: the alternative of
      // every node, the successor of a node that can match empty.
      std::vector<const exprSyntaxNode*> todo{h.first};
      std::vector<const exprSyntaxNode*> seen;
      while (!todo.empty()) {
        const exprSyntaxNode* n = todo.back();
        todo.pop_back();
        if (n == nullptr) continue;
        bool visited = false;
        for (const exprSyntaxNode* s : seen) visited |= (s == n);
        if (visited) continue;
        seen.push_back(n);
        bool matchesEmpty = false;
        if (n->kind == 0) {
          set |= first[n->rule];
          matchesEmpty = nullable[n->rule];
        } else if (n->kind == 1 && n->text.empty()) {
          matchesEmpty = true;
        } else {
          consumedBytes(n, set);
        }
        todo.push_back(n->alternative);
        if (matchesEmpty) {
          if (n->successor == nullptr) empty = true;
          todo.push_back(n->successor);
        }
      }
      if (set != first[&h] || empty != nullable[&h]) {
        first[&h] = set;
        nullable[&h] = empty;
        changed = true;
      }
    }
  }
  for (std::size_t i = 0; i < m_classes.size(); ++i) {
    const byteSet& set = first[m_classes[i]];
    const bool empty = nullable[m_classes[i]];
    if (empty) m_candidates[0].push_back(static_cast<std::uint16_t>(i));
    for (int b = 0; b < 256; ++b)
      if (empty || set.test(static_cast<std::size_t>(b)))
        m_candidates[static_cast<std::size_t>(b + 1)].push_back(
            static_cast<std::uint16_t>(i));
  }
}

int exprTokenSpecification::classCode(std::string_view name) const {
  const exprRuleHeader* h = find(name);
  return h != nullptr && h->isClass ? h->code : -1;
}

std::shared_ptr<const exprTokenSpecification>
exprTokenSpecification::compiled(const char* text) {
  // One compiled form per text for the whole process (or library: each has
  // its own). Parsers share it by reference count, so those destroyed after
  // the table at exit keep what they use alive.
  static std::mutex lock;
  static std::unordered_map<std::string,
                            std::shared_ptr<const exprTokenSpecification>,
                            exprTextHash, std::equal_to<>>
      table;
  static const std::shared_ptr<const exprTokenSpecification> none =
      std::make_shared<exprTokenSpecification>();
  if (text == nullptr) return none;
  std::lock_guard<std::mutex> guard(lock);
  auto found = table.find(std::string_view(text));
  if (found != table.end()) return found->second;
  auto compiledTokens = std::make_shared<exprTokenSpecification>();
  if (compiledTokens->compile(text) && compiledTokens->m_classes.size() < 65536) {
    compiledTokens->m_ok = true;
    compiledTokens->optimise();
    compiledTokens->analyse();
  } else {
    compiledTokens = std::make_shared<exprTokenSpecification>();
  }
  table.emplace(text, compiledTokens);
  return compiledTokens;
}

// ---------------------------------------------------------------------------
// Scanner

exprLexer::exprLexer() = default;
exprLexer::~exprLexer() = default;

int exprLexer::compileTokens(const char* specification) {
  return useTokens(exprTokenSpecification::compiled(specification));
}

int exprLexer::useTokens(std::shared_ptr<const exprTokenSpecification> tokens) {
  m_tokens = std::move(tokens);
  m_historyCount = 0;
  m_memoValid = false;
  return m_tokens->ok() ? 1 : 0;
}

void exprLexer::attach(Cache* source) {
  m_source = source;
  m_historyCount = 0;
  m_memoValid = false;
}

void exprLexer::detach() {
  m_historyCount = 0;
  m_memoValid = false;
  // A scanner that read its file is usually kept with what it built (a
  // rule, a graph) and not used again, so its history goes with the parse.
  m_history.reset();
}

const exprToken* exprLexer::token(int i) const {
  if (i < 0 || i >= m_historyCount) return nullptr;
  return &m_history[static_cast<std::size_t>((m_historyNewest - i + historySize) %
                                             historySize)];
}

int exprLexer::accept(int code) { return code; }

void exprLexer::setTokenText(const char* text) {
  m_memoValid = false;
  m_tokenText.assign(text != nullptr ? text : "");
}

void exprLexer::setTokenText(const std::string& text) {
  m_memoValid = false;
  m_tokenText = text;
}

void exprLexer::dropDelimiters() {
  m_memoValid = false;
  if (m_tokenText.size() >= 2) {
    m_tokenText.pop_back();
    m_tokenText.erase(0, 1);
  } else {
    m_tokenText.clear();
  }
}

void exprLexer::pushHistory(int code) {
  if (!m_history) m_history = std::make_unique<exprToken[]>(historySize);
  m_historyNewest = (m_historyNewest + 1) % historySize;
  exprToken& entry = m_history[static_cast<std::size_t>(m_historyNewest)];
  entry.text = m_tokenText;
  entry.code = code;
  if (m_historyCount < historySize) ++m_historyCount;
}

// Walks a token rule; characters are read from the source and given back
// by each elementary node that does not match. The token text is taken from
// the source afterwards: it is exactly what the matching nodes read.
int exprLexer::walkRule(const exprRuleHeader* rule) {
  Cache& source = *m_source;
  const exprSyntaxNode* node = rule->first;
  int result = 0;
  while (node != nullptr) {
    switch (node->kind) {
    case 0:
      result = walkRule(node->rule);
      break;
    case 1:
      result = exprMatchLiteral(source, node->text);
      break;
    case 2: {
      const int start = source.getPosition();
      const signed char c = static_cast<signed char>(source.nextChar());
      // The end of the input is no character, even for a range around 0.
      result = node->lo <= c && c <= node->hi &&
               !(c == 0 && source.getPosition() == start);
      if (!result) source.setPosition(start);
      break;
    }
    case 3: {
      const int start = source.getPosition();
      const signed char c = static_cast<signed char>(source.nextChar());
      result = c != 0 && c != node->lo;
      if (!result) source.setPosition(start);
      break;
    }
    case 4: {
      const int start = source.getPosition();
      const signed char c = static_cast<signed char>(source.nextChar());
      result = c >= 32;
      if (!result) source.setPosition(start);
      break;
    }
    default: {
      const int start = source.getPosition();
      const char c = source.nextChar();
      result = node->set.test(static_cast<unsigned char>(c)) &&
               (c != 0 || source.getPosition() != start);
      if (!result) source.setPosition(start);
      break;
    }
    }
    node = result ? node->successor : node->alternative;
  }
  return result;
}

int exprLexer::scanToken() {
  if (m_source == nullptr || m_tokens == nullptr) return -1;
  Cache& source = *m_source;
  exprSkipBlanks(source);
  const int b = source.peekByte();
  const int start = source.getPosition();
  if (m_memoValid && m_memoStart == start &&
      m_memoGeneration == source.generation()) {
    source.setPosition(m_memoEnd);
    return m_memoCode;
  }
  int code = -1;
  const auto& classes = m_tokens->classes();
  for (const std::uint16_t index : m_tokens->candidates(b)) {
    const exprRuleHeader* rule = classes[index];
    source.setPosition(start);
    if (walkRule(rule)) {
      code = rule->code;
      break;
    }
  }
  m_tokenText.clear();
  if (code == -1) {
    source.setPosition(start);
  } else {
    const int end = source.getPosition();
    source.appendText(start, end, m_tokenText);
    source.setPosition(end);
  }
  m_memoValid = true;
  m_memoStart = start;
  m_memoCode = code;
  m_memoEnd = source.getPosition();
  m_memoGeneration = source.generation();
  return code;
}

int exprLexer::matchTokenCode(int code, bool known) {
  if (m_source == nullptr) return 0;
  Cache& source = *m_source;
  int p = source.getPosition();
  int scanned = scanToken();
  // Code 0 marks comments: they are passed over wherever a token is asked
  // for. A comment that reads nothing ends the loop.
  while (scanned == 0) {
    if (source.getPosition() == p) {
      source.setPosition(p);
      return 0;
    }
    p = source.getPosition();
    scanned = scanToken();
  }
  if (!known || scanned != code) {
    source.setPosition(p);
    return 0;
  }
  m_memoValid = false;
  const int result = accept(scanned);
  pushHistory(scanned);
  return result;
}

int exprLexer::matchTokenClass(const char* className) {
  const int code =
      m_tokens != nullptr && className != nullptr ? m_tokens->classCode(className) : -1;
  return matchTokenCode(code, code >= 0);
}
