// The path of the file that a save replaces, which the save has realpath
// make, when what is made of it cannot have its memory: this program's
// allocator fails the allocation it is told to, each in turn, in this
// process. The path is freed on every way out: a second round of failed
// saves leaves the heap with no more bytes in use than the first did (which
// also set up what the process keeps for good, such as the unwinder's
// tables), and in a sanitizer build the leak checker finds nothing.

#include "failingAllocator.h"
#include "graphClassTestSupport.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace failingAllocator;

// The bytes of the heap in use (not counted under the sanitizers, whose
// allocator is another).
std::size_t heapInUse() { return mallinfo2().uordblks; }

class VanonetSavePathMemory : public graphClassTest {
protected:
  // Saves the graph over the file with each allocation failing in turn,
  // until a save makes all of its allocations; the failures felt.
  int failEachAllocation(Vanonet& g, const std::string& name) {
    const textString target(name.c_str());
    const std::string text = read(name);
    int failed = 0;
    for (long n = 0; n < 100000; ++n) {
      toFail = n;
      hasFailed = false;
      int saved = -1;
      try {
        saved = g.save(target);
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "std::bad_alloc reached the caller at allocation " << n;
      }
      toFail = -1;
      if (!hasFailed) {
        EXPECT_EQ(saved, 1);
        break;
      }
      ++failed;
      EXPECT_EQ(read(name), text) << "allocation " << n;
    }
    return failed;
  }
};

TEST_F(VanonetSavePathMemory, ThePathOfTheReplacedFileIsFreedWhicheverAllocationFails) {
  std::unique_ptr<Vanonet> g(makeGraph({"a", "b"}, {{0, 1, "e"}}));
  // A name too long to be kept without the heap, of a file that exists.
  const std::string name = path("a-graph-file-with-a-long-name.vn");
  write("a-graph-file-with-a-long-name.vn", "old");
  ASSERT_EQ(g->save(textString(name.c_str())), 1);
  EXPECT_GT(failEachAllocation(*g, name), 0);
  const std::size_t before = heapInUse();
  EXPECT_GT(failEachAllocation(*g, name), 0);
  EXPECT_EQ(heapInUse(), before);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
