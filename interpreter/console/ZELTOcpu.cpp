// The console program: loads an initial graph, runs one exported
// transformation unit on it on a worker thread while a spinner turns, lets a
// key press abort the run, and saves the terminal graph.
//
//   ZELTOcpu <initial graph> <module path>.<unit> <terminal graph>
//
// The exit status is 1 when the run took place (also when it stopped on a
// runtime error or was aborted) and 0 when it did not start or its result
// was not written.

#include "consoleRun.h"

#include <cstdio>

int main(int argc, char** argv) {
  // The three arguments are required; further ones are not used. Like all
  // of the program's output, the usage text goes to standard output.
  if (argc < 4) {
    std::fputs("Usage: ZELTOcpu <initial graph> <module path>.<unit> "
               "<terminal graph>\n"
               "  <initial graph>   graph file name without its extension\n"
               "  <module path>.<unit>  the exported transformation unit "
               "to run\n"
               "  <terminal graph>  file name of the resulting graph\n",
               stdout);
    std::fflush(stdout);
    return 0;
  }
  switch (consoleRun(argv[1], argv[2], argv[3], nullptr)) {
    case consoleRunEnd::aborted:
    case consoleRunEnd::done:
      return 1;
    default:
      return 0;
  }
}
