#include "viewPlacement.h"

#include "Vanonet.h"
#include "layoutFrame.h"
#include "lxAttribute.h"
#include "viewLayoutPlugin.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

const char* const viewEngines[] = {"dot", "neato", "fdp", "sfdp",
                                   "circo", "twopi", nullptr};

const char* const viewPinnedEngine = "nop2";

bool viewIsEngine(const std::string& name) {
  for (const char* const* e = viewEngines; *e; ++e)
    if (name == *e) return true;
  return false;
}

const char* viewDefaultEngine(std::size_t vertexCount) {
  return vertexCount <= viewDotMostVertices ? "dot" : "sfdp";
}

namespace {

// Gives every vertex without a "position" that is a vector one, on a square
// grid two units apart, row by row in list order: the layouts that only
// move positions then have one to move, and a vertex they do not reach
// stands apart. A "position" of another kind is replaced, so no layout makes
// attributes of its own: its code stays with the plug-in, which is unloaded
// before the graph is deleted.
void providePositions(Vanonet& graph) {
  const int count = graph.vertexCount();
  const int columns =
      std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
  lxList<VanonetVertex*>& vertices = graph.vertices();
  int i = 0;
  for (VanonetVertex** v = vertices.first(); v; v = vertices.next(), ++i) {
    if (findPosition(*v)) continue;
    (*v)->removeAttribute(positionName());
    vector<double> p(3);
    p[0] = 2.0 * (i % columns);
    p[1] = 2.0 * (i / columns);
    p[2] = 0.0;
    std::unique_ptr<lxVectorAttribute> position(
        new lxVectorAttribute(positionName(), p));
    if (!(*v)->addAttribute(position.get())) throw std::bad_alloc();
    position.release();
  }
}

}  // namespace

bool viewPlace(lxGraph* graph, viewPicture& picture, const std::string& layout,
               eventListener* listener, std::string& engine,
               std::string& failure) {
  Vanonet* directed = layoutTarget(graph);
  if (!directed) {
    failure = "Could not place the graph: it is no directed graph";
    return false;
  }
  if (layout.empty()) {
    viewTakePositions(*directed, picture);
    if (viewAllPlaced(picture)) {
      viewFitPositions(picture);
      engine = viewPinnedEngine;
    } else {
      for (viewVertex& v : picture.vertices) v.placed = false;
      engine = viewDefaultEngine(picture.vertices.size());
    }
    return true;
  }
  if (viewIsEngine(layout)) {
    for (viewVertex& v : picture.vertices) v.placed = false;
    engine = layout;
    return true;
  }
  viewLayoutPlugin plugin;
  if (!plugin.bind(layout, failure)) return false;
  providePositions(*directed);
  plugin.configure();
  plugin.completeLayout(graph, listener);
  viewTakePositions(*directed, picture);
  viewFitPositions(picture);
  engine = viewPinnedEngine;
  return true;
}
