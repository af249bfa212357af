// Rule application when memory runs out. This program's allocator counts
// its calls and fails the one it is told to. For each n, a child process
// forked after the rule and the host are read makes the n-th allocation of
// one application fail, so that what a process makes once, at its first
// application, is covered too. Every time, the application either succeeds
// with the whole result, or it fails with std::bad_alloc and leaves the
// graph as it was; in mode 2 the occurrences rewritten before
// stay, each whole, and a listener has heard 2001 for each of them. It never
// answers "no occurrence" (3) or "not applicable" (4) while an applicable
// occurrence is there, and the same application made again afterwards, with
// memory enough, gives the whole result.

#include "childProcess.h"
#include "failingAllocator.h"
#include "VanonetMatchTestSupport.h"
#include "eventListener.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using childProcess::child;
using childProcess::field;
using childProcess::takeField;
using namespace failingAllocator;

namespace {

using namespace matchTest;

// Counts the rules executed; allocates nothing.
class countingListener : public eventListener {
 public:
  void notify(int code, void*, void*, void*, void*) override {
    if (code == 2001) ++executed;
  }
  int executed = 0;
};

// Keeps the graph after each rule executed (only where nothing fails).
class snapshotListener : public eventListener {
 public:
  explicit snapshotListener(Vanonet& g) : m_graph(g) {}
  void notify(int code, void*, void*, void*, void*) override {
    if (code == 2001) states.push_back(canonical(m_graph));
  }
  std::vector<std::string> states;

 private:
  Vanonet& m_graph;
};

enum class way { first, random, allDisjoint, at };

const char* nameOf(way w) {
  switch (w) {
    case way::first: return "mode 0";
    case way::random: return "mode 1";
    case way::allDisjoint: return "mode 2";
    default: return "applyRuleAt";
  }
}

// One application as the caller sees it.
struct outcome {
  bool failed = false;  // the allocation to fail was reached
  bool threw = false;   // std::bad_alloc reached the caller
  int status = -1;
  int executed = 0;     // 2001 heard
  std::string graph;    // canonical, after the application
  // After a failure: the status of the same application made again with
  // memory enough (mode 2 not) and the graph then.
  int again = -1;
  std::string graphAgain;
  // Where nothing fails: the graph after each rule executed.
  std::vector<std::string> states;
};

int applyOnce(Vanonet& g, VanonetRule& r, way w, eventListener* listener,
              lxMorphism& match) {
  switch (w) {
    case way::first: return g.applyRule(&r, 0, listener);
    case way::random: return g.applyRule(&r, 1, listener);
    case way::allDisjoint: return g.applyRule(&r, 2, listener);
    default: return g.applyRuleAt(&r, &match, listener);
  }
}

// The application in this process, the n-th allocation failing (none
// when n is negative).
outcome applyFailing(Vanonet& g, VanonetRule& r, way w, bool listened, long n) {
  outcome out;
  lxMorphism match;
  if (w == way::at && !g.findMatch(&r, &match, 0)) match.clear();
  countingListener counter;
  snapshotListener snapshots(g);
  eventListener* listener = nullptr;
  if (listened) listener = n < 0 ? static_cast<eventListener*>(&snapshots) : &counter;
  toFail = n;
  hasFailed = false;
  try {
    out.status = applyOnce(g, r, w, listener, match);
  } catch (const std::bad_alloc&) {
    out.threw = true;
  }
  toFail = -1;
  out.failed = hasFailed;
  out.executed = counter.executed;
  out.states = snapshots.states;
  out.graph = canonical(g);
  if ((out.threw || out.status != 0) && w != way::allDisjoint) {
    out.again = applyOnce(g, r, w, nullptr, match);
    out.graphAgain = canonical(g);
  }
  return out;
}

// The application made in a child process, so that this process applies
// nothing and every child makes the first application of its process.
child startApplication(Vanonet& g, VanonetRule& r, way w, bool listened, long n) {
  return childProcess::startChild([&] {
    outcome o = applyFailing(g, r, w, listened, n);
    std::string text = field(std::to_string(o.failed)) + field(std::to_string(o.threw)) +
                       field(std::to_string(o.status)) + field(std::to_string(o.executed)) +
                       field(o.graph) + field(std::to_string(o.again)) + field(o.graphAgain);
    for (const std::string& s : o.states) text += field(s);
    return text;
  });
}

outcome finishApplication(child c) {
  outcome o;
  o.status = -2;  // the child died
  const std::unique_ptr<std::string> written = childProcess::finishChild(c);
  if (!written || written->empty()) return o;
  const std::string& text = *written;
  std::size_t at = 0;
  o.failed = takeField(text, at) == "1";
  o.threw = takeField(text, at) == "1";
  o.status = std::stoi(takeField(text, at));
  o.executed = std::stoi(takeField(text, at));
  o.graph = takeField(text, at);
  o.again = std::stoi(takeField(text, at));
  o.graphAgain = takeField(text, at);
  while (at < text.size()) o.states.push_back(takeField(text, at));
  return o;
}

// The applications with the n-th allocation failing, for first <= n <
// first + count, each in a child of its own, the children run side by side.
std::vector<outcome> applyInChildren(Vanonet& g, VanonetRule& r, way w, bool listened,
                                     long first, long count) {
  std::vector<child> children;
  for (long n = first; n < first + count; ++n)
    children.push_back(startApplication(g, r, w, listened, n));
  std::vector<outcome> out;
  for (const child& c : children) out.push_back(finishApplication(c));
  return out;
}

// The host twice, the copies disjoint: more than one occurrence for mode 2.
void doubled(const std::string& vertices, const std::string& edges, std::string& v2,
             std::string& e2) {
  const int count = static_cast<int>(items(vertices).size());
  v2 = vertices + ", " + vertices;
  e2 = edges;
  for (const std::string& e : items(edges)) {
    item it = parseItem(e, true);
    const std::size_t arrow = it.head.find("->");
    const std::string rest = e.substr(it.head.size());
    e2 += (e2.empty() ? "" : ", ") +
          std::to_string(std::stoi(it.head.substr(0, arrow)) + count) + "->" +
          std::to_string(std::stoi(it.head.substr(arrow + 2)) + count) + rest;
  }
}

// One vertex x, then count - 1 vertices y.
std::string manyVertices(int count) {
  std::string out = "x";
  for (int i = 1; i < count; ++i) out += ", y";
  return out;
}

using VanonetRewriteMemory = Fixture;

// The children run at a time.
const long sideBySide = childProcess::workersSideBySide();

TEST_F(VanonetRewriteMemory, AnApplicationIsWholeOrNothingWhicheverAllocationFails) {
  // Each case runs in modes 0, 1 and 2 and through applyRuleAt, each with
  // and without a listener; those that mostly test the plan's work on
  // values and indexes, whose allocations are many, in half of these ways.
  const struct {
    const char* what;
    ruleShape rule;
    std::string vertices;
    std::string edges;
    bool everyWay = true;
  } cases[] = {
      {"kept vertices relabelled, an edge deleted, no vertex made",
       {"a, b", "1->2", "v1-1 v2-2", "p, q", ""}, "a, b, c", "1->2, 3->1"},
      {"three vertices kept, their edges kept",
       {"a, b, c", "1->2, 2->3", "v1-1 v2-2 v3-3 e1-1 e2-2", "a2, b, c2", "1->2:k, 2->3"},
       "a, b, c, z", "1->2, 2->3, 4->2"},
      {"kept, deleted and made elements with values",
       {"v=x, gone", "1->2", "v1-1",
        "u integer w = [x.w + 1] string s = [x.label] real r = 2.5, new string t = \"made\"",
        "2->1 integer e = [x.w]"},
       "v integer w = 5 string s = \"old\", gone, z", "3->1, 1->2, 1->3", false},
      {"references",
       {"@a, b", "1->2", "v2-1", "b, c@1, d@1", "2->1"}, "x, a, b, y",
       "1->2, 2->3, 2->4, 2->4, 4->2, 2->2"},
      {"an application condition",
       {"a=x, b=y", "1->2", "v1-1 v2-2", "a integer w = [x.w + y.w], b", "2->1",
        "x.w > 2 && y.w > 3"},
       "a integer w = 1, b integer w = 2, a integer w = 3, b integer w = 4", "1->2, 3->4",
       false},
      {"a vertex that comes to its out-edge index",
       {"h=x", "", "v1-1", "h, n", "1->2, 1->2, 1->1"}, "h",
       "1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, "
       "1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, 1->1, "
       "1->1, 1->1, 1->1, 1->1, 1->1, 1->1", false},
      {"an empty left-hand side", {"", "", "", "c integer k = 3, d", "1->2:e"}, "a", ""},
      {"a host of more vertices than a shuffle draws without memory of its own",
       {"x", "", "v1-1", "z", ""}, manyVertices(600), "2->3, 600->1"},
  };
  // The first exception of a process makes the unwinder read its tables,
  // which would cost every child as much as the rest of its work: done here
  // once for all of them.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  for (const auto& c : cases) {
    for (way w : {way::first, way::random, way::allDisjoint, way::at}) {
      for (bool listened : {false, true}) {
        // Half of the ways: modes 1 and 2 listened, mode 0 and applyRuleAt not.
        const bool heard = w == way::random || w == way::allDisjoint;
        if (!c.everyWay && listened != heard) continue;
        const std::string what =
            std::string(c.what) + ", " + nameOf(w) + (listened ? ", listened" : "");
        std::string vertices = c.vertices;
        std::string edges = c.edges;
        if (w == way::allDisjoint) doubled(c.vertices, c.edges, vertices, edges);
        auto g = host(vertices, edges);
        auto r = rule(c.rule);
        const std::string before = canonical(*g);
        // The whole result, and in mode 2 the graph after each occurrence.
        const outcome whole = applyInChildren(*g, *r, w, true, -1, 1)[0];
        ASSERT_EQ(whole.status, 0) << what;
        ASSERT_FALSE(whole.threw) << what;
        ASSERT_NE(whole.graph, before) << what;
        std::vector<std::string> states{before};
        states.insert(states.end(), whole.states.begin(), whole.states.end());
        // applyRuleAt tells no 2001 after a rule with an empty left-hand side.
        if (states.size() == 1) states.push_back(whole.graph);
        ASSERT_EQ(states.back(), whole.graph) << what;
        if (w == way::allDisjoint && c.rule.leftVertices != "") {
          ASSERT_GE(whole.states.size(), 2u) << what;
        }

        bool done = false;
        long n = 0;
        std::vector<outcome> batch;
        for (; !done && n < 20000; ++n) {
          if (batch.empty()) {
            batch = applyInChildren(*g, *r, w, listened, n, sideBySide);
            std::reverse(batch.begin(), batch.end());
          }
          const outcome o = batch.back();
          batch.pop_back();
          const std::string at = what + ", allocation " + std::to_string(n);
          ASSERT_NE(o.status, -2) << at << ": the child died";
          done = !o.failed;
          if (!o.threw && o.status == 0) {
            ASSERT_EQ(o.graph, whole.graph) << at;
            continue;
          }
          ASSERT_TRUE(o.failed) << at;
          // Memory running out is reported as such, never as an answer:
          // not even as an execution error, whose cause would be the rule.
          ASSERT_TRUE(o.threw) << at << ", status " << o.status;
          if (w != way::allDisjoint) {
            ASSERT_EQ(o.graph, before) << at << ", status " << o.status;
            ASSERT_EQ(o.again, 0) << at;
            ASSERT_EQ(o.graphAgain, whole.graph) << at;
          } else if (listened) {
            // Each occurrence whole; the listener heard which were done.
            ASSERT_LT(static_cast<std::size_t>(o.executed), states.size()) << at;
            ASSERT_EQ(o.graph, states[static_cast<std::size_t>(o.executed)]) << at;
          } else {
            bool known = false;
            for (const std::string& s : states) known = known || s == o.graph;
            ASSERT_TRUE(known) << at << ": " << o.graph;
          }
        }
        EXPECT_TRUE(done) << what;
        EXPECT_GT(n, 1) << what;
      }
    }
  }
}

}  // namespace
