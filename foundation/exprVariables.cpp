/*
 * Keeps name/value bindings in a newest-first list that findEntry searches linearly, and both
 * setVariable and getVariable use it; the destructor frees every bound value through
 * clearVariables.
 */
#include "exprVariables.h"

#include "exprValue.h"

#include <cstring>

exprVariables::~exprVariables() { clearVariables(); }

exprVariableEntry* exprVariables::findEntry(const textString& name) {
  // Compares lengths before characters. The list's cursor is restored, so a
  // lookup never disturbs an iteration over the entries.
  const int length = name.length();
  const char* text = name.text();
  exprVariableEntry* found = nullptr;
  lxListNode<exprVariableEntry>* saved = m_entries.getCursor();
  for (exprVariableEntry* e = m_entries.first(); e; e = m_entries.next()) {
    if (e->name.length() == length &&
        (length == 0 || std::memcmp(e->name.text(), text, length) == 0)) {
      found = e;
      break;
    }
  }
  m_entries.setCursor(saved);
  return found;
}

int exprVariables::setVariable(const textString& name, exprValue* value) {
  if (!value) return 0;
  exprVariableEntry* entry = findEntry(name);
  if (entry) {
    // A type mismatch returns before anything is freed, so value stays with the caller.
    if (!entry->value->isType(value->type())) return 0;
    // Rebinding the pointer already held must not delete it, or the entry would keep a freed
    // value.
    if (entry->value != value) delete entry->value;
    entry->value = value;
    return 1;
  }
  // A new name goes in front, keeping the list newest first.
  return m_entries.insertFront(exprVariableEntry{name, value});
}

exprValue* exprVariables::getVariable(const textString& name) {
  exprVariableEntry* entry = findEntry(name);
  return entry ? entry->value : nullptr;
}

void exprVariables::clearVariables() {
  for (exprVariableEntry* e = m_entries.first(); e; e = m_entries.next()) {
    delete e->value;
    e->value = nullptr;
  }
  m_entries.clear();
}
