/*
 * Moves each labelled piece onto the place its first out-edge leads to, by copying that place's
 * position and lifting it 2.5 in y.
 */
#include "pieceLayout.h"

#include "layoutFrame.h"

namespace {

int isPiece(const VanonetVertex* v, const textString* pieces, int count) {
  for (int i = 0; i < count; ++i)
    if (v->label() == pieces[i]) return 1;
  return 0;
}

}  // namespace

void layOutPieces(lxGraph* graph, eventListener* listener,
                  const textString* pieces, int count) {
  Vanonet* g = layoutTarget(graph);
  if (!g) return;

  lxList<VanonetVertex*>& vertices = g->vertices();
  for (VanonetVertex** pv = vertices.first(); pv; pv = vertices.next()) {
    VanonetVertex* v = *pv;
    if (!isPiece(v, pieces, count)) continue;
    lxVectorAttribute* a = findPosition(v);
    if (!a) return;
    VanonetEdge** firstOut = v->outEdges().first();
    if (!firstOut) return;
    lxVectorAttribute* b = findPosition((*firstOut)->target());
    if (!b) return;
    vector<double>& piece = a->value();
    piece = b->value();
    // The copied position may have fewer than two components; padding with zeros makes component 1
    // exist before the lift, so a place at {4} gives the piece {4, 2.5}.
    provideComponents(piece, 2);
    piece[1] = piece[1] + 2.5;
  }
  layoutNotify(listener, layoutFinished, graph);
}
