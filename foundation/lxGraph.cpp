#include "lxGraph.h"

#include <new>

// ---------------------------------------------------------------- lxGraph

lxGraph::lxGraph(const textString& className) : m_className(className) {}

lxGraph::~lxGraph() = default;

lxGraph* lxGraph::clone() { return nullptr; }

void lxGraph::clear() {}

int lxGraph::isEmpty() { return 1; }

int lxGraph::applyRuleAt(lxRule*, lxMorphism*, eventListener*) {
  return lxExecutionError;
}

int lxGraph::applyRule(lxRule*, std::int32_t, eventListener*) {
  return lxExecutionError;
}

int lxGraph::findMatch(lxRule*, lxMorphism*, std::int32_t) { return 0; }

int lxGraph::completeMatch(lxRule*, lxMorphism*) { return 0; }

int lxGraph::save(const textString&) { return 0; }

int lxGraph::isType(const textString& name) const {
  return m_className == name ? 1 : 0;
}

// ---------------------------------------------------------------- lxElement

namespace {

int hasName(lxAttribute* const* attribute, const textString* name) {
  return (*attribute)->name() == *name;
}

}  // namespace

lxElement::lxElement(const textString& typeName) : m_typeName(typeName) {}

lxElement::~lxElement() { removeAllAttributes(); }

lxAttribute* lxElement::findAttribute(const textString& name) {
  lxAttribute** found = m_attributes.find(&name, hasName);
  return found ? *found : nullptr;
}

int lxElement::addAttribute(lxAttribute* attribute) {
  if (!attribute || findAttribute(attribute->name())) return 0;
  return m_attributes.append(attribute);
}

int lxElement::removeAttribute(const textString& name) {
  lxAttribute** found = m_attributes.find(&name, hasName);
  if (!found) return 0;
  lxAttribute* attribute = *found;
  m_attributes.removeCurrent();
  delete attribute;
  return 1;
}

void lxElement::removeAllAttributes() {
  for (lxAttribute** a = m_attributes.first(); a; a = m_attributes.next())
    delete *a;
  m_attributes.clear();
}

void lxElement::mergeAttributes(lxList<lxAttribute*>& list) {
  // Merging an element's own list into it changes nothing.
  if (&list == &m_attributes) return;
  for (lxAttribute** a = list.first(); a; a = list.next()) {
    lxAttribute* mine = findAttribute((*a)->name());
    if (mine) {
      lxCopyAttributeValue(mine, *a);
    } else {
      lxAttribute* copy = (*a)->clone();
      if (!m_attributes.append(copy)) {
        delete copy;
        throw std::bad_alloc();
      }
    }
  }
}

void lxElement::replaceAttributes(lxList<lxAttribute*>& list) {
  // Replacing an element's attributes by themselves changes nothing (and must
  // not delete them before they are read).
  if (&list == &m_attributes) return;
  removeAllAttributes();
  // Into an element without attributes, merging appends a clone of every
  // attribute in order; a name given twice in list still yields one
  // attribute here.
  mergeAttributes(list);
}

// ---------------------------------------------------------------- vertex, edge

lxVertex::lxVertex(const textString& typeName) : lxElement(typeName) {}

lxVertex::~lxVertex() = default;

int lxVertex::reserved() { return 0; }

lxEdge::lxEdge(const textString& typeName) : lxElement(typeName) {}

lxEdge::~lxEdge() = default;

int lxEdge::reserved() { return 0; }
