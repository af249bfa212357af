#include "lxList.h"

#include "exprRandom.h"
#include "textString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace {

std::vector<int> contents(lxList<int>& list) {
  std::vector<int> out;
  for (int* e = list.first(); e; e = list.next()) out.push_back(*e);
  return out;
}

lxList<int> listOf(std::initializer_list<int> values) {
  lxList<int> list;
  for (int v : values) list.append(v);
  return list;
}

// Counts live instances, so tests can see which copies a list destroys.
struct Counted {
  static int live;
  int value;
  explicit Counted(int v = 0) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

int lessThan(int* a, int* b) { return *a < *b; }

}  // namespace

TEST(LxList, EmptyListIteration) {
  lxList<int> list;
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.previous(), nullptr);
  EXPECT_EQ(list.removeFirst(), 0);
  EXPECT_EQ(list.removeLast(), 0);
  EXPECT_EQ(list.removeCurrent(), 0);
  EXPECT_EQ(list.isEmpty(), 1);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.at(0), nullptr);
}

TEST(LxList, AppendInsertFrontAndStack) {
  lxList<int> list;
  EXPECT_EQ(list.append(2), 1);
  EXPECT_EQ(list.append(3), 1);
  EXPECT_EQ(list.insertFront(1), 1);
  EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.isEmpty(), 0);

  lxList<int> stack;
  stack.push(1);
  stack.push(2);
  EXPECT_EQ(stack.pop(), 2);
  EXPECT_EQ(stack.pop(), 1);
  EXPECT_EQ(stack.pop(), 0);  // empty: a zero value, nothing changes
  EXPECT_EQ(stack.count(), 0);
  EXPECT_EQ(stack.first(), nullptr);

  lxList<const char*> pointers;
  EXPECT_EQ(pointers.pop(), nullptr);
}

// A copy that cannot get its memory makes the insertion report 0 and leaves
// the list as it was.
TEST(LxList, FailedCopyLeavesTheListUnchanged) {
  struct Fragile {
    bool fail;
    explicit Fragile(bool f) : fail(f) {}
    Fragile(const Fragile& o) : fail(o.fail) {
      if (fail) throw std::bad_alloc();
    }
  };
  lxList<Fragile> list;
  EXPECT_EQ(list.append(Fragile(false)), 1);
  EXPECT_EQ(list.append(Fragile(true)), 0);
  EXPECT_EQ(list.insertFront(Fragile(true)), 0);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.first()->fail, false);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.last()->fail, false);
}

// A copy of a whole list that cannot get the memory for every element throws
// std::bad_alloc rather than pass for a whole copy; an assignment leaves the
// list assigned to as it was.
TEST(LxList, FailedCopyOfAListThrows) {
  static int copiesLeft = -1;  // negative: every copy succeeds
  struct Limited {
    int value;
    explicit Limited(int v) : value(v) {}
    Limited(const Limited& o) : value(o.value) {
      if (copiesLeft >= 0 && copiesLeft-- == 0) throw std::bad_alloc();
    }
    Limited& operator=(const Limited&) = default;
  };
  lxList<Limited> three;
  for (int v : {1, 2, 3}) three.append(Limited(v));
  for (int allowed : {0, 1, 2}) {
    copiesLeft = allowed;
    EXPECT_THROW(lxList<Limited> copy(three), std::bad_alloc) << allowed;
    lxList<Limited> target;
    copiesLeft = -1;
    target.append(Limited(9));
    copiesLeft = allowed;
    EXPECT_THROW(target = three, std::bad_alloc) << allowed;
    copiesLeft = -1;
    ASSERT_EQ(target.count(), 1) << allowed;
    EXPECT_EQ(target.first()->value, 9) << allowed;
  }
  copiesLeft = 3;
  lxList<Limited> copy(three);
  copiesLeft = -1;
  EXPECT_EQ(copy.count(), 3);
  EXPECT_EQ(copy.last()->value, 3);
}

TEST(LxList, InsertionDoesNotMoveTheCursor) {
  lxList<int> list = listOf({1, 2});
  list.first();
  list.insertFront(0);
  list.append(3);
  EXPECT_EQ(*list.next(), 2);
}

// Removing during a first/next loop visits every element once, wherever the
// removed element sits.
TEST(LxList, RemoveCurrentDuringIteration) {
  struct Case {
    std::vector<int> remove;  // values removed when visited
    std::vector<int> remaining;
  };
  const Case cases[] = {
      {{1}, {2, 3, 4, 5}},           // head
      {{3}, {1, 2, 4, 5}},           // middle
      {{5}, {1, 2, 3, 4}},           // tail
      {{1, 2}, {3, 4, 5}},           // head twice in a row
      {{2, 3, 4}, {1, 5}},           // consecutive middle ones
      {{4, 5}, {1, 2, 3}},           // last two
      {{1, 2, 3, 4, 5}, {}},         // everything
  };
  for (const Case& c : cases) {
    lxList<int> list = listOf({1, 2, 3, 4, 5});
    std::vector<int> visited;
    for (int* e = list.first(); e; e = list.next()) {
      visited.push_back(*e);
      for (int r : c.remove)
        if (*e == r) {
          EXPECT_EQ(list.removeCurrent(), 1);
          break;
        }
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(contents(list), c.remaining);
    EXPECT_EQ(list.count(), static_cast<int>(c.remaining.size()));
    EXPECT_EQ(list.isEmpty(), c.remaining.empty() ? 1 : 0);
  }
}

TEST(LxList, CursorAfterRemovals) {
  lxList<int> list = listOf({1, 2, 3});
  list.first();
  list.next();
  EXPECT_EQ(list.removeFirst(), 1);      // cursor to the before-first mark
  EXPECT_EQ(list.removeCurrent(), 0);    // nothing to remove at the mark
  EXPECT_EQ(list.previous(), nullptr);   // nor to step back from
  EXPECT_EQ(*list.next(), 2);            // the new head

  list.append(4);                        // 2, 3, 4
  list.first();
  EXPECT_EQ(list.removeLast(), 1);       // cursor to the new tail, 3
  EXPECT_EQ(*list.previous(), 2);
  list.last();
  EXPECT_EQ(list.next(), nullptr);       // ran past the end: cursor null
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.removeCurrent(), 0);
  EXPECT_EQ(list.removeFirst(), 1);
  EXPECT_EQ(list.removeLast(), 1);       // list now empty
  EXPECT_EQ(list.getCursor(), nullptr);
  EXPECT_EQ(list.first(), nullptr);
}

TEST(LxList, AtWalksFromTheNearerEndAndMovesTheCursor) {
  lxList<int> list = listOf({10, 11, 12, 13, 14});
  EXPECT_EQ(list.at(-1), nullptr);
  EXPECT_EQ(list.at(5), nullptr);
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(list.at(i), nullptr);
    EXPECT_EQ(*list.at(i), 10 + i);
  }
  EXPECT_EQ(*list.at(1), 11);
  EXPECT_EQ(*list.next(), 12);      // cursor was on element 1
  EXPECT_EQ(*list.at(3), 13);
  EXPECT_EQ(*list.previous(), 12);  // cursor was on element 3
  EXPECT_EQ(*list.at(3), 13);
  EXPECT_EQ(list.removeCurrent(), 1);
  EXPECT_EQ(contents(list), (std::vector<int>{10, 11, 12, 14}));
}

TEST(LxList, SaveAndRestoreCursorAndFind) {
  lxList<int> list = listOf({1, 2, 3, 4});
  list.first();
  list.next();
  auto saved = list.getCursor();
  auto isKey = [](int* e, int key) { return *e == key ? 1 : 0; };
  EXPECT_EQ(*list.find(4, isKey), 4);
  EXPECT_EQ(list.next(), nullptr);  // the cursor was left on the found node
  EXPECT_EQ(list.find(9, isKey), nullptr);
  EXPECT_EQ(list.getCursor(), nullptr);
  list.setCursor(saved);
  EXPECT_EQ(*list.next(), 3);

  lxList<int> empty;
  EXPECT_EQ(empty.find(1, isKey), nullptr);
}

TEST(LxList, Sort) {
  struct Case {
    std::vector<int> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{2, 1}, {1, 2}},
      {{3, 1, 2, 1}, {1, 1, 2, 3}},
      {{5, 5, 5}, {5, 5, 5}},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {{9, 8, 7, 6, 5, 4, 3}, {3, 4, 5, 6, 7, 8, 9}},
      {{4, -1, 4, 0, 9, -1, 2, 4, 7}, {-1, -1, 0, 2, 4, 4, 4, 7, 9}},
  };
  for (const Case& c : cases) {
    lxList<int> list;
    for (int v : c.in) list.append(v);
    list.sort(lessThan);
    EXPECT_EQ(contents(list), c.out);
    EXPECT_EQ(list.count(), static_cast<int>(c.out.size()));
  }

  lxList<textString> names;
  for (const char* n : {"pear", "apple", "fig", "apple"}) names.append(n);
  names.sort([](textString* a, textString* b) { return *a < *b; });
  std::vector<std::string> sorted;
  for (textString* s = names.first(); s; s = names.next())
    sorted.emplace_back(s->text());
  EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "apple", "fig", "pear"}));
}

TEST(LxList, SortOfRandomDataMatchesOrdering) {
  exprSrand(3);
  lxList<int> list;
  std::vector<int> expected;
  for (int i = 0; i < 500; ++i) {
    int v = exprRandomBelow(50);
    list.append(v);
    expected.push_back(v);
  }
  std::sort(expected.begin(), expected.end());
  list.sort(lessThan);
  EXPECT_EQ(contents(list), expected);
}

TEST(LxList, CopiesAreIndependent) {
  lxList<textString> a;
  a.append("one");
  a.append("two");
  a.first();
  lxList<textString> b(a);
  EXPECT_EQ(*a.next(), textString("two"));  // a's cursor unchanged
  b.first()->operator=(textString("uno"));
  EXPECT_EQ(*a.first(), textString("one"));
  EXPECT_NE(a.first(), b.first());
  EXPECT_EQ(b.count(), 2);

  lxList<textString> c;
  c.append("x");
  c = a;
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(*c.first(), textString("one"));
  EXPECT_EQ(*c.next(), textString("two"));
  c = c;  // unchanged
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(*c.first(), textString("one"));

  lxList<textString> d(std::move(c));
  EXPECT_EQ(d.count(), 2);
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.first(), nullptr);
}

TEST(LxList, OwnershipOfCopiesAndPointers) {
  {
    lxList<Counted> list;
    Counted one(1), two(2);
    list.append(one);
    list.append(two);
    list.append(one);
    EXPECT_EQ(Counted::live, 5);
    list.removeFirst();
    EXPECT_EQ(Counted::live, 4);
    list.pop();
    EXPECT_EQ(Counted::live, 3);
    list.append(two);
    list.clear();
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(list.getCursor(), nullptr);
    list.append(one);
  }
  EXPECT_EQ(Counted::live, 0);

  Counted* object = new Counted(7);
  {
    lxList<Counted*> pointers;
    pointers.append(object);
    pointers.append(object);
  }
  EXPECT_EQ(Counted::live, 1);  // the object pointed to is still alive
  EXPECT_EQ(object->value, 7);
  delete object;
}

namespace {

// The shuffle exactly as the list algorithm states it, from the seed that
// the clock gave: n picks of element k := exprRandomBelow(remaining), each
// copied to the front of a new list and removed from this one.
std::vector<int> referenceShuffle(std::vector<int> values, unsigned seed) {
  exprSrand(seed);
  lxList<int> source;
  for (int v : values) source.append(v);
  lxList<int> target;
  for (int n = static_cast<int>(values.size()); n > 0; --n) {
    int k = exprRandomBelow(source.count());
    target.insertFront(*source.at(k));
    source.removeCurrent();
  }
  return contents(target);
}

}  // namespace

TEST(LxList, ShuffleGivesThePermutationOfThePicks) {
  for (int n : {0, 1, 2, 3, 7, 64, 1000, 4096, 5001}) {
    std::vector<int> values(n);
    for (int i = 0; i < n; ++i) values[i] = i;
    // The shuffle reseeds from the clock; repeat until it ran within one
    // second, whose number is then the seed it drew with.
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
      lxList<int> list;
      for (int v : values) list.append(v);
      list.first();
      const std::time_t before = std::time(nullptr);
      list.shuffle();
      const int afterShuffle = exprRand();
      if (std::time(nullptr) != before) continue;
      std::vector<int> expected = referenceShuffle(values, static_cast<unsigned>(before));
      // the generator state after both must agree too (n picks each)
      const int afterReference = exprRand();
      EXPECT_EQ(contents(list), expected) << "n = " << n;
      EXPECT_EQ(afterShuffle, afterReference) << "n = " << n;
      EXPECT_EQ(list.count(), n);
      // half must follow the count: at() relies on it for every index
      for (int i : {0, n / 2 - 1, n / 2, n - 1}) {
        if (i >= 0 && i < n) {
          EXPECT_EQ(*list.at(i), expected[i]);
        }
      }
      compared = true;
    }
    EXPECT_TRUE(compared) << "n = " << n;
  }
}

namespace {

// The positions the procedure picks from a given seed, in the order they
// end up in (the first picked last). The remaining positions are kept in
// order in short arrays, so that taking one out moves only the rest of its
// array: plain, and quick enough for long lists.
std::vector<int> plainShuffleFromSeed(int n, unsigned seed) {
  exprSrand(seed);
  constexpr int blockLength = 256;
  std::vector<std::vector<int>> blocks;
  for (int i = 0; i < n; ++i) {
    if (i % blockLength == 0) blocks.emplace_back();
    blocks.back().push_back(i);
  }
  std::vector<int> picked(n);
  std::size_t firstBlock = 0;  // the blocks before it are empty
  for (int remaining = n; remaining > 0; --remaining) {
    int k = exprRandomBelow(remaining);
    std::size_t b = firstBlock;
    for (; k >= static_cast<int>(blocks[b].size()); ++b) k -= static_cast<int>(blocks[b].size());
    picked[remaining - 1] = blocks[b][k];
    blocks[b].erase(blocks[b].begin() + k);
    while (firstBlock < blocks.size() && blocks[firstBlock].empty()) ++firstBlock;
  }
  return picked;
}

}  // namespace

// Every pick falls among the first 32,768 remaining elements; lists around
// one and two times that length, and one long enough to be worked through
// in several stretches, give the permutation of the plain procedure.
TEST(LxList, ShuffleOfLongListsGivesThePermutationOfThePicks) {
  for (int n : {32767, 32768, 32769, 65535, 65536, 65537, 131073}) {
    lxList<int> list;
    for (int i = 0; i < n; ++i) list.append(i);
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
      const std::vector<int> former = contents(list);
      const std::time_t before = std::time(nullptr);
      list.shuffle();
      const int afterShuffle = exprRand();
      if (std::time(nullptr) != before) continue;
      const std::vector<int> positions =
          plainShuffleFromSeed(n, static_cast<unsigned>(before));
      const int afterPlain = exprRand();
      std::vector<int> expected(n);
      for (int j = 0; j < n; ++j) expected[j] = former[positions[j]];
      EXPECT_EQ(contents(list), expected) << "n = " << n;
      EXPECT_EQ(afterShuffle, afterPlain) << "n = " << n;
      EXPECT_EQ(list.count(), n);
      compared = true;
    }
    EXPECT_TRUE(compared) << "n = " << n;
  }
}

TEST(LxList, ShuffleKeepsElementsAndLeavesCursorNull) {
  lxList<int> list = listOf({5, 6, 7, 8, 9, 10});
  list.first();
  list.next();
  list.shuffle();
  EXPECT_EQ(list.getCursor(), nullptr);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.count(), 6);
  std::vector<int> values = contents(list);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  // links in both directions are consistent
  std::vector<int> backwards;
  for (int* e = list.last(); e; e = list.previous()) backwards.push_back(*e);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, contents(list));
  EXPECT_EQ(list.removeLast(), 1);
  EXPECT_EQ(list.removeFirst(), 1);
  EXPECT_EQ(list.count(), 4);

  lxList<textString> names;
  names.append("a");
  names.append("b");
  names.shuffle();
  EXPECT_EQ(names.count(), 2);
  EXPECT_EQ(names.first()->length() + names.next()->length(), 2);
}
