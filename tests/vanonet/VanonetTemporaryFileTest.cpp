// The removal of a save's new file when a terminating signal ends the
// process, each case in a child process of its own.

#include "VanonetTemporaryFile.h"

#include "temporaryFilesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const int terminating[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

class temporaryFileGuardTest : public temporaryFilesTest {
protected:
  temporaryFileGuardTest() : temporaryFilesTest("temporaryFileGuard") {}

  // How a child process that ran step ended: the value step returned, or
  // the signal that ended it. The child starts with the default
  // dispositions of the terminating signals, and dumps no core.
  struct ending {
    int status = -1;
    int signal = 0;
  };
  static ending inChildEnding(const std::function<int()>& step) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int s : terminating) std::signal(s, SIG_DFL);
      const struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      _exit(step());
    }
    int status = 0;
    ending e;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return e;
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
  }
};

void (*handlerOf(int signal))(int) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

std::atomic<int> hangUps{0};

// Creates name in the directory through guard and writes text into it;
// false when it cannot.
bool createWith(vanonetText::temporaryFileGuard& guard, int directory,
                const char* name, const char* text) {
  const int fd = guard.create(directory, name);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, std::strlen(text)) ==
                       static_cast<ssize_t>(std::strlen(text));
  return ::close(fd) == 0 && written;
}

// SIGHUP, SIGINT, SIGQUIT or SIGTERM while guards live removes every file
// that they created and name, also one created on another thread, and then
// ends the process by the signal. A disarmed file stays.
TEST_F(temporaryFileGuardTest, ASignalRemovesTheNamedFilesAndEndsTheProcess) {
  for (int signal : terminating) {
    SCOPED_TRACE(signal);
    const ending e = inChildEnding([&] {
      const int directory = ::open(m_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      vanonetText::temporaryFileGuard guard;
      if (!createWith(guard, directory, "disarmed", "new")) return 2;
      guard.disarm();
      if (!createWith(guard, directory, "named", "new")) return 3;
      // A save on another thread, which does not take the signal itself.
      std::atomic<int> ready{0};
      int wait[2];
      if (pipe(wait) != 0) return 4;
      std::thread save([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        vanonetText::temporaryFileGuard second;
        ready = createWith(second, directory, "other", "new") ? 1 : 2;
        char byte;
        static_cast<void>(::read(wait[0], &byte, 1));
      });
      while (ready == 0) std::this_thread::yield();
      if (ready != 1) return 5;
      kill(getpid(), signal);
      // Not reached when the signal ends the process.
      static_cast<void>(::write(wait[1], "x", 1));
      save.join();
      return 0;
    });
    EXPECT_EQ(e.signal, signal) << e.status;
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"disarmed"});
    std::remove(path("disarmed").c_str());
  }
}

// A guard names only a file that its own process created: not a name that
// was taken already (the create fails with EEXIST), and not, in a process
// forked while it names a file, that file. Such a process ends by the signal
// as it would have without the guard.
TEST_F(temporaryFileGuardTest, OnlyTheFilesThatTheProcessCreatedAreRemoved) {
  write("taken", "earlier");
  const ending e = inChildEnding([&] {
    const int directory = ::open(m_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    vanonetText::temporaryFileGuard guard;
    if (guard.create(directory, "taken") >= 0 || errno != EEXIST) return 2;
    if (!createWith(guard, directory, "named", "new")) return 3;
    // Forked as it stands: with the guard's handler in place.
    const pid_t forked = fork();
    if (forked == 0) {
      raise(SIGTERM);
      _exit(0);
    }
    int status = 0;
    if (forked < 0 || waitpid(forked, &status, 0) != forked) return 4;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) return 4;
    if (::faccessat(directory, "named", F_OK, 0) != 0) return 5;
    raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(e.signal, SIGTERM) << e.status;
  EXPECT_EQ(entries(m_dir), std::vector<std::string>{"taken"});
  EXPECT_EQ(read(path("taken")), "earlier");
}

// The program's own handler of a signal is handed it while guards live. A
// handler that then ends the process by the same signal (as the console
// program's, which restores the terminal first) runs before the process
// ends, and the named files are removed: whether the handler was set with
// SA_RESETHAND and raises the signal again, or puts the default disposition
// back itself and raises it.
std::string handledMark;

TEST_F(temporaryFileGuardTest, AProgramsHandlerThatEndsTheProcessRunsFirst) {
  handledMark = path("handled");
  const struct {
    const char* what;
    unsigned flags;
    void (*handler)(int);
  } cases[] = {
      {"reset by the system", SA_RESETHAND,
       [](int signal) {
         ::close(::open(handledMark.c_str(), O_WRONLY | O_CREAT, 0600));
         raise(signal);
       }},
      {"reset by the handler", 0,
       [](int signal) {
         ::close(::open(handledMark.c_str(), O_WRONLY | O_CREAT, 0600));
         std::signal(signal, SIG_DFL);
         raise(signal);
       }},
  };
  for (const auto& c : cases) {
    for (int signal : terminating) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(signal));
      const ending e = inChildEnding([&] {
        struct sigaction own {};
        own.sa_handler = c.handler;
        own.sa_flags = static_cast<int>(c.flags);
        sigemptyset(&own.sa_mask);
        sigaction(signal, &own, nullptr);
        const int directory = ::open(m_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        vanonetText::temporaryFileGuard guard;
        if (!createWith(guard, directory, "named", "new")) return 2;
        kill(getpid(), signal);
        return 0;
      });
      EXPECT_EQ(e.signal, signal) << e.status;
      EXPECT_EQ(entries(m_dir), std::vector<std::string>{"handled"});
      std::remove(handledMark.c_str());
    }
  }
}

// A signal that the program ignores stays ignored, and nothing is removed
// for it; one that the program handles itself without ending the process
// goes to its handler, nothing is removed for it either, and the program
// goes on. The others are caught as long as a guard lives; after the last
// one the dispositions are as they were.
TEST_F(temporaryFileGuardTest, TheProgramsOwnDispositionsStay) {
  const ending e = inChildEnding([&] {
    std::signal(SIGINT, SIG_IGN);
    void (*const own)(int) = [](int) { ++hangUps; };
    std::signal(SIGHUP, own);
    // Taken once, then the default disposition (SA_RESETHAND).
    struct sigaction once {};
    once.sa_handler = own;
    once.sa_flags = SA_RESETHAND;
    sigemptyset(&once.sa_mask);
    sigaction(SIGQUIT, &once, nullptr);
    const int directory = ::open(m_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    {
      vanonetText::temporaryFileGuard outer;
      {
        vanonetText::temporaryFileGuard inner;
        if (!createWith(inner, directory, "named", "new")) return 9;
        raise(SIGINT);
        raise(SIGHUP);
        raise(SIGQUIT);
        if (hangUps != 2) return 10;
        if (handlerOf(SIGTERM) == SIG_DFL) return 11;
      }
      if (handlerOf(SIGTERM) == SIG_DFL) return 12;
    }
    if (handlerOf(SIGTERM) != SIG_DFL) return 13;
    if (handlerOf(SIGINT) != SIG_IGN) return 14;
    if (handlerOf(SIGHUP) != own) return 15;
    if (handlerOf(SIGQUIT) != SIG_DFL) return 16;
    return 0;
  });
  EXPECT_EQ(e.status, 0) << e.signal;
  EXPECT_EQ(read(path("named")), "new");
}

}  // namespace
