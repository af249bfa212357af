// The interpreter's own cost per step of "apply": a test graph whose rule
// application only counts down, so the time measured is the statement's
// choice of target, its marks, its abort checks and the virtual calls.

#include "lxGraph.h"
#include "lxRule.h"
#include "zeltoGraphClassExpression.h"
#include "messageStream.h"
#include "zeltoApplyStatement.h"
#include "zeltoUnit.h"

#include <benchmark/benchmark.h>

messageStream benchMessages;
messageStream* zeltoMessages = &benchMessages;

namespace {

constexpr int kSteps = 100000;

class countdownRule : public lxRule {
public:
  countdownRule() : lxRule("benchRule") { setName("step"); }
};

// Every rule applies until the graph's budget of successes is used up.
class countdownGraph : public lxGraph {
public:
  countdownGraph() : lxGraph("benchGraph") {}
  int applyRule(lxRule*, std::int32_t, eventListener*) override {
    if (remaining == 0) return 3;
    --remaining;
    return 0;
  }
  int remaining = 0;
};

// Holds while the graph has successes left.
class budgetLeft : public zeltoGraphClassExpression {
public:
  int evaluate(lxGraph* graph, int*) override {
    return static_cast<countdownGraph*>(graph)->remaining > 0 ? 1 : 0;
  }
};

// Items are steps; "per_step" is the time of one step in seconds.
void reportPerStep(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kSteps);
  state.counters["per_step"] = benchmark::Counter(
      kSteps, benchmark::Counter::kIsIterationInvariantRate |
                  benchmark::Counter::kInvert);
}

void runApply(benchmark::State& state, zeltoApplyStatement& apply, countdownGraph& graph) {
  int abortFlag = 0;
  for (auto _ : state) {
    graph.remaining = kSteps;
    apply.evaluate(&graph, nullptr, nullptr, &abortFlag);
    benchmark::DoNotOptimize(graph.remaining);
  }
  reportPerStep(state);
}

// apply as long as possible step: one rule.
void BM_ApplyAsLongAsPossibleOneRule(benchmark::State& state) {
  countdownRule rule;
  countdownGraph graph;
  zeltoApplyStatement apply(zeltoApplyStatement::asLongAsPossible, 1,
                            zeltoApplyStatement::randomChoice);
  apply.addRule(&rule);
  runApply(state, apply, graph);
}
BENCHMARK(BM_ApplyAsLongAsPossibleOneRule)->Unit(benchmark::kMillisecond);

// Several targets by random choice ("|") and by priority ("<").
void BM_ApplyAsLongAsPossibleFourRules(benchmark::State& state) {
  countdownRule rules[4];
  countdownGraph graph;
  zeltoApplyStatement apply(zeltoApplyStatement::asLongAsPossible, 1,
                            static_cast<std::int32_t>(state.range(0)));
  for (auto& r : rules) apply.addRule(&r);
  runApply(state, apply, graph);
}
BENCHMARK(BM_ApplyAsLongAsPossibleFourRules)
    ->Arg(zeltoApplyStatement::randomChoice)
    ->Arg(zeltoApplyStatement::priorityOrder)
    ->Unit(benchmark::kMillisecond);

// A unit target whose body applies the rule once: every step also evaluates
// a unit and an inner apply.
void BM_ApplyAsLongAsPossibleUnitTarget(benchmark::State& state) {
  countdownRule rule;
  countdownGraph graph;
  zeltoUnit unit("U");
  auto* inner = new zeltoApplyStatement(zeltoApplyStatement::once, 1,
                                        zeltoApplyStatement::randomChoice);
  inner->addRule(&rule);
  unit.setNext(inner);
  // Once the budget is used up, the unit's initial condition fails and the
  // outer apply sets it aside.
  unit.setInitialCondition(new budgetLeft);
  zeltoApplyStatement apply(zeltoApplyStatement::asLongAsPossible, 1,
                            zeltoApplyStatement::randomChoice);
  apply.addUnit(&unit);
  runApply(state, apply, graph);
}
BENCHMARK(BM_ApplyAsLongAsPossibleUnitTarget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
