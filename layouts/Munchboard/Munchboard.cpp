// Munchboard: the layout of the pacman game. The pacman and the ghosts are
// kept on top of the places they stand on; nothing else moves.

#include "fixedLayout.h"
#include "pieceLayout.h"

const char layoutDescription[] =
    "A layout algorithm for the pacman game.\n"
    "The pacman and the ghost are always on topof their places.";

namespace {

// The piece labels, in the order they are tested.
const textString pieceLabels[] = {textString("Pacman"), textString("Ghost")};

}  // namespace

LAYOUT_EXPORT void lyCompleteLayout(lxGraph* graph, eventListener* listener) {
  layOutPieces(graph, listener, pieceLabels, 2);
}
