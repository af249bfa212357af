#include "stackRoom.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The address below which the calling thread's stack holds less than its
// reserve; 1 when it cannot be told (no frame lies below it), 0 until the
// thread's first check works it out. Zero-initialised, so reading it costs
// no guard.
thread_local std::uintptr_t lowWaterMark = 0;

std::uintptr_t workOutLowWaterMark() {
  std::uintptr_t result = 1;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return result;
  void* lowest = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest) {
    const std::size_t reserve =
        std::min<std::size_t>(stackReserveMost, size / 4);
    result = reinterpret_cast<std::uintptr_t>(lowest) + reserve;
  }
  pthread_attr_destroy(&attributes);
  return result;
}

}  // namespace

int stackRoomUsedUp() {
  const auto frame =
      reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t mark = lowWaterMark;
  if (mark == 0) mark = lowWaterMark = workOutLowWaterMark();
  return frame < mark ? 1 : 0;
}
