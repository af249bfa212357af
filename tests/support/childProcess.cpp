/*
 * Runs work in a forked child that hands its text back through a pipe. finishChild must follow
 * startChild: it reads the pipe to its end before reaping the child, so a child whose text fills
 * the pipe is not waited on while it is still blocked writing.
 */
#include "childProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childProcess {

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t k = ::write(fd, text.data() + done, text.size() - done);
    // A failed or empty write ends the loop; the parent then reads a shorter text.
    if (k <= 0) return;
    done += static_cast<std::size_t>(k);
  }
}

}  // namespace

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t k; (k = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(k));
  return text;
}

long workersSideBySide() {
  constexpr long byDefault = 4;
  const char* jobs = std::getenv("ZELTO_JOBS");
  if (jobs == nullptr || *jobs == '\0') return byDefault;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(jobs, &end, 10);
  // strtol also takes leading spaces and a sign, so " +3" gives 4 here, as "3x" does through end.
  const bool digitsOnly = std::all_of(jobs, static_cast<const char*>(end),
                                      [](char c) { return c >= '0' && c <= '9'; });
  if (errno != 0 || *end != '\0' || !digitsOnly || n < 1) return byDefault;
  return n;
}

int openDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++count;
    closedir(d);
  }
  // Less one for the descriptor that opendir holds; with no /proc/self/fd the result is -1.
  return count - 1;
}

child startChild(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return child{};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    writeAll(fds[1], work());
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return child{};
  }
  return child{pid, fds[0]};
}

std::unique_ptr<std::string> finishChild(child c) {
  if (c.pid < 0) return nullptr;
  auto text = std::make_unique<std::string>(readAll(c.fd));
  ::close(c.fd);
  int status = 0;
  if (::waitpid(c.pid, &status, 0) != c.pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return nullptr;
  return text;
}

std::string field(const std::string& text) {
  return std::to_string(text.size()) + ":" + text;
}

// For "3:abc2:de" from 0 this gives "abc" and at 5, then "de" and at 9.
std::string takeField(const std::string& text, std::size_t& at) {
  const std::size_t colon = text.find(':', at);
  const std::size_t length = std::stoul(text.substr(at, colon - at));
  std::string out = text.substr(colon + 1, length);
  at = colon + 1 + length;
  return out;
}

}  // namespace childProcess
