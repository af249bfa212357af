// The order of a shuffle, compared with the draws made one by one: the k-th
// remaining element taken out at each draw, k = exprRandomBelow(remaining),
// the element drawn first put last. Small counts and large ones are drawn
// in different ways, large ones in batches, in each way this processor has,
// and in a scratch that its owner keeps from one shuffle to the next; each
// gives the same order and leaves the generator where the draws one by one
// leave it.

#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The draws one by one from the given seed. The remaining elements are
// kept in order in short arrays, so that taking one out moves only the rest
// of its array: plain, and quick enough for long sequences. Emptied arrays
// at the front are passed over.
std::vector<std::int32_t> drawnOneByOne(std::int32_t count, unsigned seed) {
  exprSrand(seed);
  constexpr std::int32_t blockLength = 512;
  std::vector<std::vector<std::int32_t>> blocks;
  for (std::int32_t i = 0; i < count; ++i) {
    if (i % blockLength == 0) blocks.emplace_back();
    blocks.back().push_back(i);
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  std::size_t firstBlock = 0;
  for (std::int32_t remaining = count; remaining > 0; --remaining) {
    int k = exprRandomBelow(remaining);
    while (blocks[firstBlock].empty()) ++firstBlock;
    std::size_t b = firstBlock;
    for (; k >= static_cast<int>(blocks[b].size()); ++b) k -= static_cast<int>(blocks[b].size());
    order[static_cast<std::size_t>(remaining - 1)] = blocks[b][static_cast<std::size_t>(k)];
    blocks[b].erase(blocks[b].begin() + k);
  }
  return order;
}

// The ways of drawing that this processor has.
std::vector<lxShuffleWay> availableWays() {
  std::vector<lxShuffleWay> ways;
  for (lxShuffleWay way : {lxShuffleWay::portable, lxShuffleWay::avx2, lxShuffleWay::wide})
    if (lxShuffleWayAvailable(way)) ways.push_back(way);
  return ways;
}

// The shuffle's order from the given seed, drawn in the given scratch in
// each way this processor has and in the way chosen for it, and in a
// scratch of its own (when both is set), and the generator's next value
// after it, each beside those of the draws one by one.
void expectSameOrder(std::int32_t count, unsigned seed, lxShuffleScratch& scratch,
                     bool both = false) {
  const std::vector<std::int32_t> expected = drawnOneByOne(count, seed);
  const int after = exprRand();
  static const std::vector<lxShuffleWay> ways = availableWays();
  // Each way in the kept scratch, then the way chosen in it, then in a
  // scratch of its own.
  const std::size_t draws = ways.size() + (both ? 2 : 1);
  for (std::size_t d = 0; d < draws; ++d) {
    // Filled with a value no position has, so that a position left out shows.
    std::vector<std::int32_t> order(static_cast<std::size_t>(count), -1);
    exprSrand(seed);
    std::string how;
    if (d < ways.size()) {
      lxDrawShuffleOrder(count, order.data(), scratch, ways[d]);
      how = ways[d] == lxShuffleWay::wide   ? ", the wide way"
            : ways[d] == lxShuffleWay::avx2 ? ", the 256-bit way"
                                            : ", the portable way";
    } else if (d == ways.size()) {
      lxDrawShuffleOrder(count, order.data(), scratch);
    } else {
      lxDrawShuffleOrder(count, order.data());
      how = ", a scratch of its own";
    }
    ASSERT_EQ(order, expected) << "count " << count << ", seed " << seed << how;
    ASSERT_EQ(exprRand(), after) << "count " << count << ", seed " << seed << how;
  }
}

}  // namespace

// Every count from 1 to well past the largest that is drawn without the
// window, and past the first group of the window's words, with many seeds,
// in one kept scratch: the seeds go round the counts, so that each count
// follows a larger one, whose scratch it then reuses.
TEST(LxShuffleOrder, EveryCountUpToPastTheWindowGivesTheOrderOfTheDrawsOneByOne) {
  std::vector<unsigned> seeds;
  for (unsigned s = 0; s < 4; ++s) seeds.push_back(s);
  for (unsigned s = 0; s < 4; ++s) seeds.push_back(1765000000u + 7919u * s);
  lxShuffleScratch scratch;
  for (unsigned seed : seeds)
    for (std::int32_t count = 1; count <= 1100; ++count) expectSameOrder(count, seed, scratch);
  for (unsigned seed : {3u, 1765432101u})
    for (std::int32_t count = 2040; count <= 2056; ++count)
      expectSameOrder(count, seed, scratch);
}

// Counts around the window's reach and size and beyond, in one kept
// scratch, each after the others in the order given (larger ones before
// smaller ones as well), and each in a scratch of its own. The window is
// refilled before a batch of 32 draws that could reach past it: counts
// around the reach with a batch added (32800), and around the window's
// size and one and two refills later, with a batch added, put a refill
// just before or after a batch; counts that leave groups of the window
// unused (40000, 60000) have them passed over all through a long shuffle.
TEST(LxShuffleOrder, LargeCountsGiveTheOrderOfTheDrawsOneByOne) {
  lxShuffleScratch scratch;
  for (std::int32_t count : {32767, 32768, 32769, 32799, 32800, 32801, 40000, 60000, 65535,
                             65536, 65537, 65567, 65568, 65569, 98335, 98336, 98337, 100000,
                             4097, 513, 70000, 512, 1})
    for (unsigned seed : {1u, 1765000123u, 4000000000u}) expectSameOrder(count, seed, scratch, true);
  // With this seed a batch that starts with exactly the reach left in the
  // window, elements still behind it, reaches past the reach.
  expectSameOrder(65568, 77u, scratch, true);
}

// The order applied to values gives each value where its position goes,
// in every way this processor has and in the way chosen for it, drawn in a
// kept scratch, with the generator left as the draws one by one leave it:
// counts drawn without the window, and with it, up to several refills.
TEST(LxShuffleOrder, ShuffledValuesAreTheValuesAtTheDrawnPositions) {
  static const std::vector<lxShuffleWay> ways = availableWays();
  lxShuffleScratch scratch;
  for (std::int32_t count : {1, 2, 511, 512, 513, 4097, 32769, 65568, 100000}) {
    for (unsigned seed : {1u, 1765000123u}) {
      const std::vector<std::int32_t> positions = drawnOneByOne(count, seed);
      const int after = exprRand();
      // Values unlike positions: descending, spread, some negative.
      std::vector<std::int32_t> values(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = 3 * (count - i) - 1000;
      std::vector<std::int32_t> expected(static_cast<std::size_t>(count));
      for (std::size_t j = 0; j < expected.size(); ++j)
        expected[j] = values[static_cast<std::size_t>(positions[j])];
      for (std::size_t d = 0; d <= ways.size(); ++d) {
        std::vector<std::int32_t> order(static_cast<std::size_t>(count), -7);
        exprSrand(seed);
        if (d < ways.size())
          lxDrawShuffledValues(count, values.data(), order.data(), scratch, ways[d]);
        else
          lxDrawShuffledValues(count, values.data(), order.data(), scratch);
        ASSERT_EQ(order, expected) << "count " << count << ", seed " << seed << ", way " << d;
        ASSERT_EQ(exprRand(), after) << "count " << count << ", seed " << seed << ", way " << d;
      }
    }
  }
}

// A shuffle of nothing draws nothing.
TEST(LxShuffleOrder, NoElementsDrawNothing) {
  exprSrand(5);
  const int next = exprRand();
  exprSrand(5);
  lxShuffleScratch scratch;
  lxDrawShuffleOrder(0, nullptr, scratch);
  lxDrawShuffleOrder(0, nullptr);
  EXPECT_EQ(exprRand(), next);
}
