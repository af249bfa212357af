#include "zeltoThread.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Handles are numbers that are never 0 and never repeat within the process.
std::atomic<std::int64_t> lastHandle{0};

// The object whose thread this is; null on threads that no zeltoThread
// started. Only the owner touches the thread's handle for joining.
thread_local zeltoThread* currentThread = nullptr;

void* startRoutine(void* object) {
  zeltoThreadStartRoutine(static_cast<zeltoThread*>(object));
  return nullptr;
}

// The smaller of the process's limits on its address space and on its data,
// RLIM_INFINITY when it has neither: a thread's stack counts against both.
rlim_t addressLimit() {
  rlim_t smallest = RLIM_INFINITY;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (smallest == RLIM_INFINITY || limit.rlim_cur < smallest))
      smallest = limit.rlim_cur;
  }
  return smallest;
}

// The size of stack asked for first: the full size, or under a limit of
// the process's address space or data the largest of its halvings that
// takes no more than a quarter of the smaller limit, so that the graph keeps
// the rest.
std::size_t firstStackSize() {
  std::size_t size = zeltoThreadStackSize;
  const rlim_t limit = addressLimit();
  if (limit == RLIM_INFINITY) return size;
  while (size > zeltoThreadSmallestStackSize && size > limit / 4) size /= 2;
  return size;
}

}  // namespace

zeltoThread::zeltoThread()
    : m_handle(0), m_sleepInterval(0), m_thread(), m_joinable(false) {}

zeltoThread::zeltoThread(int sleepInterval)
    : m_handle(0),
      m_sleepInterval(sleepInterval),
      m_thread(),
      m_joinable(false) {}

zeltoThread::~zeltoThread() { stop(); }

std::int64_t zeltoThread::start() {
  if (m_joinable) {
    // A thread of this object may only be replaced once it has left its
    // loop; one that was stopped is merely finishing and is waited for.
    if (currentThread == this || handle() != 0) {
      return 0;
    }
    pthread_join(m_thread, nullptr);
    m_joinable = false;
  }
  const std::int64_t newHandle = ++lastHandle;
  // Recorded before the thread exists, so its first test sees it.
  m_handle.store(newHandle, std::memory_order_release);
  // A stack the system cannot give (under a limit of the address space)
  // is asked for again at half the size, down to the smallest one.
  int failed = EAGAIN;
  for (std::size_t size = firstStackSize();
       (failed == EAGAIN || failed == ENOMEM) && size >= zeltoThreadSmallestStackSize;
       size /= 2) {
    pthread_attr_t attributes;
    failed = pthread_attr_init(&attributes);
    if (failed != 0) break;
    failed = pthread_attr_setstacksize(&attributes, size);
    if (failed == 0) {
      failed = pthread_create(&m_thread, &attributes, startRoutine, this);
    }
    pthread_attr_destroy(&attributes);
  }
  if (failed != 0) {
    m_handle.store(0, std::memory_order_release);
    return 0;
  }
  m_joinable = true;
  return newHandle;
}

int zeltoThread::stop() {
  m_handle.store(0, std::memory_order_release);
  if (currentThread != this && m_joinable) {
    pthread_join(m_thread, nullptr);
    m_joinable = false;
  }
  return 1;
}

int zeltoThread::setSleepInterval(int milliseconds) {
  m_sleepInterval.store(milliseconds, std::memory_order_relaxed);
  return milliseconds;
}

void zeltoThread::run() {}

int zeltoThreadStartRoutine(zeltoThread* object) {
  currentThread = object;
  while (object->handle() != 0) {
    const int interval = object->sleepInterval();
    if (interval != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    object->run();
  }
  return 0;
}
