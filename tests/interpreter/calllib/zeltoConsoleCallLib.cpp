// A library for "call" statements in the console program's tests: a unit
// that calls "linger" runs for a while, so the spinner turns; one that calls
// "startProgram" starts a program as a library may.

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "textString.h"

class eventListener;
class lxGraph;

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

// Succeeds after 350 ms.
ZELTO_EXPORT std::int32_t linger(lxGraph*, eventListener*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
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
