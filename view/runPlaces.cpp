/*
 * Places every vertex the recording ever had. It rebuilds them and their edges as one Vanonet,
 * runs viewPlace with the chosen layout, and maps the result back to element ids. When viewPlace
 * reports viewPinnedEngine, the picture's own coordinates are used; otherwise the engine is asked
 * for Graphviz's "plain" output, whose node lines are parsed. Edges keep the place (0, 0).
 */
#include "runPlaces.h"

#include "Vanonet.h"
#include "runRecorder.h"
#include "viewGraphviz.h"
#include "viewPicture.h"
#include "viewPlacement.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

namespace {

// The places Graphviz gives in its "plain" output: one line per node,
// "node NAME X Y ...", in inches with y growing upwards; the nodes are
// named v1, v2, ... in the picture's order.
bool readPlain(const std::string& plain, std::vector<runPagePlace>& byVertex) {
  std::string_view rest = plain;
  std::size_t found = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line need not end in a newline: when there is no '\n', the whole rest is taken as
    // the line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.starts_with("node v")) continue;
    line.remove_prefix(6);
    std::size_t number = 0;
    auto read = std::from_chars(line.data(), line.data() + line.size(), number);
    // Vertex numbers start at 1, so "node v3 ..." fills byVertex[2]. A 0, a number past the
    // vertices or an unreadable number fails the whole read.
    if (read.ec != std::errc() || number == 0 || number > byVertex.size()) return false;
    const char* p = read.ptr;
    const char* stop = line.data() + line.size();
    double xy[2];
    for (double& value : xy) {
      while (p < stop && *p == ' ') ++p;
      read = std::from_chars(p, stop, value);
      if (read.ec != std::errc()) return false;
      p = read.ptr;
    }
    // Inches become pixels at 72 per inch, and y is negated so that it grows downwards: (1.5, 2)
    // becomes (108, -144).
    byVertex[number - 1] = runPagePlace{xy[0] * 72.0, -xy[1] * 72.0};
    ++found;
  }
  // The read succeeds only when there are as many node lines as vertices.
  return found == byVertex.size();
}

}  // namespace

bool runPlaces(const runRecorder& recording, const std::string& layout,
               std::vector<runPagePlace>& places, std::string& failure) {
  const auto& elements = recording.elements();
  places.assign(elements.size(), runPagePlace{0, 0});
  try {
    // Every vertex and edge the run ever had, in one graph, with the labels
    // they were first seen with.
    std::unique_ptr<Vanonet> all(new Vanonet());
    std::vector<VanonetVertex*> vertexOf(elements.size(), nullptr);
    std::vector<std::size_t> vertexIds;
    // When an edge is reached, vertexOf holds only vertices whose ids are smaller than the edge's.
    // An edge with a negative end is left out.
    for (std::size_t id = 0; id < elements.size(); ++id) {
      const runRecorder::element& e = elements[id];
      if (e.edge) {
        if (e.source < 0 || e.target < 0) continue;
        VanonetEdge* made = all->addEdge(vertexOf[static_cast<std::size_t>(e.source)],
                                         vertexOf[static_cast<std::size_t>(e.target)]);
        // A null from addEdge or addVertex is treated as memory having run out.
        if (!made) throw std::bad_alloc();
        // The label comes from the element's first version, the one it was first seen with.
        made->setLabel(textString(e.versions.front().label.c_str()));
      } else {
        VanonetVertex* made = all->addVertex();
        if (!made) throw std::bad_alloc();
        made->setLabel(textString(e.versions.front().label.c_str()));
        vertexOf[id] = made;
        vertexIds.push_back(id);
      }
    }
    viewPicture picture = viewPictureOf(*all);
    std::string engine;
    if (!viewPlace(all.get(), picture, layout, nullptr, engine, failure)) return false;
    std::vector<runPagePlace> byVertex(vertexIds.size(), runPagePlace{0, 0});
    if (engine == viewPinnedEngine) {
      for (std::size_t k = 0; k < vertexIds.size(); ++k)
        byVertex[k] = runPagePlace{picture.vertices[k].x, -picture.vertices[k].y};
    } else if (!vertexIds.empty()) {
      std::string plain;
      if (!viewDraw(picture, engine, "plain", plain, failure)) return false;
      if (!readPlain(plain, byVertex)) {
        failure = "Could not read the places that Graphviz's " + engine + " gave";
        return false;
      }
    }
    // byVertex follows the order in which the vertices were added, and vertexIds maps that order
    // back to element ids.
    for (std::size_t k = 0; k < vertexIds.size(); ++k) places[vertexIds[k]] = byVertex[k];
    return true;
  } catch (const std::bad_alloc&) {
    failure = "Could not lay the run's graph out: memory ran out";
    return false;
  }
}
