#ifndef EXPR_RANDOM_H
#define EXPR_RANDOM_H

// The pseudo-random generator of the system: values from 0 to 32767 and a
// state that belongs to the calling thread. Each deliverable compiles its
// own copy, so each keeps its own state.

// The largest value exprRand can give.
constexpr int exprRandMax = 32767;

// Seeds the calling thread's generator.
void exprSrand(unsigned seed);

// The next value of the calling thread's generator, from 0 to exprRandMax.
int exprRand();

// Seeds the generator with the current time in whole seconds, so two reseeds
// within the same second repeat the same sequence.
void exprSeedRandom();

// exprRand() % n: a whole number from 0 to n - 1, for n of at least 1.
int exprRandomBelow(int n);

// The draws of count calls exprRandomBelow(bound), exprRandomBelow(bound - 1),
// ... in turn, into draws[0 .. count): the bounds a shuffle of bound elements
// uses, drawn without a call per number. bound - count + 1 is at least 1.
void exprRandomBelowDescending(int bound, int count, int* draws);

// exprRand() / 32767.0: a real from 0 to 1, both ends included.
double exprRandomUnit();

// One step of the generator from the given state: the next state, and the
// value it gives. The generator is the linear congruential one of the C
// standard's sample implementation, with its 15-bit output.
inline int exprRandStep(unsigned long& state) {
  state = state * 1103515245UL + 12345UL;
  return static_cast<int>((state / 65536UL) % 32768UL);
}

// The draws of exprRandomBelowDescending(bound, count, draws) one at a time,
// from a generator state and a bound held by value, so that a loop that
// copies them into locals of its own keeps them in registers.
struct exprDescendingDraws {
  unsigned long state;
  int bound;

  // The next draw: exprRandomBelow(bound) from the state, the bound then
  // lowered by one.
  int next() {
    const int value = exprRandStep(state);
    const int from = bound--;
    // While the bound exceeds every value the generator gives, the
    // remainder is the value itself.
    return from > exprRandMax ? value
                              : static_cast<int>(static_cast<unsigned>(value) %
                                                 static_cast<unsigned>(from));
  }
};

// The draws of exprRandomBelowDescending(bound, count, draws) one at a time,
// for a caller that makes them among work of its own: the calling thread's
// generator is read when the stream is made and set to where the draws have
// brought it when the stream is destroyed; in between, the stream is the
// only user of the generator on its thread. The bound never falls below 1.
class exprRandomDescending {
 public:
  explicit exprRandomDescending(int bound);
  ~exprRandomDescending();
  exprRandomDescending(const exprRandomDescending&) = delete;
  exprRandomDescending& operator=(const exprRandomDescending&) = delete;

  // The next draw: exprRandomBelow(bound), the bound then lowered by one.
  int next() { return m_draws.next(); }

  // The stream's state and bound, for a loop that copies them, draws from
  // the copy and stores it back.
  exprDescendingDraws& draws() { return m_draws; }

 private:
  exprDescendingDraws m_draws;
};

#endif
