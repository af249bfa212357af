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
#include <memory>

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

// A copy of a list's elements in list order. A few are held in the object
// itself, so that a search with a small pattern, made at every step of a
// run, allocates nothing for it; more are held on the heap (the
// constructor throws std::bad_alloc when they cannot be).
template <class T>
class snapshot {
 public:
  explicit snapshot(lxList<T>& list)
      : m_size(static_cast<std::size_t>(list.count())), m_items(m_local) {
    if (m_size > localSize) {
      m_heap.reset(new T[m_size]);
      m_items = m_heap.get();
    }
    std::size_t i = 0;
    for (lxListNode<T>* n = headOf(list); n; n = n->next) m_items[i++] = *n->element;
  }
  snapshot(const snapshot&) = delete;
  snapshot& operator=(const snapshot&) = delete;

  std::size_t size() const { return m_size; }
  T operator[](std::size_t i) const { return m_items[i]; }

 private:
  static constexpr std::size_t localSize = 8;
  std::size_t m_size;
  T* m_items;
  T m_local[localSize];
  std::unique_ptr<T[]> m_heap;
};

}  // namespace vanonetMatchSupport

#endif
