#ifndef VIEW_TEST_SUPPORT_H
#define VIEW_TEST_SUPPORT_H

// What the ZELTOview tests share: the program run as a child process with
// the handler and plug-ins of the build, and the pictures it writes read
// back (SVG with libxml2, PNG with libpng, DOT with Graphviz).

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace viewTest {

// What a run of the program left behind.
struct result {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs ZELTOview with the arguments in the directory, with
// zeltoGraphClasses naming the build's handler, VanonetEXTGRAPH "graph" and
// zeltoLayouts unset, then the given variables set (an empty value unsets
// one). before runs in the child just before the program starts.
result run(const std::vector<std::string>& arguments, const std::string& directory,
           const std::map<std::string, std::string>& variables = {},
           const std::function<void()>& before = {});
// The same with another program (its path), such as ZELTOcpu.
result runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory,
                  const std::map<std::string, std::string>& variables = {},
                  const std::function<void()>& before = {});

// One node or edge of an SVG picture as Graphviz writes it.
struct element {
  std::string title;    // the node's name, or "tail->head" for an edge
  std::string label;    // the texts of its text elements, joined by "|"
  std::string tooltip;  // the title of its link, or empty
  double x = 0.0;       // a node's centre (its ellipse)
  double y = 0.0;
};

struct picture {
  bool wellFormed = false;
  std::vector<element> nodes;
  std::vector<element> edges;
};

// Reads the SVG text with libxml2.
picture readSvg(const std::string& text);

// The PNG's size and whether any pixel differs from the first; false when
// it cannot be read.
bool readPng(const std::string& file, int& width, int& height, bool& varied);

// Reads the DOT text with Graphviz and draws it as SVG, placed as the
// positions in it say (as `neato -n2`): what Graphviz shows of it. Empty
// when Graphviz cannot read it.
std::string dotAsSvg(const std::string& text);

std::string readFile(const std::string& file);
void writeFile(const std::string& file, const std::string& text);

}  // namespace viewTest

#endif
