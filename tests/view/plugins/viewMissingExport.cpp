// A layout plug-in for the tests that exports four of the five entry
// points: lyIncrementalLayout is missing.

#include "textString.h"

class eventListener;
class lxGraph;

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

TEST_EXPORT void lyCompleteLayout(lxGraph*, eventListener*) {}
TEST_EXPORT void lyConfigure() {}
TEST_EXPORT const char* lyDescription() { return "Missing an entry point"; }
TEST_EXPORT textString lyGraphType() { return textString("Vanonet"); }
