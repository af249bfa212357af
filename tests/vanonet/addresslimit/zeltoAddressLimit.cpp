// A library for "call" statements in the console tests on memory: "call
// addresslimit.limit" limits the address space of the running program to what
// it has mapped at that moment and ZELTO_ADDRESS_ROOM more bytes, so that a
// test decides which of the program's next allocations memory runs out at;
// "call addresslimit.peak" writes the program's peak resident memory so far,
// in KiB, to the file named by ZELTO_PEAK_FILE. Built without the
// sanitizers, like the program that loads it.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
