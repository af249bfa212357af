/*
 * Tests the interpreter's statements (plain statements, units, if and while statements and
 * graph-class conditions) by building small statement trees from the support helpers and checking
 * what they log, trace, throw and delete. Steps and conditions write their names into one shared
 * Log, so the order of traces, condition calls and body steps can be compared as a single list. An
 * int abort flag passed to evaluate is set through zeltoSetAbortFlag by steps, conditions or
 * another thread, to check how each statement stops early. Some tests depend on the x86-64
 * GCC-style C++ ABI, and one uses pthreads with chosen stack sizes to reach both nesting limits.
 */
#include "statementTestSupport.h"
#include "zeltoIfStatement.h"
#include "zeltoUnit.h"
#include "zeltoWhileStatement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <pthread.h>

namespace {

using Log = std::vector<std::string>;

TEST(zeltoStatement, PlainStatementHasNoCode) {
  // A bare statement has no code of its own, so evaluating it must throw a zeltoRuntimeException
  // from "zeltoEvaluate" that carries the unit passed in.
  zeltoStatement plain(zeltoStatement::conditionalKind);
  zeltoUnit unit("Main");
  try {
    plain.evaluate(nullptr, &unit, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(str(e.className()), "zeltoEvaluate");
    EXPECT_EQ(str(e.message()), "No code given");
    EXPECT_EQ(e.unit(), &unit);
  }
}

#if defined(__x86_64__) && defined(__GXX_ABI_VERSION)
// A graph-class handler library calls statements and conditions made by
// another deliverable through their tables of virtual functions, so the slot
// order is part of the interface: a statement's evaluation comes before its
// destructor, a condition's destructor (two entries) before its evaluation.
// A pointer to a virtual member function holds 1 plus the byte offset of
// its slot.
template <class MemberFunction>
std::uintptr_t slotOf(MemberFunction function) {
  // The member-function pointer is wider than one word; only its first word, which holds the slot
  // encoding, is copied.
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &function, sizeof raw);
  // A set low bit marks a virtual function; a non-virtual one would hold an address and give a
  // meaningless slot.
  EXPECT_EQ(raw & 1u, 1u);
  // For example, with 8-byte pointers a raw value of 17 gives (17 - 1) / 8 = 2.
  return (raw - 1) / sizeof(void*);
}

TEST(zeltoStatement, VirtualOperationsKeepTheirSlotOrder) {
  // Slot 0 means evaluate comes before the statement's destructor entries.
  EXPECT_EQ(slotOf(&zeltoStatement::evaluate), 0u);
  // Slots 0 and 1 hold the condition's two destructor entries, so evaluate must come third.
  EXPECT_EQ(slotOf(&zeltoGraphClassExpression::evaluate), 2u);
}
#endif

TEST(zeltoStatement, TraceSendsTheRecordOfThatNameOnlyToAListener) {
  zeltoStatement s(zeltoStatement::applyKind);
  s.addDebugInfo("APPLY", zeltoDebugInfo::apply, 3, 10, 14, "m.mod");
  s.addDebugInfo("r", zeltoDebugInfo::ruleTarget, 4, 20, 21, "m.mod");
  s.addDebugInfo("r", zeltoDebugInfo::ruleTarget, 5, 30, 31, "m.mod");
  recordingListener listener;
  // With no listener, nothing is sent even for a name that exists; with an unknown name, nothing
  // is sent even to a listener.
  s.traceDebugInfo("APPLY", nullptr);
  s.traceDebugInfo("missing", &listener);
  EXPECT_TRUE(listener.events.empty());

  s.traceDebugInfo("APPLY", &listener);
  // A textString name must find the same record as a plain C string.
  s.traceDebugInfo(textString("r"), &listener);
  ASSERT_EQ(listener.records.size(), 2u);
  const zeltoDebugInfo* apply = listener.records[0];
  EXPECT_EQ(str(apply->name()), "APPLY");
  // The record keeps the line, columns and file given to addDebugInfo, with the kind turned into
  // its code.
  EXPECT_EQ(apply->code(), 4001);
  EXPECT_EQ(apply->line(), 3);
  EXPECT_EQ(apply->start(), 10);
  EXPECT_EQ(apply->end(), 14);
  EXPECT_EQ(str(apply->file()), "m.mod");
  // Of two records of one name, the one met first from the root: the third
  // insertion unbalanced the root, and the rebuilt tree has the second "r" at
  // its root.
  EXPECT_EQ(listener.records[1]->line(), 5);
  // The record sent stays the statement's: the same one every time.
  s.traceDebugInfo("APPLY", &listener);
  // Pointer equality shows that the record itself is passed, not a copy.
  EXPECT_EQ(listener.records[2], apply);
}

TEST(zeltoUnit, RunsBodyWithItselfAsUnitAndTracesEachStepBeforeIt) {
  Log log;
  loggingListener listener(&log);
  zeltoUnit unit("Main");
  unit.addDebugInfo("UNIT", zeltoDebugInfo::unitStart, 1, 0, 4, "m.mod");
  unit.addDebugInfo("INITIAL", zeltoDebugInfo::initial, 2, 5, 9, "m.mod");
  unit.addDebugInfo("TERMINAL", zeltoDebugInfo::terminal, 9, 50, 54, "m.mod");
  auto* initial = new testCondition(std::function<int(lxGraph*, int*)>(
      [&](lxGraph*, int*) { log.push_back("initial"); return 1; }));
  auto* terminal = new testCondition(std::function<int(lxGraph*, int*)>(
      [&](lxGraph*, int*) { log.push_back("terminal"); return 1; }));
  EXPECT_EQ(unit.setInitialCondition(initial), 1);
  EXPECT_EQ(unit.setTerminalCondition(terminal), 1);
  auto* first = new testStep("first", &log);
  auto* second = new testStep("second", &log);
  unit.setNext(chain({first, second}));
  zeltoUnit caller("Caller");
  // A different caller unit is passed, yet the steps must see the evaluated unit as theirs.
  unit.evaluate(nullptr, &caller, &listener, nullptr);
  // Each record is traced just before the part it belongs to: the unit first, then each condition
  // right before it is called.
  EXPECT_EQ(log, (Log{"trace UNIT", "trace INITIAL", "initial", "first", "second",
                      "trace TERMINAL", "terminal"}));
  EXPECT_EQ(first->lastUnit, &unit);
  EXPECT_EQ(second->lastUnit, &unit);
}

// The INITIAL record exists here, but without an initial condition it is never traced.
TEST(zeltoUnit, WithoutConditionsOnlyTheUnitIsTraced) {
  Log log;
  recordingListener listener;
  zeltoUnit unit("Main");
  unit.addDebugInfo("UNIT", zeltoDebugInfo::unitStart, 1, 0, 4, "m.mod");
  unit.addDebugInfo("INITIAL", zeltoDebugInfo::initial, 2, 5, 9, "m.mod");
  unit.setNext(new testStep("step", &log));
  unit.evaluate(nullptr, nullptr, &listener, nullptr);
  EXPECT_EQ(listener.events, (Log{"trace UNIT"}));
  EXPECT_EQ(log, (Log{"step"}));
}

TEST(zeltoUnit, FalseInitialConditionThrowsBeforeAnyStatement) {
  Log log;
  zeltoUnit unit("Main");
  // This condition answers 0 without setting the abort flag, which counts as a violation.
  unit.setInitialCondition(new testCondition({0}));
  unit.setNext(new testStep("step", &log));
  int abortFlag = 0;
  try {
    unit.evaluate(nullptr, nullptr, nullptr, &abortFlag);
    FAIL() << "no exception";
  } catch (const zeltoInitialConditionViolated& e) {
    EXPECT_EQ(e.unit(), &unit);
  }
  EXPECT_TRUE(log.empty());
}

TEST(zeltoUnit, FalseTerminalConditionThrowsAfterTheBody) {
  Log log;
  zeltoUnit unit("Main");
  unit.setTerminalCondition(new testCondition({0}));
  unit.setNext(new testStep("step", &log));
  try {
    unit.evaluate(nullptr, nullptr, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const zeltoTerminalConditionViolated& e) {
    EXPECT_EQ(e.unit(), &unit);
  }
  EXPECT_EQ(log, (Log{"step"}));
}

// Both halves share one abort flag; the terminal half still runs its body because the flag is
// reset before it.
TEST(zeltoUnit, ConditionFailingUnderAbortEndsQuietly) {
  // The conditions see the abort and give 0: no violation is reported.
  auto abortingCondition = [] {
    return new testCondition(std::function<int(lxGraph*, int*)>([](lxGraph*, int* flag) {
      zeltoSetAbortFlag(flag, 1);
      return 0;
    }));
  };
  Log log;
  int abortFlag = 0;
  zeltoUnit initial("Initial");
  initial.setInitialCondition(abortingCondition());
  initial.setNext(new testStep("step", &log));
  EXPECT_NO_THROW(initial.evaluate(nullptr, nullptr, nullptr, &abortFlag));
  EXPECT_TRUE(log.empty());

  // The first half left the flag set, and a set flag would stop the second unit before its body.
  abortFlag = 0;
  zeltoUnit terminal("Terminal");
  terminal.setTerminalCondition(abortingCondition());
  terminal.setNext(new testStep("step", &log));
  EXPECT_NO_THROW(terminal.evaluate(nullptr, nullptr, nullptr, &abortFlag));
  EXPECT_EQ(log, (Log{"step"}));
}

TEST(zeltoUnit, AbortAfterAStatementSkipsTheRestAndTheTerminalCondition) {
  Log log;
  int abortFlag = 0;
  zeltoUnit unit("Main");
  auto* terminal = new testCondition({0});
  unit.setTerminalCondition(terminal);
  unit.setNext(chain({new testStep("first", &log, [](int* flag) { zeltoSetAbortFlag(flag, 1); }),
                      new testStep("second", &log)}));
  EXPECT_NO_THROW(unit.evaluate(nullptr, nullptr, nullptr, &abortFlag));
  EXPECT_EQ(log, (Log{"first"}));
  // Zero evaluations show that the abort skips the terminal condition rather than hiding its 0.
  EXPECT_EQ(terminal->evaluations, 0);
}

TEST(zeltoUnit, ExceptionsOfTheBodyPassUnchanged) {
  zeltoUnit unit("Main");
  zeltoUnit other("Other");
  unit.setNext(new testStep("step", nullptr, [&](int*) {
    // The thrown exception names a different unit, so the test can tell whether the unit rewrites
    // it on the way out.
    throw zeltoRuntimeException("zeltoEvalApply", "Execution error: r", &other);
  }));
  try {
    unit.evaluate(nullptr, nullptr, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(str(e.message()), "Execution error: r");
    EXPECT_EQ(e.unit(), &other);
  }
}

// Runs the action on a thread of its own with a stack of that many bytes.
void runOnStack(std::size_t bytes, const std::function<void()>& action) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create needs;
  // the action is reached through its address.
  auto start = [](void* a) -> void* {
    (*static_cast<const std::function<void()>*>(a))();
    return nullptr;
  };
  const int created = pthread_create(
      &thread, &attributes, start,
      const_cast<void*>(static_cast<const void*>(&action)));
  // The attributes are needed only while the thread is created, so they are destroyed whether or
  // not creation succeeded.
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  // Joining keeps the caller's action and captured locals alive until the thread is done with
  // them.
  pthread_join(thread, nullptr);
}

// A unit that evaluates itself from its body nests until the interpreter
// refuses the next level: past zeltoMaxUnitNesting levels, or earlier when
// the thread's stack is nearly used up. Either way it is the runtime error
// of a limit reached, carrying the unit, thrown before the level does
// anything, and the levels already under way unwind in order.
TEST(zeltoUnit, EndlessSelfApplicationIsARuntimeError) {
  struct {
    std::size_t stack;
    const char* message;
  } cases[] = {
      {std::size_t{512} << 20,
       "Transformation units nested too deeply (more than 10000 levels)"},
      {std::size_t{1} << 20,
       "Transformation units nested too deeply (the stack is used up)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stack);
    zeltoUnit unit("Endless");
    int depth = 0;
    int deepest = 0;
    // Each step evaluates the same unit again from inside its body, so every level is one more
    // nested unit.
    unit.setNext(new testStep("again", nullptr, [&](int* flag) {
      deepest = std::max(deepest, ++depth);
      try {
        unit.evaluate(nullptr, &unit, nullptr, flag);
      } catch (...) {
        --depth;
        throw;
      }
      --depth;
    }));
    std::vector<std::string> failures;
    std::vector<zeltoUnit*> carried;
    runOnStack(c.stack, [&] {
      // Twice: the count went back down, so the second run nests as deep.
      for (int run = 0; run < 2; ++run) {
        try {
          unit.evaluate(nullptr, &unit, nullptr, nullptr);
          failures.push_back("no exception");
        } catch (const zeltoNestingLimitReached& e) {
          failures.push_back(str(e.className()) + ": " + str(e.message()));
          carried.push_back(e.unit());
        }
      }
    });
    const std::string expected = std::string("zeltoEvalUnit: ") + c.message;
    EXPECT_EQ(failures, (std::vector<std::string>{expected, expected}));
    EXPECT_EQ(carried, (std::vector<zeltoUnit*>{&unit, &unit}));
    EXPECT_EQ(depth, 0);
    // Only the large stack reaches the count limit exactly; the small one must stop somewhere
    // strictly between 10 and that limit.
    if (c.stack > (std::size_t{1} << 20)) {
      EXPECT_EQ(deepest, zeltoMaxUnitNesting);
    } else {
      EXPECT_GT(deepest, 10);
      EXPECT_LT(deepest, zeltoMaxUnitNesting);
    }
  }
}

TEST(zeltoUnit, DeletesBothConditionsAndItsBodyOnce) {
  int conditionDeletions = 0;
  int stepDeletions = 0;
  {
    zeltoUnit unit("Main");
    // Passing null is refused with 0, and the next call still sets a condition.
    EXPECT_EQ(unit.setInitialCondition(nullptr), 0);
    unit.setInitialCondition(new testCondition({1}, &conditionDeletions));
    unit.setTerminalCondition(new testCondition({1}, &conditionDeletions));
    unit.setNext(chain({new testStep("a", nullptr, nullptr, &stepDeletions),
                        new testStep("b", nullptr, nullptr, &stepDeletions)}));
  }
  // One deletion for each condition and each chained step; a double delete or a leak would change
  // the counts.
  EXPECT_EQ(conditionDeletions, 2);
  EXPECT_EQ(stepDeletions, 2);
}

TEST(zeltoGraphClassExpression, BaseAnswersZero) {
  zeltoGraphClassExpression condition;
  plainGraph graph;
  // The base condition does not hold for any graph.
  EXPECT_EQ(condition.evaluate(&graph, nullptr), 0);
}

// If statements: condition answer, branches present, abort during the
// condition, and the steps that run.
TEST(zeltoIfStatement, BranchTable) {
  struct Case {
    int answer;
    bool withThen;
    bool withElse;
    bool abortInCondition;
    Log expected;
  };
  // Answers other than 1 select else; an abort during the condition runs neither branch; a missing
  // branch with 0 runs nothing and does not throw.
  const Case cases[] = {
      {1, true, true, false, {"then"}},
      {0, true, true, false, {"else"}},
      {2, true, true, false, {"else"}},  // anything but 1 does not hold
      {0, true, false, false, {}},
      {1, true, true, true, {}},
      {0, true, true, true, {}},
      {0, false, false, false, {}},
  };
  for (const Case& c : cases) {
    Log log;
    zeltoIfStatement statement;
    statement.setCondition(new testCondition(std::function<int(lxGraph*, int*)>(
        [&](lxGraph*, int* flag) {
          // The flag is set before the answer is returned, so the statement sees the abort right
          // after the condition returns.
          if (c.abortInCondition) zeltoSetAbortFlag(flag, 1);
          return c.answer;
        })));
    if (c.withThen) statement.setThen(new testStep("then", &log));
    if (c.withElse) statement.setElse(new testStep("else", &log));
    int abortFlag = 0;
    statement.evaluate(nullptr, nullptr, nullptr, &abortFlag);
    EXPECT_EQ(log, c.expected) << "answer " << c.answer;
  }
}

TEST(zeltoIfStatement, HoldingConditionWithoutThenPartThrows) {
  zeltoUnit unit("Main");
  zeltoIfStatement statement;
  // A holding condition needs a then part, so evaluation must fail instead of silently doing
  // nothing.
  statement.setCondition(new testCondition({1}));
  try {
    statement.evaluate(nullptr, &unit, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const zeltoRuntimeException& e) {
    EXPECT_EQ(str(e.className()), "zeltoEvalIf");
    EXPECT_EQ(str(e.message()), "Then part missing!!!");
    EXPECT_EQ(e.unit(), &unit);
  }
}

TEST(zeltoIfStatement, TracesBeforeTheConditionAndPassesTheUnitOn) {
  Log log;
  loggingListener listener(&log);
  zeltoUnit unit("Main");
  zeltoIfStatement statement;
  statement.addDebugInfo("IF", zeltoDebugInfo::ifCondition, 1, 0, 5, "m.mod");
  statement.setCondition(new testCondition(std::function<int(lxGraph*, int*)>(
      [&](lxGraph*, int*) { log.push_back("condition"); return 1; })));
  int abortFlag = 0;
  // then1 sets the abort flag, so then2 in the same chain must not run.
  auto* first = new testStep("then1", &log, [](int* flag) { zeltoSetAbortFlag(flag, 1); });
  statement.setThen(chain({first, new testStep("then2", &log)}));
  statement.evaluate(nullptr, &unit, &listener, &abortFlag);
  EXPECT_EQ(log, (Log{"trace IF", "condition", "then1"}));
  EXPECT_EQ(first->lastUnit, &unit);
}

TEST(zeltoWhileStatement, LoopsWhileTheConditionGivesOne) {
  Log log;
  loggingListener listener(&log);
  zeltoWhileStatement statement;
  statement.addDebugInfo("WHILE", zeltoDebugInfo::whileCondition, 1, 0, 5, "m.mod");
  // The answers 1, 1, 1, 0 give three passes and four condition calls, the last one ending the
  // loop.
  auto* condition = new testCondition({1, 1, 1, 0});
  statement.setCondition(condition);
  statement.setBody(chain({new testStep("a", &log), new testStep("b", &log)}));
  statement.evaluate(nullptr, nullptr, &listener, nullptr);
  // WHILE is traced once before the loop, not on every pass.
  EXPECT_EQ(log, (Log{"trace WHILE", "a", "b", "a", "b", "a", "b"}));
  EXPECT_EQ(condition->evaluations, 4);
}

TEST(zeltoWhileStatement, AbortInTheBodyEndsTheLoopAfterThatStatement) {
  Log log;
  int abortFlag = 0;
  int runs = 0;
  zeltoWhileStatement statement;
  auto* condition = new testCondition({1});
  statement.setCondition(condition);
  statement.setBody(chain({new testStep("a", &log, [&](int* flag) {
                             // On the third pass, the abort skips b and no further condition call
                             // follows.
                             if (++runs == 3) zeltoSetAbortFlag(flag, 1);
                           }),
                           new testStep("b", &log)}));
  EXPECT_NO_THROW(statement.evaluate(nullptr, nullptr, nullptr, &abortFlag));
  EXPECT_EQ(log, (Log{"a", "b", "a", "b", "a"}));
  EXPECT_EQ(condition->evaluations, 3);
}

TEST(zeltoWhileStatement, EndlessLoopStopsWhenAnotherThreadSetsTheFlag) {
  // steps is atomic because the body thread increments it while the stopper thread reads it.
  std::atomic<int> steps{0};
  int abortFlag = 0;
  zeltoUnit unit("Main");
  unit.setTerminalCondition(new testCondition({0}));
  auto* loop = new zeltoWhileStatement;
  loop->setCondition(new testCondition({1}));
  // The condition always answers 1 here, so only the abort flag can end the loop.
  loop->setBody(new testStep("step", nullptr, [&](int*) { ++steps; }));
  unit.setNext(loop);
  std::thread stopper([&] {
    while (steps.load() < 1000) std::this_thread::yield();
    zeltoSetAbortFlag(&abortFlag, 1);
  });
  // The terminal condition then gives 0, but an abort is no violation.
  EXPECT_NO_THROW(unit.evaluate(nullptr, nullptr, nullptr, &abortFlag));
  stopper.join();
  EXPECT_GE(steps.load(), 1000);
}

TEST(zeltoWhileStatement, DeletesConditionAndBody) {
  int deletions = 0;
  {
    zeltoWhileStatement statement;
    statement.setCondition(new testCondition({0}, &deletions));
    statement.setBody(chain({new testStep("a", nullptr, nullptr, &deletions),
                             new testStep("b", nullptr, nullptr, &deletions)}));
    zeltoIfStatement other;
    other.setCondition(new testCondition({0}, &deletions));
    other.setThen(new testStep("t", nullptr, nullptr, &deletions));
    other.setElse(new testStep("e", nullptr, nullptr, &deletions));
  }
  // Each statement owns three pieces: the while has a condition and two chained steps, and the if
  // has a condition, a then and an else.
  EXPECT_EQ(deletions, 6);
}

}  // namespace
