// A library for "call" statements in the console program's tests: a unit
// that calls "linger" runs until the test lets it go on, so the spinner
// turns; one that calls "startProgram" starts a program as a library may.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "textString.h"

class eventListener;
class lxGraph;

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

// Succeeds once the descriptor named by ZELTO_TEST_LINGER_RELEASE reads
// its end (the test closes the pipe's other end when it has seen what it
// waits for), or at once when the variable is not set.
ZELTO_EXPORT std::int32_t linger(lxGraph*, eventListener*) {
  const char* release = std::getenv("ZELTO_TEST_LINGER_RELEASE");
  if (!release) return 1;
  const int fd = std::atoi(release);
  char byte;
  ssize_t got;
  do {
    got = read(fd, &byte, 1);
  } while (got > 0 || (got < 0 && errno == EINTR));
  return 1;
}

// Runs /bin/cat on its own /proc/self/status, with its output going to
// program-status.txt in the current directory, and succeeds when it has:
// the file shows the signal dispositions and the signal mask with which
// the program started.
ZELTO_EXPORT std::int32_t startProgram(lxGraph*, eventListener*) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out =
        open("program-status.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    execl("/bin/cat", "cat", "/proc/self/status", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

ZELTO_EXPORT textString Error() { return textString(); }
