// A layout plug-in for the tests with all five entry points that lays out
// graphs of the class "Other".

#include "textString.h"

class eventListener;
class lxGraph;

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

TEST_EXPORT void lyCompleteLayout(lxGraph*, eventListener*) {}
TEST_EXPORT void lyConfigure() {}
TEST_EXPORT const char* lyDescription() { return "Another graph class"; }
TEST_EXPORT textString lyGraphType() { return textString("Other"); }
TEST_EXPORT void lyIncrementalLayout(lxGraph*, void*, eventListener*) {}
