// Taking a node out of a list and putting it back in front: the node and
// its element go together, and the cursor is left where removeCurrent
// leaves it.

#include "lxList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> values(lxList<int>& list) {
  std::vector<int> out;
  for (int* v = list.first(); v; v = list.next()) out.push_back(*v);
  return out;
}

lxList<int> listOf(std::initializer_list<int> items) {
  lxList<int> list;
  for (int v : items) list.append(v);
  return list;
}

TEST(lxListNode, UnlinkingTakesTheCurrentNodeAsRemovingWould) {
  const struct {
    const char* what;
    int position;        // of the node taken out
    std::vector<int> left;
    int next;            // what next() gives afterwards (0: null)
  } cases[] = {
      {"the head", 0, {2, 3}, 2},
      {"a middle node", 1, {1, 3}, 3},
      {"the tail", 2, {1, 2}, 0},
  };
  for (const auto& c : cases) {
    lxList<int> list = listOf({1, 2, 3});
    ASSERT_NE(list.at(c.position), nullptr);
    lxList<int>::Node* n = list.unlinkCurrent();
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(*n->element, c.position + 1) << c.what;
    EXPECT_EQ(list.count(), 2) << c.what;
    int* following = list.next();
    EXPECT_EQ(following ? *following : 0, c.next) << c.what;
    EXPECT_EQ(values(list), c.left) << c.what;
    // The same node, with a new value, goes in front.
    *n->element = 9;
    list.insertFrontNode(n);
    std::vector<int> expected{9};
    expected.insert(expected.end(), c.left.begin(), c.left.end());
    EXPECT_EQ(values(list), expected) << c.what;
    EXPECT_EQ(*list.last(), expected.back()) << c.what;
    EXPECT_EQ(*list.previous(), expected[1]) << c.what;
  }
}

TEST(lxListNode, UnlinkingTheOnlyNodeLeavesAnEmptyList) {
  lxList<int> list = listOf({5});
  list.first();
  lxList<int>::Node* n = list.unlinkCurrent();
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.unlinkCurrent(), nullptr);  // the cursor is on no node
  list.insertFrontNode(n);
  EXPECT_EQ(values(list), (std::vector<int>{5}));
  EXPECT_EQ(*list.last(), 5);
}

}  // namespace
