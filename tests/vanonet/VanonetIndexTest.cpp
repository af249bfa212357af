#include "VanonetIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

// Random insertions and removals, checked against a standard map: removal
// must keep every other key findable (the shifted runs wrap around the end
// of the table, too).
TEST(VanonetIndex, AgreesWithAStandardMap) {
  VanonetIndex<int> index;
  std::unordered_map<const void*, int> expected;
  std::mt19937 random(7);
  // Keys from a small range, so runs are long and removals frequent.
  auto key = [&](unsigned k) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(16 * (k + 1)));
  };
  for (int step = 0; step < 200000; ++step) {
    const void* k = key(random() % 3000);
    switch (random() % 3) {
      case 0:
      case 1: {
        const bool fresh = expected.emplace(k, step).second;
        EXPECT_EQ(index.insert(k, step), fresh);
        break;
      }
      default:
        EXPECT_EQ(index.erase(k), expected.erase(k) == 1);
    }
    if (step % 997 == 0) {
      ASSERT_EQ(index.size(), expected.size());
      for (unsigned i = 0; i < 3000; ++i) {
        const int* found = index.find(key(i));
        auto it = expected.find(key(i));
        ASSERT_EQ(found != nullptr, it != expected.end()) << i;
        if (found) {
          EXPECT_EQ(*found, it->second);
        }
      }
    }
  }
  EXPECT_FALSE(index.insert(nullptr, 1));
  EXPECT_EQ(index.find(nullptr), nullptr);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(key(1)), nullptr);
}

// Emptied, a table finds none of its former keys and takes new ones, be
// it nearly full or nearly empty when emptied.
TEST(VanonetIndex, RemoveAllEmptiesTheTable) {
  auto key = [](unsigned k) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(16 * (k + 1)));
  };
  VanonetIndex<int> index;
  for (unsigned kept : {1000u, 1u}) {
    for (unsigned k = 0; k < 1000; ++k) index.insert(key(k), static_cast<int>(k));
    for (unsigned k = kept; k < 1000; ++k) index.erase(key(k));
    ASSERT_EQ(index.size(), kept);
    index.removeAll();
    EXPECT_EQ(index.size(), 0u);
    for (unsigned k = 0; k < 1000; ++k) EXPECT_EQ(index.find(key(k)), nullptr) << k;
    EXPECT_TRUE(index.insert(key(5), 50));
    ASSERT_NE(index.find(key(5)), nullptr);
    EXPECT_EQ(*index.find(key(5)), 50);
    index.removeAll();
  }
  index.removeAll();
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
