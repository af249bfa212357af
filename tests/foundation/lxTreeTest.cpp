#include "lxTree.h"

#include "textString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A value ordered by its key; the tag tells equal keys apart. Every ==
// counts, so the number of comparisons of a lookup gives the depth (1 at the
// root) at which the value sits.
struct Keyed {
  static int live;
  static int equalityTests;
  std::string key;
  int tag;
  Keyed(std::string k, int t = 0) : key(std::move(k)), tag(t) { ++live; }
  Keyed(const Keyed& o) : key(o.key), tag(o.tag) { ++live; }
  ~Keyed() { --live; }
  bool operator<(const Keyed& o) const { return key < o.key; }
  bool operator>(const Keyed& o) const { return key > o.key; }
  bool operator==(const Keyed& o) const {
    ++equalityTests;
    return key == o.key;
  }
};
int Keyed::live = 0;
int Keyed::equalityTests = 0;

int depthOf(lxTree<Keyed>& tree, const std::string& key) {
  Keyed::equalityTests = 0;
  return tree.find(Keyed(key)) ? Keyed::equalityTests : 0;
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
