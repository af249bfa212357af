#ifndef ZELTO_ABORT_FLAG_H
#define ZELTO_ABORT_FLAG_H

#include <atomic>

// The abort flag is a plain int that the statements and conditions receive
// by pointer: another thread writes 1 into it to stop a run while the worker
// reads it. Every access goes through these two functions, which make it
// atomic, so no statement can miss an abort. A null flag is never set.

// 1 when the flag holds 1, else 0.
inline int zeltoAbortRequested(int* abortFlag) {
  if (!abortFlag) return 0;
  return std::atomic_ref<int>(*abortFlag).load(std::memory_order_acquire) == 1
             ? 1
             : 0;
}

// Stores value (1 to request an abort, 0 to withdraw it) into the flag.
inline void zeltoSetAbortFlag(int* abortFlag, int value) {
  if (abortFlag) {
    std::atomic_ref<int>(*abortFlag).store(value, std::memory_order_release);
  }
}

#endif
