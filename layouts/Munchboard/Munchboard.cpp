// Munchboard: the layout of the pacman game. The pacman and the ghosts are
// kept on top of the places they stand on; nothing else moves.

#include "layoutFrame.h"
#include "pieceLayout.h"

namespace {

const char description[] =
    "A layout algorithm for the pacman game.\n"
    "The pacman and the ghost are always on topof their places.";

// The piece labels, in the order they are tested.
const textString pieceLabels[] = {textString("Pacman"), textString("Ghost")};

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  layOutPieces(graph, listener, pieceLabels, 2);
}

LAYOUT_EXPORT void lyConfigure() {}

LAYOUT_EXPORT const char* lyDescription() { return description; }

LAYOUT_EXPORT textString lyGraphType() { return textString("Vanonet"); }

// The same complete layout; the second argument is not read.
LAYOUT_EXPORT void lyIncrementalLayout(lxGraph* graph, void* /*unused*/,
                                       eventListener* listener) {
  lyCompleteLayout(graph, listener);
}
