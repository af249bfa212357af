// Costs of the graph model on the rewrite path: passing a rule element's
// attributes on to a host element (one evaluated attribute expression each),
// and binding a rule's variables and checking its application condition for
// one candidate match.

#include "exprExpressionParser.h"
#include "exprValue.h"
#include "lxAttributeEvaluation.h"
#include "lxRule.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

class benchRule : public lxRule {
 public:
  benchRule() : lxRule("BenchRule") {}
};

std::uintptr_t ref(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A rule element with n integer attributes, each with the expression
// "x.n + k", into a host element that already has them.
void BM_EvaluateAttributeExpressions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  exprVariables context;
  context.setVariable("x.n", new exprInteger(4));
  lxVertex ruleElement("V"), host("V");
  for (int k = 0; k < n; ++k) {
    char name[32], expression[32];
    std::snprintf(name, sizeof name, "a%d", k);
    std::snprintf(expression, sizeof expression, "x.n + %d", k);
    lxAttribute* a = new lxIntegerAttribute(name, 0);
    a->setExpression(expression);
    ruleElement.addAttribute(a);
    host.addAttribute(new lxIntegerAttribute(name, -1));
  }
  for (auto _ : state) {
    int ok = lxEvaluateAttributes(&host, &ruleElement, &context);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("items = evaluated attribute expressions");
}
BENCHMARK(BM_EvaluateAttributeExpressions)->Arg(1)->Arg(4)->Arg(16);

// Plain attributes only: the copy path, no expression parser is made.
void BM_CopyPlainAttributes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lxVertex ruleElement("V"), host("V");
  for (int k = 0; k < n; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "a%d", k);
    ruleElement.addAttribute(new lxIntegerAttribute(name, k));
    host.addAttribute(new lxIntegerAttribute(name, -1));
  }
  for (auto _ : state) {
    int ok = lxEvaluateAttributes(&host, &ruleElement, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyPlainAttributes)->Arg(4);

// For comparison: what one attribute expression would cost if the parser's
// grammar were compiled for every call (a parser made per evaluation).
void BM_ParserConstruction(benchmark::State& state) {
  for (auto _ : state) {
    exprExpressionParser parser;
    benchmark::DoNotOptimize(&parser);
  }
}
BENCHMARK(BM_ParserConstruction);

// A rule with two variables on left-side vertices of three attributes each,
// matched to two host vertices of three attributes each, and the condition
// "x.n > x.n.org && y.label == "b" && x.s != y.s".
void BM_CheckConditionPerMatch(benchmark::State& state) {
  benchRule rule;
  lxVertex left1("V"), left2("V"), host1("V"), host2("V");
  for (lxVertex* v : {&left1, &left2, &host1, &host2}) {
    v->setLabel("b");
    v->addAttribute(new lxIntegerAttribute("n", v == &host1 ? 5 : 1));
    v->addAttribute(new lxRealAttribute("r", 0.5));
    v->addAttribute(new lxStringAttribute("s", v == &host1 ? "p" : "q"));
  }
  rule.addVariable("x", &left1);
  rule.addVariable("y", &left2);
  if (!rule.setCondition("x.n > x.n.org && y.label == \"b\" && x.s != y.s")) {
    state.SkipWithError("condition did not compile");
    return;
  }
  lxMorphism match;
  match.addVertexPair(ref(&left1), ref(&host1));
  match.addVertexPair(ref(&left2), ref(&host2));
  int holds = 0;
  for (auto _ : state) {
    holds = rule.checkCondition(&match);
    benchmark::DoNotOptimize(holds);
  }
  if (holds != 1) state.SkipWithError("condition did not hold");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = candidate matches (bind + evaluate)");
}
BENCHMARK(BM_CheckConditionPerMatch);

// The binding alone (18 variables bound per match).
void BM_BindVariablesPerMatch(benchmark::State& state) {
  benchRule rule;
  lxVertex left1("V"), left2("V"), host1("V"), host2("V");
  for (lxVertex* v : {&left1, &left2, &host1, &host2}) {
    v->setLabel("b");
    v->addAttribute(new lxIntegerAttribute("n", 1));
    v->addAttribute(new lxRealAttribute("r", 0.5));
    v->addAttribute(new lxStringAttribute("s", "q"));
  }
  rule.addVariable("x", &left1);
  rule.addVariable("y", &left2);
  lxMorphism match;
  match.addVertexPair(ref(&left1), ref(&host1));
  match.addVertexPair(ref(&left2), ref(&host2));
  for (auto _ : state) {
    rule.bindVariables(&match);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BindVariablesPerMatch);

}  // namespace

BENCHMARK_MAIN();
