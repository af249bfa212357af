// A library for "call" statements in the tests. Its functions take the graph
// and the listener; "Error" gives the text of the last failure.

#include "eventListener.h"
#include "lxGraph.h"
#include "textString.h"
#include "zeltoException.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
const char* lastError = "";
}

// Succeeds after clearing the graph and telling the listener (event 8001).
ZELTO_EXPORT std::int32_t clearGraph(lxGraph* graph, eventListener* listener) {
  if (graph) graph->clear();
  if (listener) listener->notify(8001, graph, nullptr, nullptr, nullptr);
  return 1;
}

// Fails with a text.
ZELTO_EXPORT std::int32_t refuse(lxGraph*, eventListener*) {
  lastError = "The graph is not to my liking";
  return 0;
}

// Fails without a text.
ZELTO_EXPORT std::int32_t refuseSilently(lxGraph*, eventListener*) {
  lastError = "";
  return 0;
}

// Throws a standard exception.
ZELTO_EXPORT std::int32_t throwStandard(lxGraph*, eventListener*) {
  throw std::runtime_error("out of cheese");
}

// Throws an interpreter exception from this library's own copy of the
// interpreter.
ZELTO_EXPORT std::int32_t throwInterpreterError(lxGraph*, eventListener*) {
  throw zeltoRuntimeException("zeltoCallLib", "thrown inside the library", nullptr);
}

// Runs out of memory.
ZELTO_EXPORT std::int32_t throwOutOfMemory(lxGraph*, eventListener*) {
  throw std::bad_alloc();
}

// Throws something that is no exception class at all.
ZELTO_EXPORT std::int32_t throwNumber(lxGraph*, eventListener*) { throw 42; }

// Saves the graph as "snapshot.graph" in the current directory; fails with a
// text when it is not written.
ZELTO_EXPORT std::int32_t snapshot(lxGraph* graph, eventListener*) {
  if (graph && graph->save(textString("snapshot.graph"))) return 1;
  lastError = "the snapshot could not be saved";
  return 0;
}

// A function whose exported name holds a dot: "nested.step".
ZELTO_EXPORT std::int32_t nestedStep(lxGraph*, eventListener* listener) __asm__("nested.step");
std::int32_t nestedStep(lxGraph*, eventListener* listener) {
  if (listener) listener->notify(8002, nullptr, nullptr, nullptr, nullptr);
  return 1;
}

ZELTO_EXPORT textString Error() { return textString(lastError); }
