#include "exprRandom.h"

#include <ctime>

namespace {
// The state of the calling thread's generator (exprRandStep).
thread_local unsigned long randomState = 1;
}  // namespace

void exprSrand(unsigned seed) { randomState = seed; }

int exprRand() { return exprRandStep(randomState); }

void exprSeedRandom() {
  exprSrand(static_cast<unsigned>(std::time(nullptr)));
}

int exprRandomBelow(int n) { return exprRand() % n; }

void exprRandomBelowDescending(int bound, int count, int* draws) {
  unsigned long state = randomState;
  int i = 0;
  // While the bound exceeds every value the generator gives, the remainder
  // is the value itself.
  for (; i < count && bound - i > exprRandMax; ++i) draws[i] = exprRandStep(state);
  for (; i < count; ++i)
    draws[i] = static_cast<int>(static_cast<unsigned>(exprRandStep(state)) %
                                static_cast<unsigned>(bound - i));
  randomState = state;
}

double exprRandomUnit() { return exprRand() / 32767.0; }

exprRandomDescending::exprRandomDescending(int bound) : m_draws{randomState, bound} {}

exprRandomDescending::~exprRandomDescending() { randomState = m_draws.state; }
