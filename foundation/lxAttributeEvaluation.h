#ifndef LX_ATTRIBUTE_EVALUATION_H
#define LX_ATTRIBUTE_EVALUATION_H

// Passing a rule element's attributes on to the host element that stands for
// it, and the image of a rule element under a match or an interface.

#include "lxGraph.h"
#include "lxMorphism.h"

#include <cstdint>

class exprVariables;

// Sets the target's attributes from those of the rule element: an attribute
// with an expression is evaluated in the context and must give a value of its
// own type (no conversions, and never a vector); one without an expression is
// copied unless its name is registered. Into a target that has attributes the
// results are merged (only equal types take a value); a target without any
// receives them all. 1 when every attribute could be passed on; 0 when one
// failed (including a null context for an attribute with an expression, or a
// null element), and then the target is left as it was. Nothing is raised.
int lxEvaluateAttributes(lxElement* target, lxElement* ruleElement,
                         exprVariables* context);

// The target of the first vertex pair whose source is the element, else of
// the first edge pair whose source is it, else 0. Moves both lists' cursors.
std::uintptr_t lxMorphismImage(lxMorphism* morphism, std::uintptr_t element);

#endif
