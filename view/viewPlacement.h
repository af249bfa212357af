#ifndef VIEW_PLACEMENT_H
#define VIEW_PLACEMENT_H

#include "viewPicture.h"

#include <cstddef>
#include <string>

class lxGraph;
class eventListener;

// Graphviz's own layout engines that may be named instead of a plug-in.
extern const char* const viewEngines[];  // null-terminated
bool viewIsEngine(const std::string& name);

// The engine that places a graph none of whose layouts was asked for and
// whose vertices do not all have a position: "dot" up to
// viewDotMostVertices vertices, "sfdp" above.
constexpr std::size_t viewDotMostVertices = 1000;
const char* viewDefaultEngine(std::size_t vertexCount);

// The engine that draws positions that are all given, pinned as
// `neato -n2` pins them.
extern const char* const viewPinnedEngine;

// Places the vertices of the graph for the picture and tells which Graphviz
// engine draws it:
// - layout empty: the graph's own positions, pinned, when every vertex has
//   one; else the engine viewDefaultEngine chooses;
// - layout one of viewEngines: that engine places every vertex;
// - else the plug-in of that name: every vertex without a "position" first
//   gets one (on a grid), then lyConfigure and lyCompleteLayout with the
//   listener, and the positions it leaves are pinned.
// Pinned positions are fitted (viewFitPositions). false with failure set
// when the graph is no directed graph or the plug-in cannot be bound
// (nothing is changed then). Memory that runs out throws std::bad_alloc;
// the graph may then hold positions given for the plug-in, and no plug-in
// stays loaded. The graph is the directed graph the handler made.
bool viewPlace(lxGraph* graph, viewPicture& picture, const std::string& layout,
               eventListener* listener, std::string& engine,
               std::string& failure);

#endif
