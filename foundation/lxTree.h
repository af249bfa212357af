#ifndef LX_TREE_H
#define LX_TREE_H

// lxTree: an ordered tree of values. Each node holds the tree's own copy of a
// value, a subtree of greater values and a subtree of smaller-or-equal ones,
// so equal values are all kept. An insertion may ask for one rebalancing step
// at the root: when the heights of the root's two subtrees differ by more
// than one, the tree is rebuilt around a new root, the value next to the old
// root's on the taller side; deeper imbalance stays. find gives the value
// equal to the key that lies nearest the root. T needs a copy constructor and
// the comparisons <, > and ==.
//
// That tree (the "shape tree") can be as deep as it is large: names inserted
// in increasing order make a chain of half their number, one name repeated a
// chain of all of them. So it is not stored as it is drawn. What is stored is
// its values in order, each with its level in the shape tree (0 for the
// root), kept in a balanced tree of its own (a treap whose priorities come
// from a fixed sequence, ordered by position). The shape tree follows from
// this: a value's subtree is the run of values around it that lie deeper,
// and of several equal values the last in order lies nearest the root. So an
// insertion, the heights at the root and a rebuild, which moves one value and
// shifts the levels of a few runs of values, each cost O(log n) steps instead
// of a walk down the shape tree or a rebuild of all of it, while every find
// gives the same value, and every level is the same, as in the tree drawn.

#include <cstdint>

template <class T>
class lxTree {
 public:
  lxTree() = default;

  // Copies reproduce the other tree's shape.
  lxTree(const lxTree& other) { assign(other); }
  lxTree& operator=(const lxTree& other) {
    assign(other);
    return *this;
  }

  ~lxTree() { clear(); }

  // Frees every node and value copy.
  void clear() {
    freeSubtree(m_root);
    m_root = nullptr;
  }

  // Adds a copy of value as a new leaf of the shape tree: greater values to
  // the greater side, smaller or equal ones to the smaller-or-equal side, so
  // it comes after every smaller value and before every value not smaller.
  // It hangs below the deeper of its two neighbours in order. With rebalance
  // non-zero, rebalanceRoot follows. 1.
  int insert(const T& value, int rebalance) {
    Node* fresh = new Node{T(value), nextPriority()};
    const int n = sizeOf(m_root);
    const int position = countSmaller(value);
    if (n > 0) {
      int above = -1;
      if (position > 0) above = levelAt(position - 1);
      if (position < n && levelAt(position) > above) above = levelAt(position);
      fresh->level = above + 1;
      fresh->deepest = fresh->shallowest = fresh->level;
    }
    m_root = insertAt(m_root, position, fresh);
    if (rebalance) rebalanceRoot();
    return 1;
  }

  // The address of the stored value equal to key nearest the root (of equal
  // values, the last in order), or null.
  template <class Key>
  T* find(const Key& key) {
    const int position = countNotGreater(key) - 1;
    if (position < 0) return nullptr;
    Node* n = nodeAt(position);
    return (n->value == key) ? &n->value : nullptr;
  }

  // The level at which find meets the value it gives, 1 for the root; 0
  // when find gives null.
  template <class Key>
  int level(const Key& key) {
    const int position = countNotGreater(key) - 1;
    if (position < 0) return 0;
    Node* n = nodeAt(position);
    return (n->value == key) ? n->level + 1 : 0;
  }

  // Calls visit(value, level) for every stored value in order, smaller
  // first, with the level at which the value lies (1 for the root).
  template <class Visit>
  void forEach(Visit visit) {
    forEachIn(m_root, visit);
  }

  // Rebuilds the tree when the heights of the root's two subtrees differ by
  // more than one. The new root is the value next to the old root's on the
  // taller side (the smallest greater one, or the greatest smaller-or-equal
  // one); then come the old root's value and the values of the old greater
  // and smaller-or-equal subtrees in pre-order, each inserted as a leaf.
  void rebalanceRoot() {
    const int n = sizeOf(m_root);
    if (n == 0) return;
    const int r = firstAtMost(0, 0);  // the root
    const int s = (r > 0) ? deepestIn(0, r) : 0;
    const int g = (r + 1 < n) ? deepestIn(r + 1, n) : 0;
    if (g - s <= 1 && s - g <= 1) return;
    if (g > s) {
      pivotFromGreaterSide(r);
    } else {
      pivotFromSmallerSide(r, n);
    }
  }

  // Replaces this tree's values by copies of the other's, in the other
  // tree's shape.
  void assign(const lxTree& other) {
    if (this == &other) return;
    clear();
    m_root = cloneSubtree(other.m_root);
    m_seed = other.m_seed;
  }

 private:
  struct Node {
    T value;
    std::uint32_t priority;
    Node* left = nullptr;   // earlier in order
    Node* right = nullptr;  // later in order
    int size = 1;
    int level = 0;          // in the shape tree, 0 for its root
    int deepest = 0;        // the greatest and least level in this subtree
    int shallowest = 0;
    int pending = 0;        // to be added to the levels of both children
  };

  std::uint32_t nextPriority() {
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
  }

  static int sizeOf(const Node* n) { return n ? n->size : 0; }

  static void shift(Node* n, int by) {
    if (!n) return;
    n->level += by;
    n->deepest += by;
    n->shallowest += by;
    n->pending += by;
  }

  static void pushDown(Node* n) {
    if (n->pending) {
      shift(n->left, n->pending);
      shift(n->right, n->pending);
      n->pending = 0;
    }
  }

  static void pullUp(Node* n) {
    n->size = 1 + sizeOf(n->left) + sizeOf(n->right);
    n->deepest = n->shallowest = n->level;
    widen(n, n->left);
    widen(n, n->right);
  }

  static void widen(Node* n, const Node* child) {
    if (!child) return;
    if (child->deepest > n->deepest) n->deepest = child->deepest;
    if (child->shallowest < n->shallowest) n->shallowest = child->shallowest;
  }

  // Splits n into its first k values and the rest.
  static void split(Node* n, int k, Node*& first, Node*& rest) {
    if (!n) {
      first = rest = nullptr;
      return;
    }
    pushDown(n);
    if (sizeOf(n->left) >= k) {
      split(n->left, k, first, n->left);
      rest = n;
    } else {
      split(n->right, k - sizeOf(n->left) - 1, n->right, rest);
      first = n;
    }
    pullUp(n);
  }

  static Node* merge(Node* a, Node* b) {
    if (!a) return b;
    if (!b) return a;
    if (a->priority > b->priority) {
      pushDown(a);
      a->right = merge(a->right, b);
      pullUp(a);
      return a;
    }
    pushDown(b);
    b->left = merge(a, b->left);
    pullUp(b);
    return b;
  }

  static Node* insertAt(Node* root, int position, Node* n) {
    Node* first;
    Node* rest;
    split(root, position, first, rest);
    return merge(merge(first, n), rest);
  }

  Node* removeAt(int position) {
    Node* first;
    Node* middle;
    Node* rest;
    split(m_root, position, first, rest);
    split(rest, 1, middle, rest);
    m_root = merge(first, rest);
    return middle;
  }

  // Calls act on a subtree holding exactly the values at positions from to
  // to - 1 (from < to), split off for the call and merged back after it.
  template <class Act>
  void onRange(int from, int to, Act act) {
    Node* first;
    Node* middle;
    Node* rest;
    split(m_root, from, first, rest);
    split(rest, to - from, middle, rest);
    act(middle);
    m_root = merge(merge(first, middle), rest);
  }

  // Adds by to the levels of the values at positions from to to - 1.
  void shiftRange(int from, int to, int by) {
    if (from >= to || by == 0) return;
    onRange(from, to, [by](Node* middle) { shift(middle, by); });
  }

  // The greatest level among the values at positions from to to - 1.
  int deepestIn(int from, int to) {
    int deepest = 0;
    onRange(from, to, [&deepest](Node* middle) { deepest = middle->deepest; });
    return deepest;
  }

  // The node at the position, with its level up to date.
  Node* nodeAt(int position) {
    Node* n = m_root;
    for (;;) {
      pushDown(n);
      const int before = sizeOf(n->left);
      if (position == before) return n;
      if (position < before) {
        n = n->left;
      } else {
        position -= before + 1;
        n = n->right;
      }
    }
  }

  int levelAt(int position) { return nodeAt(position)->level; }

  void setLevel(int position, int level) {
    shiftRange(position, position + 1, level - levelAt(position));
  }

  // The number of values at the front, in order, for which before(value)
  // holds: the values are in order, so they are all those for which it
  // holds when it holds for a run at the front.
  template <class Before>
  int countBefore(Before before) const {
    int count = 0;
    for (const Node* n = m_root; n;) {
      if (before(n->value)) {
        count += sizeOf(n->left) + 1;
        n = n->right;
      } else {
        n = n->left;
      }
    }
    return count;
  }

  // The number of stored values smaller than value: the position at which
  // an insertion puts it.
  int countSmaller(const T& value) const {
    return countBefore([&](const T& v) { return v < value; });
  }

  // The number of stored values not greater than key.
  template <class Key>
  int countNotGreater(const Key& key) const {
    return countBefore([&](const T& v) { return !(v > key); });
  }

  // The number of stored values that an insertion would put on the
  // smaller-or-equal side of value: those it is not smaller than.
  int countNotAbove(const T& value) const {
    return countBefore([&](const T& v) { return !(value < v); });
  }

  // The first position at or after from whose level is at most limit, or
  // the number of values.
  int firstAtMost(int from, int limit) {
    Node* first;
    Node* rest;
    split(m_root, from, first, rest);
    const int position = from + firstAtMostIn(rest, limit);
    m_root = merge(first, rest);
    return position;
  }

  static int firstAtMostIn(Node* n, int limit) {
    int offset = 0;
    while (n && n->shallowest <= limit) {
      pushDown(n);
      if (n->left && n->left->shallowest <= limit) {
        n = n->left;
      } else if (n->level <= limit) {
        return offset + sizeOf(n->left);
      } else {
        offset += sizeOf(n->left) + 1;
        n = n->right;
      }
    }
    return offset + sizeOf(n);
  }

  // The last position before to whose level is at most limit, or -1.
  int lastAtMost(int to, int limit) {
    Node* first;
    Node* rest;
    split(m_root, to, first, rest);
    int position = -1;
    Node* n = first;
    int offset = 0;
    while (n && n->shallowest <= limit) {
      pushDown(n);
      if (n->right && n->right->shallowest <= limit) {
        offset += sizeOf(n->left) + 1;
        n = n->right;
      } else if (n->level <= limit) {
        position = offset + sizeOf(n->left);
        break;
      } else {
        n = n->left;
      }
    }
    m_root = merge(first, rest);
    return position;
  }

  // The root r's greater side is the taller. Its smallest value P becomes
  // the root, with the old root on its smaller-or-equal side. Values of the
  // greater side equal to P lie in a chain of smaller-or-equal links ending
  // in P; inserted after P and the old root, they form the same chain on the
  // old root's greater side, and P comes after them in order. The old top of
  // that chain is replaced by its greater subtree, and the old root's
  // smaller-or-equal side moves one level down with it.
  void pivotFromGreaterSide(int r) {
    const int p = r + 1;
    const int top = countNotAbove(nodeAt(p)->value) - 1;  // the chain's top
    const int topLevel = levelAt(top);
    const int afterTop = firstAtMost(top + 1, topLevel);  // its greater subtree ends
    shiftRange(top + 1, afterTop, -1);
    shiftRange(p + 1, top + 1, 2 - topLevel);
    setLevel(p, 0);
    setLevel(r, 1);
    shiftRange(0, r, 1);
    if (top > p) {
      Node* moved = removeAt(p);  // changes m_root, so before it is read
      m_root = insertAt(m_root, top, moved);
    }
  }

  // The root r's smaller-or-equal side is the taller. Its greatest value P
  // becomes the root and P's smaller-or-equal subtree takes its place. When
  // P is smaller than the old root, the old root goes to P's greater side
  // with its greater subtree one level lower; otherwise (they are equal) the
  // old root goes to P's smaller-or-equal side, taking the rest of that side
  // one level lower, and comes before P in order.
  void pivotFromSmallerSide(int r, int n) {
    const int p = r - 1;
    const int pLevel = levelAt(p);
    const int belowStart = lastAtMost(p, pLevel) + 1;  // P's smaller-or-equal subtree
    if (nodeAt(p)->value < nodeAt(r)->value) {
      shiftRange(belowStart, p, -1);
      shiftRange(r + 1, n, 1);
      setLevel(p, 0);
      setLevel(r, 1);
    } else {
      shiftRange(0, belowStart, 1);
      setLevel(p, 0);
      setLevel(r, 1);
      Node* moved = removeAt(r);  // changes m_root, so before it is read
      m_root = insertAt(m_root, p, moved);
    }
  }

  template <class Visit>
  static void forEachIn(Node* n, Visit& visit) {
    if (!n) return;
    pushDown(n);
    forEachIn(n->left, visit);
    visit(static_cast<const T&>(n->value), n->level + 1);
    forEachIn(n->right, visit);
  }

  static Node* cloneSubtree(const Node* n) {
    if (!n) return nullptr;
    Node* copy = new Node{T(n->value), n->priority};
    copy->size = n->size;
    copy->level = n->level;
    copy->deepest = n->deepest;
    copy->shallowest = n->shallowest;
    copy->pending = n->pending;
    copy->left = cloneSubtree(n->left);
    copy->right = cloneSubtree(n->right);
    return copy;
  }

  static void freeSubtree(Node* n) {
    if (!n) return;
    freeSubtree(n->left);
    freeSubtree(n->right);
    delete n;
  }

  Node* m_root = nullptr;
  std::uint32_t m_seed = 0x9e3779b9u;
};

#endif
