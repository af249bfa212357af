// A library for "call" statements in the console tests: "call
// addresslimit.limit" limits the address space of the running program to what
// it has mapped at that moment and ZELTO_ADDRESS_ROOM more bytes, so that a
// test decides which of the program's next allocations memory runs out at.
// Built without the sanitizers, like the program that loads it.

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

// The program's mapped address space in bytes (VmSize), or 0.
unsigned long long mappedBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmSize:", 7) == 0) {
      kilobytes = std::strtoull(line + 7, nullptr, 10);
      break;
    }
  std::fclose(status);
  return kilobytes * 1024;
}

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

ZELTO_EXPORT textString Error() { return textString(error); }
