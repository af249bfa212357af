// The graph class "Bare" of the tests: a library that loads as a graph-class
// handler but exports none of the handler functions.

#define BARE_EXPORT extern "C" __attribute__((visibility("default")))

BARE_EXPORT int bareGraphClassVersion() { return 1; }
