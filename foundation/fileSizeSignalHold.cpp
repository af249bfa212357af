#include "fileSizeSignalHold.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace {

sigset_t fileSizeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

}  // namespace

fileSizeSignalHold::fileSizeSignalHold() noexcept {
  const sigset_t set = fileSizeSignal();
  sigset_t previous;
  m_blocked = pthread_sigmask(SIG_BLOCK, &set, &previous) == 0 &&
              sigismember(&previous, SIGXFSZ) == 0;
}

fileSizeSignalHold::~fileSizeSignalHold() {
  if (!m_blocked) return;
  const sigset_t set = fileSizeSignal();
  // A signal raised by a write is pending for this thread until it is taken
  // here; it is not queued twice, so the loop ends at the first EAGAIN.
  const int savedErrno = errno;
  const struct timespec none = {0, 0};
  for (;;) {
    const int taken = sigtimedwait(&set, nullptr, &none);
    if (taken < 0 && errno == EINTR) continue;
    if (taken < 0) break;
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  errno = savedErrno;
}
