// Placeflow: the layout of Petri nets. The tokens are kept on top of their
// places; nothing else moves.

#include "layoutFrame.h"
#include "pieceLayout.h"

namespace {

const char description[] =
    "A layout algorithm for petri networks.\n"
    "The token are kept on top of their corresponding places.";

// The piece labels, in the order they are tested.
const textString pieceLabels[] = {textString("token")};

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  layOutPieces(graph, listener, pieceLabels, 1);
}

LAYOUT_EXPORT void lyConfigure() {}

LAYOUT_EXPORT const char* lyDescription() { return description; }

LAYOUT_EXPORT textString lyGraphType() { return textString("Vanonet"); }

// The same complete layout; the second argument is not read.
LAYOUT_EXPORT void lyIncrementalLayout(lxGraph* graph, void* /*unused*/,
                                       eventListener* listener) {
  lyCompleteLayout(graph, listener);
}
