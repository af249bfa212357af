#include "exprRandom.h"

#include <ctime>

namespace {
// The linear congruential generator of the C standard's sample
// implementation, with its 15-bit output.
thread_local unsigned long randomState = 1;

// One step of the generator with the given state.
inline int nextRand(unsigned long& state) {
  state = state * 1103515245UL + 12345UL;
  return static_cast<int>((state / 65536UL) % 32768UL);
}
}  // namespace

void exprSrand(unsigned seed) { randomState = seed; }

int exprRand() { return nextRand(randomState); }

void exprSeedRandom() {
  exprSrand(static_cast<unsigned>(std::time(nullptr)));
}

int exprRandomBelow(int n) { return exprRand() % n; }

void exprRandomBelowDescending(int bound, int count, int* draws) {
  unsigned long state = randomState;
  int i = 0;
  // While the bound exceeds every value the generator gives, the remainder
  // is the value itself.
  for (; i < count && bound - i > exprRandMax; ++i) draws[i] = nextRand(state);
  for (; i < count; ++i)
    draws[i] = static_cast<int>(static_cast<unsigned>(nextRand(state)) %
                                static_cast<unsigned>(bound - i));
  randomState = state;
}

double exprRandomUnit() { return exprRand() / 32767.0; }
