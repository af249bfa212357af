#ifndef LX_RULE_H
#define LX_RULE_H

// The base of every graph rule: class name and rule name, the application
// condition, the rule variables through which the condition and the
// right side's attribute expressions see a match, and a reference table for
// the graph class's own use. A graph class supplies the left side, the
// interface (anchor) and the right side through the virtual operations.
//
// Rules cross deliverable boundaries (a graph-class handler makes them, the
// interpreter holds and deletes them), so the virtual operations keep their
// order and a rule is deleted only through its virtual destructor.

#include "exprExpressionParser.h"
#include "lxAttributeEvaluation.h"
#include "lxGraph.h"
#include "lxList.h"
#include "lxMorphism.h"
#include "textString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A rule variable: a name, unique within the rule, standing for an element of
// the rule (not owned). The element carries the string attribute "__var__"
// holding the name.
struct lxRuleVariable {
  textString name;
  lxElement* element;
};

// One key of the reference table with its referrers, in insertion order and
// without repeats. Keys and referrers are element references.
struct lxReferenceEntry {
  std::uintptr_t key;
  lxList<std::uintptr_t> referrers;
};

struct lxBinding;
struct lxBindingName;

class lxRule {
 public:
  // Every field empty but the class name ("VanonetRule" for directed graphs).
  explicit lxRule(const textString& className);
  lxRule(const lxRule&) = delete;
  lxRule& operator=(const lxRule&) = delete;

  // Frees the compiled attribute expressions, the variable records, the
  // condition with its compiled form and the bindings, the names and the
  // reference table. The "__var__" attributes stay on the elements, which
  // belong to the derived class's sides.
  virtual ~lxRule();
  // The left side as a graph; the base gives null.
  virtual lxGraph* leftSide();
  // The interface from the left side to the right side; the base gives null.
  virtual lxMorphism* anchor();
  // The right side as a graph; the base gives null.
  virtual lxGraph* rightSide();
  // 1 when the rule's parts fit together; the base gives 0.
  virtual int isConsistent();

  textString getType() const { return m_className; }
  int isType(const textString& name) const;
  textString getName() const { return m_name; }
  void setName(const textString& name) { m_name = name; }

  // The application condition's text; empty means no condition.
  textString getCondition() const { return m_condition; }
  // Compiles a non-empty text once, here; 0 when it does not compile (the old
  // text stays and no compiled condition is left). An empty text is the
  // condition that always holds. 1 otherwise. Memory that cannot be had
  // throws std::bad_alloc, leaving the old text and no compiled condition.
  int setCondition(const textString& text);
  // Binds the variables to the match and evaluates the compiled condition:
  // 1 when it gives true, 0 for false, for any other result and for any
  // error of the evaluation. Nothing is compiled here.
  int checkCondition(lxMorphism* match);

  // 0 when the element is null, the name empty or taken; otherwise marks the
  // element with "__var__" = name (unless it carries a marker already), puts
  // the variable first and gives 1. Memory that cannot be had throws
  // std::bad_alloc and adds nothing.
  int addVariable(const textString& name, lxElement* element);
  // Removes the first variable of that name, and the "__var__" attribute of
  // its element: 1, or 0 when there is none.
  int removeVariable(const textString& name);
  // The same for the first variable standing for the element.
  int removeVariableOf(lxElement* element);
  // Removes every variable, its element's marker and every binding.
  void removeAllVariables();
  // When the element is a variable's: stores its name into *name (when name
  // is not null) and gives 1; else 0.
  int getVariableName(lxElement* element, textString* name);
  // The variables, newest first.
  lxList<lxRuleVariable>& variables() { return m_variables; }
  // The variable context: the bindings made by the latest checkCondition.
  exprVariables* getVariableContext() { return m_conditionParser.variables(); }
  // Binds, for each variable (newest first), the rule element with the
  // suffix ".org" and its image under the match with no suffix; the first
  // variable without an image ends the binding.
  void bindVariables(lxMorphism* match);
  // The compiled attribute expressions of the rule's elements, which rule
  // application evaluates in the variable context; filled as the rule is
  // applied.
  lxCompiledExpressions* compiledExpressions() { return &m_expressions; }

  // Adds a key with no referrers: 1, or 0 when the key exists. Memory that
  // cannot be had throws std::bad_alloc (as for addReferrer).
  int addReference(std::uintptr_t key);
  // Appends a referrer to the key's list: 1, or 0 when the key is absent or
  // the referrer is in its list already.
  int addReferrer(std::uintptr_t key, std::uintptr_t referrer);
  int isReferenced(std::uintptr_t key);
  // The reference table, in insertion order, for iteration.
  lxList<lxReferenceEntry>& getReferences() { return m_references; }
  void clearReferences() { m_references.clear(); }

 private:
  lxReferenceEntry* findReference(std::uintptr_t key);
  void bindElement(const textString& variable, lxElement* element,
                   const char* suffix);
  void bindName(const lxBindingName& name, const lxBinding& value);

  lxList<lxReferenceEntry> m_references;
  textString m_className;
  textString m_name;
  textString m_condition;
  exprExpressionParser m_conditionParser;  // compiled condition and bindings
  lxList<lxRuleVariable> m_variables;
  lxCompiledExpressions m_expressions;
  // Working storage of bindVariables: the values bound in the current pass,
  // a new name being put together and the table entry expected next.
  std::vector<exprValue*> m_bound;
  std::string m_nameBuffer;
  lxListNode<exprVariableEntry>* m_hint = nullptr;
};

#endif
