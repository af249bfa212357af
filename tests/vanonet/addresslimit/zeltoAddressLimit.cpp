// A library for "call" statements in the console tests on memory: "call
// addresslimit.limit" limits the address space of the running program to what
// it has mapped at that moment and ZELTO_ADDRESS_ROOM more bytes, so that a
// test decides which of the program's next allocations memory runs out at;
// "call addresslimit.peak" writes the program's peak resident memory so far,
// in KiB, to the file named by ZELTO_PEAK_FILE. Built without the
// sanitizers, like the program that loads it.
//
// Preloaded into the program (LD_PRELOAD), the library also takes the place
// of the global operator new and delete, so that a test decides which
// allocations fail: after "call addresslimit.failFrom" the allocation
// numbered ZELTO_FAIL_AT (counted from 0 after the call) and every one after
// it fail, after "call addresslimit.failOne" that one alone. With
// ZELTO_FAIL_WORKER_AT set when the program starts, the allocation of that
// number alone fails, counted from 0 among those that threads other than the
// program's main thread make (the run's worker, from its first line on). A
// failing operator new throws std::bad_alloc, its nothrow form gives null.
// With ZELTO_FAIL_WORKER_MALLOC_AT set when the program starts, the library
// takes the place of malloc and its kin as well (calloc, realloc and the
// aligned forms, which operator new and the loader's thread-local data use),
// and the call of that number alone fails, counted from 0 among the worker's
// calls, with null and ENOMEM. When the program ends, the number of
// allocations counted (since the call, or of the worker, or the worker's
// calls of malloc) is written to the file named by ZELTO_ALLOCATIONS_FILE,
// when it is set.

#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "textString.h"

class eventListener;
class lxGraph;

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* error = "";

// The value in KiB of the given line (such as "VmSize:") of the program's
// status, or 0.
unsigned long long statusKilobytes(const char* name) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, name, length) == 0) {
      kilobytes = std::strtoull(line + length, nullptr, 10);
      break;
    }
  std::fclose(status);
  return kilobytes;
}

// The program's mapped address space in bytes, or 0.
unsigned long long mappedBytes() { return statusKilobytes("VmSize:") * 1024; }

}  // namespace

ZELTO_EXPORT std::int32_t limit(lxGraph*, eventListener*) {
  const char* room = std::getenv("ZELTO_ADDRESS_ROOM");
  const unsigned long long mapped = mappedBytes();
  if (room == nullptr || mapped == 0) {
    error = "ZELTO_ADDRESS_ROOM or /proc/self/status missing";
    return 0;
  }
  rlimit bound;
  if (getrlimit(RLIMIT_AS, &bound) != 0) {
    error = "getrlimit failed";
    return 0;
  }
  bound.rlim_cur = static_cast<rlim_t>(mapped + std::strtoull(room, nullptr, 10));
  if (bound.rlim_max != RLIM_INFINITY && bound.rlim_cur > bound.rlim_max)
    bound.rlim_cur = bound.rlim_max;
  if (setrlimit(RLIMIT_AS, &bound) != 0) {
    error = "setrlimit failed";
    return 0;
  }
  return 1;
}

// The peak of the program's own resident memory (VmHWM, which starts afresh
// with the program, unlike a child's peak as its parent is told it).
ZELTO_EXPORT std::int32_t peak(lxGraph*, eventListener*) {
  const char* name = std::getenv("ZELTO_PEAK_FILE");
  const unsigned long long kilobytes = statusKilobytes("VmHWM:");
  if (name == nullptr || kilobytes == 0) {
    error = "ZELTO_PEAK_FILE or /proc/self/status missing";
    return 0;
  }
  std::FILE* out = std::fopen(name, "w");
  if (out == nullptr) {
    error = "the peak file cannot be written";
    return 0;
  }
  const bool written = std::fprintf(out, "%llu\n", kilobytes) > 0;
  if (std::fclose(out) != 0 || !written) {
    error = "the peak file cannot be written";
    return 0;
  }
  return 1;
}

ZELTO_EXPORT textString Error() { return textString(error); }

namespace {

// The allocations still to be made before the first that fails; negative
// while no call has armed the failure.
std::atomic<long> untilFailure{-1};
// Whether only the one allocation fails.
std::atomic<bool> failOnlyOne{false};
// The allocations made since the call.
std::atomic<long> madeSinceCall{0};
std::atomic<bool> armed{false};
// Whether only the allocations of threads other than mainThread count.
std::atomic<bool> workerOnly{false};
pthread_t mainThread;
// The worker's calls of malloc and its kin still to be made before the one
// that fails, and those made, once armed.
std::atomic<bool> mallocArmed{false};
std::atomic<long> mallocsUntilFailure{-1};
std::atomic<long> mallocsMade{0};

bool failsNow() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  if (workerOnly.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), mainThread))
    return false;
  madeSinceCall.fetch_add(1, std::memory_order_relaxed);
  const long left = untilFailure.fetch_sub(1, std::memory_order_relaxed);
  return left == 0 || (left < 0 && !failOnlyOne.load(std::memory_order_relaxed));
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  void* p = nullptr;
  if (!failsNow()) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
      p = nullptr;
    }
  }
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

// Arms the failure as the call asks; 0 when the library was not preloaded,
// so that its operator new is not the program's.
std::int32_t arm(bool onlyOne) {
  using newFunction = void* (*)(std::size_t);
  void* (*own)(std::size_t) = &::operator new;
  if (reinterpret_cast<newFunction>(dlsym(RTLD_DEFAULT, "_Znwm")) != own) {
    error = "the library was not preloaded";
    return 0;
  }
  const char* at = std::getenv("ZELTO_FAIL_AT");
  if (at == nullptr) {
    error = "ZELTO_FAIL_AT missing";
    return 0;
  }
  failOnlyOne.store(onlyOne);
  untilFailure.store(std::strtol(at, nullptr, 10));
  madeSinceCall.store(0);
  armed.store(true);
  return 1;
}

// Arms the failure of one of the worker's allocations, when the program
// starts with ZELTO_FAIL_WORKER_AT set; a preloaded library is set up on the
// main thread, before the program's own code runs.
struct armedAtStart {
  armedAtStart() {
    mainThread = pthread_self();
    if (const char* call = std::getenv("ZELTO_FAIL_WORKER_MALLOC_AT")) {
      mallocsUntilFailure.store(std::strtol(call, nullptr, 10));
      mallocArmed.store(true);
    }
    const char* at = std::getenv("ZELTO_FAIL_WORKER_AT");
    if (at == nullptr) return;
    workerOnly.store(true);
    failOnlyOne.store(true);
    untilFailure.store(std::strtol(at, nullptr, 10));
    madeSinceCall.store(0);
    armed.store(true);
  }
} armedWhenLoaded;

// Writes the allocations made since the call when the program ends.
struct allocationCount {
  ~allocationCount() {
    const char* name = std::getenv("ZELTO_ALLOCATIONS_FILE");
    if (name == nullptr || !(armed.load() || mallocArmed.load())) return;
    if (std::FILE* out = std::fopen(name, "w")) {
      std::fprintf(out, "%ld\n", mallocArmed.load() ? mallocsMade.load() : madeSinceCall.load());
      std::fclose(out);
    }
  }
} writtenAtTheEnd;

// Whether this call of malloc or its kin fails.
bool mallocFailsNow() {
  if (!mallocArmed.load(std::memory_order_relaxed) || pthread_equal(pthread_self(), mainThread))
    return false;
  mallocsMade.fetch_add(1, std::memory_order_relaxed);
  if (mallocsUntilFailure.fetch_sub(1, std::memory_order_relaxed) != 0) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

// The C library's own allocator, under the names it keeps for those that
// take the place of malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

ZELTO_EXPORT void* malloc(std::size_t size) noexcept {
  return mallocFailsNow() ? nullptr : __libc_malloc(size);
}
ZELTO_EXPORT void* calloc(std::size_t count, std::size_t size) noexcept {
  return mallocFailsNow() ? nullptr : __libc_calloc(count, size);
}
ZELTO_EXPORT void* realloc(void* p, std::size_t size) noexcept {
  return mallocFailsNow() ? nullptr : __libc_realloc(p, size);
}
ZELTO_EXPORT void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return mallocFailsNow() ? nullptr : __libc_memalign(alignment, size);
}
ZELTO_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}
ZELTO_EXPORT int posix_memalign(void** p, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *p = block;
  return 0;
}

ZELTO_EXPORT std::int32_t failFrom(lxGraph*, eventListener*) { return arm(false); }
ZELTO_EXPORT std::int32_t failOne(lxGraph*, eventListener*) { return arm(true); }

#define ZELTO_REPLACED __attribute__((visibility("default")))

ZELTO_REPLACED void* operator new(std::size_t size) { return allocate(size, 0, false); }
ZELTO_REPLACED void* operator new[](std::size_t size) { return allocate(size, 0, false); }
ZELTO_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
ZELTO_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
ZELTO_REPLACED void* operator new(std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a), false);
}
ZELTO_REPLACED void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a), false);
}
ZELTO_REPLACED void* operator new(std::size_t size, std::align_val_t a,
                                  const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a), true);
}
ZELTO_REPLACED void* operator new[](std::size_t size, std::align_val_t a,
                                    const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a), true);
}
ZELTO_REPLACED void operator delete(void* p) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete[](void* p) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
ZELTO_REPLACED void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
ZELTO_REPLACED void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
ZELTO_REPLACED void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
ZELTO_REPLACED void operator delete[](void* p, std::align_val_t,
                                      const std::nothrow_t&) noexcept {
  std::free(p);
}
