#include "zeltoNesting.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace {

// The address below which the calling thread's stack holds less than its
// reserve; 0 when it cannot be told. Worked out at the thread's first check.
std::uintptr_t lowWaterMark() {
  thread_local const std::uintptr_t mark = [] {
    std::uintptr_t result = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return result;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest) {
      const std::size_t reserve =
          std::min<std::size_t>(zeltoStackReserve, size / 4);
      result = reinterpret_cast<std::uintptr_t>(lowest) + reserve;
    }
    pthread_attr_destroy(&attributes);
    return result;
  }();
  return mark;
}

}  // namespace

int zeltoStackExhausted() {
  const auto frame =
      reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return frame < lowWaterMark() ? 1 : 0;
}
