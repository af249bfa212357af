// Rule application when memory runs out. This program's allocator counts
// its calls and fails the one it is told to, and each allocation of an
// application is made to fail in turn: every time, the application either
// fails (std::bad_alloc, or a status other than 0) and leaves the graph
// exactly as it was, or it succeeds with the whole result. Either way the
// same application made again afterwards, with memory enough, gives the
// whole result.

#include "VanonetMatchTestSupport.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

// The allocations still to be made before the one that fails; negative
// when none fails. Set only around an application (the tests run on one
// thread).
long toFail = -1;
bool hasFailed = false;

void* allocate(std::size_t size, bool nothrow) {
  if (toFail >= 0 && toFail-- == 0) {
    hasFailed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, false); }
void* operator new[](std::size_t size) { return allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace matchTest;

using VanonetRewriteMemory = Fixture;

// n loops at vertex 1.
std::string loops(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (out.empty() ? "" : ", ") + std::string("1->1");
  return out;
}

TEST_F(VanonetRewriteMemory, AnApplicationIsWholeOrNothingWhateverAllocationFails) {
  const struct {
    const char* what;
    ruleShape rule;
    std::string vertices;
    std::string edges;
  } cases[] = {
      {"kept, deleted and made elements with values",
       {"v=x, gone", "1->2", "v1-1",
        "u integer w = [x.w + 1] string s = [\"text \" + x.label] real r = 2.5, "
        "new string t = \"made\", more",
        "2->1 integer e = [x.w], 3->2:lab string q = [x.label]"},
       "v integer w = 5 string s = \"old\", gone, z", "3->1, 1->2, 1->3"},
      {"references",
       {"@a=x, b", "1->2", "v2-1", "b, c@1 integer m = [x.n], d@1", "2->1"},
       "x, a, b, y", "1->2, 2->3, 2->4, 2->4, 4->2, 2->2"},
      {"a vertex that comes to its out-edge index",
       {"h=x", "", "v1-1", "h, n", "1->2, 1->2, 1->1"}, "h", loops(30)},
      {"a vertex with an out-edge index",
       {"h=x", "", "v1-1", "h, n", "1->2, 1->2, 1->1"}, "h", loops(40)},
      {"indexes that grow",
       {"a, b", "1->2", "v1-1", "a, c, d", "1->2, 1->3, 3->2"},
       "a, b, x, x, x, x, x, x", "1->2"},
      {"an empty left-hand side", {"", "", "", "c integer k = 3, d", "1->2:e"}, "a", ""},
  };
  for (const auto& c : cases) {
    const ruleShape& shape = c.rule;
    std::string whole;
    {
      auto g = host(c.vertices, c.edges);
      auto r = rule(shape);
      ASSERT_EQ(g->applyRule(r.get(), 0, nullptr), 0) << c.what;
      whole = wholeGraph(*g);
    }
    bool done = false;
    for (long n = 0; !done && n < 100000; ++n) {
      const std::string at = std::string(c.what) + ", allocation " + std::to_string(n);
      auto g = host(c.vertices, c.edges);
      auto r = rule(shape);
      const std::string before = wholeGraph(*g);
      int status = -1;
      bool threw = false;
      toFail = n;
      hasFailed = false;
      try {
        status = g->applyRule(r.get(), 0, nullptr);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      toFail = -1;
      done = !hasFailed;
      if (threw || status != 0)
        ASSERT_EQ(wholeGraph(*g), before) << at << ", status " << status;
      else
        ASSERT_EQ(wholeGraph(*g), whole) << at;
      if (threw || status != 0) {
        ASSERT_FALSE(done) << at;
        ASSERT_EQ(g->applyRule(r.get(), 0, nullptr), 0) << at;
        ASSERT_EQ(wholeGraph(*g), whole) << at;
      }
    }
    EXPECT_TRUE(done) << c.what;
  }
}

}  // namespace
