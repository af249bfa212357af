#ifndef CHILD_PROCESS_H
#define CHILD_PROCESS_H

// Work done in a child process of its own, which hands its result back as a
// text through a pipe: for tests whose work may end the process, or must
// start from the state the test process had before it. Also the count of
// this process's open descriptors, for tests that nothing stays open.

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace childProcess {

// A child process at work, and the pipe it writes its text to.
struct child {
  pid_t pid = -1;
  int fd = -1;
};

// Forks a child that writes what work gives to the pipe and exits with 0;
// a child with pid -1 when the pipe or the fork cannot be had.
child startChild(const std::function<std::string()>& work);

// The text the child wrote, or null when it did not end normally.
std::unique_ptr<std::string> finishChild(child c);

// Everything that can still be read from fd, up to its end.
std::string readAll(int fd);

// How many workers a test that spreads its children over several runs side
// by side: the number in ZELTO_JOBS when it is a whole number of at least 1,
// else 4. So ZELTO_JOBS limits the processors such a test keeps busy, as it
// limits the build's jobs and the tests run at once.
long workersSideBySide();

// The descriptors open in this process, not counting the one that reads
// them (opendir takes its memory from malloc, which no test makes fail).
int openDescriptors();

// A text as a field of a longer text (its length, ":", the text), and the
// field that starts at at, after which at stands behind it.
std::string field(const std::string& text);
std::string takeField(const std::string& text, std::size_t& at);

}  // namespace childProcess

#endif
