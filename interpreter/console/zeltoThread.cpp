#include "zeltoThread.h"

#include <chrono>
#include <system_error>

namespace {

// Handles are numbers that are never 0 and never repeat within the process.
std::atomic<std::int64_t> lastHandle{0};

// The object whose thread this is; null on threads that no zeltoThread
// started. Only the owner touches the std::thread object itself.
thread_local zeltoThread* currentThread = nullptr;

}  // namespace

zeltoThread::zeltoThread() : m_handle(0), m_sleepInterval(0) {}

zeltoThread::zeltoThread(int sleepInterval)
    : m_handle(0), m_sleepInterval(sleepInterval) {}

zeltoThread::~zeltoThread() { stop(); }

std::int64_t zeltoThread::start() {
  if (m_thread.joinable()) {
    // A thread of this object may only be replaced once it has left its
    // loop; one that was stopped is merely finishing and is waited for.
    if (currentThread == this || handle() != 0) {
      return 0;
    }
    m_thread.join();
  }
  const std::int64_t newHandle = ++lastHandle;
  // Recorded before the thread exists, so its first test sees it.
  m_handle.store(newHandle, std::memory_order_release);
  try {
    m_thread = std::thread(zeltoThreadStartRoutine, this);
  } catch (const std::system_error&) {
    m_handle.store(0, std::memory_order_release);
    return 0;
  }
  return newHandle;
}

int zeltoThread::stop() {
  m_handle.store(0, std::memory_order_release);
  if (currentThread != this && m_thread.joinable()) {
    m_thread.join();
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
