/*
 * Turns a VanonetRule into one fixed text, so tests can compare rules as strings. positionOf
 * numbers each element by where it stands in its side's list. attributeText, elementText and
 * sideText build that text up from attributes to elements to whole sides. describe adds the name,
 * the condition, the interface pairs and the reference table. RuleFiles writes a rule text into
 * its temporary directory and loads it from there.
 */
#ifndef VANONET_RULE_TEST_SUPPORT_H
#define VANONET_RULE_TEST_SUPPORT_H

// What the rule tests share: a fixture with a temporary directory and the
// recorded message lines, and a plain description of a rule's contents.

#include "VanonetRule.h"
#include "lxAttribute.h"
#include "recordingMessageStream.h"
#include "temporaryFilesTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ruleTest {

// A zero or negative length gives an empty string without text() being read.
inline std::string str(const textString& s) {
  return s.length() > 0 ? std::string(s.text(), static_cast<std::size_t>(s.length()))
                        : std::string();
}

// The position of an element in a list, counted from 1; 0 when absent.
template <class T>
int positionOf(lxList<T*>& list, const void* element) {
  // Elements are matched by address, so the third element gives 3. An element that is not in the
  // list leaves the loop and gives 0.
  int i = 0;
  for (T** p = list.first(); p; p = list.next()) {
    ++i;
    if (static_cast<const void*>(*p) == element) return i;
  }
  return 0;
}

// Gives "name:" followed by the type and value, for example "v:vector=(1 2.5)" with components
// separated by spaces. Any expression is added in brackets. An attribute of none of the five types
// gives just "name:".
inline std::string attributeText(lxAttribute* a) {
  std::ostringstream out;
  out << str(a->name()) << ":";
  if (auto* b = dynamic_cast<lxBooleanAttribute*>(a))
    out << "boolean=" << b->value();
  else if (auto* i = dynamic_cast<lxIntegerAttribute*>(a))
    out << "integer=" << i->value();
  else if (auto* r = dynamic_cast<lxRealAttribute*>(a))
    out << "real=" << r->value();
  else if (auto* s = dynamic_cast<lxStringAttribute*>(a))
    out << "string=\"" << str(s->value()) << "\"";
  else if (auto* v = dynamic_cast<lxVectorAttribute*>(a)) {
    out << "vector=(";
    for (int k = 0; k < v->value().size(); ++k) out << (k ? " " : "") << v->value()[k];
    out << ")";
  }
  if (a->hasExpression()) out << "[" << str(a->expression()) << "]";
  return out.str();
}

inline std::string elementText(VanonetRule& rule, lxElement* e) {
  std::string out = "label=" + str(e->label());
  textString variable;
  // The variable is shown only when getVariableName reports that it found one.
  if (rule.getVariableName(e, &variable)) out += " var=" + str(variable);
  for (lxAttribute** a = e->attributes().first(); a; a = e->attributes().next())
    out += " " + attributeText(*a);
  return out;
}

// Vertices are written as v1, v2 and so on. Each edge shows its ends as vertex positions, so an
// edge from the second vertex to the first reads "e1 2->1". An end that is not in this side's list
// shows as 0.
inline std::string sideText(VanonetRule& rule, const char* title, Vanonet* side) {
  std::string out = std::string(title) + ":\n";
  if (side == nullptr) return out + "  none\n";
  int i = 0;
  for (VanonetVertex** v = side->vertices().first(); v; v = side->vertices().next())
    out += "  v" + std::to_string(++i) + " " + elementText(rule, *v) + "\n";
  i = 0;
  for (VanonetEdge** e = side->edges().first(); e; e = side->edges().next()) {
    lxList<VanonetVertex*>& vertices = side->vertices();
    VanonetEdge* edge = *e;
    out += "  e" + std::to_string(++i) + " " +
           std::to_string(positionOf(vertices, edge->source())) + "->" +
           std::to_string(positionOf(vertices, edge->target())) + " " +
           elementText(rule, edge) + "\n";
  }
  return out;
}

// The rule's contents, with every element named by its position in its
// side's list: name, condition, both sides (labels, variables, attributes
// with their expressions, hidden ones included), the interface pairs in
// iteration order and the reference table.
inline std::string describe(VanonetRule& rule) {
  std::string out = "rule " + str(rule.getName()) + "\n";
  out += "condition [" + str(rule.getCondition()) + "]\n";
  out += sideText(rule, "left", rule.leftGraph());
  out += sideText(rule, "right", rule.rightGraph());
  Vanonet* l = rule.leftGraph();
  Vanonet* r = rule.rightGraph();
  out += "interface:";
  // Inside this block, a missing side prints -1 for each of its ends, while an element missing
  // from a side that exists prints 0.
  if (lxMorphism* m = rule.anchor()) {
    for (lxPair* p = m->firstVertexPair(); p; p = m->nextVertexPair())
      out += " v" + std::to_string(l ? positionOf(l->vertices(), reinterpret_cast<void*>(p->source)) : -1) +
             "<->" + std::to_string(r ? positionOf(r->vertices(), reinterpret_cast<void*>(p->target)) : -1);
    for (lxPair* p = m->firstEdgePair(); p; p = m->nextEdgePair())
      out += " e" + std::to_string(l ? positionOf(l->edges(), reinterpret_cast<void*>(p->source)) : -1) +
             "<->" + std::to_string(r ? positionOf(r->edges(), reinterpret_cast<void*>(p->target)) : -1);
  } else {
    out += " none";
  }
  out += "\nreferences:";
  // Each entry is written as a left vertex, then "<-", then its referrers as right vertices, and
  // ends with ";".
  for (lxReferenceEntry* e = rule.getReferences().first(); e; e = rule.getReferences().next()) {
    out += " v" + std::to_string(l ? positionOf(l->vertices(), reinterpret_cast<void*>(e->key)) : -1) + "<-";
    for (std::uintptr_t* y = e->referrers.first(); y; y = e->referrers.next())
      out += " v" + std::to_string(r ? positionOf(r->vertices(), reinterpret_cast<void*>(*y)) : -1);
    out += ";";
  }
  out += "\n";
  return out;
}

class RuleFiles : public temporaryFilesTest {
 protected:
  RuleFiles() : temporaryFilesTest("vanonetRule") {}

  // Loads the text into the rule; the result of load.
  int loadText(VanonetRule& rule, const std::string& text,
               const std::string& name = "in.rule") {
    // The text goes into the temporary directory under name. load receives the path that write
    // returns.
    return rule.load(textString(write(name, text).c_str()));
  }
};

}  // namespace ruleTest

#endif
