#ifndef PIECE_LAYOUT_H
#define PIECE_LAYOUT_H

// The layout of the piece plug-ins: pieces stand on top of their places. A
// piece is a vertex whose label equals one of the plug-in's piece labels
// (case matters); the place it stands on is the target of its first out-edge.

#include "eventListener.h"
#include "lxGraph.h"
#include "textString.h"

// Puts every piece, in vertex-list order, at the position of its place raised
// by 2.5 in y; pieces is an array of count labels, tested in that order.
// The walk stops at the first piece that has no "position", no out-edge or a
// place without "position": the pieces before it keep their new positions
// and no event is sent. When the walk reaches the end, 6002 is sent to the
// listener. A null graph or one of another class is left alone.
void layOutPieces(lxGraph* graph, eventListener* listener,
                  const textString* pieces, int count);

#endif
