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

#endif
