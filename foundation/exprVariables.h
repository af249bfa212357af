#ifndef EXPR_VARIABLES_H
#define EXPR_VARIABLES_H

#include "lxList.h"
#include "textString.h"

class exprValue;

// One bound variable. Copying an entry copies the name and the value
// pointer; destroying one frees the name only: the table deletes the values.
struct exprVariableEntry {
  textString name;
  exprValue* value;
};

// The variable table of the expression language. Names are compared whole
// and exactly (dots included, x.label.org is one name); the table owns every
// value bound in it. Entries are kept newest first, one per name.
class exprVariables {
public:
  exprVariables() = default;
  exprVariables(const exprVariables&) = delete;
  exprVariables& operator=(const exprVariables&) = delete;
  ~exprVariables();

  // Binds value (not null) to name. A name bound to a value of another type
  // refuses it: 0, and the caller still owns value. Otherwise the table takes
  // value (deleting one bound to the name before) and gives 1.
  int setVariable(const textString& name, exprValue* value);
  // The value bound to name, or null; the table keeps it.
  exprValue* getVariable(const textString& name);
  // Deletes every bound value and every entry.
  void clearVariables();

  // The table itself.
  exprVariables* variables() { return this; }
  // The entries, newest first.
  lxList<exprVariableEntry>& entries() { return m_entries; }

private:
  exprVariableEntry* findEntry(const textString& name);

  lxList<exprVariableEntry> m_entries;
};

#endif
