// A library for "call" statements in the console program's tests: a unit
// that calls "linger" runs for a while, so the spinner turns.

#include <chrono>
#include <cstdint>
#include <thread>

#include "textString.h"

class eventListener;
class lxGraph;

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

// Succeeds after 350 ms.
ZELTO_EXPORT std::int32_t linger(lxGraph*, eventListener*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  return 1;
}

ZELTO_EXPORT textString Error() { return textString(); }
