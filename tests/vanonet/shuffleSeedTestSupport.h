#ifndef SHUFFLE_SEED_TEST_SUPPORT_H
#define SHUFFLE_SEED_TEST_SUPPORT_H

// Reproducing a shuffle of a graph's vertex list whatever the clock did
// meanwhile: the second it was seeded from, and the same order drawn again
// for a plain list.

#include "Vanonet.h"
#include "exprRandom.h"
#include "lxShuffleOrder.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

// A shuffle reseeds the generator from the clock in whole seconds, at some
// time between the readings of the clock around it, however long a busy
// machine makes it take. The second it took is the one from which the
// generator, advanced by the shuffle's draws (one per element), goes on as it
// goes on now; std::nullopt when no second in the span fits.
inline std::optional<unsigned> seedOfShuffle(std::time_t before, std::time_t after, int count) {
  int now[4];
  for (int& x : now) x = exprRand();
  for (std::time_t second = before; second <= after; ++second) {
    exprSrand(static_cast<unsigned>(second));
    for (int i = 0; i < count; ++i) exprRand();
    bool fits = true;
    for (const int x : now) fits = fits && exprRand() == x;
    if (fits) return static_cast<unsigned>(second);
  }
  return std::nullopt;
}

// The list's own shuffle, seeded with the given second instead of the
// clock's: the order it draws, the cursor null afterwards.
inline void shuffleFrom(unsigned seed, lxList<VanonetVertex*>& list) {
  std::vector<VanonetVertex*> was;
  for (VanonetVertex** v = list.first(); v; v = list.next()) was.push_back(*v);
  std::vector<std::int32_t> order(was.size());
  exprSrand(seed);
  lxDrawShuffleOrder(static_cast<std::int32_t>(was.size()), order.data());
  list.clear();
  for (const std::int32_t k : order) list.append(was[static_cast<std::size_t>(k)]);
}

#endif
