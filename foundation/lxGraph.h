#ifndef LX_GRAPH_H
#define LX_GRAPH_H

// The abstract graph model: the graph interface lxGraph through which the
// interpreter and the plug-ins see a graph of any class, and the attributed
// element lxElement with its vertex and edge bases.
//
// Graphs cross deliverable boundaries (a graph-class handler makes them, the
// interpreter and the layouts use them), so the virtual operations keep their
// order and a graph is deleted only through its virtual destructor.

#include "lxAttribute.h"
#include "lxList.h"
#include "textString.h"

#include <cstdint>
#include <utility>

class eventListener;
class lxMorphism;
class lxRule;

// Results of lxGraph::applyRule and lxGraph::applyRuleAt. A graph class tests
// for a null rule, then a rule of another class, then an inconsistent rule,
// before it searches or rewrites.
enum : int {
  lxApplied = 0,          // applied; in mode 2 also when every occurrence was skipped
  lxNoRule = 1,           // the rule pointer is null
  lxInconsistentRule = 2, // lxRule::isConsistent gave 0
  lxNoOccurrence = 3,     // no occurrence of the left side (modes 1 and 2)
  lxNotApplicable = 4,    // dangling or application condition violated
  lxExecutionError = 5,   // the rewrite failed; also: rule application not implemented
  lxModeNotSupported = 6, // unknown apply mode
  lxForeignRule = 7       // the rule belongs to another graph class
};

// Apply modes of lxGraph::applyRule.
enum : std::int32_t {
  lxApplyFirst = 0,       // the first applicable occurrence
  lxApplyRandom = 1,      // one occurrence of the randomised search
  lxApplyAllDisjoint = 2  // every applicable occurrence overlapping none applied
};

class lxGraph {
 public:
  // Keeps a copy of the graph class's name ("Vanonet" for directed graphs).
  explicit lxGraph(const textString& className);
  lxGraph(const lxGraph&) = delete;
  lxGraph& operator=(const lxGraph&) = delete;

  virtual ~lxGraph();
  // A new graph of the same class with copies of all elements, owned by the
  // caller, or null. The base gives null.
  virtual lxGraph* clone();
  // Removes every element. The base does nothing.
  virtual void clear();
  // 1 when the graph has no vertex and no edge. The base gives 1.
  virtual int isEmpty();
  // Applies the rule at the given match; an apply status (0, 1, 2, 4, 5, 7).
  // The base gives 5.
  virtual int applyRuleAt(lxRule* rule, lxMorphism* match,
                          eventListener* listener);
  // Applies the rule in the given mode; an apply status. The base gives 5.
  virtual int applyRule(lxRule* rule, std::int32_t mode,
                        eventListener* listener);
  // Fills match with an occurrence of the rule's left side: 1 found, 0 not.
  // The base gives 0.
  virtual int findMatch(lxRule* rule, lxMorphism* match, std::int32_t shuffle);
  // Completes a partial match in place: 1 completed, 0 not. The base gives 0.
  virtual int completeMatch(lxRule* rule, lxMorphism* match);
  // Writes the graph to the file: 1 written, 0 not. The base gives 0.
  virtual int save(const textString& fileName);

  // A copy of the class name.
  textString getType() const { return m_className; }
  // 1 when the class name equals name, else 0.
  int isType(const textString& name) const;

 private:
  textString m_className;
};

// An attributed element: a label (empty means unlabelled), the attributes in
// insertion order with at most one per name, and the name of the element's
// class. The element owns its attributes and deletes them through their
// virtual destructors.
//
// findAttribute, addAttribute and removeAttribute walk the attribute list
// with its own cursor: do not call them while iterating over the same
// element's attribute list with that cursor.
class lxElement {
 public:
  explicit lxElement(const textString& typeName);
  lxElement(const lxElement&) = delete;
  lxElement& operator=(const lxElement&) = delete;
  // Deletes every attribute.
  virtual ~lxElement();

  textString getLabel() const { return m_label; }
  const textString& label() const { return m_label; }
  void setLabel(const textString& label) { m_label = label; }
  // Takes the text over; needs no memory.
  void setLabel(textString&& label) noexcept { m_label = std::move(label); }
  // Takes the label's text and gives the caller the former label in its
  // place; needs no memory.
  void exchangeLabel(textString& label) noexcept { m_label.swap(label); }
  textString getType() const { return m_typeName; }

  // The attribute list itself, for iteration with its cursor.
  lxList<lxAttribute*>& attributes() { return m_attributes; }

  // The first attribute of that name, or null.
  lxAttribute* findAttribute(const textString& name);
  // Appends the attribute and takes it over (1); when one of that name
  // exists, returns 0 and the attribute stays with the caller.
  int addAttribute(lxAttribute* attribute);
  // Deletes the first attribute of that name (1); 0 when there is none.
  int removeAttribute(const textString& name);
  // Deletes every attribute.
  void removeAllAttributes();
  // For each attribute of list, in order: an attribute of that name here
  // takes its value (lxCopyAttributeValue, so only between equal type codes);
  // otherwise a clone of it is appended. The list stays the caller's; its
  // cursor is moved. A clone that cannot have its memory throws
  // std::bad_alloc, with the attributes before it merged: an element
  // missing an attribute must not pass for a whole one.
  void mergeAttributes(lxList<lxAttribute*>& list);
  // Deletes every attribute, then appends clones of those of list in order.
  // The list stays the caller's; its cursor is moved. Memory that runs out
  // throws std::bad_alloc, as for mergeAttributes.
  void replaceAttributes(lxList<lxAttribute*>& list);

 private:
  textString m_label;
  lxList<lxAttribute*> m_attributes;
  textString m_typeName;
};

// The vertex base of every graph class; adds no data.
class lxVertex : public lxElement {
 public:
  explicit lxVertex(const textString& typeName);
  ~lxVertex() override;
  // A spare per-element code kept in the virtual table; the base gives 0 and
  // the system neither overrides it nor relies on it.
  virtual int reserved();
};

// The edge base of every graph class; adds no data.
class lxEdge : public lxElement {
 public:
  explicit lxEdge(const textString& typeName);
  ~lxEdge() override;
  // A spare per-element code kept in the virtual table; the base gives 0 and
  // the system neither overrides it nor relies on it.
  virtual int reserved();
};

#endif
