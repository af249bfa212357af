#include "VanonetTemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

// The signals that end a process from outside it in the ordinary way: the
// terminal's hang-up, Ctrl-C, Ctrl-\ and kill's default. SIGQUIT's default
// action also dumps core, which it still does once the files are removed.
const int guardedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int guardedCount = sizeof guardedSignals / sizeof guardedSignals[0];

// The files to remove, one per save in progress. A slot goes
// free -> filling -> creating -> armed -> free on the saving thread
// (creating -> free when the create fails). Its fields are written while it
// is filling, by that thread alone, and stay as they are until it is free
// again. The handler looks only at the slots of its own process. It waits
// while such a slot is creating (the saving thread has the signals blocked
// then, so it is never the thread that waits), and takes an armed slot for
// good (claimed) before it reads the fields, so they are never changed
// under it; once the file is removed, so is the slot, for good. Saves
// beyond the number of slots go unguarded.
enum slotState : int {
  freeSlot,
  fillingSlot,
  creatingSlot,
  armedSlot,
  claimedSlot,
  removedSlot
};
struct slot {
  std::atomic<int> state{freeSlot};
  // The process that creates the file: a process forked from it inherits
  // the slot, and must not remove the file.
  std::atomic<pid_t> owner{0};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the handler needs lock-free atomics");
constexpr int slotCount = 64;
slot slots[slotCount];

// The process whose handler has begun to remove the files (0 while none
// has): it creates none any more, so that none is made after the handler
// has looked at its slot.
std::atomic<pid_t> ending{0};

// The handlers in place and the dispositions they replaced; changed under
// installLock only, and read by the handler.
std::mutex installLock;
int guards = 0;
bool installed[guardedCount] = {};
struct sigaction replaced[guardedCount];
// A replaced handler that was given SA_RESETHAND, once the handler has
// handed it a signal: the disposition behind the guard's handler is then
// the default one, as the system would have made it.
std::atomic<bool> resetTaken[guardedCount];

sigset_t guardedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : guardedSignals) sigaddset(&set, signal);
  return set;
}

// A tenth of a millisecond, while another thread ends a step on a slot
// (async-signal-safe).
void pauseBriefly() {
  const struct timespec pause = {0, 100000};
  ::nanosleep(&pause, nullptr);
}

bool isDefault(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

bool isIgnored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Removes every file that a guard of this process names, and keeps any
// guard from naming one from now on.
void removeFiles() {
  const pid_t self = ::getpid();
  ending.store(self);
  for (slot& s : slots) {
    int state = s.state.load();
    // A slot of the process that this one was forked from, which the
    // process will see to itself, or a free one.
    if (s.owner.load() != self) continue;
    // A create in progress on another thread, or a removal by the handler
    // of another signal on another thread: both go on, and end soon.
    while (state == creatingSlot || state == claimedSlot) {
      pauseBriefly();
      state = s.state.load();
    }
    if (state != armedSlot || !s.state.compare_exchange_strong(state, claimedSlot))
      continue;
    ::unlinkat(s.directory, s.name, 0);
    s.state.store(removedSlot);
  }
}

bool isPending(int signal) {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

void onSignal(int signal, siginfo_t* info, void* context);

bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onSignal;
}

// Hands the signal to the program's own handler, which the guard's handler
// replaced, as the system would have. Gives true when the signal is then
// about to end the process by its default action: the handler made it
// pending again (as a handler does that restores the terminal, say, and
// then ends the process by the same signal) while the disposition is the
// default one. Otherwise the handler has dealt with the signal and the
// program goes on.
bool handToProgram(int index, int signal, siginfo_t* info, void* context) {
  const struct sigaction& own = replaced[index];
  const bool reset = (own.sa_flags & SA_RESETHAND) != 0;
  if (reset) resetTaken[index].store(true);
  if (own.sa_flags & SA_SIGINFO)
    own.sa_sigaction(signal, info, context);
  else
    own.sa_handler(signal);
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  // The handler put a disposition of its own in place of the guard's.
  if (!isOurs(now)) return isDefault(now) && isPending(signal);
  return reset && isPending(signal);
}

void onSignal(int signal, siginfo_t* info, void* context) {
  int index = 0;
  while (guardedSignals[index] != signal) ++index;
  const struct sigaction& own = replaced[index];
  if (!isDefault(own) && !resetTaken[index].load()) {
    if (!handToProgram(index, signal, info, context)) return;
    // The signal ends the process as soon as this handler returns: the
    // files go first.
    removeFiles();
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    if (!isOurs(now)) return;
  } else {
    removeFiles();
  }
  // The signal is blocked while its handler runs; with the default
  // disposition back it ends the process as soon as the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

void install() {
  for (int i = 0; i < guardedCount; ++i) {
    struct sigaction current {};
    // An ignored signal stays ignored.
    if (::sigaction(guardedSignals[i], nullptr, &current) != 0 || isIgnored(current))
      continue;
    struct sigaction handler {};
    handler.sa_sigaction = onSignal;
    // One handler at a time on a thread; a handler on another thread waits
    // for the removals that this one has begun. A program's own handler
    // runs with the signals blocked that it asked for, and restarts the
    // calls it interrupts as it asked.
    handler.sa_mask = guardedSet();
    handler.sa_flags = SA_SIGINFO | SA_RESTART;
    if (!isDefault(current)) {
      for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&current.sa_mask, s) == 1) sigaddset(&handler.sa_mask, s);
      }
      handler.sa_flags = SA_SIGINFO | (current.sa_flags & (SA_RESTART | SA_ONSTACK));
    }
    replaced[i] = current;
    resetTaken[i].store(false);
    if (::sigaction(guardedSignals[i], &handler, nullptr) != 0) continue;
    installed[i] = true;
  }
}

void uninstall() {
  for (int i = 0; i < guardedCount; ++i) {
    if (!installed[i]) continue;
    installed[i] = false;
    struct sigaction current {};
    // A disposition that the program set meanwhile stays. A handler that
    // the system would have reset by now is not put back.
    if (::sigaction(guardedSignals[i], nullptr, &current) != 0 || !isOurs(current))
      continue;
    struct sigaction previous = replaced[i];
    if (resetTaken[i].load()) {
      previous = {};
      previous.sa_handler = SIG_DFL;
      sigemptyset(&previous.sa_mask);
    }
    ::sigaction(guardedSignals[i], &previous, nullptr);
  }
}

int createFile(int directory, const char* name) {
  return ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

}  // namespace

namespace vanonetText {

temporaryFileGuard::temporaryFileGuard() {
  const int saved = errno;
  {
    std::lock_guard<std::mutex> lock(installLock);
    if (guards++ == 0) install();
  }
  errno = saved;
}

temporaryFileGuard::~temporaryFileGuard() {
  disarm();
  const int saved = errno;
  {
    std::lock_guard<std::mutex> lock(installLock);
    if (--guards == 0) uninstall();
  }
  errno = saved;
}

int temporaryFileGuard::create(int directory, const char* name) {
  disarm();
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Until the slot tells what became of the create, no guarded signal is
  // taken on this thread, and the thread is not cancelled (a handler on
  // another thread waits for the outcome).
  const sigset_t blocked = guardedSet();
  sigset_t mask;
  int cancel = PTHREAD_CANCEL_ENABLE;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &mask);
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel);
  const pid_t self = ::getpid();
  slot* taken = nullptr;
  for (slot& s : slots) {
    int expected = freeSlot;
    if (s.state.compare_exchange_strong(expected, fillingSlot)) {
      taken = &s;
      break;
    }
  }
  int fd = -1;
  int error = 0;
  if (taken == nullptr) {
    fd = createFile(directory, name);
    error = errno;
  } else {
    taken->owner.store(self);
    taken->directory = directory;
    std::memcpy(taken->name, name, length + 1);
    // Published before the process's ending is looked at: either the
    // handler finds the slot creating and waits for the outcome, or this
    // thread finds the process ending and creates nothing.
    taken->state.store(creatingSlot);
    if (ending.load() == self) {
      taken->state.store(freeSlot);
      error = EINTR;
    } else {
      fd = createFile(directory, name);
      error = errno;
      if (fd >= 0) {
        taken->state.store(armedSlot);
        m_slot = static_cast<int>(taken - slots);
      } else {
        taken->state.store(freeSlot);
      }
    }
  }
  ::pthread_setcancelstate(cancel, nullptr);
  // A signal that came meanwhile is taken now, and finds the file named.
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  errno = error;
  return fd;
}

void temporaryFileGuard::disarm() {
  if (m_slot < 0) return;
  slot& s = slots[m_slot];
  m_slot = -1;
  int expected = armedSlot;
  if (s.state.compare_exchange_strong(expected, freeSlot)) return;
  // A handler on another thread has claimed the slot and the process is
  // ending: the directory stays open until the handler is done with it.
  const int saved = errno;
  while (s.state.load() == claimedSlot) pauseBriefly();
  errno = saved;
}

}  // namespace vanonetText
