// Saving a graph or a rule when memory runs out. This program's allocator
// counts its calls and fails the one it is told to. For each n, a child
// process made for that n alone makes the n-th allocation of one save fail.
// Every time, the save gives 1 and its target holds the whole text, or it
// gives 0 (never std::bad_alloc) and nothing has reached the target: a
// pipe or a descriptor has received no byte, a file holds what it held
// before and nothing is left beside it. No descriptor stays open, and the
// same save made again afterwards writes the same text. A graph that
// cannot be written gives 0 whichever allocation fails.

#include "childProcess.h"
#include "failingAllocator.h"
#include "Vanonet.h"
#include "VanonetRuleTestSupport.h"

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace failingAllocator;

namespace {

using namespace ruleTest;

// Where a save goes.
enum class target { newFile, oldFile, fifo, descriptor };

const char* nameOf(target t) {
  switch (t) {
    case target::newFile: return "a new file";
    case target::oldFile: return "a file that exists";
    case target::fifo: return "a named pipe";
    default: return "a descriptor of the process";
  }
}

// What a child saw, as its exit status.
enum verdict : int {
  whole = 0,           // 1, the whole text written
  nothing = 1,         // 0, nothing written
  noFailure = 2,       // 1, the whole text, and no allocation failed
  refused = 3,         // 0, nothing written, and no allocation failed
  threw = 10,          // std::bad_alloc reached the caller
  partial = 11,        // 0, but something reached the target
  wrongText = 12,      // 1, but the target does not hold the whole text
  leftBehind = 13,     // a file left in the directory
  descriptorLeak = 14, // more descriptors open after the save than before
  changed = 15         // the same save made again does not do the same
};

std::string describe(int v) {
  switch (v) {
    case threw: return "std::bad_alloc reached the caller";
    case partial: return "the save gave 0, but part of the text was written";
    case wrongText: return "the save gave 1, but the text is not whole";
    case leftBehind: return "a file was left beside the target";
    case descriptorLeak: return "a descriptor was left open";
    case changed: return "the save made again does not do the same";
    case refused: return "the save gave 0 with all the memory it asked for";
    default: return "exit status " + std::to_string(v);
  }
}

// count new vertices of g, in the order of their addresses or in the
// opposite one: a graph that was read has them in about that order, one that
// was rewritten in any.
std::vector<VanonetVertex*> addVertices(Vanonet& g, int count, bool ascending) {
  std::vector<VanonetVertex*> made;
  for (int i = 0; i < count; ++i) made.push_back(new VanonetVertex);
  std::sort(made.begin(), made.end());
  if (!ascending) std::reverse(made.begin(), made.end());
  for (VanonetVertex* v : made) g.insertVertex(v);
  return made;
}

class VanonetSaveMemory : public RuleFiles {
 protected:
  void SetUp() override {
    RuleFiles::SetUp();
    // The first exception of a process makes the unwinder read its tables:
    // done here once, not in every child.
    try {
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
  }

  // The save with the n-th allocation failing, in this (child) process.
  int saveFailing(const std::function<int(const textString&)>& save, target t,
                  const std::string& text, long n) {
    const std::string sub = std::to_string(m_round) + "." +
                            std::to_string(static_cast<int>(t)) + "." + std::to_string(n);
    const std::string dir = path(sub);
    if (mkdir(dir.c_str(), 0700) != 0) return 100;
    std::string name = dir + "/out";
    int reader = -1;
    int writer = -1;
    if (t == target::oldFile) {
      write(sub + "/out", "old");
    } else if (t == target::fifo) {
      if (mkfifo(name.c_str(), 0600) != 0) return 102;
      reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
      if (reader < 0) return 102;
    } else if (t == target::descriptor) {
      int fds[2];
      if (::pipe2(fds, O_NONBLOCK) != 0) return 103;
      reader = fds[0];
      writer = fds[1];
      name = "/dev/fd/" + std::to_string(writer);
    }
    const textString fileName(name.c_str());
    const int before = childProcess::openDescriptors();
    int status = -1;
    bool thrown = false;
    toFail = n;
    hasFailed = false;
    try {
      status = save(fileName);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    toFail = -1;
    const int after = childProcess::openDescriptors();
    if (thrown) return threw;
    if (after != before) return descriptorLeak;

    std::string written;
    if (reader >= 0) {
      if (writer >= 0) ::close(writer);
      written = childProcess::readAll(reader);
    } else {
      written = read(name);
    }
    std::vector<std::string> expectedEntries{"out"};
    if ((t == target::newFile && status != 1) || t == target::descriptor)
      expectedEntries.clear();
    if (entries(dir) != expectedEntries) return leftBehind;
    // An empty text stands for a graph that cannot be written.
    const bool writable = !text.empty();
    if (status == 1 && (!writable || written != text)) return wrongText;
    const std::string earlier = t == target::oldFile ? "old" : "";
    if (status != 1 && written != earlier) return partial;
    // Whatever the save did to the graph or the rule on its way, it left
    // them as they were.
    const std::string again = path(sub + ".again");
    const int savedAgain = save(textString(again.c_str()));
    if (writable ? savedAgain != 1 || read(again) != text : savedAgain != 0)
      return changed;
    if (!hasFailed) return status == 1 ? noFailure : refused;
    return status == 1 ? whole : nothing;
  }

  // Makes every allocation of the save fail in turn, each in a child of its
  // own, until one save makes all of its allocations. text is what the save
  // writes then, or empty when it gives 0.
  void everyAllocation(const std::string& what,
                       const std::function<int(const textString&)>& save,
                       const std::string& text) {
    ++m_round;
    const int last = text.empty() ? refused : noFailure;
    for (target t : {target::newFile, target::oldFile, target::fifo, target::descriptor}) {
      const std::string where = what + " into " + nameOf(t);
      long n = 0;
      int felt = 0;
      for (;; ++n) {
        ASSERT_LT(n, 100000) << where;
        const int v = inChild([&] { return saveFailing(save, t, text, n); });
        ASSERT_TRUE(v == whole || v == nothing || v == last)
            << where << ", allocation " << n << " failing: " << describe(v);
        if (v == last) break;
        ++felt;
      }
      // A save that writes allocates, so some of the failures are felt.
      if (!text.empty()) {
        EXPECT_GT(felt, 0) << where;
      }
    }
  }

  // Each round of saves has directories of its own.
  int m_round = 0;
};

TEST_F(VanonetSaveMemory, ARuleIsWrittenWholeOrNotAtAllWhicheverAllocationFails) {
  VanonetRule rule;
  ASSERT_EQ(loadText(rule,
                     "directed graphrule w {"
                     " left-hand side { vertex @ 7 = x vertex 2 { label a integer n = 3 }"
                     "   edge 5 : 7 -> 2 = e edge 6 : 2 -> 2 { label * real w = 0.5 } }"
                     " interface { vertex 7 <-> 1 vertex 2 <-> 2 edge 5 <-> 1 }"
                     " right-hand side { vertex 1 { label b integer n = [x.n + 1] }"
                     "   vertex 2 vertex 3 @ 7 { string s = [x.label] real r = [x.n * 2] }"
                     "   edge 1 : 1 -> 2 { string s = \"t\" vector v = (1 2.5)"
                     "     boolean yes = true boolean ok = [x.n > 1] boolean no = false"
                     "     real big = 1000000 } }"
                     " application condition = [x.n > 0 && x.label == \"a\\]\"] }"),
            1);
  ASSERT_EQ(rule.save(textString(path("whole.rule").c_str())), 1);
  const std::string text = read(path("whole.rule"));
  ASSERT_GT(text.size(), 500u);
  everyAllocation("a rule", [&rule](const textString& f) { return rule.save(f); }, text);
}

TEST_F(VanonetSaveMemory, AGraphIsWrittenWholeOrNotAtAllWhicheverAllocationFails) {
  for (bool ascending : {true, false}) {
  SCOPED_TRACE(ascending ? "vertices in the order of their addresses" : "in the opposite order");
  Vanonet g;
  const std::vector<VanonetVertex*> made = addVertices(g, 40, ascending);
  VanonetVertex* a = made[0];
  VanonetVertex* b = made[1];
  VanonetVertex* c = made[2];
  a->setLabel(textString("start"));
  a->addAttribute(new lxBooleanAttribute(textString("on"), 1));
  a->addAttribute(new lxIntegerAttribute(textString("stock"), 420));
  b->addAttribute(new lxRealAttribute(textString("w"), 0.1));
  b->addAttribute(new lxStringAttribute(textString("s"), textString("two words")));
  vector<double> position(2);
  position[0] = 1;
  position[1] = -2.25;
  c->addAttribute(new lxVectorAttribute(textString("position"), position));
  g.addEdge(a, b)->setLabel(textString("next"));
  g.addEdge(b, c)->addAttribute(new lxRealAttribute(textString("cost"), 3));
  g.addEdge(c, c);
  // A deleted vertex leaves a gap in the record of the order.
  g.deleteVertex(g.addVertex());
  ASSERT_EQ(g.save(textString(path("whole.graph").c_str())), 1);
  const std::string text = read(path("whole.graph"));
  everyAllocation("a graph", [&g](const textString& f) { return g.save(f); }, text);
  }
}

// An edge whose target was deleted, while the vertex lists still add up.
TEST_F(VanonetSaveMemory, AGraphWithAnEdgeToADeletedVertexFailsWhicheverAllocationFails) {
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "vertices in the order of their addresses" : "in the opposite order");
    Vanonet g;
    const std::vector<VanonetVertex*> made = addVertices(g, 40, ascending);
    VanonetEdge* e = g.addEdge(made[0], made[1]);
    g.addEdge(made[0], made[2]);
    ASSERT_EQ(made[1]->addInEdge(e), 1);
    ASSERT_EQ(g.deleteVertex(made[2]), 1);
    everyAllocation("a graph that cannot be written",
                    [&g](const textString& f) { return g.save(f); }, "");
  }
}

// A vertex that was inserted into another graph as well, where it took an
// index of that graph's record of the order: with the index of another
// vertex, or with one beyond this graph's vertices. Such a save ends, also
// when the table of positions cannot be had, and gives 0: its numbers
// would not tell the vertices apart, or not match the edges' ends.
TEST_F(VanonetSaveMemory, AGraphWithAVertexOfAnotherGraphsOrderFailsWhicheverAllocationFails) {
  for (bool ascending : {true, false}) {
    for (int othersVertices : {0, 60}) {
      SCOPED_TRACE(std::string(ascending ? "vertices in the order of their addresses"
                                         : "in the opposite order") +
                   ", the other graph with " + std::to_string(othersVertices) + " vertices");
      Vanonet g;
      const std::vector<VanonetVertex*> made = addVertices(g, 40, ascending);
      VanonetVertex* shared = made[5];
      g.addEdge(made[0], shared);
      g.addEdge(shared, made[9]);
      Vanonet other;
      for (int i = 0; i < othersVertices; ++i) other.addVertex();
      ASSERT_EQ(other.insertVertex(shared), 1);
      // The other graph lets go of the vertex without destroying it, which
      // none of its operations does; the vertex keeps the index it took
      // there.
      ASSERT_EQ(other.vertices().removeLast(), 1);
      // The save runs in a child, which a save that does not end would hold
      // up until its processor time runs out.
      everyAllocation(
          "a graph with a vertex of another graph's order",
          [&g](const textString& f) {
            struct rlimit limit;
            if (getrlimit(RLIMIT_CPU, &limit) == 0) {
              limit.rlim_cur = 60;
              setrlimit(RLIMIT_CPU, &limit);
            }
            return g.save(f);
          },
          "");
    }
  }
}

}  // namespace
