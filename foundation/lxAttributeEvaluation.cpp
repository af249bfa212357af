#include "lxAttributeEvaluation.h"

#include "exprException.h"
#include "exprExpressionParser.h"
#include "exprValue.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

namespace {

// An attribute of the kind K named like a, taken from the spares when one
// is there (the latest first), else made; it holds no expression.
template <class K, class V>
lxAttribute* attributeOfKind(const lxAttribute* a, V&& value,
                             std::vector<lxAttribute*>* spares) {
  if (spares) {
    for (std::size_t i = spares->size(); i-- > 0;) {
      lxAttribute* spare = (*spares)[i];
      if (typeid(*spare) == typeid(K) && spare->name() == a->name()) {
        // Set before it is taken: a text that cannot be copied leaves it
        // among the spares.
        static_cast<K*>(spare)->value() = std::forward<V>(value);
        (*spares)[i] = spares->back();
        spares->pop_back();
        return spare;
      }
    }
  }
  return new K(a->name(), std::forward<V>(value));
}

// An attribute named like a, of a's kind, holding the value, owned by the
// caller; null when the value does not fit a's type code (there are no
// conversions, and a vector takes no value at all).
lxAttribute* attributeFor(const lxAttribute* a, const exprValue* value,
                          std::vector<lxAttribute*>* spares) {
  switch (a->getType()) {
    case lxBooleanType:
      if (value->isType(exprValue::typeBoolean))
        return attributeOfKind<lxBooleanAttribute>(
            a, static_cast<const exprBoolean*>(value)->value(), spares);
      break;
    case lxIntegerType:
      if (value->isType(exprValue::typeInteger))
        return attributeOfKind<lxIntegerAttribute>(
            a, static_cast<const exprInteger*>(value)->value(), spares);
      break;
    case lxRealType:
      if (value->isType(exprValue::typeReal))
        return attributeOfKind<lxRealAttribute>(
            a, static_cast<const exprReal*>(value)->value(), spares);
      break;
    case lxStringType:
      if (value->isType(exprValue::typeString))
        return attributeOfKind<lxStringAttribute>(
            a, static_cast<const exprString*>(value)->text(), spares);
      break;
    default:
      break;
  }
  return nullptr;
}

// The expression parser of the deliverable's attribute evaluations. Making a
// parser compiles nothing (the grammar is shared), but it still costs about
// as much as evaluating a short expression, so one parser serves every call.
// A call that finds it taken (another thread, or an evaluation inside an
// evaluation) makes a parser of its own.
std::atomic<bool> sharedParserTaken{false};

exprExpressionParser& sharedParser() {
  static exprExpressionParser parser;
  return parser;
}

class parserLease {
 public:
  parserLease() = default;
  parserLease(const parserLease&) = delete;
  parserLease& operator=(const parserLease&) = delete;
  ~parserLease() {
    if (m_shared) sharedParserTaken.store(false, std::memory_order_release);
  }

  exprExpressionParser* get() {
    if (!m_parser) {
      if (!sharedParserTaken.exchange(true, std::memory_order_acquire)) {
        m_shared = true;
        m_parser = &sharedParser();
      } else {
        m_own.reset(new exprExpressionParser());
        m_parser = m_own.get();
      }
    }
    return m_parser;
  }

 private:
  exprExpressionParser* m_parser = nullptr;
  std::unique_ptr<exprExpressionParser> m_own;
  bool m_shared = false;
};

// Deletes the values from position first on and drops them from the
// vector.
void deleteFrom(std::vector<lxAttribute*>& values, std::size_t first) {
  for (std::size_t i = first; i < values.size(); ++i) delete values[i];
  values.resize(first);
}

// Appends the attribute to the values. Memory that cannot be had is no
// attribute that failed: the attribute is deleted and std::bad_alloc goes on.
void keep(std::vector<lxAttribute*>& values, lxAttribute* a) {
  try {
    values.push_back(a);
  } catch (...) {
    delete a;
    throw;
  }
}

// Whether a text may call a library: every library reference begins with
// "$(". A string literal that holds those two characters counts as well,
// which costs it only the cache.
bool mayCallLibrary(const textString& text) {
  return text.text() != nullptr && std::strstr(text.text(), "$(") != nullptr;
}

// Evaluates every attribute of the rule element into the list; false on the
// first that cannot be passed on. Expressions come from the cache when one
// is given; otherwise a parser is taken, only when an attribute carries an
// expression, and each expression is compiled and evaluated afresh.
bool evaluateInto(std::vector<lxAttribute*>& results, lxElement* ruleElement,
                  exprVariables* context, lxCompiledExpressions* compiled,
                  std::vector<lxAttribute*>* spares) {
  parserLease parser;
  lxList<lxAttribute*>& attributes = ruleElement->attributes();
  for (lxAttribute** ap = attributes.first(); ap; ap = attributes.next()) {
    const lxAttribute* a = *ap;
    if (!a->hasExpression()) {
      if (lxAttributeNames.find(a->name())) continue;  // registered: kept off
      keep(results, a->clone());
      continue;
    }
    if (!context) return false;
    std::unique_ptr<exprValue> value;
    try {
      value.reset(compiled ? compiled->evaluate(a, context)
                           : parser.get()->evaluateText(a->expression(), context));
    } catch (const exprException&) {
      return false;
    }
    if (!value) return false;
    lxAttribute* made = attributeFor(a, value.get(), spares);
    if (!made) return false;
    keep(results, made);
  }
  return true;
}

}  // namespace

lxCompiledExpressions::lxCompiledExpressions() = default;

lxCompiledExpressions::~lxCompiledExpressions() = default;

exprValue* lxCompiledExpressions::evaluate(const lxAttribute* attribute,
                                           exprVariables* context) {
  if (!context) return nullptr;
  const textString& text = attribute->expression();
  auto found = m_trees.find(attribute);
  if (found == m_trees.end() || !(found->second.text == text)) {
    if (mayCallLibrary(text)) {
      parserLease parser;
      return parser.get()->evaluateText(text, context);
    }
    std::unique_ptr<exprNode> tree;
    {
      parserLease parser;
      // The parser keeps the tree it compiles; it is taken over here.
      parser.get()->compile(text);
      tree.reset(parser.get()->releaseTree());
    }
    entry& kept = m_trees[attribute];
    kept.tree = std::move(tree);
    kept.text = text;
    return kept.tree->evaluate(context);
  }
  return found->second.tree->evaluate(context);
}

int lxEvaluateAttributes(lxElement* target, lxElement* ruleElement,
                         exprVariables* context) {
  return lxEvaluateAttributes(target, ruleElement, context, nullptr);
}

int lxEvaluateAttributes(lxElement* target, lxElement* ruleElement,
                         exprVariables* context,
                         lxCompiledExpressions* compiled) {
  if (!target || !ruleElement) return 0;
  std::vector<lxAttribute*> values;
  // What memory running out leaves of the values goes with them.
  struct owned {
    std::vector<lxAttribute*>& values;
    ~owned() { deleteFrom(values, 0); }
  } guard{values};
  if (!lxEvaluateAttributeValues(ruleElement, context, compiled, values))
    return 0;
  lxApplyAttributeValues(target, values.data(), values.size());
  return 1;
}

int lxEvaluateAttributeValues(lxElement* ruleElement, exprVariables* context,
                              lxCompiledExpressions* compiled,
                              std::vector<lxAttribute*>& values,
                              std::vector<lxAttribute*>* spares) {
  if (!ruleElement) return 0;
  const std::size_t first = values.size();
  lxList<lxAttribute*>::Node* saved = ruleElement->attributes().getCursor();
  bool ok;
  try {
    ok = evaluateInto(values, ruleElement, context, compiled, spares);
  } catch (...) {
    ruleElement->attributes().setCursor(saved);
    deleteFrom(values, first);
    throw;
  }
  ruleElement->attributes().setCursor(saved);
  if (!ok) deleteFrom(values, first);
  return ok ? 1 : 0;
}

void lxApplyAttributeValues(lxElement* target, lxAttribute** values,
                            std::size_t count) {
  using attributeList = lxList<lxAttribute*>;
  lxList<lxAttribute*>& attributes = target->attributes();
  // An entry for every value whose name the target lacks, made before
  // anything changes: a value that could not be appended would be lost.
  // (A name given twice needs one entry; the other is given back.)
  struct entries {
    std::vector<attributeList::Node*> nodes;
    ~entries() {
      for (attributeList::Node* n : nodes) attributeList::discardNode(n);
    }
  } spare;
  std::size_t needed = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (!target->findAttribute(values[i]->name())) ++needed;
  spare.nodes.reserve(needed);
  for (; needed > 0; --needed) {
    attributeList::Node* n = attributeList::detachedNode(nullptr);
    if (!n) throw std::bad_alloc();
    spare.nodes.push_back(n);
  }
  for (std::size_t i = 0; i < count; ++i) {
    lxAttribute* value = values[i];
    values[i] = nullptr;
    lxAttribute* mine = target->findAttribute(value->name());
    if (mine) {
      lxCopyAttributeValue(mine, value);
      delete value;
      continue;
    }
    attributeList::Node* n = spare.nodes.back();
    spare.nodes.pop_back();
    *n->element = value;
    attributes.appendNode(n);
  }
}

std::uintptr_t lxMorphismImage(lxMorphism* morphism, std::uintptr_t element) {
  if (!morphism) return 0;
  for (lxPair* p = morphism->firstVertexPair(); p; p = morphism->nextVertexPair())
    if (p->source == element) return p->target;
  for (lxPair* p = morphism->firstEdgePair(); p; p = morphism->nextEdgePair())
    if (p->source == element) return p->target;
  return 0;
}
