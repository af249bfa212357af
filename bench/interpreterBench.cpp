// The interpreter's own cost per step of "apply": a test graph whose rule
// application only counts down, so the time measured is the statement's
// choice of target, its marks, its abort checks and the virtual calls.
// Also the reading of modules that name one directed-graph rule many times,
// through the handler library Vanonet.gc: both should grow linearly.

#include "lxGraph.h"
#include "lxRule.h"
#include "zeltoGraphClassExpression.h"
#include "messageStream.h"
#include "zeltoApplyStatement.h"
#include "zeltoEnvironment.h"
#include "zeltoModule.h"
#include "zeltoUnit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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

#ifdef ZELTO_BENCH_GC_DIR
// A directory with the rule file r.vrule and the module file big.mod, the
// search lists pointing at it and at the handler library.
class moduleFiles {
public:
  moduleFiles() {
    char pattern[] = "/tmp/zeltoBenchXXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
    setenv("zeltoGraphClasses", ZELTO_BENCH_GC_DIR, 1);
    setenv("zeltoModules", dir.c_str(), 1);
    setenv("zeltoGraphRules", dir.c_str(), 1);
    setenv("VanonetEXTRULE", "vrule", 1);
    std::ofstream(dir + "/r.vrule") << "directed graphrule r\n{\n"
                                       "  left-hand side { vertex 1 { label a } }\n"
                                       "  interface { vertex 1 <-> 1 }\n"
                                       "  right-hand side { vertex 1 { label b } }\n}\n";
  }
  ~moduleFiles() {
    std::remove((dir + "/r.vrule").c_str());
    std::remove((dir + "/big.mod").c_str());
    rmdir(dir.c_str());
  }
  // A module whose one unit's body is the given statements.
  void writeModule(const std::string& body) {
    std::ofstream(dir + "/big.mod")
        << "module big graph class : Vanonet exports transformation unit Main\n"
           "realized by transformation unit Main initial : body :\n"
        << body << "\nterminal : end end.\n";
  }
  std::string dir;
};

// Items are the rule's mentions in the module.
void readModule(benchmark::State& state, const std::string& first,
                const std::string& separator) {
  const int n = static_cast<int>(state.range(0));
  moduleFiles files;
  std::string body = first;
  for (int i = 1; i < n; ++i) body += separator + "r";
  files.writeModule(body);
  for (auto _ : state) {
    zeltoGlobalEnvironment.clear();
    if (!zeltoGlobalEnvironment.loadModule("big")) state.SkipWithError("module not read");
  }
  zeltoGlobalEnvironment.clear();
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// apply once r | r | ... | r: one statement with n targets.
void BM_ReadModuleOneApplyManyTargets(benchmark::State& state) {
  readModule(state, "apply once r", " | ");
}
// Every size is measured after a warm-up: the first reading of a large
// module touches fresh memory for its rule objects (about 4 KB each), and the
// page faults of that first iteration are a cost of the process, not of
// reading, that a smaller size measured over many iterations never shows.
BENCHMARK(BM_ReadModuleOneApplyManyTargets)->Arg(200)->Arg(2000)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// apply once r; apply once r; ...: n statements naming one rule.
void BM_ReadModuleManyApplyStatements(benchmark::State& state) {
  readModule(state, "apply once r", "; apply once ");
}
BENCHMARK(BM_ReadModuleManyApplyStatements)->Arg(1000)->Arg(10000)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
