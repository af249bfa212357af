#ifndef ZELTO_THREAD_H
#define ZELTO_THREAD_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Base class of an object that owns one operating-system thread. The thread
// calls the virtual run() over and over, after sleeping sleepInterval
// milliseconds before each call when that is not 0, until the handle is
// cleared by stop(). No thread is ever killed from outside: stop() called
// by another thread clears the handle and waits until the thread has
// returned from run(); called by the thread itself, it only clears the
// handle, so the thread returns once run() is done.
//
// The thread's stack holds zeltoThreadStackSize bytes: a unit that applies
// itself nests as deep as the interpreter allows (zeltoMaxUnitNesting levels
// in the program and as many in a graph-class handler whose conditions run
// units), far beyond what a default stack holds. A level takes about half a
// kilobyte of stack in an optimised build and one and a half under the
// sanitizers, so both counts together fit many times over; deeper nesting
// of other statements within a level is caught by the unit's check of the
// stack that is left. Under a limit of the process's address space or of
// its data (which counts a thread's stack too) the stack takes at most a
// quarter of the smaller one, and when the system cannot give the
// size asked for, the thread gets the largest of its halvings, down to
// zeltoThreadSmallestStackSize, that the system gives: the run is then the
// same but for how deep units may nest before that check ends it.
class zeltoThread {
public:
  // Handle 0, sleep interval 0.
  zeltoThread();
  // Handle 0, the given sleep interval in milliseconds.
  explicit zeltoThread(int sleepInterval);
  // stop(). A derived class whose run() uses its own fields stops the thread
  // in its own destructor, before those fields are gone.
  ~zeltoThread();

  zeltoThread(const zeltoThread&) = delete;
  zeltoThread& operator=(const zeltoThread&) = delete;

  // Starts a new thread at once and records its handle (not 0) before the
  // thread first looks at it, so a started thread calls run() at least once.
  // A thread of an earlier start that has cleared its handle is waited for
  // first. 0 when the system refuses the thread, or when a thread of this
  // object still runs.
  std::int64_t start();
  // Clears the handle, so the thread leaves its loop after the current
  // run(). From another thread it also waits until the thread has ended.
  // Always 1.
  int stop();

  // 1 when a handle is recorded, else 0.
  int isStarted() const { return handle() != 0 ? 1 : 0; }
  std::int64_t handle() const {
    return m_handle.load(std::memory_order_acquire);
  }
  int sleepInterval() const {
    return m_sleepInterval.load(std::memory_order_relaxed);
  }
  // Sets the interval and gives it back.
  int setSleepInterval(int milliseconds);

  // The thread's work, called in the loop; this base does nothing.
  virtual void run();

  // The thread's entry routine: the loop described above; 0 once the handle
  // is 0.
  friend int zeltoThreadStartRoutine(zeltoThread* object);

private:
  std::atomic<std::int64_t> m_handle;
  std::atomic<int> m_sleepInterval;
  pthread_t m_thread;
  bool m_joinable;  // m_thread is a thread not yet joined
};

inline constexpr std::size_t zeltoThreadStackSize = std::size_t{256} << 20;
inline constexpr std::size_t zeltoThreadSmallestStackSize = std::size_t{4} << 20;

int zeltoThreadStartRoutine(zeltoThread* object);

#endif
