#ifndef LX_LIST_H
#define LX_LIST_H

// lxList: the doubly linked list of the system, with one internal cursor.
//
// A list owns a heap copy of every element put into it (made with the
// element's copy constructor) and destroys that copy when the element is
// removed or the list is cleared. A list of pointers therefore frees only the
// pointer cells, never the objects pointed to. Operations that hand out an
// element return the address of the list's own copy.
//
// Iteration goes through the cursor:
//
//   for (T* e = list.first(); e; e = list.next()) {
//     if (unwanted(e)) list.removeCurrent();   // nothing skipped or repeated
//   }
//
// removeCurrent leaves the cursor on the node before the removed one (on the
// before-first mark after removing the head, on the new tail after removing
// the tail), so the following next() yields the element after the removed one.
//
// A derived list may leave its nodes linked in an older order than the one
// it keeps elsewhere, and link them only when someone looks: it puts the
// cursor on the pending mark, and every operation that reads the links, the
// head, the tail or the cursor first has linkPendingOrder link them (see
// settleLinks). So whoever holds the list, by whatever reference, sees the
// derived list's order.

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// The list's copy of a value lives in the same allocation as its node, just
// behind it, so element always points there: a node is never given another
// node's element.
template <class T>
struct lxListNode {
  T* element;             // the list's own copy of the value
  lxListNode* next;       // null at the tail
  lxListNode* previous;   // null at the head
};

template <class T>
class lxList {
 public:
  using Node = lxListNode<T>;

  lxList() = default;

  // Copies every element of other, head to tail; other's cursor is neither
  // used nor changed. A copy that cannot have its memory throws
  // std::bad_alloc: a copy missing elements would pass for a whole one.
  lxList(const lxList& other) { appendAllOf(other); }

  // Takes over other's nodes and cursor; other is left empty.
  lxList(lxList&& other) noexcept { takeOver(other); }

  virtual ~lxList() { clear(); }

  // As the copy constructor; when memory runs out (std::bad_alloc) the list
  // keeps what it held.
  lxList& operator=(const lxList& other) {
    if (this != &other) {
      lxList copy(other);
      clear();
      takeOver(copy);
    }
    return *this;
  }

  lxList& operator=(lxList&& other) noexcept {
    if (this != &other) {
      clear();
      takeOver(other);
    }
    return *this;
  }

  // Destroys every element copy and node (in the order they are linked in,
  // which is of no matter here).
  void clear() {
    Node* n = m_head;
    while (n) {
      Node* following = n->next;
      destroyNode(n);
      n = following;
    }
    m_head = m_tail = m_cursor = nullptr;
    m_count = m_half = 0;
  }

  // Adds a copy of x after the tail. 1, or 0 when memory cannot be had (the
  // list is then unchanged). The cursor does not move.
  int append(const T& x) {
    Node* n = makeNode(x);
    if (!n) return 0;
    appendNode(n);
    return 1;
  }

  // For a caller that must have everything an addition needs before it
  // changes anything: a node holding a copy of x that belongs to no list
  // yet, or null when memory cannot be had. appendNode puts such a node after
  // the tail of a list of the same element type, exactly as append would
  // have put x there, and cannot fail; the list then owns it. A node that is
  // never put into a list goes back with discardNode.
  static Node* detachedNode(const T& x) { return makeNode(x); }

  void appendNode(Node* n) noexcept {
    settleLinks();
    linkAtTail(n);
  }

  static void discardNode(Node* n) noexcept { destroyNode(n); }

  // The same before the head, as insertFront would have put the copy there.
  void insertFrontNode(Node* n) noexcept {
    settleLinks();
    n->previous = nullptr;
    n->next = m_head;
    if (m_head)
      m_head->previous = n;
    else
      m_tail = n;
    m_head = n;
    setCount(m_count + 1);
  }

  // Takes the node under the cursor out of the list, as removeCurrent
  // would, but gives it to the caller with its element instead of
  // destroying it (null when the cursor is on no node): a list that is
  // filled and emptied again and again keeps its nodes for the next
  // insertFrontNode or appendNode, or gives them back with discardNode.
  Node* unlinkCurrent() noexcept {
    settleLinks();
    Node* n = m_cursor;
    if (!n || n == beforeFirst()) return nullptr;
    if (n->previous)
      n->previous->next = n->next;
    else
      m_head = n->next;
    if (n->next)
      n->next->previous = n->previous;
    else
      m_tail = n->previous;
    m_cursor = n->previous ? n->previous : beforeFirst();
    setCount(m_count - 1);
    return n;
  }

  // Adds a copy of x before the head; results as append.
  int insertFront(const T& x) {
    Node* n = makeNode(x);
    if (!n) return 0;
    settleLinks();
    n->next = m_head;
    if (m_head)
      m_head->previous = n;
    else
      m_tail = n;
    m_head = n;
    setCount(m_count + 1);
    return 1;
  }

  // The head is the top of the stack.
  int push(const T& x) { return insertFront(x); }

  // The value of the head, after which the head is removed; a zero value on
  // an empty list, which stays unchanged.
  T pop() {
    settleLinks();
    if (!m_head) return T{};
    T value(*m_head->element);
    removeFirst();
    return value;
  }

  T* first() {
    settleLinks();
    m_cursor = m_head;
    return elementOf(m_cursor);
  }

  T* next() {
    if (onNoNode(m_cursor)) return nextOffANode();
    m_cursor = m_cursor->next;
    return elementOf(m_cursor);
  }

  T* last() {
    settleLinks();
    m_cursor = m_tail;
    return elementOf(m_cursor);
  }

  T* previous() {
    if (onNoNode(m_cursor)) {
      if (m_cursor != pendingMark()) return nullptr;
      linkPending();
      return previous();
    }
    m_cursor = m_cursor->previous;
    return elementOf(m_cursor);
  }

  // Element i (0 = head), walking from the nearer end; the cursor is left on
  // it. Null when i is out of range.
  T* at(int i) {
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(m_count))
      return nullptr;
    if (i == 0) return first();
    if (i == m_count - 1) return last();
    T* e;
    if (i < m_half) {
      e = first();
      for (int k = 0; k < i; ++k) e = next();
    } else {
      e = last();
      for (int k = m_count - 1 - i; k > 0; --k) e = previous();
    }
    return e;
  }

  std::int32_t count() const { return m_count; }

  int isEmpty() const { return m_head ? 0 : 1; }

  int removeFirst() {
    settleLinks();
    if (!m_head) return 0;
    Node* n = m_head;
    m_head = n->next;
    if (m_head)
      m_head->previous = nullptr;
    else
      m_tail = nullptr;
    destroyNode(n);
    m_cursor = beforeFirst();
    setCount(m_count - 1);
    return 1;
  }

  int removeLast() {
    settleLinks();
    if (!m_tail) return 0;
    Node* n = m_tail;
    m_tail = n->previous;
    if (m_tail)
      m_tail->next = nullptr;
    else
      m_head = nullptr;
    destroyNode(n);
    m_cursor = m_tail;
    setCount(m_count - 1);
    return 1;
  }

  int removeCurrent() {
    if (onNoNode(m_cursor)) {
      if (m_cursor != pendingMark()) return 0;
      linkPending();
      if (onNoNode(m_cursor)) return 0;
    }
    if (m_cursor == m_head) return removeFirst();
    if (m_cursor == m_tail) return removeLast();
    Node* n = m_cursor;
    m_cursor = n->previous;
    n->previous->next = n->next;
    n->next->previous = n->previous;
    destroyNode(n);
    setCount(m_count - 1);
    return 1;
  }

  // The cursor as a value that setCursor accepts later, as long as its node
  // is still in this list (null and the before-first mark included).
  Node* getCursor() const {
    settleLinks();
    return m_cursor;
  }
  void setCursor(Node* c) {
    settleLinks();
    m_cursor = c;
  }

  // The first element e, from the head, for which predicate(e, key) is
  // non-zero, or null; the cursor is left on it (null when none).
  template <class Key, class Predicate>
  T* find(Key key, Predicate predicate) {
    for (T* e = first(); e; e = next())
      if (predicate(e, key)) return e;
    return nullptr;
  }

  // Quicksort over positions; compare(a, b) is non-zero when *a must come
  // before *b. Not stable. Nodes stay where they are; the values move by
  // assignment.
  template <class Compare>
  void sort(Compare compare) {
    sortRange(0, m_count - 1, compare);
    orderChanged();
  }

  // Puts the elements in a random order. The generator is reseeded from the
  // clock; then, n times, element k := exprRandomBelow(remaining count) is
  // taken out and put at the front of the new order, so the element picked
  // last comes first (lxDrawShuffleOrder computes that order). The nodes and
  // element copies stay as they are and are relinked once in the new order.
  // The cursor is null afterwards.
  void shuffle() {
    settleLinks();
    exprSeedRandom();
    const std::int32_t n = m_count;
    if (n == 0) {
      m_cursor = nullptr;
      orderChanged();
      return;
    }
    std::unique_ptr<Node*[]> nodes(new Node*[static_cast<std::size_t>(n)]);
    {
      // Walked from both ends at once: two independent chains of loads
      // instead of one, which halves the wait on scattered nodes.
      Node* fromHead = m_head;
      Node* fromTail = m_tail;
      std::int32_t i = 0;
      std::int32_t j = n - 1;
      for (; i < j; ++i, --j) {
        nodes[i] = fromHead;
        nodes[j] = fromTail;
        fromHead = fromHead->next;
        fromTail = fromTail->previous;
      }
      if (i == j) nodes[i] = fromHead;
    }
    std::unique_ptr<std::int32_t[]> order(new std::int32_t[static_cast<std::size_t>(n)]);
    lxDrawShuffleOrder(n, order.get());
    relink([&](std::int32_t k) { return nodes[order[k]]; });
  }

  // Links the list's own nodes anew in the order nodeAt(0), nodeAt(1), ...,
  // nodeAt(count - 1), which must name every node of the list exactly once.
  // For callers that keep the nodes of a list beside it and compute a new
  // order themselves. Elements stay in their nodes; the cursor is null
  // afterwards.
  template <class NodeAt>
  void relink(NodeAt nodeAt) {
    settleLinks();
    Node* previousNode = nullptr;
    for (std::int32_t k = 0; k < m_count; ++k) {
      Node* node = nodeAt(k);
      node->previous = previousNode;
      if (previousNode)
        previousNode->next = node;
      else
        m_head = node;
      previousNode = node;
    }
    if (previousNode) previousNode->next = nullptr;
    m_tail = previousNode;
    m_cursor = nullptr;
    orderChanged();
  }

 protected:
  // Called after the elements changed their order or moved between the
  // nodes (shuffle, sort, relink), for a derived list that keeps something
  // about the order of its elements.
  virtual void orderChanged() {}

  // The cursor's value after the head was removed, for a derived list that
  // sets its cursor itself.
  static Node* beforeFirstMark() { return beforeFirst(); }

  // For a derived list that keeps the order of its elements elsewhere and
  // links the nodes in it only when they are looked at. markLinksPending
  // puts the cursor on the pending mark: the nodes, linked as a whole list
  // in some older order, are to be linked anew before anything reads them,
  // and where the cursor is then is for linkPendingOrder to say.
  // linkPendingOrder is called with the cursor null; it links the nodes in
  // the list's order (relink) and puts the cursor where it belongs, never
  // on the pending mark. The raw operations below leave the mark as it is.
  void markLinksPending() noexcept { m_cursor = pendingMark(); }
  bool linksPending() const noexcept { return m_cursor == pendingMark(); }
  virtual void linkPendingOrder() noexcept {}
  // Appends a node as appendNode does, without linking the pending order
  // first: for a node that the derived list's order already holds last.
  void linkAtTail(Node* n) noexcept {
    n->next = nullptr;
    n->previous = m_tail;
    if (m_tail)
      m_tail->next = n;
    else
      m_head = n;
    m_tail = n;
    setCount(m_count + 1);
  }
  // Removes the node while the links are pending, from where it is linked,
  // as removeCurrent does; the cursor is left on the pending mark. The
  // derived list says where the cursor goes.
  void unlinkPendingNode(Node* n) noexcept {
    m_cursor = n;
    removeCurrent();
    m_cursor = pendingMark();
  }
  // Drops the pending order: the nodes stay linked as they are, the cursor
  // null (for a list about to be cleared).
  void dropPendingOrder() noexcept {
    if (linksPending()) m_cursor = nullptr;
  }

  // Links the nodes in the order they belong in when they are pending.
  void settleLinks() const noexcept {
    // The links only say again the order the derived list keeps, so making
    // them is no change to a list seen as const.
    if (m_cursor == pendingMark()) const_cast<lxList*>(this)->linkPending();
  }

 private:
  static Node* beforeFirst() {
    return reinterpret_cast<Node*>(~static_cast<std::uintptr_t>(0));
  }
  static Node* pendingMark() {
    return reinterpret_cast<Node*>(~static_cast<std::uintptr_t>(1));
  }
  // Whether the cursor is on no node: null, the before-first mark or the
  // pending mark, the two highest addresses. One test for all three keeps
  // next() as short as it was with two.
  static bool onNoNode(const Node* c) {
    return reinterpret_cast<std::uintptr_t>(c) + 2 <= 2;
  }

  void linkPending() noexcept {
    m_cursor = nullptr;
    linkPendingOrder();
  }

  T* nextOffANode() {
    if (!m_cursor) return nullptr;
    if (m_cursor == beforeFirst()) return first();
    linkPending();
    return next();
  }

  static T* elementOf(Node* n) { return n ? n->element : nullptr; }

  void setCount(std::int32_t c) {
    m_count = c;
    m_half = c >> 1;
  }

  // A node and the copy of its value in one allocation: one call to the
  // allocator per element instead of two.
  struct NodeBlock {
    Node node;
    alignas(T) unsigned char value[sizeof(T)];
  };
  // The node is the block's first member, so a node's address is its
  // block's, which destroyNode frees.
  static_assert(std::is_standard_layout<NodeBlock>::value,
                "a node lies at the start of its block");

  // A node holding a copy of x, or null when memory cannot be had.
  static Node* makeNode(const T& x) {
    NodeBlock* block = static_cast<NodeBlock*>(
        ::operator new(sizeof(NodeBlock), std::nothrow));
    if (!block) return nullptr;
    try {
      T* element = ::new (static_cast<void*>(block->value)) T(x);
      return ::new (static_cast<void*>(&block->node)) Node{element, nullptr, nullptr};
    } catch (const std::bad_alloc&) {
      ::operator delete(block);
      return nullptr;
    } catch (...) {
      ::operator delete(block);
      throw;
    }
  }

  static void destroyNode(Node* n) {
    n->element->~T();
    ::operator delete(static_cast<void*>(n));
  }

  // Appends copies of other's elements; when one cannot be had, the copies
  // appended so far go again and std::bad_alloc is thrown.
  void appendAllOf(const lxList& other) {
    other.settleLinks();
    for (const Node* n = other.m_head; n; n = n->next) {
      if (!append(*n->element)) {
        clear();
        throw std::bad_alloc();
      }
    }
  }

  void takeOver(lxList& other) {
    other.settleLinks();
    m_head = other.m_head;
    m_tail = other.m_tail;
    m_cursor = other.m_cursor;
    setCount(other.m_count);
    other.m_head = other.m_tail = other.m_cursor = nullptr;
    other.setCount(0);
  }

  // Each pass partitions [lo, hi], sorts the smaller part by a call and
  // leaves the larger one to the next pass, so the recursion is never deeper
  // than the logarithm of the count; the two parts are disjoint, so the
  // order in which they are sorted changes nothing.
  template <class Compare>
  void sortRange(int lo, int hi, Compare& compare) {
    while (lo < hi) {
      T pivot(*at((lo + hi) / 2));
      int i = lo;
      int j = hi;
      while (j >= i) {
        while (i < hi && compare(at(i), &pivot)) ++i;
        while (lo < j && compare(&pivot, at(j))) --j;
        if (j >= i) {
          T* a = at(i);
          T* b = at(j);
          if (a != b) {
            T held(*a);
            *a = *b;
            *b = held;
          }
          ++i;
          --j;
        }
      }
      if (j - lo < hi - i) {
        if (lo < j) sortRange(lo, j, compare);
        lo = i;
      } else {
        if (i < hi) sortRange(i, hi, compare);
        hi = j;
      }
    }
  }

  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  Node* m_cursor = nullptr;  // a node, null, beforeFirst() or pendingMark()
  std::int32_t m_count = 0;
  std::int32_t m_half = 0;
};

#endif
