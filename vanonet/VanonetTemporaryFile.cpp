#include "VanonetTemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// The signals that end a process from outside it in the ordinary way: the
// terminal's hang-up, Ctrl-C, Ctrl-\ and kill's default. SIGQUIT's default
// action also dumps core, which it still does once the files are removed.
const int guardedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int guardedCount = sizeof guardedSignals / sizeof guardedSignals[0];

// The files to remove, one per save in progress: a directory descriptor
// and a name in that directory, so that a change of the current directory
// does not move the removal. A slot goes free -> filling -> armed -> free
// on the saving thread; the handler takes an armed slot for good (claimed)
// before it reads the fields, so they are never changed under it. Saves
// beyond the number of slots go unguarded.
enum slotState : int { freeSlot, fillingSlot, armedSlot, claimedSlot };
struct slot {
  std::atomic<int> state{freeSlot};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free,
              "the handler needs lock-free atomics");
constexpr int slotCount = 64;
slot slots[slotCount];

// The handlers in place and the dispositions they replaced; changed under
// installLock only.
std::mutex installLock;
int guards = 0;
bool installed[guardedCount] = {};
struct sigaction replaced[guardedCount];

void onSignal(int signal) {
  for (slot& s : slots) {
    int expected = armedSlot;
    if (s.state.compare_exchange_strong(expected, claimedSlot,
                                        std::memory_order_acquire))
      ::unlinkat(s.directory, s.name, 0);
  }
  // The signal is blocked while its handler runs; with the default
  // disposition back it ends the process as soon as the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

bool isDefault(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

bool isOurs(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == onSignal;
}

void install() {
  struct sigaction handler {};
  handler.sa_handler = onSignal;
  // One handler at a time: a second signal waits until the first has
  // removed the files, and then finds the process ending.
  sigemptyset(&handler.sa_mask);
  for (int signal : guardedSignals) sigaddset(&handler.sa_mask, signal);
  handler.sa_flags = SA_RESTART;
  for (int i = 0; i < guardedCount; ++i) {
    struct sigaction current {};
    if (::sigaction(guardedSignals[i], nullptr, &current) != 0 ||
        !isDefault(current))
      continue;
    if (::sigaction(guardedSignals[i], &handler, nullptr) != 0) continue;
    replaced[i] = current;
    installed[i] = true;
  }
}

void uninstall() {
  for (int i = 0; i < guardedCount; ++i) {
    if (!installed[i]) continue;
    installed[i] = false;
    struct sigaction current {};
    // A disposition that the program set meanwhile stays.
    if (::sigaction(guardedSignals[i], nullptr, &current) == 0 && isOurs(current))
      ::sigaction(guardedSignals[i], &replaced[i], nullptr);
  }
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

void temporaryFileGuard::arm(int directory, const std::string& name) {
  disarm();
  if (name.size() > NAME_MAX) return;
  for (int i = 0; i < slotCount; ++i) {
    int expected = freeSlot;
    if (!slots[i].state.compare_exchange_strong(expected, fillingSlot,
                                                std::memory_order_acquire))
      continue;
    slots[i].directory = directory;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].state.store(armedSlot, std::memory_order_release);
    m_slot = i;
    break;
  }
}

void temporaryFileGuard::disarm() {
  if (m_slot < 0) return;
  slot& s = slots[m_slot];
  m_slot = -1;
  int expected = armedSlot;
  // A slot that a handler has claimed stays its own: the process is ending.
  s.state.compare_exchange_strong(expected, freeSlot, std::memory_order_acquire);
}

}  // namespace vanonetText
