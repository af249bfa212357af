#ifndef VIEW_GRAPHVIZ_H
#define VIEW_GRAPHVIZ_H

#include "viewPicture.h"

#include <string>

// Draws the picture through Graphviz's libraries: every vertex a node with
// its label and tooltip, every edge an arrow from its source to its target
// with its label and tooltip; the engine places what is not pinned
// (viewPinnedEngine draws the given positions as they are). format is one
// of Graphviz's output formats ("svg", "png", "pdf", "dot").
//
// Graphviz ends the process when it cannot have memory, so it works in a
// child process of its own, which hands the drawing back through a pipe:
// when it ends without one, the drawing fails and this process goes on.
// true with data holding the whole drawing; false with failure set to a
// line that says why (Graphviz's own message where it gave one). Memory that
// runs out in this program's code, here or in the child, throws
// std::bad_alloc; Graphviz's own shortage ends the child and gives false.
bool viewDraw(const viewPicture& picture, const std::string& engine,
              const std::string& format, std::string& data,
              std::string& failure);

// A text as Graphviz's labels take it: every backslash doubled, so that
// none starts one of its escapes ("\n", "\N" and the like) and the label
// shows the text as it is.
std::string viewGraphvizLabel(const std::string& text);

// A text as Graphviz's tooltips take it: every backslash written four
// times, since a tooltip passes through two rounds of those escapes before
// it reaches the SVG file.
std::string viewGraphvizTooltip(const std::string& text);

#endif
