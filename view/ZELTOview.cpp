// The program that lets a user see a graph: it reads the graph as ZELTOcpu
// reads its initial graph, places its vertices with a layout plug-in or one
// of Graphviz's engines and writes a picture (SVG, PNG, PDF) or the graph in
// Graphviz's language (DOT).
//
//   ZELTOview [--layout NAME] GRAPH OUT
//   ZELTOview --run MODULE.UNIT [--steps N] [--save TERMINAL] [--layout NAME]
//             GRAPH OUT.html
//   ZELTOview --list-layouts
//   ZELTOview --help
//
// The exit status is 0 when OUT was written (or the list or the help
// shown), 1 when it was not, 2 when the arguments were wrong. Messages go to
// standard error.

#include "Vanonet.h"
#include "escapedText.h"
#if ZELTO_VIEW_RUN
#include "runCommand.h"
#endif
#include "lxGraph.h"
#include "viewGraphSource.h"
#include "viewGraphviz.h"
#include "viewLayoutPlugin.h"
#include "viewOutputFile.h"
#include "viewPicture.h"
#include "viewPlacement.h"
#include "viewProgressBar.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "Usage: ZELTOview [--layout NAME] GRAPH OUT\n"
    "       ZELTOview --run MODULE.UNIT [--steps N] [--save TERMINAL]\n"
    "                 [--layout NAME] GRAPH OUT.html\n"
    "       ZELTOview --list-layouts\n"
    "  GRAPH  the graph file's name without its extension, found as ZELTOcpu\n"
    "         finds its initial graph (VanonetEXTGRAPH, zeltoGraphClasses)\n"
    "  OUT    the file to write; its extension chooses the format:\n"
    "         .svg, .png, .pdf (a picture) or .dot (Graphviz's language)\n"
    "  --layout NAME  a layout plug-in NAME.layout, found along zeltoLayouts\n"
    "         (';'-separated; without it, the program's folder), or one of\n"
    "         Graphviz's engines: dot, neato, fdp, sfdp, circo, twopi.\n"
    "         Without it the graph's own \"position\" attributes are drawn\n"
    "         when every vertex has one; otherwise dot lays out graphs of up\n"
    "         to 1000 vertices and sfdp larger ones.\n"
    "  Positions are vectors of three components: x and y are drawn,\n"
    "  scaled to fit, with y growing downwards.\n"
    "  Springweb's time grows with the square of the vertices; for a graph\n"
    "  that takes it a minute or more, it is said how long before it starts.\n"
    "  --run  runs the unit on GRAPH as ZELTOcpu runs it (the same lines on\n"
    "         standard output; --save writes the terminal graph as ZELTOcpu\n"
    "         does) and writes OUT.html, one page that plays the run back\n"
    "         step by step; it records the first N rule applications\n"
    "         (--steps, 10000 by default). --layout places every vertex the\n"
    "         run ever has, once.\n";

constexpr int written = 0;
constexpr int notWritten = 1;
constexpr int wrongArguments = 2;

void say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

int listLayouts() {
  for (const std::string& name : viewFoundLayouts()) {
    viewLayoutPlugin plugin;
    std::string failure;
    if (!plugin.bindFile(viewFindLayout(name), failure)) {
      say(failure);
      continue;
    }
    std::printf("%s\n", escapedText(name).c_str());
    // The description's lines, indented.
    std::string description(plugin.description());
    std::size_t start = 0;
    while (start <= description.size()) {
      std::size_t end = description.find('\n', start);
      if (end == std::string::npos) end = description.size();
      std::printf("    %s\n",
                  escapedText(description.substr(start, end - start)).c_str());
      start = end + 1;
    }
  }
  std::printf("Graphviz's engines:");
  for (const char* const* e = viewEngines; *e; ++e) std::printf(" %s", *e);
  std::printf("\n");
  return std::fflush(stdout) == 0 ? written : notWritten;
}

// Reads, places, draws and writes: 0 when OUT was written.
int drawGraph(const std::string& layout, const char* graphName,
              const std::string& outName) {
  const char* format = viewFormatOf(outName);
  if (!format) {
    say("Cannot write '" + escapedText(outName) +
        "': the file's extension must be " + viewFormatList);
    return notWritten;
  }
  if (!layout.empty() && !viewIsEngine(layout) && viewFindLayout(layout).empty()) {
    viewLayoutPlugin plugin;
    std::string failure;
    plugin.bind(layout, failure);
    say(failure);
    return notWritten;
  }
  std::string failure;
  // Deleted through its own destructor, while the handler is loaded.
  std::unique_ptr<lxGraph> graph(viewLoadGraph(graphName, failure));
  if (!graph) {
    say(failure);
    return notWritten;
  }
  std::string drawing;
  {
    viewPicture picture = viewPictureOf(*static_cast<Vanonet*>(graph.get()));
    viewProgressBar progress;
    std::string engine;
    if (!viewPlace(graph.get(), picture, layout, &progress, engine, failure)) {
      say(failure);
      return notWritten;
    }
    graph.reset();
    if (!viewDraw(picture, engine, format, drawing, failure)) {
      say(failure);
      return notWritten;
    }
  }
  if (!viewWriteFile(outName, drawing, failure)) {
    say("Could not write '" + escapedText(outName) + "': " + failure +
        "; an earlier file of that name is kept");
    return notWritten;
  }
  return written;
}

// Runs the program; memory that runs out anywhere throws std::bad_alloc.
int runProgram(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 &&
      (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(usage, stdout);
    return std::fflush(stdout) == 0 ? written : notWritten;
  }
  if (arguments.size() == 1 && arguments[0] == "--list-layouts")
    return listLayouts();
  if (!arguments.empty() && arguments[0] == "--run") {
#if ZELTO_VIEW_RUN
    return viewRunCommand(argc, argv, 1);
#else
    say("--run is not built into this ZELTOview: npm or its package cytoscape "
        "was not found when it was built");
    return wrongArguments;
#endif
  }
  std::string layout;
  std::size_t at = 0;
  if (arguments.size() == 4 && arguments[0] == "--layout") {
    layout = arguments[1];
    at = 2;
    if (layout.empty()) {
      say("The layout's name is empty");
      return wrongArguments;
    }
  }
  if (arguments.size() - at != 2 || arguments[at].rfind("--", 0) == 0) {
    std::fputs(usage, stderr);
    return wrongArguments;
  }
  return drawGraph(layout, argv[at + 1], arguments[at + 1]);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    // Said without memory; what was made on the way has been released, and
    // OUT was not touched, or its earlier file kept.
    std::fputs("ZELTOview: memory ran out; nothing was written\n", stderr);
    std::fflush(stderr);
    return notWritten;
  }
}
