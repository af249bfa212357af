/*
 * Tests eventTraceFile, which writes one line to a trace file for each notify call. The text of a
 * line is chosen by the event code and by which of the four pointer parameters are null. The tests
 * check the exact text of each kind of line, and that each line is in the file as soon as notify
 * returns. They also check that an existing file is replaced and a new one gets mode 0644. Other
 * cases are a trace that reaches the process's file size limit and a path that cannot be opened.
 */
#include "eventTraceFile.h"
#include "temporaryDirectory.h"
#include "zeltoDebugInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, so the test compares the exact text, line ends included.
std::string contentsOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class eventTraceFileTest : public ::testing::Test {
protected:
  // Each test gets its own scratch directory, and the trace file inside it does not exist until an
  // eventTraceFile opens it.
  temporaryDirectory scratch{"zeltoTrace"};
  fs::path file = fs::path(scratch.path()) / "trace.txt";
};

TEST_F(eventTraceFileTest, WritesOneExactLinePerEvent) {
  zeltoDebugInfo record("APPLY", 4001, 12, 230, 234, "modules/a.mod");
  int graph = 0;
  {
    eventTraceFile trace(file.c_str());
    ASSERT_EQ(trace.isOpen(), 1);
    trace.notify(4000, &record, nullptr, nullptr, nullptr);
    trace.notify(2000, &graph, &graph, nullptr, nullptr);
    trace.notify(2002, nullptr, nullptr, nullptr, nullptr);
    trace.notify(2001, nullptr, nullptr, nullptr, nullptr);
    trace.notify(6002, &graph, nullptr, nullptr, nullptr);
    trace.notify(8000, nullptr, nullptr, nullptr, nullptr);
    trace.notify(8123, &graph, nullptr, &graph, &graph);
    trace.notify(7999, nullptr, &graph, nullptr, nullptr);
    // Lines are flushed at once.
    EXPECT_NE(contentsOf(file).find("Rule executed...\n"), std::string::npos);
  }
  // A null parameter shows as [Pn] and a set one as a bare Pn. For example, 8123 with p1, p3 and
  // p4 set gives "P1, [P2], P3, P4". Codes 4000 and 2000 to 2002 have fixed lines of their own.
  // Codes 8000 and 8123 are user defined, and 6002 and 7999 are not known.
  EXPECT_EQ(contentsOf(file),
            "\tName: APPLY, Line: 12, Start: 230, End: 234, File: modules/a.mod\n"
            "Rule matched...\n"
            "Intermediate step of rule execution...\n"
            "Rule executed...\n"
            "Event: 6002, P1, [P2], [P3], [P4]== >Unkown event...\n"
            "Event: 8000, [P1], [P2], [P3], [P4]==> User defined event...\n"
            "Event: 8123, P1, [P2], P3, P4==> User defined event...\n"
            "Event: 7999, [P1], P2, [P3], [P4]== >Unkown event...\n");
}

TEST_F(eventTraceFileTest, ReplacesAnExistingFileAndCreatesWith0644) {
  { std::ofstream(file) << "old contents that are longer than the new ones\n"; }
  { eventTraceFile trace(file.c_str()); trace.notify(2000, nullptr, nullptr, nullptr, nullptr); }
  EXPECT_EQ(contentsOf(file), "Rule matched...\n");
  fs::remove(file);
  // With the umask at 0, the mode seen on the file is the one the trace passes when it creates the
  // file, not a masked one.
  mode_t previous = ::umask(0);
  { eventTraceFile trace(file.c_str()); }
  ::umask(previous);
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A line past the file size limit is not written: the trace ends there
// (failed() tells, later events are dropped) and the process goes on, with
// SIGXFSZ at its default disposition, unblocked and not pending.
TEST_F(eventTraceFileTest, ATraceBeyondTheFileSizeLimitEndsAndTheProcessGoesOn) {
  // The lowered limit and the signal disposition stay in the child. Each exit code from 2 to 6
  // names the check that failed.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    // Six "Rule matched...\n" lines take 96 bytes. The seventh line, "Rule executed...\n", has 17
    // bytes, so only 4 of them fit under the limit of 100.
    limit.rlim_cur = 100;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    eventTraceFile trace(file.c_str());
    // 16 bytes a line: six lines fit, the seventh does not.
    for (int i = 0; i < 6; ++i) trace.notify(2000, nullptr, nullptr, nullptr, nullptr);
    if (trace.failed() != 0 || trace.isOpen() != 1) ::_exit(3);
    for (int i = 0; i < 4; ++i) trace.notify(2001, nullptr, nullptr, nullptr, nullptr);
    // The first 2001 line fails and closes the trace. The other three calls are dropped and leave
    // failed() at 1.
    if (trace.failed() != 1 || trace.isOpen() != 0) ::_exit(4);
    sigset_t set;
    if (::pthread_sigmask(SIG_SETMASK, nullptr, &set) != 0 || sigismember(&set, SIGXFSZ))
      ::_exit(5);
    if (::sigpending(&set) != 0 || sigismember(&set, SIGXFSZ)) ::_exit(6);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by SIGXFSZ ends by a signal, not by an exit, and this assertion reports it.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string kept;
  for (int i = 0; i < 6; ++i) kept += "Rule matched...\n";
  // The lines before, and what of the failed line reached the file.
  EXPECT_EQ(contentsOf(file), kept + std::string("Rule executed...\n").substr(0, 4));
}

TEST_F(eventTraceFileTest, UnopenableFileDropsEvents) {
  // The parent directories do not exist, so opening fails and notify must simply drop the event.
  eventTraceFile trace((file / "no" / "such" / "dir").c_str());
  EXPECT_EQ(trace.isOpen(), 0);
  trace.notify(2000, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
