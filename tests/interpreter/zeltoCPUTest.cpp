// The program runner: starting a unit on its worker thread, the lines it
// writes for a finished, failed and aborted run, refused starts, and the
// thread base it rests on.

#include "environmentTestSupport.h"
#include "statementTestSupport.h"

#include "eventListener.h"
#include "zeltoCPU.h"
#include "zeltoThread.h"
#include "zeltoUnit.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

// Waits until the runner has finished its run (at most ten seconds).
bool finishes(zeltoCPU& cpu) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cpu.isRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool isReadyLine(const std::string& line, const std::string& unit) {
  return std::regex_match(
      line, std::regex("READY '" + unit + "'\\.\\.\\.[0-9]+\\.[0-9]{6} seconds\\."));
}

// Tells that the run has reached its statements: they send trace points.
class startedListener : public eventListener {
public:
  void notify(int code, void*, void*, void*, void*) override {
    if (code == 4000) traced.store(true, std::memory_order_release);
  }
  std::atomic<bool> traced{false};
};

class zeltoCPUTest : public environmentTest {
protected:
  void SetUp() override {
    environmentTest::SetUp();
    // A rule that always applies and changes nothing: "apply as long as
    // possible spin" runs until it is aborted.
    write("spin.frule", "spin Fake 0 10\n");
    write("foreign.frule", "foreign Other 1 10\n");
    write("run.mod",
          "module run\ngraph class : Fake\n"
          "exports transformation unit Main;\n"
          "        transformation unit Forever;\n"
          "        transformation unit Failing;\n"
          "        transformation unit Refused\n"
          "realized by\n"
          "transformation unit Main\n  initial :\n"
          "  body : apply 3 times inc\n  terminal :\nend;\n"
          "transformation unit Forever\n  initial :\n"
          "  body : apply as long as possible spin\n  terminal :\nend;\n"
          "transformation unit Inner\n  initial :\n"
          "  body : apply once inc; apply once foreign\n  terminal :\nend;\n"
          "transformation unit Failing\n  initial :\n"
          "  body : apply once Inner\n  terminal :\nend;\n"
          "transformation unit Refused\n  initial : (no)\n"
          "  body : apply once inc\n  terminal :\nend\n"
          "end.\n");
    graph = newFakeGraph(1);
    ASSERT_NE(graph, nullptr);
    zeltoTestMessages.clear();
  }
  void TearDown() override {
    delete graph;
    environmentTest::TearDown();
  }

  lxGraph* graph = nullptr;
};

TEST_F(zeltoCPUTest, RunsTheUnitOnItsWorkerAndReportsTheTime) {
  zeltoCPU cpu;
  ASSERT_EQ(cpu.startProgram("run.Main", graph, nullptr, 1), 1);
  ASSERT_TRUE(finishes(cpu));
  EXPECT_EQ(valueOf(graph), 4);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0], "RUNNING 'Main'...");
  EXPECT_TRUE(isReadyLine(lines()[1], "Main")) << lines()[1];

  // The runner may run again; without quiet the banner comes first.
  zeltoTestMessages.clear();
  ASSERT_EQ(cpu.startProgram("run.Main", graph, nullptr, 0), 1);
  ASSERT_TRUE(finishes(cpu));
  EXPECT_EQ(valueOf(graph), 7);
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(lines()[0], "== ZELTO Interpreter v3 r2 ==");
  EXPECT_EQ(lines()[1], "");
  EXPECT_EQ(lines()[2], "RUNNING 'Main'...");
  EXPECT_TRUE(isReadyLine(lines()[3], "Main")) << lines()[3];
}

TEST_F(zeltoCPUTest, StartsNothingForAMissingOrLocalUnit) {
  zeltoCPU cpu;
  for (const char* name : {"run.Nowhere", "run.Inner", "missing.Main", "Main",
                           ""}) {
    EXPECT_EQ(cpu.startProgram(name, graph, nullptr, 1), 0) << name;
    EXPECT_EQ(cpu.isRunning(), 0);
  }
  EXPECT_EQ(cpu.startUnit(nullptr, graph, nullptr, 1), 0);
  EXPECT_EQ(lines(), none());
  EXPECT_EQ(valueOf(graph), 1);
}

TEST_F(zeltoCPUTest, AbortEndsALongRunAndRefusesASecondStartMeanwhile) {
  zeltoCPU cpu;
  startedListener listener;
  ASSERT_EQ(cpu.startProgram("run.Forever", graph, &listener, 1), 1);
  EXPECT_EQ(cpu.isRunning(), 1);
  // The stream takes no lock: it is written to here only once the worker
  // has written its first line and gone on to the statements.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!listener.traced.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(listener.traced.load(std::memory_order_acquire));
  EXPECT_EQ(cpu.startProgram("run.Main", graph, nullptr, 1), 0);
  cpu.abortProgram();
  EXPECT_EQ(cpu.isRunning(), 0);
  // The refused start did not disturb the run, which ended on the abort.
  ASSERT_EQ(lines().size(), 4u);
  EXPECT_EQ(lines()[0], "RUNNING 'Forever'...");
  EXPECT_EQ(lines()[1], "There is currently a program running!");
  EXPECT_EQ(lines()[2], "Program aborted by user");
  EXPECT_TRUE(isReadyLine(lines()[3], "Forever")) << lines()[3];
  EXPECT_EQ(valueOf(graph), 1);
}

// The owner waits for the worker's first line, not for a time: once
// waitForStart() returns, the RUNNING line is there, and what the owner
// writes comes after it.
TEST_F(zeltoCPUTest, WaitForStartReturnsOnceTheRunningLineIsWritten) {
  zeltoCPU cpu;
  cpu.waitForStart();  // no run yet: at once
  EXPECT_EQ(lines(), none());
  ASSERT_EQ(cpu.startProgram("run.Forever", graph, nullptr, 1), 1);
  cpu.waitForStart();
  EXPECT_EQ(lines(), expected("RUNNING 'Forever'..."));
  cpu.abortProgram();
  // Ended runs do not hold it up either.
  cpu.waitForStart();
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_TRUE(isReadyLine(lines()[2], "Forever")) << lines()[2];
}

TEST_F(zeltoCPUTest, AnAbortWhileIdleIsClearedByTheNextStart) {
  zeltoCPU cpu;
  cpu.abortProgram();
  EXPECT_EQ(cpu.isRunning(), 0);
  ASSERT_EQ(cpu.startProgram("run.Main", graph, nullptr, 1), 1);
  ASSERT_TRUE(finishes(cpu));
  EXPECT_EQ(valueOf(graph), 4);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_TRUE(isReadyLine(lines()[1], "Main"));
}

TEST_F(zeltoCPUTest, ReportsFailuresInsteadOfTheReadyLine) {
  zeltoCPU cpu;
  // A runtime error in a unit applied by the started one names that unit;
  // the graph keeps what was done before it.
  ASSERT_EQ(cpu.startProgram("run.Failing", graph, nullptr, 1), 1);
  ASSERT_TRUE(finishes(cpu));
  EXPECT_EQ(lines(),
            expected("RUNNING 'Failing'...",
                     "caugh't: The type of the rule 'foreign' and the graph "
                     "are different!!!",
                     "from class: zeltoEvalApply",
                     "of transformation unit: Inner"));
  EXPECT_EQ(valueOf(graph), 2);

  zeltoTestMessages.clear();
  ASSERT_EQ(cpu.startProgram("run.Refused", graph, nullptr, 1), 1);
  ASSERT_TRUE(finishes(cpu));
  EXPECT_EQ(lines(), expected("RUNNING 'Refused'...",
                              "caugh't: Initial condition violated!",
                              "of transformation unit: Refused"));
}

// The names and texts the runner repeats (the unit's name, an exception's
// message and class name) show their control bytes as escapes, so that they
// cannot drive the terminal; a line feed of a message still begins its
// second line, as in the interpreter's own "Finished loop" message.
TEST_F(zeltoCPUTest, WhatTheRunnerRepeatsShowsControlBytesAsEscapes) {
  const textString name = "Ma\x1b]0;x\x07in\xc2\x9b";
  const std::string shown = "Ma\\x1B]0;x\\x07in\\xC2\\x9B";
  const struct {
    const char* what;
    std::function<void(zeltoUnit*)> step;  // null: the unit has no body
    bool violated;                         // the initial condition fails
    std::vector<std::string> report;       // in place of the READY line
  } cases[] = {
      {"a finished run", nullptr, false, {}},
      {"a runtime error",
       [](zeltoUnit* unit) {
         throw zeltoRuntimeException("cl\x1b[2Jass", "first\x1b[2J\nsecond\xc2\x9b",
                                     unit);
       },
       false,
       {"caugh't: first\\x1B[2J\nsecond\\xC2\\x9B", "from class: cl\\x1B[2Jass",
        "of transformation unit: " + shown}},
      {"a violated condition",
       nullptr,
       true,
       {"caugh't: Initial condition violated!", "of transformation unit: " + shown}},
      {"another interpreter exception",
       [](zeltoUnit*) { throw zeltoException("\x7f", "x\x1b[2Jy"); },
       false,
       {"caugh't: x\\x1B[2Jy", "from class: \\x7F", "of transformation unit: " + shown}},
      {"a standard exception",
       [](zeltoUnit*) { throw std::runtime_error("x\x1b[2Jy"); },
       false,
       {"caugh't: x\\x1B[2Jy", "of transformation unit: " + shown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zeltoTestMessages.clear();
    zeltoUnit unit(name);
    if (c.step) {
      unit.setNext(new testStep("step", nullptr, [&c, &unit](int*) { c.step(&unit); }));
    }
    if (c.violated) unit.setInitialCondition(new testCondition({0}));
    zeltoCPU cpu;
    ASSERT_EQ(cpu.startUnit(&unit, graph, nullptr, 1), 1);
    ASSERT_TRUE(finishes(cpu));
    ASSERT_EQ(lines().size(), 1 + (c.report.empty() ? 1 : c.report.size()));
    EXPECT_EQ(lines()[0], "RUNNING '" + shown + "'...");
    if (c.report.empty()) {
      const std::string ready = "READY '" + shown + "'...";
      EXPECT_EQ(lines()[1].substr(0, ready.size()), ready) << lines()[1];
    } else {
      EXPECT_EQ(std::vector<std::string>(lines().begin() + 1, lines().end()), c.report);
    }
  }
}

TEST_F(zeltoCPUTest, DestroyingARunningRunnerAbortsAndWaitsForIt) {
  {
    zeltoCPU cpu;
    ASSERT_EQ(cpu.startProgram("run.Forever", graph, nullptr, 1), 1);
  }
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(lines()[1], "Program aborted by user");
}

// A thread that counts its calls of run() and stops itself at a limit.
class countingThread : public zeltoThread {
public:
  explicit countingThread(int limit, int interval = 0)
      : zeltoThread(interval), limit(limit) {}
  ~countingThread() { stop(); }
  void run() override {
    if (++calls >= limit) stop();
  }
  int limit;
  std::atomic<int> calls{0};
};

TEST(zeltoThreadTest, RunsUntilStoppedFromWithinOrWithout) {
  // Stopped from within, the thread clears its handle and ends.
  countingThread once(1);
  EXPECT_EQ(once.isStarted(), 0);
  EXPECT_NE(once.start(), 0);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (once.isStarted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(once.isStarted(), 0);
  EXPECT_EQ(once.stop(), 1);
  EXPECT_EQ(once.calls, 1);

  // Started again, it gets a new handle and runs until stopped from outside.
  countingThread endless(1 << 30, 1);
  EXPECT_EQ(endless.sleepInterval(), 1);
  const auto first = endless.start();
  EXPECT_NE(first, 0);
  EXPECT_EQ(endless.isStarted(), 1);
  EXPECT_EQ(endless.start(), 0);  // still running
  // Stopped once it has run: a thread that is stopped before it first
  // looks at its handle does not call run() at all.
  while (endless.calls == 0) std::this_thread::yield();
  EXPECT_EQ(endless.stop(), 1);
  const int calls = endless.calls;
  EXPECT_GT(calls, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(endless.calls, calls);
  EXPECT_EQ(endless.setSleepInterval(0), 0);
  const auto second = endless.start();
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
}

}  // namespace
