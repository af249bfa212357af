// Opening a file when memory runs out. This program's allocator fails the
// allocation it is told to; for each n, a child process opens the file with
// the n-th allocation of the open failing. The open then throws
// std::bad_alloc and leaves no file open, and the same source opens the file
// afterwards as if nothing had happened.

#include "childProcess.h"
#include "failingAllocator.h"
#include "Cache.h"

#include "temporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <new>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace failingAllocator;

namespace {

// What a child found, as its exit status: 0 the open was whole, 1 the
// allocation failed and the open threw with nothing left open, 2 and more
// a fault.
int openFailing(const std::string& file, char first, long n) {
  Cache source(1024);
  const int before = childProcess::openDescriptors();
  int opened = -1;
  toFail = n;
  hasFailed = false;
  try {
    opened = source.open(file.c_str());
  } catch (const std::bad_alloc&) {
  }
  toFail = -1;
  if (!hasFailed) return opened == 1 && source.nextChar() == first ? 0 : 2;
  if (opened != -1) return 3;
  if (childProcess::openDescriptors() != before) return 4;
  if (source.open(file.c_str()) != 1 || source.nextChar() != first) return 5;
  return 1;
}

class CacheMemory : public temporaryFiles {
 protected:
  CacheMemory() : temporaryFiles("cacheMemory") {}
};

TEST_F(CacheMemory, AnOpenThatCannotHaveItsMemoryLeavesNoFileOpen) {
  const struct {
    const char* what;
    std::string file;
    char first;
  } cases[] = {
      {"a short file", write("short", "abc"), 'a'},
      {"a file longer than the window", write("long", std::string(5000, 'q')), 'q'},
      // A file of the proc file system reports the length 0 and is read
      // whole when it is opened.
      {"a file of length 0", "/proc/self/status", 'N'},
  };
  for (const auto& c : cases) {
    long n = 0;
    int status = 1;
    for (; status == 1 && n < 100; ++n) {
      const pid_t pid = fork();
      if (pid == 0) _exit(openFailing(c.file, c.first, n));
      int wait = 0;
      ASSERT_EQ(waitpid(pid, &wait, 0), pid);
      ASSERT_TRUE(WIFEXITED(wait)) << c.what << ", allocation " << n;
      status = WEXITSTATUS(wait);
      ASSERT_LE(status, 1) << c.what << ", allocation " << n;
    }
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_GT(n, 1) << c.what;
  }
}

}  // namespace
