#ifndef LX_ATTRIBUTE_EVALUATION_H
#define LX_ATTRIBUTE_EVALUATION_H

// Passing a rule element's attributes on to the host element that stands for
// it, and the image of a rule element under a match or an interface.

#include "lxGraph.h"
#include "lxMorphism.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class exprNode;
class exprValue;
class exprVariables;

// The compiled attribute expressions of one rule's elements, kept from one
// application of the rule to the next. An expression is compiled when it is
// first evaluated and its tree is evaluated again at every later
// application: a tree depends on its text alone and evaluating it changes no
// node, so each value is the one a fresh compilation would give. An
// expression that calls a library is compiled for each evaluation as
// before, so its library is loaded and released around every evaluation
// just as without the cache; one that does not compile is tried again at
// every evaluation and fails the same way each time.
//
// Entries are found by the rule attribute and hold the text they were
// compiled from; an attribute whose text changed is compiled again. Like
// the rule that holds it, the cache is used by one thread at a time.
class lxCompiledExpressions {
 public:
  lxCompiledExpressions();
  lxCompiledExpressions(const lxCompiledExpressions&) = delete;
  lxCompiledExpressions& operator=(const lxCompiledExpressions&) = delete;
  ~lxCompiledExpressions();

  // The value of the attribute's expression in the context, owned by the
  // caller; null when the context is null (nothing is compiled then).
  // Throws exprException 0 when the text is no expression, and what the
  // evaluation throws.
  exprValue* evaluate(const lxAttribute* attribute, exprVariables* context);

  // The number of trees kept.
  std::size_t size() const { return m_trees.size(); }

 private:
  struct entry {
    textString text;
    std::unique_ptr<exprNode> tree;
  };
  std::unordered_map<const lxAttribute*, entry> m_trees;
};

// Sets the target's attributes from those of the rule element: an attribute
// with an expression is evaluated in the context and must give a value of its
// own type (no conversions, and never a vector); one without an expression is
// copied unless its name is registered. Into a target that has attributes the
// results are merged (only equal types take a value); a target without any
// receives them all. 1 when every attribute could be passed on; 0 when one
// failed (including a null context for an attribute with an expression, or a
// null element), and then the target is left as it was. An expression's
// exprException is such a failure; memory that runs out is none: it throws
// std::bad_alloc, with the target as it was.
//
// It is lxEvaluateAttributeValues followed by lxApplyAttributeValues; a
// caller that must know that every element of a rule's side can be passed on
// before it changes anything calls the two itself.
int lxEvaluateAttributes(lxElement* target, lxElement* ruleElement,
                         exprVariables* context);
// The same, with the expressions' trees taken from (and kept in) compiled,
// the rule's cache; a null cache compiles every expression afresh.
int lxEvaluateAttributes(lxElement* target, lxElement* ruleElement,
                         exprVariables* context,
                         lxCompiledExpressions* compiled);

// The first half of lxEvaluateAttributes: the attributes that the rule
// element passes on, in its order, appended to values, which then owns them
// (each is a new attribute: a value of an expression, or a clone). 1 when
// every attribute could be passed on; 0 when one failed, and then values
// holds what it held before and no element is touched. Memory that runs out
// throws std::bad_alloc, values again as before. The rule element's
// attribute cursor is kept. Trees come from compiled as above.
// A value is made in an attribute taken from spares when one of its kind
// and name is there (attributes without an expression that the caller owns
// and gives up; a spare taken is removed from the vector and belongs to
// values from then on).
int lxEvaluateAttributeValues(lxElement* ruleElement, exprVariables* context,
                              lxCompiledExpressions* compiled,
                              std::vector<lxAttribute*>& values,
                              std::vector<lxAttribute*>* spares = nullptr);
// The second half: passes the count values from values on to the target
// as lxElement::mergeAttributes would, or replaceAttributes into a target
// without attributes, which comes to the same: a target attribute of a
// value's name takes its value (only between equal types), and the other
// values are appended. The target takes over an appended value instead of a
// clone; every other one is deleted. Each entry is set to null as it is
// consumed. The list entries for the appended values are made first: when
// they cannot be had, std::bad_alloc is thrown before anything changes (the
// values stay the caller's).
void lxApplyAttributeValues(lxElement* target, lxAttribute** values,
                            std::size_t count);

// The target of the first vertex pair whose source is the element, else of
// the first edge pair whose source is it, else 0. Moves both lists' cursors.
std::uintptr_t lxMorphismImage(lxMorphism* morphism, std::uintptr_t element);

#endif
