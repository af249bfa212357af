/*
 * Shared helpers for the layouts: accepting only a "Vanonet" host graph, reporting to an optional
 * listener, and finding vector attributes, which are told apart by their type code.
 */
#include "layoutFrame.h"

Vanonet* layoutTarget(lxGraph* graph) {
  static const textString directedGraphClass("Vanonet");
  if (!graph || !graph->isType(directedGraphClass)) return nullptr;
  // The lxGraph part is the second base of the directed graph.
  return static_cast<Vanonet*>(graph);
}

void layoutNotify(eventListener* listener, int code, lxGraph* graph) {
  if (listener) listener->notify(code, graph, nullptr, nullptr, nullptr);
}

const textString& positionName() {
  static const textString name("position");
  return name;
}

lxVectorAttribute* findVectorAttribute(lxElement* element,
                                       const textString& name) {
  lxAttribute* a = element->findAttribute(name);
  if (!a || !a->hasType(lxVectorType)) return nullptr;
  return static_cast<lxVectorAttribute*>(a);
}

lxVectorAttribute* findPosition(lxElement* vertex) {
  return findVectorAttribute(vertex, positionName());
}

double componentOf(const vector<double>& v, int i) {
  return i < v.size() ? v[i] : 0.0;
}

void provideComponents(vector<double>& v, int count) {
  // Nothing changes when v already has count components or more; otherwise a zeroed copy of length
  // count replaces it, so {7} with count 3 becomes {7, 0, 0}.
  if (v.size() >= count) return;
  vector<double> longer(count);
  for (int i = 0; i < v.size(); ++i) longer[i] = v[i];
  v = longer;
}
