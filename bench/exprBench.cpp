// Speed of the expression language: compiling a rule condition, evaluating
// it compiled (once per candidate match), evaluating a short attribute
// expression from its text (once per rewritten attribute), and building a
// parser (once per attribute evaluation call).

#include "exprExpressionParser.h"
#include "exprValue.h"

#include <benchmark/benchmark.h>

namespace {

const char* const condition = "x.weight + 1 > y.weight && x.label == \"a\"";

void bindMatch(exprVariables& table) {
  table.setVariable("x.label", new exprString("a"));
  table.setVariable("x.weight", new exprInteger(3));
  table.setVariable("y.label", new exprString("b"));
  table.setVariable("y.weight", new exprInteger(2));
}

void BM_CompileCondition(benchmark::State& state) {
  exprExpressionParser parser;
  const textString text(condition);
  for (auto _ : state) benchmark::DoNotOptimize(parser.compile(text));
}
BENCHMARK(BM_CompileCondition);

void BM_EvaluateCompiledCondition(benchmark::State& state) {
  exprExpressionParser parser(condition);
  bindMatch(parser);
  for (auto _ : state) {
    exprValue* value = parser.evaluate();
    benchmark::DoNotOptimize(value);
    delete value;
  }
}
BENCHMARK(BM_EvaluateCompiledCondition);

// As a rule does it for every candidate match: clear the table, bind the
// match's variables, evaluate.
void BM_BindAndEvaluateCondition(benchmark::State& state) {
  exprExpressionParser parser(condition);
  for (auto _ : state) {
    parser.clearVariables();
    bindMatch(parser);
    exprValue* value = parser.evaluate();
    benchmark::DoNotOptimize(value);
    delete value;
  }
}
BENCHMARK(BM_BindAndEvaluateCondition);

void BM_EvaluateTextAttribute(benchmark::State& state) {
  exprExpressionParser parser;
  bindMatch(parser);
  const textString text("x.weight * 2 + 1");
  for (auto _ : state) {
    exprValue* value = parser.evaluateText(text);
    benchmark::DoNotOptimize(value);
    delete value;
  }
}
BENCHMARK(BM_EvaluateTextAttribute);

void BM_ConstructParser(benchmark::State& state) {
  for (auto _ : state) {
    exprExpressionParser parser;
    benchmark::DoNotOptimize(&parser);
  }
}
BENCHMARK(BM_ConstructParser);

}  // namespace

BENCHMARK_MAIN();
