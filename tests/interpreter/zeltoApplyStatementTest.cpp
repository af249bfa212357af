/*
 * Tests zeltoApplyStatement with testGraph, whose scripted statuses decide each rule application
 * and whose log records every attempt as "name:status". The constructor takes a mode, a pass count
 * and a selection. Mode 0 applies once, mode 1 applies as long as possible and mode 2 makes the
 * given number of passes. Selection 1 tries the targets in the order they were added, and
 * selection 0 draws them at random. Unit targets, abort flags, trace events and the error message
 * for each failed status are checked as well.
 */
#include "ruleTestSupport.h"
#include "zeltoApplyStatement.h"
#include "zeltoUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Log = std::vector<std::string>;
// Status 0 counts as an application. Statuses 3 and 4 take the target out of the candidates
// without an error.
constexpr int kApplied = 0;
constexpr int kNoOccurrence = 3;
constexpr int kNotApplicable = 4;

// Evaluates the statement and gives "className: message" of the runtime error
// it throws ("no exception" when it ends normally), checking that the error
// carries the unit.
std::string outcomeOf(zeltoApplyStatement& apply, lxGraph* graph,
                      eventListener* listener = nullptr, int* abortFlag = nullptr) {
  // The unit is handed to evaluate so that a thrown runtime error can be checked to carry it.
  zeltoUnit unit("Main");
  try {
    apply.evaluate(graph, &unit, listener, abortFlag);
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(e.unit(), &unit);
    return str(e.className()) + ": " + str(e.message());
  }
  return "no exception";
}

class zeltoApplyStatementTest : public ::testing::Test {
protected:
  // Every attempt the graph makes is appended to log as "name:status".
  void SetUp() override { graph.log = &log; }
  Log log;
  testGraph graph;
  testRule r1{"r1"};
  testRule r2{"r2"};
};

// The pass count is only used in mode 2. Modes 0 and 1 report 1 whatever count they were given.
TEST_F(zeltoApplyStatementTest, PassCountIsOneExceptInTimesMode) {
  EXPECT_EQ(zeltoApplyStatement(0, 7, 0).passCount(), 1);
  EXPECT_EQ(zeltoApplyStatement(1, 7, 0).passCount(), 1);
  zeltoApplyStatement apply(2, 7, 1);
  EXPECT_EQ(apply.passCount(), 7);
  EXPECT_EQ(apply.mode(), 2);
  EXPECT_EQ(apply.selection(), 1);
  EXPECT_EQ(apply.kind(), zeltoStatement::applyKind);
  apply.setSelection(0);
  EXPECT_EQ(apply.selection(), 0);
}

TEST_F(zeltoApplyStatementTest, WithoutTargetsThrows) {
  zeltoApplyStatement apply(1, 1, 0);
  EXPECT_EQ(outcomeOf(apply, &graph), "zeltoEvalApply: No rule(s) given!!!");
}

TEST_F(zeltoApplyStatementTest, OnceWithoutOccurrenceThrowsWhileAsLongAsPossibleEnds) {
  for (int status : {kNoOccurrence, kNotApplicable}) {
    graph.script(&r1, {}, status);
    zeltoApplyStatement once(0, 1, 0);
    once.addRule(&r1);
    EXPECT_EQ(outcomeOf(once, &graph),
              "zeltoEvalApply: Reduced rule set without having applied a rule");
    zeltoApplyStatement alap(1, 1, 0);
    alap.addRule(&r1);
    EXPECT_EQ(outcomeOf(alap, &graph), "no exception");
  }
  // Two failing statuses times two statements give four attempts, each status answered once by
  // each statement.
  EXPECT_EQ(log, (Log{"r1:3", "r1:3", "r1:4", "r1:4"}));
  // Rules are always applied in apply mode 1.
  EXPECT_EQ(graph.modes, (std::vector<std::int32_t>(4, 1)));
}

TEST_F(zeltoApplyStatementTest, OnceByPriorityAppliesTheFirstApplicableTarget) {
  graph.script(&r1, {}, kNoOccurrence);
  graph.script(&r2, {}, kApplied);
  zeltoApplyStatement apply(0, 1, 1);
  apply.addRule(&r1);
  apply.addRule(&r2);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(log, (Log{"r1:3", "r2:0"}));
}

TEST_F(zeltoApplyStatementTest, OnceByRandomChoiceAppliesExactlyOneTarget) {
  graph.script(&r1, {}, kNotApplicable);
  graph.script(&r2, {}, kApplied);
  for (int round = 0; round < 10; ++round) {
    log.clear();
    zeltoApplyStatement apply(0, 1, 0);
    apply.addRule(&r1);
    apply.addRule(&r2);
    EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
    // r1 is tried at most once: a cleared target is not drawn again.
    EXPECT_TRUE(log == (Log{"r2:0"}) || log == (Log{"r1:4", "r2:0"}));
  }
}

// r1 applies twice and then answers 3, which sets it aside. r2 then applies, and that success
// brings r1 back, which answers 3 again. This repeats once more until r2 answers 4, and with both
// targets gone the statement ends without error.
TEST_F(zeltoApplyStatementTest, AsLongAsPossibleByPriorityRetriesEveryTargetAfterASuccess) {
  graph.script(&r1, {0, 0, 3, 3, 3}, kNoOccurrence);
  graph.script(&r2, {0, 0}, kNotApplicable);
  zeltoApplyStatement apply(1, 1, 1);
  apply.addRule(&r1);
  apply.addRule(&r2);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(log, (Log{"r1:0", "r1:0", "r1:3", "r2:0", "r1:3", "r2:0", "r1:3", "r2:4"}));
}

// Each rule applies 40 times before answering 3. firstFailure is the index of the first logged
// attempt that did not answer 0.
TEST_F(zeltoApplyStatementTest, AsLongAsPossibleByRandomChoiceUsesUpEveryTarget) {
  graph.script(&r1, std::deque<int>(40, kApplied), kNoOccurrence);
  graph.script(&r2, std::deque<int>(40, kApplied), kNoOccurrence);
  zeltoApplyStatement apply(1, 1, 0);
  apply.addRule(&r1);
  apply.addRule(&r2);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(graph.applied["r1"], 40);
  EXPECT_EQ(graph.applied["r2"], 40);
  // Both were drawn before either was used up.
  std::size_t firstFailure = 0;
  while (log[firstFailure].back() == '0') ++firstFailure;
  Log head(log.begin(), log.begin() + static_cast<long>(firstFailure));
  EXPECT_NE(std::count(head.begin(), head.end(), "r1:0"), 0);
  EXPECT_NE(std::count(head.begin(), head.end(), "r2:0"), 0);
}

// Three passes always make three attempts in all. A pass whose drawn target fails still counts, so
// r1 applies between one and three times.
TEST_F(zeltoApplyStatementTest, TimesByRandomChoiceCountsFailedPasses) {
  graph.script(&r1, {}, kApplied);
  graph.script(&r2, {}, kNoOccurrence);
  for (int round = 0; round < 20; ++round) {
    graph.applied.clear();
    graph.attempts = 0;
    zeltoApplyStatement apply(2, 3, 0);
    apply.addRule(&r1);
    apply.addRule(&r2);
    EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
    EXPECT_EQ(graph.attempts, 3);
    EXPECT_GE(graph.applied["r1"], 1);
    EXPECT_LE(graph.applied["r1"], 3);
  }
}

// Pass 1 applies r1. In pass 2, r1 answers 3 and no target is left, so the error names pass 2 of
// the 5.
TEST_F(zeltoApplyStatementTest, TimesReportsThePassThatFoundNoTarget) {
  graph.script(&r1, {0}, kNoOccurrence);
  zeltoApplyStatement apply(2, 5, 0);
  apply.addRule(&r1);
  EXPECT_EQ(outcomeOf(apply, &graph),
            "zeltoEvalApply: Finished loop 2 of 5\n"
            "But no one of the rules can be applied anymore!!!");
  EXPECT_EQ(log, (Log{"r1:0", "r1:3"}));
}

// In priority order r1 applies in every pass, so r2 is never tried.
TEST_F(zeltoApplyStatementTest, TimesByPriorityNeverTriesALaterTargetWhileTheFirstApplies) {
  graph.script(&r1, {}, kApplied);
  graph.script(&r2, {}, kApplied);
  zeltoApplyStatement apply(2, 4, 1);
  apply.addRule(&r1);
  apply.addRule(&r2);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(log, (Log{"r1:0", "r1:0", "r1:0", "r1:0"}));
}

TEST_F(zeltoApplyStatementTest, EveryFailedStatusHasItsMessage) {
  struct Case {
    int status;
    const char* message;
  };
  for (const Case& c : {
           Case{2, "Inconsistant rule: r1"},
           Case{5, "Execution error: r1"},
           Case{6, "Unkown apply mode"},
           Case{7, "The type of the rule 'r1' and the graph are different!!!"},
           Case{8, "Unkown error occured: r1"},
           Case{-1, "Unkown error occured: r1"},
       }) {
    // The first application answers the error status, and the message names the rule where the
    // code is shown to give one. Statuses 8 and -1 both give the generic message.
    graph.script(&r1, {c.status}, kApplied);
    zeltoApplyStatement apply(1, 1, 0);
    apply.addRule(&r1);
    EXPECT_EQ(outcomeOf(apply, &graph), std::string("zeltoEvalApply: ") + c.message);
  }
  // A null target fails with its own message before any application is attempted.
  zeltoApplyStatement nullRule(0, 1, 0);
  nullRule.addRule(nullptr);
  EXPECT_EQ(outcomeOf(nullRule, &graph), "zeltoEvalApply: Rule was a null pointer");
}

TEST_F(zeltoApplyStatementTest, ErrorInALaterTargetLeavesEarlierApplications) {
  graph.script(&r1, {0, 0}, kNoOccurrence);
  graph.script(&r2, {}, 5);
  zeltoApplyStatement apply(1, 1, 1);
  apply.addRule(&r1);
  apply.addRule(&r2);
  // The error of r2 is thrown only after r1 had applied twice and then answered 3, as the log
  // shows.
  EXPECT_EQ(outcomeOf(apply, &graph), "zeltoEvalApply: Execution error: r2");
  EXPECT_EQ(log, (Log{"r1:0", "r1:0", "r1:3", "r2:5"}));
}

TEST_F(zeltoApplyStatementTest, TracesApplyOnceAndEachTargetBeforeItsAttempt) {
  Log events;
  loggingListener listener(&events);
  graph.log = &events;
  graph.script(&r1, {3}, kApplied);
  graph.script(&r2, {0}, kNoOccurrence);
  zeltoApplyStatement apply(0, 1, 1);
  apply.addRule(&r1);
  apply.addRule(&r2);
  apply.addDebugInfo("APPLY", zeltoDebugInfo::apply, 1, 0, 4, "m.mod");
  apply.addDebugInfo("r1", zeltoDebugInfo::ruleTarget, 1, 5, 7, "m.mod");
  apply.addDebugInfo("r2", zeltoDebugInfo::ruleTarget, 1, 10, 12, "m.mod");
  EXPECT_EQ(outcomeOf(apply, &graph, &listener), "no exception");
  // APPLY is traced once when the statement starts, and each target is traced just before its
  // attempt. testGraph itself sends 2001 after every attempt. r1 answers 3 and r2 applies, which
  // ends the once mode.
  EXPECT_EQ(events, (Log{"trace APPLY", "trace r1", "r1:3", "event 2001", "trace r2",
                         "r2:0", "event 2001"}));
}

TEST_F(zeltoApplyStatementTest, AbortBetweenStepsEndsAnEndlessApplication) {
  int abortFlag = 0;
  graph.log = nullptr;
  graph.script(&r1, {}, kApplied);
  // The flag is set right after the tenth attempt. The as-long-as-possible loop checks it before
  // the next attempt and stops there.
  graph.afterApply = [&](int) {
    if (graph.attempts == 10) zeltoSetAbortFlag(&abortFlag, 1);
  };
  zeltoApplyStatement apply(1, 1, 0);
  apply.addRule(&r1);
  EXPECT_EQ(outcomeOf(apply, &graph, nullptr, &abortFlag), "no exception");
  EXPECT_EQ(graph.attempts, 10);

  // An abort flag already set lets no pass begin.
  zeltoApplyStatement times(2, 5, 0);
  // The flag is still set from the run above, so this statement makes no attempt at all.
  times.addRule(&r1);
  EXPECT_EQ(outcomeOf(times, &graph, nullptr, &abortFlag), "no exception");
  EXPECT_EQ(graph.attempts, 10);
}

TEST_F(zeltoApplyStatementTest, UnitTargetWhoseInitialConditionFailsIsSetAside) {
  zeltoUnit u("U");
  u.setInitialCondition(new testCondition({0}));
  u.setNext(new testStep("U body", &log));
  // U's initial condition fails, so U is set aside without running its body and without an error.
  // r1 then applies once and answers 3.
  graph.script(&r1, {0}, kNoOccurrence);
  zeltoApplyStatement apply(1, 1, 1);
  apply.addUnit(&u);
  apply.addRule(&r1);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(log, (Log{"r1:0", "r1:3"}));

  // With U as the only target, nothing applies and the once mode throws.
  zeltoApplyStatement once(0, 1, 0);
  once.addUnit(&u);
  EXPECT_EQ(outcomeOf(once, &graph),
            "zeltoEvalApply: Reduced rule set without having applied a rule");
}

TEST_F(zeltoApplyStatementTest, UnitTargetsRunToTheirEndAndRenewTheCandidates) {
  // U succeeds twice, then its initial condition fails; r1 only applies once
  // U has run once.
  zeltoUnit u("U");
  u.setInitialCondition(new testCondition({1, 1, 0}));
  u.setNext(new testStep("U body", &log));
  // r1:3 sets r1 aside, and U runs. Its success brings r1 back, which applies and then answers 3.
  // U runs a second time, after which r1 answers 3 again. U's condition then answers 0, the set is
  // empty and the statement ends.
  graph.script(&r1, {3, 0, 3, 3}, kNoOccurrence);
  zeltoApplyStatement apply(1, 1, 1);
  apply.addRule(&r1);
  apply.addUnit(&u);
  EXPECT_EQ(outcomeOf(apply, &graph), "no exception");
  EXPECT_EQ(log, (Log{"r1:3", "U body", "r1:0", "r1:3", "U body", "r1:3"}));
}

TEST_F(zeltoApplyStatementTest, OtherExceptionsOfAUnitTargetPassOn) {
  zeltoUnit inner("Inner");
  inner.setInitialCondition(new testCondition({0}));
  zeltoUnit terminal("T");
  terminal.setTerminalCondition(new testCondition({0}));
  zeltoUnit nested("N");
  // N's body applies Inner as a unit of another statement's making: its
  // violation names Inner, not N, so it passes through N's apply target.
  nested.setNext(new testStep("N body", nullptr, [&](int*) {
    throw zeltoInitialConditionViolated(&inner);
  }));

  // T's terminal condition fails after its empty body runs, and that violation is not caught by
  // the apply statement.
  zeltoApplyStatement applyTerminal(1, 1, 0);
  applyTerminal.addUnit(&terminal);
  EXPECT_THROW(applyTerminal.evaluate(&graph, nullptr, nullptr, nullptr),
               zeltoTerminalConditionViolated);

  zeltoApplyStatement applyNested(1, 1, 0);
  applyNested.addUnit(&nested);
  try {
    applyNested.evaluate(&graph, nullptr, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const zeltoInitialConditionViolated& e) {
    // The violation still names Inner, so it belongs to a unit other than the target and is passed
    // on.
    EXPECT_EQ(e.unit(), &inner);
  }
}

TEST_F(zeltoApplyStatementTest, AbortDuringAUnitTargetReturnsRightAfterIt) {
  int abortFlag = 0;
  zeltoUnit u("U");
  u.setNext(chain({new testStep("U first", &log, [](int* flag) { zeltoSetAbortFlag(flag, 1); }),
                   new testStep("U second", &log)}));
  zeltoApplyStatement apply(2, 3, 0);
  // The first step sets the abort flag, so neither U's second step nor any further pass of the
  // three runs.
  apply.addUnit(&u);
  EXPECT_EQ(outcomeOf(apply, &graph, nullptr, &abortFlag), "no exception");
  EXPECT_EQ(log, (Log{"U first"}));
}

TEST_F(zeltoApplyStatementTest, RecursiveEvaluationsKeepTheirOwnMarks) {
  // U: apply once (U < r1). U's initial condition holds three times, so the
  // innermost apply sets U aside and applies r1; every level then ends.
  zeltoUnit u("U");
  u.setInitialCondition(new testCondition({1, 1, 1, 0}));
  // The same statement object is U's body, so each nested evaluation of U runs this one statement
  // again, with its own set of targets set aside.
  auto* apply = new zeltoApplyStatement(0, 1, 1);
  apply->addUnit(&u);
  apply->addRule(&r1);
  u.setNext(apply);
  graph.script(&r1, {}, kApplied);
  u.evaluate(&graph, nullptr, nullptr, nullptr);
  EXPECT_EQ(log, (Log{"r1:0"}));
}

TEST_F(zeltoApplyStatementTest, ManyTargetsFailingReleaseTheirMarks) {
  std::vector<std::unique_ptr<testRule>> rules;
  zeltoApplyStatement apply(0, 1, 0);
  for (int i = 0; i < 40; ++i) {
    rules.push_back(std::make_unique<testRule>("r"));
    graph.script(rules.back().get(), {}, kNoOccurrence);
    apply.addRule(rules.back().get());
  }
  // Forty rules with the same name each answer 3 and are drawn at random. Every one is tried once,
  // the set runs out and the once mode throws.
  EXPECT_EQ(outcomeOf(apply, &graph),
            "zeltoEvalApply: Reduced rule set without having applied a rule");
  // Each target is tried exactly once before the set is exhausted.
  EXPECT_EQ(graph.attempts, 40);
}

}  // namespace
