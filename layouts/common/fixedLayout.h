#ifndef FIXED_LAYOUT_H
#define FIXED_LAYOUT_H

// The entry points of a plug-in without settings (fixedLayout.cpp):
// lyConfigure does nothing, lyDescription gives layoutDescription,
// lyGraphType gives "Vanonet", and lyIncrementalLayout runs the complete
// layout (its second argument is not read). Such a plug-in defines only its
// description and lyCompleteLayout.

#include "layoutFrame.h"

// The plug-in's description, defined by the plug-in.
extern const char layoutDescription[];

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener);
LAYOUT_EXPORT void lyConfigure();
LAYOUT_EXPORT const char* lyDescription();
LAYOUT_EXPORT textString lyGraphType();
LAYOUT_EXPORT void lyIncrementalLayout(lxGraph* graph, void* unused,
                                       eventListener* listener);

#endif
