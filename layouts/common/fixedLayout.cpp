/*
 * Supplies the shared entry points of a plug-in that has no settings; the incremental layout
 * simply runs the complete one.
 */
#include "fixedLayout.h"

LAYOUT_EXPORT void lyConfigure() {}

LAYOUT_EXPORT const char* lyDescription() { return layoutDescription; }

LAYOUT_EXPORT textString lyGraphType() { return textString("Vanonet"); }

LAYOUT_EXPORT void lyIncrementalLayout(lxGraph* graph, void* /*unused*/,
                                       eventListener* listener) {
  lyCompleteLayout(graph, listener);
}
