// A library for "call" statements in the tests that lacks the "Error"
// function.

#include <cstdint>

class eventListener;
class lxGraph;

extern "C" __attribute__((visibility("default"))) std::int32_t succeed(lxGraph*, eventListener*) {
  return 1;
}
