#ifndef LX_TREE_H
#define LX_TREE_H

// lxTree: an ordered tree of values. Each node holds the tree's own copy of a
// value, a subtree of greater values and a subtree of smaller-or-equal ones,
// so equal values are all kept. An insertion may ask for one rebalancing step
// at the root: when the heights of the root's two subtrees differ by more
// than one, the whole tree is rebuilt around a new root; deeper imbalance
// stays. T needs a copy constructor and the comparisons <, > and ==.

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

  // Frees every node and value copy: each node, then its greater subtree,
  // then its smaller-or-equal subtree.
  void clear() {
    freeSubtree(root);
    root = cursor = parent = nullptr;
  }

  // Adds a copy of value as a new leaf: greater values to the greater side,
  // smaller or equal ones to the smaller-or-equal side. With rebalance
  // non-zero, rebalanceRoot follows. 1.
  int insert(const T& value, int rebalance) {
    Node* fresh = new Node{new T(value), nullptr, nullptr};
    if (!root) {
      root = fresh;
    } else {
      Node* n = root;
      for (;;) {
        Node*& side = (*n->value < value) ? n->greater : n->smallerOrEqual;
        if (!side) {
          side = fresh;
          break;
        }
        n = side;
      }
    }
    if (rebalance) rebalanceRoot();
    return 1;
  }

  // The address of the stored value equal to key, or null. The cursor is
  // left on the node reached last and parent on the one before it.
  template <class Key>
  T* find(const Key& key) {
    parent = nullptr;
    cursor = root;
    while (cursor) {
      if (*cursor->value == key) return cursor->value;
      parent = cursor;
      cursor = (*cursor->value > key) ? cursor->smallerOrEqual : cursor->greater;
    }
    return nullptr;
  }

  // Rebuilds the tree when the heights of the root's two subtrees differ by
  // more than one. The new root is the value next to the old root's on the
  // taller side (the smallest greater one, or the greatest smaller-or-equal
  // one); then come the old root's value and the values of the old greater
  // and smaller-or-equal subtrees in pre-order.
  void rebalanceRoot() {
    if (!root) return;
    int g = height(root->greater);
    int s = height(root->smallerOrEqual);
    if (g - s <= 1 && s - g <= 1) return;

    Node* pivot;
    if (g > s) {
      pivot = root->greater;
      while (pivot->smallerOrEqual) pivot = pivot->smallerOrEqual;
    } else {
      pivot = root->smallerOrEqual;
      while (pivot->greater) pivot = pivot->greater;
    }

    lxTree rebuilt;
    rebuilt.insert(*pivot->value, 0);
    rebuilt.insert(*root->value, 0);
    rebuilt.insertPreOrder(root->greater, pivot);
    rebuilt.insertPreOrder(root->smallerOrEqual, pivot);
    assign(rebuilt);
  }

  // Replaces this tree's values by the other's, inserted in pre-order (node,
  // greater, smaller-or-equal) without rebalancing, which gives the other
  // tree's shape.
  void assign(const lxTree& other) {
    if (this == &other) return;
    clear();
    insertPreOrder(other.root, nullptr);
  }

 private:
  struct Node {
    T* value;
    Node* greater;
    Node* smallerOrEqual;
  };

  // The children are read before their node is freed.
  static void freeSubtree(Node* n) {
    while (n) {
      Node* greater = n->greater;
      Node* smallerOrEqual = n->smallerOrEqual;
      delete n->value;
      delete n;
      freeSubtree(greater);
      n = smallerOrEqual;
    }
  }

  static int height(const Node* n) {
    if (!n) return 0;
    int g = height(n->greater);
    int s = height(n->smallerOrEqual);
    return 1 + (g > s ? g : s);
  }

  // Inserts the values of the subtree at n in pre-order, leaving out the node
  // skip.
  void insertPreOrder(const Node* n, const Node* skip) {
    while (n) {
      if (n != skip) insert(*n->value, 0);
      insertPreOrder(n->greater, skip);
      n = n->smallerOrEqual;
    }
  }

  Node* root = nullptr;
  Node* cursor = nullptr;
  Node* parent = nullptr;
};

#endif
