#include "viewPicture.h"

#include "Vanonet.h"
#include "VanonetTextFormat.h"
#include "escapedText.h"
#include "layoutFrame.h"
#include "lxAttribute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace {

// Appends a real as the graph file writes it, through the writer's own
// number form; a value that has none (not finite) as the C library prints
// it. The number takes at most 400 characters, so the buffer, cleared
// before, never goes to a file and its text ends at its first zero byte.
void appendReal(std::string& text, double value) {
  char buffer[512] = {};
  vanonetText::textOutput out(-1, buffer, sizeof buffer - 1);
  if (vanonetText::appendReal(out, value)) {
    text += buffer;
    return;
  }
  char number[64];
  const int n = std::snprintf(number, sizeof number, "%g", value);
  text.append(number, static_cast<std::size_t>(std::max(n, 0)));
}

}  // namespace

std::string viewAttributeLines(lxElement& element) {
  std::string lines;
  lxList<lxAttribute*>& attributes = element.attributes();
  auto* saved = attributes.getCursor();
  for (lxAttribute** p = attributes.first(); p; p = attributes.next()) {
    const lxAttribute& a = **p;
    if (vanonetText::isHidden(a.name())) continue;
    std::string line(a.name().text() ? a.name().text() : "");
    line += " = ";
    switch (a.getType()) {
      case lxBooleanType:
        line += static_cast<const lxBooleanAttribute&>(a).value() == 1 ? "true" : "false";
        break;
      case lxIntegerType:
        line += std::to_string(static_cast<const lxIntegerAttribute&>(a).value());
        break;
      case lxRealType:
        appendReal(line, static_cast<const lxRealAttribute&>(a).value());
        break;
      case lxStringType: {
        const textString& value = static_cast<const lxStringAttribute&>(a).value();
        line += '"';
        if (value.length() > 0) line += value.text();
        line += '"';
        break;
      }
      case lxVectorType: {
        const vector<double>& v = static_cast<const lxVectorAttribute&>(a).value();
        line += '(';
        for (int i = 0; i < v.size(); ++i) {
          if (i > 0) line += ' ';
          appendReal(line, v[i]);
        }
        line += ')';
        break;
      }
      default:
        continue;
    }
    // Each line shown on its own, so a line feed inside a value stays "\n".
    if (!lines.empty()) lines += '\n';
    lines += escapedText(line);
  }
  attributes.setCursor(saved);
  return lines;
}

viewPicture viewPictureOf(Vanonet& graph) {
  viewPicture picture;
  lxList<VanonetVertex*>& vertices = graph.vertices();
  picture.vertices.reserve(static_cast<std::size_t>(graph.vertexCount()));
  std::unordered_map<const VanonetVertex*, std::size_t> index;
  index.reserve(static_cast<std::size_t>(graph.vertexCount()));
  for (VanonetVertex** v = vertices.first(); v; v = vertices.next()) {
    viewVertex shown;
    shown.label = escapedText(std::string((*v)->label().text() ? (*v)->label().text() : ""));
    shown.tooltip = viewAttributeLines(**v);
    index.emplace(*v, picture.vertices.size());
    picture.vertices.push_back(std::move(shown));
  }
  lxList<VanonetEdge*>& edges = graph.edges();
  picture.edges.reserve(static_cast<std::size_t>(graph.edgeCount()));
  for (VanonetEdge** e = edges.first(); e; e = edges.next()) {
    const auto source = index.find((*e)->source());
    const auto target = index.find((*e)->target());
    // An edge whose end is not a vertex of the graph is not drawn.
    if (source == index.end() || target == index.end()) continue;
    viewEdge shown;
    shown.source = source->second;
    shown.target = target->second;
    shown.label = escapedText(std::string((*e)->label().text() ? (*e)->label().text() : ""));
    shown.tooltip = viewAttributeLines(**e);
    picture.edges.push_back(std::move(shown));
  }
  return picture;
}

void viewTakePositions(Vanonet& graph, viewPicture& picture) {
  lxList<VanonetVertex*>& vertices = graph.vertices();
  std::size_t i = 0;
  for (VanonetVertex** v = vertices.first(); v && i < picture.vertices.size();
       v = vertices.next(), ++i) {
    viewVertex& shown = picture.vertices[i];
    const lxVectorAttribute* position = findPosition(*v);
    shown.placed = position != nullptr;
    if (!position) continue;
    shown.x = componentOf(position->value(), 0);
    shown.y = componentOf(position->value(), 1);
    // A coordinate that is not finite cannot be drawn.
    if (!std::isfinite(shown.x) || !std::isfinite(shown.y)) {
      shown.x = shown.y = 0.0;
    }
  }
}

bool viewAllPlaced(const viewPicture& picture) {
  for (const viewVertex& v : picture.vertices)
    if (!v.placed) return false;
  return true;
}

void viewFitPositions(viewPicture& picture) {
  // The median distance of a vertex to its nearest neighbour, over a sample
  // of at most 256 vertices spread over the list, each compared with all:
  // cheap for any size, and a layout's own spacing (a tree's levels, a
  // force layout's box) comes out.
  const std::size_t n = picture.vertices.size();
  std::vector<double> nearest;
  const std::size_t step = std::max<std::size_t>(1, n / 256);
  for (std::size_t i = 0; i < n; i += step) {
    const viewVertex& a = picture.vertices[i];
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const viewVertex& b = picture.vertices[j];
      const double d = std::hypot(a.x - b.x, a.y - b.y);
      if (d > 0.0 && d < best) best = d;
    }
    if (std::isfinite(best)) nearest.push_back(best);
  }
  // An inch and a half between neighbours, room for a node of a short
  // label; as many points per unit when nothing tells.
  constexpr double spacing = 108.0;
  double scale = spacing;
  if (!nearest.empty()) {
    std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2,
                     nearest.end());
    scale = spacing / nearest[nearest.size() / 2];
  }
  // A few vertices far from the others would make the picture immense: its
  // larger side is at most 200 times what a square of the vertices a
  // spacing apart takes (a path of up to 40,000 vertices in a line, a tree's
  // row of leaves, keep their spacing).
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const viewVertex& v = picture.vertices[i];
    if (i == 0 || v.x < left) left = v.x;
    if (i == 0 || v.x > right) right = v.x;
    if (i == 0 || v.y < bottom) bottom = v.y;
    if (i == 0 || v.y > top) top = v.y;
  }
  const double extent = std::max(right - left, top - bottom);
  const double largest = 200.0 * std::sqrt(static_cast<double>(n)) * spacing;
  if (extent * scale > largest) scale = largest / extent;
  for (viewVertex& v : picture.vertices) {
    v.x *= scale;
    v.y *= -scale;
  }
}
