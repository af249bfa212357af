#ifndef RUN_PAGE_H
#define RUN_PAGE_H

#include <string>
#include <string_view>
#include <vector>

class runRecorder;

// What the page says of the run besides its recording.
struct runPageText {
  std::string unit;   // the unit as the command line names it
  std::string graph;  // the initial graph as the command line names it
  // The lines with which the run ended when it did not end well (a runtime
  // error, a violated condition, memory), else none.
  std::vector<std::string> report;
};

// A place on the page, for every vertex the run ever had.
struct runPagePlace {
  double x;
  double y;
};

// Writes the recorded run as one web page that plays it back and needs no
// other file: the drawing library and the page's script are in it, and the
// recording is in it as data, every text of the graph escaped for a script,
// so that no label or value can be read as markup or script. places holds
// the place of each element of the recording (only the vertices' are
// read). The page goes to a new file beside the named one, which replaces
// it only when all of it was written: true, or false when it could not be
// written whole (nothing of it is left then).
bool writeRunPage(const std::string& fileName, const runRecorder& recording,
                  const std::vector<runPagePlace>& places,
                  const runPageText& text);

// The pieces of the page put into the program when it was built: the page
// around the data, the page's own script and the drawing library.
struct runPagePieces {
  std::string_view page;
  std::string_view script;
  std::string_view library;
};
runPagePieces runPageBuiltIn();

#endif
