// The hold of SIGXFSZ around a write, in child processes: a write past the
// file size limit fails with EFBIG under a hold and the process goes on with
// its signal mask as before and nothing pending; a thread that blocks the
// signal itself keeps it blocked and keeps the signal pending.

#include "fileSizeSignalHold.h"
#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child with SIGXFSZ at its default disposition (and blocked first
// when blockedBefore), a file size limit of 10 bytes and a write of 20
// bytes under a hold: the exit status, 0 when every check held.
int writePastTheLimit(const std::string& file, bool blockedBefore) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (blockedBefore) ::pthread_sigmask(SIG_BLOCK, &xfsz, nullptr);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    limit.rlim_cur = 10;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) ::_exit(2);
    {
      const fileSizeSignalHold hold;
      if (::write(fd, "0123456789", 10) != 10) ::_exit(3);
      if (::write(fd, "0123456789", 10) != -1 || errno != EFBIG) ::_exit(4);
    }
    sigset_t set;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &set);
    if (sigismember(&set, SIGXFSZ) != (blockedBefore ? 1 : 0)) ::_exit(5);
    ::sigpending(&set);
    if (sigismember(&set, SIGXFSZ) != (blockedBefore ? 1 : 0)) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(fileSizeSignalHold, AWritePastTheLimitFailsAndTheProcessGoesOn) {
  temporaryDirectory scratch("zeltoHold");
  const std::string file = std::string(scratch.path()) + "/f";
  EXPECT_EQ(writePastTheLimit(file, false), 0);
  EXPECT_EQ(writePastTheLimit(file, true), 0);
}

}  // namespace
