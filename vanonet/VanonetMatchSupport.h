#ifndef VANONET_MATCH_SUPPORT_H
#define VANONET_MATCH_SUPPORT_H

// Small helpers shared by the match search and the rewrite: the wildcard
// label, the rule class's name, the conversion between elements and the
// references a morphism stores, and walks over lists that leave the lists'
// cursors alone.

#include "lxList.h"
#include "textString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vanonetMatchSupport {

// The label that a pattern vertex or edge matches any label with, and that
// a right-hand element carries to keep the label of its image.
inline const textString& wildcard() {
  static const textString star("*");
  return star;
}

// Whether the label is the wildcard label, without a call.
inline bool isWildcard(const textString& label) {
  return label.length() == 1 && label.text()[0] == '*';
}

// The class name a rule of this graph class answers isType with.
inline const textString& ruleClassName() {
  static const textString name("VanonetRule");
  return name;
}

// An element as the reference a morphism pair stores, and back.
inline std::uintptr_t ref(const void* element) {
  return reinterpret_cast<std::uintptr_t>(element);
}

template <class T>
T* element(std::uintptr_t reference) {
  return reinterpret_cast<T*>(reference);
}

// The head node of a list, for a walk that does not use the list's cursor.
template <class T>
lxListNode<T>* headOf(lxList<T>& list) {
  lxListNode<T>* saved = list.getCursor();
  list.first();
  lxListNode<T>* head = list.getCursor();
  list.setCursor(saved);
  return head;
}

// A copy of a list's elements in list order.
template <class T>
std::vector<T> snapshot(lxList<T>& list) {
  std::vector<T> items;
  items.reserve(static_cast<std::size_t>(list.count()));
  for (lxListNode<T>* n = headOf(list); n; n = n->next)
    items.push_back(*n->element);
  return items;
}

}  // namespace vanonetMatchSupport

#endif
