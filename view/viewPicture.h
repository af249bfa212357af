#ifndef VIEW_PICTURE_H
#define VIEW_PICTURE_H

#include <cstddef>
#include <string>
#include <vector>

class Vanonet;

// What is drawn of a graph, in the order of its vertex and edge lists. The
// texts are shown as messages show text from outside (escapedText): control
// bytes and bytes that are not UTF-8 as "\n", "\t", "\xNN" and so on, so
// every text is UTF-8 without control bytes.
struct viewVertex {
  std::string label;
  // The vertex's attributes, one "name = value" line each, as the graph file
  // writes them, joined by line feeds.
  std::string tooltip;
  // The position: x and y of the "position" attribute, or in points once
  // fitted (see viewFitPositions).
  double x = 0.0;
  double y = 0.0;
  bool placed = false;
};

struct viewEdge {
  std::size_t source = 0;  // indexes into the vertices
  std::size_t target = 0;
  std::string label;
  std::string tooltip;
};

struct viewPicture {
  std::vector<viewVertex> vertices;
  std::vector<viewEdge> edges;
};

// The picture of the graph's vertices and edges with their texts, no vertex
// placed. Throws std::bad_alloc.
viewPicture viewPictureOf(Vanonet& graph);

// The attribute lines of one element, as the tooltips hold them.
class lxElement;
std::string viewAttributeLines(lxElement& element);

// Takes x and y of every vertex's "position" (a vector of reals) into the
// picture; a vertex without one is left unplaced.
void viewTakePositions(Vanonet& graph, viewPicture& picture);

// Whether every vertex of the picture is placed (true for none).
bool viewAllPlaced(const viewPicture& picture);

// Scales the placed positions into points, the same factor for x and y, so
// that vertices lie about an inch and a half from their nearest neighbour
// (less where a few vertices lie so far from the others that the picture's
// larger side would exceed 200 times the side of a square of the vertices
// that far apart), and turns y over: a layout's y grows downwards,
// Graphviz's upwards.
void viewFitPositions(viewPicture& picture);

#endif
