#include "lxRule.h"

#include "exprException.h"
#include "exprValue.h"
#include "lxAttributeEvaluation.h"

#include <cstring>
#include <string>

namespace {

const textString& markerName() {
  static const textString name("__var__");
  return name;
}

// A value of the expression language for an attribute, or null for a vector
// (or an attribute whose class does not match its code), which no condition
// can name.
exprValue* valueOf(const lxAttribute* a) {
  switch (a->getType()) {
    case lxBooleanType:
      if (auto* b = dynamic_cast<const lxBooleanAttribute*>(a))
        return new exprBoolean(b->value());
      break;
    case lxIntegerType:
      if (auto* i = dynamic_cast<const lxIntegerAttribute*>(a))
        return new exprInteger(i->value());
      break;
    case lxRealType:
      if (auto* r = dynamic_cast<const lxRealAttribute*>(a))
        return new exprReal(r->value());
      break;
    case lxStringType:
      if (auto* s = dynamic_cast<const lxStringAttribute*>(a))
        return new exprString(s->value());
      break;
    default:
      break;
  }
  return nullptr;
}

// Binds the value under the name; a value the table refuses (the name is
// bound to another type in this pass) is deleted.
void bind(exprVariables* table, const std::string& name, exprValue* value) {
  if (!value) return;
  if (!table->setVariable(textString(name.c_str()), value)) delete value;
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
  exprValue* result = nullptr;
  try {
    result = m_conditionParser.evaluate();
  } catch (const exprException&) {
    return 0;
  }
  if (!result) return 0;  // no compiled condition, or a call without a value
  int holds = 0;
  if (result->isType(exprValue::typeBoolean))
    holds = static_cast<exprBoolean*>(result)->value() != 0 ? 1 : 0;
  delete result;
  return holds;
}

// ---------------------------------------------------------------- variables

void lxRule::bindElement(const textString& variable, lxElement* element,
                         const char* suffix) {
  exprVariables* table = getVariableContext();
  std::string name(variable.text() ? variable.text() : "");
  const std::size_t stem = name.size();

  name += ".label";
  name += suffix;
  bind(table, name, new exprString(element->label()));

  lxList<lxAttribute*>& attributes = element->attributes();
  lxList<lxAttribute*>::Node* saved = attributes.getCursor();
  for (lxAttribute** a = attributes.first(); a; a = attributes.next()) {
    exprValue* value = valueOf(*a);
    if (!value) continue;
    name.resize(stem);
    name += '.';
    if ((*a)->name().text()) name += (*a)->name().text();
    name += suffix;
    bind(table, name, value);
  }
  attributes.setCursor(saved);
}

void lxRule::bindVariables(lxMorphism* match) {
  getVariableContext()->clearVariables();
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
}

int lxRule::addVariable(const textString& name, lxElement* element) {
  if (!element || name.length() == 0) return 0;
  for (lxRuleVariable* v = m_variables.first(); v; v = m_variables.next())
    if (v->name == name) return 0;
  // An element that is a variable already keeps its first marker.
  lxStringAttribute* marker = new lxStringAttribute(markerName(), name);
  if (!element->addAttribute(marker)) delete marker;
  m_variables.insertFront(lxRuleVariable{name, element});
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
  return m_references.append(lxReferenceEntry{key, {}});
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
  return referrers.append(referrer);
}

int lxRule::isReferenced(std::uintptr_t key) {
  return findReference(key) ? 1 : 0;
}
