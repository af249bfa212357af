#include "lxRule.h"

#include "exprException.h"
#include "exprValue.h"
#include "lxAttributeEvaluation.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

// What one binding gives a variable: a value of the expression language in
// the making, so that a binding already in the table can take it in place.
struct lxBinding {
  std::int32_t type;  // the expression language's type number
  std::int32_t number;
  double real;
  const textString* text;
};

// The name of one binding in its pieces: the variable's name, ".", the
// label's or the attribute's name, and the suffix. Successive passes bind
// the same names again and again, so a name is compared with the table's
// entries piece by piece, and put together only when it is new.
struct lxBindingName {
  const char* variable;
  std::size_t variableLength;
  const char* part;
  std::size_t partLength;
  const char* suffix;
  std::size_t suffixLength;

  std::size_t length() const {
    return variableLength + 1 + partLength + suffixLength;
  }

  bool matches(const textString& name) const {
    if (static_cast<std::size_t>(name.length()) != length()) return false;
    const char* t = name.text();
    return std::memcmp(t, variable, variableLength) == 0 &&
           t[variableLength] == '.' &&
           std::memcmp(t + variableLength + 1, part, partLength) == 0 &&
           std::memcmp(t + variableLength + 1 + partLength, suffix,
                       suffixLength) == 0;
  }

  void writeTo(std::string& out) const {
    out.assign(variable, variableLength);
    out += '.';
    out.append(part, partLength);
    out.append(suffix, suffixLength);
  }
};

namespace {

const textString& markerName() {
  static const textString name("__var__");
  return name;
}

// The binding for an attribute; false for a vector (no condition can name
// one) and for an attribute whose class does not match its code.
bool bindingOf(const lxAttribute* a, lxBinding& b) {
  switch (a->getType()) {
    case lxBooleanType:
      if (auto* v = lxAsKind<const lxBooleanAttribute>(a)) {
        b = {exprValue::typeBoolean, v->value(), 0.0, nullptr};
        return true;
      }
      break;
    case lxIntegerType:
      if (auto* v = lxAsKind<const lxIntegerAttribute>(a)) {
        b = {exprValue::typeInteger, v->value(), 0.0, nullptr};
        return true;
      }
      break;
    case lxRealType:
      if (auto* v = lxAsKind<const lxRealAttribute>(a)) {
        b = {exprValue::typeReal, 0, v->value(), nullptr};
        return true;
      }
      break;
    case lxStringType:
      if (auto* v = lxAsKind<const lxStringAttribute>(a)) {
        b = {exprValue::typeString, 0, 0.0, &v->value()};
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

exprValue* makeValue(const lxBinding& b) {
  switch (b.type) {
    case exprValue::typeBoolean: return new exprBoolean(b.number);
    case exprValue::typeInteger: return new exprInteger(b.number);
    case exprValue::typeReal: return new exprReal(b.real);
    default: return new exprString(*b.text);
  }
}

// The value as the given class, when it is of that class or of one derived
// from it: the exact class is told by its type information, which is
// cheaper than a cast that searches the hierarchy (as lxAsKind).
template <class Kind>
Kind* valueAs(exprValue* value) {
  if (typeid(*value) == typeid(Kind)) return static_cast<Kind*>(value);
  return dynamic_cast<Kind*>(value);
}

// Gives the value the binding's contents when it is of the binding's class.
bool setInPlace(exprValue* value, const lxBinding& b) {
  switch (b.type) {
    case exprValue::typeBoolean:
      if (auto* v = valueAs<exprBoolean>(value)) {
        v->setValue(b.number);
        return true;
      }
      break;
    case exprValue::typeInteger:
      if (auto* v = valueAs<exprInteger>(value)) {
        v->setValue(b.number);
        return true;
      }
      break;
    case exprValue::typeReal:
      if (auto* v = valueAs<exprReal>(value)) {
        v->setValue(b.real);
        return true;
      }
      break;
    default:
      if (auto* v = valueAs<exprString>(value)) {
        if (!(v->text() == *b.text)) v->setValue(*b.text);
        return true;
      }
      break;
  }
  return false;
}

bool contains(const std::vector<exprValue*>& values, const exprValue* v) {
  for (const exprValue* w : values)
    if (w == v) return true;
  return false;
}

}  // namespace

lxRule::lxRule(const textString& className) : m_className(className) {}

lxRule::~lxRule() = default;

lxGraph* lxRule::leftSide() { return nullptr; }

lxMorphism* lxRule::anchor() { return nullptr; }

lxGraph* lxRule::rightSide() { return nullptr; }

int lxRule::isConsistent() { return 0; }

int lxRule::isType(const textString& name) const {
  return m_className == name ? 1 : 0;
}

// ---------------------------------------------------------------- condition

int lxRule::setCondition(const textString& text) {
  if (text.length() > 0) {
    try {
      m_conditionParser.compile(text);
    } catch (const exprException&) {
      return 0;
    }
  }
  m_condition = text;
  return 1;
}

int lxRule::checkCondition(lxMorphism* match) {
  bindVariables(match);
  if (m_condition.length() == 0) return 1;
  try {
    return m_conditionParser.evaluatesTrue();
  } catch (const exprException&) {
    return 0;
  }
}

// ---------------------------------------------------------------- variables

// Binding the variables of a match. The result is that of emptying the
// table and binding every name anew with exprVariables::setVariable (a name
// bound twice in one pass takes the later value when the types agree and
// keeps the earlier one otherwise). Since successive candidate matches bind
// the same names again and again, a name that is still in the table from the
// previous pass takes its new contents in place instead, and only what this
// pass did not bind is removed at its end: a candidate match then costs no
// allocation but for new names and changed strings.

void lxRule::bindName(const lxBindingName& name, const lxBinding& b) {
  exprVariables* table = getVariableContext();
  lxList<exprVariableEntry>& entries = table->entries();
  // The pass before bound the names in the same order, and the table keeps
  // them newest first: the name looked for is usually the one before the
  // last one found.
  exprVariableEntry* found = nullptr;
  if (m_hint && name.matches(m_hint->element->name)) {
    found = m_hint->element;
    m_hint = m_hint->previous;
  } else {
    for (exprVariableEntry* e = entries.first(); e; e = entries.next()) {
      if (name.matches(e->name)) {
        found = e;
        m_hint = entries.getCursor()->previous;
        break;
      }
    }
  }
  if (!found) {
    // A new name: setVariable can only fail for want of memory then, which
    // is reported, not turned into a missing variable.
    name.writeTo(m_nameBuffer);
    const textString key(m_nameBuffer.c_str());
    std::unique_ptr<exprValue> value(makeValue(b));
    m_bound.reserve(m_bound.size() + 1);
    if (!table->setVariable(key, value.get())) throw std::bad_alloc();
    m_bound.push_back(value.release());
    return;
  }
  const bool boundThisPass = contains(m_bound, found->value);
  if (found->value && found->value->isType(b.type)) {
    if (setInPlace(found->value, b)) {
      if (!boundThisPass) m_bound.push_back(found->value);
      return;
    }
  } else if (boundThisPass) {
    return;  // a later binding of another type is discarded
  }
  // A value of the pass before of another type, or of a foreign class.
  std::unique_ptr<exprValue> made(makeValue(b));
  if (!boundThisPass) m_bound.reserve(m_bound.size() + 1);
  exprValue* value = made.release();
  for (exprValue*& v : m_bound)
    if (v == found->value) v = value;
  if (!boundThisPass) m_bound.push_back(value);
  delete found->value;
  found->value = value;
}

void lxRule::bindElement(const textString& variable, lxElement* element,
                         const char* suffix) {
  const char* const stem = variable.text() ? variable.text() : "";
  lxBindingName name{stem, static_cast<std::size_t>(variable.length()),
                     "label", 5, suffix, std::strlen(suffix)};
  bindName(name, lxBinding{exprValue::typeString, 0, 0.0, &element->label()});

  lxList<lxAttribute*>& attributes = element->attributes();
  lxList<lxAttribute*>::Node* saved = attributes.getCursor();
  for (lxAttribute** a = attributes.first(); a; a = attributes.next()) {
    lxBinding b;
    if (!bindingOf(*a, b)) continue;
    const textString& part = (*a)->name();
    name.part = part.text() ? part.text() : "";
    name.partLength = static_cast<std::size_t>(part.length());
    bindName(name, b);
  }
  attributes.setCursor(saved);
}

void lxRule::bindVariables(lxMorphism* match) {
  m_bound.clear();
  lxList<exprVariableEntry>& entries = getVariableContext()->entries();
  entries.last();
  m_hint = entries.getCursor();
  lxList<lxRuleVariable>::Node* saved = m_variables.getCursor();
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next()) {
    bindElement(v->name, v->element, ".org");
    std::uintptr_t image =
        match ? lxMorphismImage(match,
                                reinterpret_cast<std::uintptr_t>(v->element))
              : 0;
    if (!image) break;
    bindElement(v->name, reinterpret_cast<lxElement*>(image), "");
  }
  m_variables.setCursor(saved);

  // What this pass did not bind goes. Every value of this pass sits in its
  // own entry, so when they are as many as the entries nothing is left over.
  m_hint = nullptr;
  if (static_cast<std::size_t>(entries.count()) != m_bound.size()) {
    for (exprVariableEntry* e = entries.first(); e; e = entries.next()) {
      if (!contains(m_bound, e->value)) {
        delete e->value;
        e->value = nullptr;
        entries.removeCurrent();
      }
    }
  }
  m_bound.clear();
}

int lxRule::addVariable(const textString& name, lxElement* element) {
  if (!element || name.length() == 0) return 0;
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next())
    if (v->name == name) return 0;
  // Memory that cannot be had is no refusal: std::bad_alloc, with neither
  // the variable nor its marker added. An element that is a variable
  // already keeps its first marker.
  std::unique_ptr<lxStringAttribute> marker;
  if (!element->findAttribute(markerName()))
    marker = std::make_unique<lxStringAttribute>(markerName(), name);
  if (!m_variables.insertFront(lxRuleVariable{name, element})) throw std::bad_alloc();
  if (marker) {
    if (!element->attributes().append(marker.get())) {
      m_variables.removeFirst();
      throw std::bad_alloc();
    }
    marker.release();
  }
  return 1;
}

int lxRule::removeVariable(const textString& name) {
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next()) {
    if (v->name == name) {
      v->element->removeAttribute(markerName());
      m_variables.removeCurrent();
      return 1;
    }
  }
  return 0;
}

int lxRule::removeVariableOf(lxElement* element) {
  if (!element) return 0;
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next()) {
    if (v->element == element) {
      element->removeAttribute(markerName());
      m_variables.removeCurrent();
      return 1;
    }
  }
  return 0;
}

void lxRule::removeAllVariables() {
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next())
    v->element->removeAttribute(markerName());
  m_variables.clear();
  getVariableContext()->clearVariables();
  m_bound.clear();
}

int lxRule::getVariableName(lxElement* element, textString* name) {
  if (!element) return 0;
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next()) {
    if (v->element == element) {
      if (name) *name = v->name;
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- references

lxReferenceEntry* lxRule::findReference(std::uintptr_t key) {
  // Callers may look keys up while they iterate over the table.
  lxList<lxReferenceEntry>::Node* saved = m_references.getCursor();
  lxReferenceEntry* found = nullptr;
  for (lxReferenceEntry* e = m_references.first(); e; e = m_references.next())
    if (e->key == key) {
      found = e;
      break;
    }
  m_references.setCursor(saved);
  return found;
}

int lxRule::addReference(std::uintptr_t key) {
  if (findReference(key)) return 0;
  if (!m_references.append(lxReferenceEntry{key, {}})) throw std::bad_alloc();
  return 1;
}

int lxRule::addReferrer(std::uintptr_t key, std::uintptr_t referrer) {
  lxReferenceEntry* entry = findReference(key);
  if (!entry) return 0;
  lxList<std::uintptr_t>& referrers = entry->referrers;
  lxList<std::uintptr_t>::Node* saved = referrers.getCursor();
  int present = 0;
  for (std::uintptr_t* r = referrers.first(); r && !present; r = referrers.next())
    if (*r == referrer) present = 1;
  referrers.setCursor(saved);
  if (present) return 0;
  if (!referrers.append(referrer)) throw std::bad_alloc();
  return 1;
}

int lxRule::isReferenced(std::uintptr_t key) {
  return findReference(key) ? 1 : 0;
}
