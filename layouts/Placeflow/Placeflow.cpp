// Placeflow: the layout of Petri nets. The tokens are kept on top of their
// places; nothing else moves.

#include "fixedLayout.h"
#include "pieceLayout.h"

const char layoutDescription[] =
    "A layout algorithm for petri networks.\n"
    "The token are kept on top of their corresponding places.";

namespace {

// The piece labels, in the order they are tested.
const textString pieceLabels[] = {textString("token")};

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  layOutPieces(graph, listener, pieceLabels, 1);
}
