// The recording of a run and its page when memory runs out. This program's
// allocator fails the allocation it is told to: a recording that runs out
// passes std::bad_alloc on to the rule application, which ends as any that
// runs out of memory, and keeps the steps recorded before; the page is
// written whole or not at all.

#include "failingAllocator.h"

#include <gtest/gtest.h>

#if ZELTO_TEST_VIEW_RUN

#include "Vanonet.h"
#include "VanonetRule.h"
#include "runPage.h"
#include "runRecorder.h"
#include "temporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

using namespace failingAllocator;

namespace {

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Applies the example's rule as long as it applies, recorded: the number of
// applications made.
int applyAll(Vanonet& host, VanonetRule& rule, runRecorder& recorder) {
  int applied = 0;
  while (host.applyRule(&rule, lxApplyRandom, &recorder) == lxApplied) ++applied;
  return applied;
}

// The n-th allocation fails, and with keepFailing every one after it.
class runRecorderMemoryTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { keepFailing = false; }
};

TEST_P(runRecorderMemoryTest, ARecordingThatRunsOutKeepsItsStepsAndEndsTheRun) {
  VanonetRule rule;
  ASSERT_EQ(rule.load(ZELTO_TEST_EXAMPLES_DIR "/consume.vrule"), 1);
  temporaryDirectory dir("runRecorderMemory");
  const std::string page = dir.path() + "/page.html";
  bool completed = false;
  for (long n = 0; !completed && n < 20000; ++n) {
    Vanonet host;
    ASSERT_EQ(host.load(ZELTO_TEST_EXAMPLES_DIR "/tokens.graph"), 1);
    runRecorder recorder(100, "CountTokens");
    recorder.begin(&host);
    int applied = 0;
    hasFailed = false;
    keepFailing = GetParam();
    toFail = n;
    bool ranOut = false;
    try {
      applied = applyAll(host, rule, recorder);
    } catch (const std::bad_alloc&) {
      ranOut = true;
    }
    toFail = -1;
    keepFailing = false;
    if (!ranOut) {
      completed = !hasFailed;
      if (completed) {
        EXPECT_EQ(applied, 3);
        EXPECT_EQ(recorder.steps().size(), 3u);
        EXPECT_EQ(recorder.stoppedBy(), runRecorder::stop::none);
      }
      continue;
    }
    // The recording stopped where memory ran out, with whole steps, and
    // the terminal graph becomes its last frame.
    SCOPED_TRACE(n);
    if (recorder.stoppedBy() == runRecorder::stop::memory) {
      EXPECT_LE(recorder.stoppedAfter(), 3u);
      EXPECT_EQ(recorder.finish(&host), 1);
      EXPECT_TRUE(recorder.endsWithTerminalFrame());
      const auto& last = recorder.steps().back();
      EXPECT_EQ(last.vertices, host.vertexCount());
      EXPECT_EQ(last.edges, host.edgeCount());
    }
    ASSERT_TRUE(writeRunPage(page, recorder, {}, runPageText{"example.CountTokens", "tokens", {}}));
    const std::string text = readFile(page);
    EXPECT_NE(text.find("</html>"), std::string::npos);
  }
  EXPECT_TRUE(completed);
}

TEST_P(runRecorderMemoryTest, APageThatCannotHaveItsMemoryIsNotWritten) {
  VanonetRule rule;
  ASSERT_EQ(rule.load(ZELTO_TEST_EXAMPLES_DIR "/consume.vrule"), 1);
  Vanonet host;
  ASSERT_EQ(host.load(ZELTO_TEST_EXAMPLES_DIR "/tokens.graph"), 1);
  runRecorder recorder(100, "CountTokens");
  recorder.begin(&host);
  ASSERT_EQ(applyAll(host, rule, recorder), 3);
  temporaryDirectory dir("runPageMemory");
  const std::string page = dir.path() + "/page.html";
  const runPageText text{"example.CountTokens", "tokens", {"caugh't: a report"}};
  ASSERT_TRUE(writeRunPage(page, recorder, {}, text));
  const std::string whole = readFile(page);
  std::filesystem::remove(page);
  bool completed = false;
  for (long n = 0; !completed && n < 1000; ++n) {
    const long before = live;
    hasFailed = false;
    keepFailing = GetParam();
    toFail = n;
    const bool written = writeRunPage(page, recorder, {}, text);
    toFail = -1;
    keepFailing = false;
    completed = !hasFailed;
    // Whole, or nothing at all: no new file is left beside it either.
    if (written) {
      EXPECT_EQ(readFile(page), whole) << n;
    } else {
      EXPECT_FALSE(std::filesystem::exists(page)) << n;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, written ? 1u : 0u) << n;
    std::filesystem::remove(page);
    EXPECT_EQ(live, before) << n;
  }
  EXPECT_TRUE(completed);
}

INSTANTIATE_TEST_SUITE_P(OneOrAll, runRecorderMemoryTest, ::testing::Bool());

}  // namespace

#else

TEST(runRecorderMemoryTest, NotBuilt) {
  GTEST_SKIP() << "ZELTOview was built without --run (no npm)";
}

#endif
