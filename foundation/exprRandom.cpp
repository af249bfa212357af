#include "exprRandom.h"

#include <ctime>

namespace {
// The linear congruential generator of the C standard's sample
// implementation, with its 15-bit output.
thread_local unsigned long randomState = 1;
}  // namespace

void exprSrand(unsigned seed) { randomState = seed; }

int exprRand() {
  randomState = randomState * 1103515245UL + 12345UL;
  return static_cast<int>((randomState / 65536UL) % 32768UL);
}

void exprSeedRandom() {
  exprSrand(static_cast<unsigned>(std::time(nullptr)));
}

int exprRandomBelow(int n) { return exprRand() % n; }

double exprRandomUnit() { return exprRand() / 32767.0; }
