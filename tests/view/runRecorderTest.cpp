// The recording of rule applications, made in this process: each element
// keeps its identity from step to step, and an element made where a
// deleted one was is a new element.

#include <gtest/gtest.h>

#if ZELTO_TEST_VIEW_RUN

#include "Vanonet.h"
#include "VanonetRule.h"
#include "runRecorder.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

const std::string runData = std::string(ZELTO_TEST_DATA_DIR) + "/run";

TEST(runRecorderTest, AnElementMadeWhereADeletedOneWasIsNew) {
  VanonetRule rule;
  ASSERT_EQ(rule.load((runData + "/renew.vrule").c_str()), 1);
  Vanonet host;
  ASSERT_EQ(host.load((runData + "/olds.graph").c_str()), 1);
  runRecorder recorder(100, "Renew");
  recorder.begin(&host);
  std::set<const void*> addresses;
  for (VanonetVertex** v = host.vertices().first(); v; v = host.vertices().next())
    addresses.insert(*v);
  int applied = 0;
  bool reused = false;
  while (host.applyRule(&rule, lxApplyRandom, &recorder) == lxApplied) {
    ++applied;
    VanonetVertex* made = *host.vertices().last();
    reused = reused || addresses.count(made) > 0;
  }
  ASSERT_EQ(applied, 3);
  // The plain allocator gives the deleted vertex's memory to the new one
  // (a sanitizer's keeps freed memory apart for a while): the case that
  // matters here.
  if (!reused) std::printf("no vertex was made where a deleted one was\n");
  const auto& steps = recorder.steps();
  ASSERT_EQ(steps.size(), 3u);
  std::set<std::int32_t> seen;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(steps[k].deleted.size(), 1u);
    ASSERT_EQ(steps[k].added.size(), 1u);
    const auto& gone = recorder.elements()[static_cast<std::size_t>(steps[k].deleted[0])];
    const auto& made = recorder.elements()[static_cast<std::size_t>(steps[k].added[0])];
    EXPECT_EQ(gone.versions.back().label, "old");
    EXPECT_EQ(gone.died, static_cast<std::int32_t>(k + 1));
    EXPECT_EQ(made.versions.front().label, "new");
    EXPECT_EQ(made.born, static_cast<std::int32_t>(k + 1));
    EXPECT_EQ(made.died, -1);
    EXPECT_TRUE(seen.insert(steps[k].added[0]).second);
    EXPECT_EQ(steps[k].vertices, 3);
  }
  EXPECT_EQ(recorder.elements().size(), 6u);
}

}  // namespace

#else

TEST(runRecorderTest, NotBuilt) {
  GTEST_SKIP() << "ZELTOview was built without --run (no npm)";
}

#endif
