// ZELTOview's pieces when memory runs out. This program's allocator fails
// the allocation it is told to: for each n, the n-th allocation of a call
// fails, and the call throws std::bad_alloc and loses nothing.
// Graphviz, whose allocations bypass that allocator, runs out of memory
// under a data limit: the drawing fails, the process goes on.

#include "failingAllocator.h"

#include "Vanonet.h"
#include "childProcess.h"
#include "lxAttribute.h"
#include "viewGraphviz.h"
#include "viewPicture.h"
#include "viewPlacement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>

using namespace failingAllocator;

namespace {

// r -> a, r -> b with texts and attributes.
void buildTree(Vanonet& g) {
  VanonetVertex* r = g.addVertex();
  r->setLabel("r");
  r->addAttribute(new lxStringAttribute("name", textString("a \"root\"")));
  r->addAttribute(new lxIntegerAttribute("count", 3));
  VanonetVertex* a = g.addVertex();
  a->setLabel("a");
  VanonetVertex* b = g.addVertex();
  b->setLabel("b");
  VanonetEdge* e = g.addEdge(r, a);
  e->setLabel("left");
  e->addAttribute(new lxRealAttribute("weight", 0.5));
  g.addEdge(r, b)->setLabel("right");
}

TEST(viewMemoryTest, ThePictureOfAGraphThrowsAndKeepsNothing) {
  Vanonet g;
  buildTree(g);
  const viewPicture whole = viewPictureOf(g);
  bool completed = false;
  for (long n = 0; !completed && n < 10000; ++n) {
    const long before = live;
    hasFailed = false;
    toFail = n;
    try {
      const viewPicture picture = viewPictureOf(g);
      toFail = -1;
      completed = !hasFailed;
      EXPECT_EQ(picture.vertices.size(), 3u);
      EXPECT_EQ(picture.vertices[0].tooltip, whole.vertices[0].tooltip);
      EXPECT_EQ(picture.edges[0].tooltip, "weight = 0.5");
    } catch (const std::bad_alloc&) {
      toFail = -1;
      EXPECT_TRUE(hasFailed);
    }
    EXPECT_EQ(live, before) << n;
  }
  EXPECT_TRUE(completed);
}

TEST(viewMemoryTest, PlacingWithAPlugInReportsMemoryThatRunsOut) {
  setenv("zeltoLayouts", ZELTO_TEST_BIN_DIR, 1);
  bool completed = false;
  for (long n = 0; !completed && n < 10000; ++n) {
    Vanonet g;
    buildTree(g);
    viewPicture picture = viewPictureOf(g);
    std::string engine;
    std::string failure;
    hasFailed = false;
    toFail = n;
    try {
      const bool placed = viewPlace(&g, picture, "Arborix", nullptr, engine, failure);
      toFail = -1;
      EXPECT_TRUE(placed) << failure;
      completed = !hasFailed;
      EXPECT_EQ(engine, viewPinnedEngine);
      EXPECT_TRUE(viewAllPlaced(picture));
    } catch (const std::bad_alloc&) {
      toFail = -1;
      EXPECT_TRUE(hasFailed);
    }
  }
  EXPECT_TRUE(completed);
}

// One placed vertex with a long label: drawing it needs few allocations in
// the child and a drawing longer than this process reserves for it, which
// it reads in growing room.
viewPicture longLabel() {
  viewPicture picture;
  picture.vertices.resize(1);
  picture.vertices[0].label = std::string(200000, 'x');
  picture.vertices[0].placed = true;
  return picture;
}

// The drawing's child inherits the allocator's count, so an allocation may
// fail there (the child makes the graph for Graphviz) or in this process
// while the drawing is read (the long label, whose drawing needs room to
// grow).
TEST(viewMemoryTest, DrawingThrowsWhenMemoryRunsOutAndKeepsNothing) {
  Vanonet g;
  buildTree(g);
  viewPicture tree = viewPictureOf(g);
  std::string engine;
  std::string failure;
  ASSERT_TRUE(viewPlace(&g, tree, "", nullptr, engine, failure)) << failure;
  const viewPicture label = longLabel();
  for (const viewPicture* picture : {static_cast<const viewPicture*>(&tree), &label}) {
    const std::string drawingEngine = picture == &tree ? "dot" : viewPinnedEngine;
    bool completed = false;
    int failures = 0;
    for (long n = 0; !completed && n < 10000; ++n) {
      std::string data;
      const long before = live;
      toFail = n;
      try {
        const bool drawn = viewDraw(*picture, drawingEngine, "svg", data, failure);
        toFail = -1;
        EXPECT_TRUE(drawn) << n << ": " << failure;
        // A failure in the child is not seen here: the drawing tells.
        completed = drawn;
        EXPECT_NE(data.find("<svg"), std::string::npos);
      } catch (const std::bad_alloc&) {
        toFail = -1;
        ++failures;
        EXPECT_TRUE(data.empty());
      }
      std::string().swap(data);
      EXPECT_EQ(live, before) << n;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failures, picture == &tree ? 1 : 4);
  }
}

// The data this process has: what a limit must leave room for.
long dataInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return std::atol(line.c_str() + 7) * 1024;
  return 0;
}

TEST(viewMemoryTest, GraphvizThatRunsOutOfMemoryEndsOnlyTheDrawing) {
  // A long chain for neato, whose distance matrices grow with the square of
  // the vertices.
  viewPicture picture;
  constexpr std::size_t count = 6000;
  picture.vertices.resize(count);
  for (std::size_t i = 0; i < count; ++i) picture.vertices[i].label = "v";
  for (std::size_t i = 1; i < count; ++i) picture.edges.push_back({i - 1, i, "", ""});
  const childProcess::child c = childProcess::startChild([&picture] {
    const rlim_t room = static_cast<rlim_t>(dataInUse()) + (rlim_t{48} << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_DATA, &limit);
    std::string data;
    std::string failure;
    const bool drawn = viewDraw(picture, "neato", "svg", data, failure);
    return std::string(drawn ? "drawn" : "not drawn") + "|" + failure;
  });
  const std::unique_ptr<std::string> reported = childProcess::finishChild(c);
  ASSERT_TRUE(reported) << "the process did not go on";
  EXPECT_EQ(reported->rfind("not drawn|Could not draw the graph: ", 0), 0u) << *reported;
  EXPECT_NE(reported->find("memory"), std::string::npos) << *reported;
}

}  // namespace
