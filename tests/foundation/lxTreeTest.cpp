#include "lxTree.h"

#include "textString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A value ordered by its key; the tag tells equal keys apart.
struct Keyed {
  static int live;
  std::string key;
  int tag;
  Keyed(std::string k, int t = 0) : key(std::move(k)), tag(t) { ++live; }
  Keyed(const Keyed& o) : key(o.key), tag(o.tag) { ++live; }
  ~Keyed() { --live; }
  bool operator<(const Keyed& o) const { return key < o.key; }
  bool operator>(const Keyed& o) const { return key > o.key; }
  bool operator==(const Keyed& o) const { return key == o.key; }
};
int Keyed::live = 0;

// The level (1 at the root) at which find meets the value of that key, 0
// when there is none.
int depthOf(lxTree<Keyed>& tree, const std::string& key) {
  return tree.level(Keyed(key));
}

// The tree as it is drawn, worked plainly: nodes with a greater and a
// smaller-or-equal child, a rebuild of the whole tree when the root is out
// of balance, and a lookup that walks down from the root.
class plainTree {
public:
  ~plainTree() { freeSubtree(root); }

  void insert(const Keyed& value, int rebalance) {
    addLeaf(new Node{value, nullptr, nullptr});
    if (rebalance) rebalanceRoot();
  }

  // The value find meets and its level, 1 at the root; null and 0 when
  // there is none.
  const Keyed* find(const std::string& key, int& level) const {
    level = 0;
    for (const Node* n = root; n;) {
      ++level;
      if (n->value.key == key) return &n->value;
      n = n->value.key > key ? n->smallerOrEqual : n->greater;
    }
    level = 0;
    return nullptr;
  }

  void rebalanceRoot() {
    if (!root) return;
    const int g = height(root->greater);
    const int s = height(root->smallerOrEqual);
    if (g - s <= 1 && s - g <= 1) return;
    const Node* pivot = g > s ? root->greater : root->smallerOrEqual;
    while (g > s ? pivot->smallerOrEqual : pivot->greater) {
      pivot = g > s ? pivot->smallerOrEqual : pivot->greater;
    }
    plainTree rebuilt;
    rebuilt.addLeaf(new Node{pivot->value, nullptr, nullptr});
    rebuilt.addLeaf(new Node{root->value, nullptr, nullptr});
    rebuilt.addPreOrder(root->greater, pivot);
    rebuilt.addPreOrder(root->smallerOrEqual, pivot);
    std::swap(root, rebuilt.root);
  }

  // The tags of all values in order, each with its level (1 at the root).
  std::vector<std::pair<int, int>> inOrder() const {
    std::vector<std::pair<int, int>> values;
    addInOrder(root, 1, values);
    return values;
  }

  void assign(const plainTree& other) {
    freeSubtree(root);
    root = nullptr;
    addPreOrder(other.root, nullptr);
  }

private:
  struct Node {
    Keyed value;
    Node* greater;
    Node* smallerOrEqual;
  };

  void addLeaf(Node* fresh) {
    Node** slot = &root;
    while (*slot) {
      slot = (*slot)->value < fresh->value ? &(*slot)->greater : &(*slot)->smallerOrEqual;
    }
    *slot = fresh;
  }
  void addPreOrder(const Node* n, const Node* skip) {
    if (!n) return;
    if (n != skip) addLeaf(new Node{n->value, nullptr, nullptr});
    addPreOrder(n->greater, skip);
    addPreOrder(n->smallerOrEqual, skip);
  }
  static void addInOrder(const Node* n, int level, std::vector<std::pair<int, int>>& values) {
    if (!n) return;
    addInOrder(n->smallerOrEqual, level + 1, values);
    values.emplace_back(n->value.tag, level);
    addInOrder(n->greater, level + 1, values);
  }
  static int height(const Node* n) {
    return n ? 1 + std::max(height(n->greater), height(n->smallerOrEqual)) : 0;
  }
  static void freeSubtree(Node* n) {
    if (!n) return;
    freeSubtree(n->greater);
    freeSubtree(n->smallerOrEqual);
    delete n;
  }

  Node* root = nullptr;
};

// Both trees hold the same values in the same order at the same levels, and
// every key of the alphabet is found as the same value.
void expectSameTrees(lxTree<Keyed>& tree, const plainTree& plain,
                     const std::vector<std::string>& keys, const std::string& where) {
  std::vector<std::pair<int, int>> values;
  tree.forEach([&](const Keyed& v, int level) { values.emplace_back(v.tag, level); });
  ASSERT_EQ(values, plain.inOrder()) << where;
  for (const std::string& key : keys) {
    int level = 0;
    const Keyed* expected = plain.find(key, level);
    const Keyed* found = tree.find(Keyed(key));
    ASSERT_EQ(found == nullptr, expected == nullptr) << where << " key " << key;
    if (found) {
      ASSERT_EQ(found->tag, expected->tag) << where << " key " << key;
    }
    ASSERT_EQ(tree.level(Keyed(key)), level) << where << " key " << key;
  }
}

}  // namespace

TEST(LxTree, RebuildAtTheRoot) {
  {
    lxTree<Keyed> tree;
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(tree.insert(Keyed(k), 1), 1);
    // b at the root, a and c below it
    EXPECT_EQ(depthOf(tree, "b"), 1);
    EXPECT_EQ(depthOf(tree, "a"), 2);
    EXPECT_EQ(depthOf(tree, "c"), 2);
    EXPECT_EQ(Keyed::live, 3);
  }
  EXPECT_EQ(Keyed::live, 0);

  // The mirror case: the smaller-or-equal side is taller.
  lxTree<Keyed> down;
  for (const char* k : {"c", "b", "a"}) down.insert(Keyed(k), 1);
  EXPECT_EQ(depthOf(down, "b"), 1);
  EXPECT_EQ(depthOf(down, "a"), 2);
  EXPECT_EQ(depthOf(down, "c"), 2);

  // Without rebalancing the chain stays.
  lxTree<Keyed> chain;
  for (const char* k : {"a", "b", "c"}) chain.insert(Keyed(k), 0);
  EXPECT_EQ(depthOf(chain, "a"), 1);
  EXPECT_EQ(depthOf(chain, "c"), 3);

  // Only the root is examined: root d, left a-b-c chain (height 3) against
  // e-f (height 2) stays as it is.
  lxTree<Keyed> deep;
  for (const char* k : {"d", "e", "a", "b", "f", "c"}) deep.insert(Keyed(k), 1);
  EXPECT_EQ(depthOf(deep, "d"), 1);
  EXPECT_EQ(depthOf(deep, "c"), 4);
}

TEST(LxTree, RebuildKeepsEveryValueAndOrder) {
  lxTree<Keyed> tree;
  const std::vector<std::string> keys = {"m", "n", "o", "p", "q", "r", "s",
                                         "t", "a", "b", "c", "d", "e"};
  for (const std::string& k : keys) tree.insert(Keyed(k), 1);
  EXPECT_EQ(Keyed::live, static_cast<int>(keys.size()));
  for (const std::string& k : keys) EXPECT_GT(depthOf(tree, k), 0) << k;
  EXPECT_EQ(depthOf(tree, "x"), 0);
}

TEST(LxTree, EqualValuesAndFind) {
  lxTree<Keyed> empty;
  EXPECT_EQ(empty.find(Keyed("a")), nullptr);

  lxTree<Keyed> tree;
  tree.insert(Keyed("k", 1), 0);
  tree.insert(Keyed("k", 2), 0);
  tree.insert(Keyed("j", 3), 0);
  EXPECT_EQ(Keyed::live, 3);
  Keyed* found = tree.find(Keyed("k"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->tag, 1);  // the one reached first from the root

  lxTree<textString> names;
  names.insert("position", 1);
  names.insert("colour", 1);
  textString* name = names.find(textString("position"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, textString("position"));
  EXPECT_EQ(names.find(textString("pos")), nullptr);
}

// Random insertions, mostly with rebalancing, from alphabets small enough for
// long runs of equal keys, in random, increasing and decreasing order; a copy
// taken halfway goes on like the original.
TEST(LxTree, LooksUpLikeThePlainTreeWithManyEqualKeys) {
  struct Case { int seed; int alphabet; int count; int order; };  // order: 0 random, 1 up, -1 down
  const Case cases[] = {{1, 1, 90, 0},      {2, 3, 160, 0},     {3, 8, 200, 0},
                        {4, 40, 250, 0},    {5, 250, 250, 0},   {6, 20, 150, 1},
                        {7, 20, 150, -1},   {8, 5, 120, 1},     {9, 150, 150, 1},
                        {10, 150, 150, -1}, {11, 2000, 300, 0}, {12, 60, 150, 1}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    std::vector<std::string> keys;
    for (int k = 0; k < c.alphabet; ++k) keys.push_back("k" + std::to_string(1000 + k));
    lxTree<Keyed> tree;
    plainTree plain;
    lxTree<Keyed> copy;
    plainTree plainCopy;
    for (int i = 0; i < c.count; ++i) {
      int k = static_cast<int>(random() % keys.size());
      if (c.order != 0) {
        k = (i * static_cast<int>(keys.size())) / c.count;
        if (c.order < 0) k = static_cast<int>(keys.size()) - 1 - k;
      }
      const int rebalance = random() % 8 != 0 ? 1 : 0;
      tree.insert(Keyed(keys[k], i), rebalance);
      plain.insert(Keyed(keys[k], i), rebalance);
      if (random() % 16 == 0) {
        tree.rebalanceRoot();
        plain.rebalanceRoot();
      }
      const std::string where = "case " + std::to_string(c.seed) + " step " + std::to_string(i);
      // The key just inserted and two keys of the alphabet, present or not.
      const std::vector<std::string> looked = {keys[k], keys[random() % keys.size()],
                                               keys[random() % keys.size()]};
      expectSameTrees(tree, plain, looked, where);
      if (i == c.count / 2) {
        copy.assign(tree);
        plainCopy.assign(plain);
      }
      if (i > c.count / 2) {
        copy.insert(Keyed(keys[k], -i), 1);
        plainCopy.insert(Keyed(keys[k], -i), 1);
        expectSameTrees(copy, plainCopy, looked, where + " copy");
      }
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LxTree, AssignReproducesShapeAndClearFreesEverything) {
  lxTree<Keyed> tree;
  for (const char* k : {"d", "b", "f", "a", "c", "e", "g", "b"}) tree.insert(Keyed(k), 0);
  lxTree<Keyed> copy;
  copy.insert(Keyed("z"), 0);
  copy.assign(tree);
  EXPECT_EQ(Keyed::live, 16);
  for (const char* k : {"a", "b", "c", "d", "e", "f", "g"})
    EXPECT_EQ(depthOf(copy, k), depthOf(tree, k)) << k;
  EXPECT_EQ(depthOf(copy, "z"), 0);
  copy.assign(copy);
  EXPECT_EQ(Keyed::live, 16);
  tree.clear();
  EXPECT_EQ(Keyed::live, 8);
  EXPECT_EQ(tree.find(Keyed("d")), nullptr);
  tree.insert(Keyed("d"), 1);
  EXPECT_EQ(depthOf(tree, "d"), 1);
  lxTree<Keyed> third(copy);
  EXPECT_EQ(depthOf(third, "g"), depthOf(copy, "g"));
}
