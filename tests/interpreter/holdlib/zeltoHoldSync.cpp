// Preloaded into the console program by its tests, to stop a save at a
// known point. When the variables ZELTO_TEST_HOLD_NOTIFY and
// ZELTO_TEST_HOLD_RELEASE name two inherited descriptors, the save is held
// there: one byte 'h' goes to the first, then the program waits until the
// second gives a byte or its end. Meanwhile the test looks at the directory
// and sends its signals.
//
// Where it is held, after ZELTO_TEST_HOLD_AT:
// - unset or "sync": at the fsync that a save calls on its new file once
//   the whole text is in it, just before the rename. Before the hold,
//   ZELTO_TEST_HOLD_FORK=1 forks a child that waits for a signal; its
//   process number follows the byte 'h' in decimal and a line feed.
//   ZELTO_TEST_HOLD_CHDIR=<directory> makes a file of the new file's name,
//   holding "decoy", in that directory and makes it the current one.
// - "create": at the first exclusive create of a name that begins with ".",
//   which some other process seems to have taken just before: a file of that
//   name, holding "taken", is made first, and after the hold the create
//   fails as it then must.
// - "thread": at the start of the first thread that the program creates
//   (the runner's worker), before it runs anything of the program.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

int descriptorOf(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != 0 ? std::atoi(value) : -1;
}

bool holdAt(const char* point) {
  const char* value = std::getenv("ZELTO_TEST_HOLD_AT");
  if (value == nullptr || *value == 0) value = "sync";
  return std::strcmp(value, point) == 0;
}

void writeWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Tells the test (message: 'h' and what follows it) and waits for its word;
// false when the variables name no descriptors.
bool hold(const std::string& message) {
  const int notify = descriptorOf("ZELTO_TEST_HOLD_NOTIFY");
  const int release = descriptorOf("ZELTO_TEST_HOLD_RELEASE");
  if (notify < 0 || release < 0) return false;
  writeWhole(notify, "h" + message);
  char byte;
  while (::read(release, &byte, 1) < 0 && errno == EINTR) {
  }
  return true;
}

using openAtFunction = int (*)(int, const char*, int, ...);

openAtFunction realOpenAt() {
  static const openAtFunction real =
      reinterpret_cast<openAtFunction>(dlsym(RTLD_NEXT, "openat"));
  return real;
}

bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

int openAt(int directory, const char* name, int flags, mode_t mode) {
  static bool held = false;
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  if (!held && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && base[0] == '.' &&
      holdAt("create")) {
    held = true;
    const int taken = realOpenAt()(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (taken >= 0) {
      writeWhole(taken, "taken\n");
      ::close(taken);
    }
    hold("");
  }
  return realOpenAt()(directory, name, flags, mode);
}

}  // namespace

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

// The mode argument is there only when the call creates a file.
static mode_t modeArgument(int flags, va_list arguments) {
  return creates(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

#define ZELTO_OPEN_WRAPPER(function, parameters, directory)        \
  ZELTO_EXPORT int function parameters {                           \
    va_list arguments;                                             \
    va_start(arguments, flags);                                    \
    const mode_t mode = modeArgument(flags, arguments);            \
    va_end(arguments);                                             \
    return openAt(directory, name, flags, mode);                   \
  }

ZELTO_OPEN_WRAPPER(openat, (int directory, const char* name, int flags, ...), directory)
ZELTO_OPEN_WRAPPER(openat64, (int directory, const char* name, int flags, ...), directory)
ZELTO_OPEN_WRAPPER(open, (const char* name, int flags, ...), AT_FDCWD)
ZELTO_OPEN_WRAPPER(open64, (const char* name, int flags, ...), AT_FDCWD)

namespace {

// The routine and argument of the thread that is held at its start.
struct heldStart {
  void* (*routine)(void*);
  void* argument;
};

void* holdThenStart(void* start) {
  const heldStart held = *static_cast<heldStart*>(start);
  delete static_cast<heldStart*>(start);
  hold("");
  return held.routine(held.argument);
}

}  // namespace

ZELTO_EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                void* (*routine)(void*), void* argument) {
  using createFunction =
      int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const createFunction real =
      reinterpret_cast<createFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  static bool held = false;
  if (held || !holdAt("thread")) return real(thread, attributes, routine, argument);
  heldStart* start = new heldStart{routine, argument};
  const int made = real(thread, attributes, holdThenStart, start);
  if (made == 0) {
    held = true;
  } else {
    delete start;
  }
  return made;
}

ZELTO_EXPORT int fsync(int fd) {
  if (holdAt("sync")) {
    std::string message;
    const char* fork = std::getenv("ZELTO_TEST_HOLD_FORK");
    if (fork != nullptr && std::strcmp(fork, "1") == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        for (;;) ::pause();
      }
      message = std::to_string(child) + "\n";
    }
    const char* directory = std::getenv("ZELTO_TEST_HOLD_CHDIR");
    if (directory != nullptr && *directory != 0) {
      char path[PATH_MAX];
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
      if (n > 0) {
        path[n] = 0;
        const char* slash = std::strrchr(path, '/');
        const std::string decoy =
            std::string(directory) + "/" + (slash != nullptr ? slash + 1 : path);
        const int made = realOpenAt()(AT_FDCWD, decoy.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0) {
          writeWhole(made, "decoy\n");
          ::close(made);
        }
      }
      static_cast<void>(::chdir(directory) == 0);
    }
    hold(message);
  }
  using syncFunction = int (*)(int);
  static const syncFunction real =
      reinterpret_cast<syncFunction>(dlsym(RTLD_NEXT, "fsync"));
  return real != nullptr ? real(fd) : 0;
}
