#include "consoleRun.h"

#include "consoleKeyboard.h"
#include "escapedText.h"
#include "lxGraph.h"
#include "textString.h"
#include "zeltoCPU.h"
#include "zeltoEnvironment.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Writes text without an end of line and shows it at once.
void progress(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Writes a whole line and shows it at once.
void line(const char* text) {
  std::FILE* out = stdout;
  flockfile(out);
  std::fputs(text, out);
  std::fputc('\n', out);
  std::fflush(out);
  funlockfile(out);
}

// Writes a name from the command line as a message shows it, without an
// end of line: piece by piece, with no memory of its own, so that it is
// written whatever memory is left.
void shownName(const char* name) {
  writeEscapedText(
      std::string_view(name),
      [](void*, const char* piece, std::size_t length) {
        std::fwrite(piece, 1, length, stdout);
      },
      nullptr);
}

const char spinner[4] = {'|', '/', '-', '\\'};

// The environment reports the failures it knows of and answers null or 0;
// code of a handler library (reading the graph, compiling conditions while
// the module is parsed, writing the graph) may still throw. Such an
// exception counts as the same failure, so the program ends in order.
lxGraph* loadGraph(const char* name) {
  try {
    return zeltoGlobalEnvironment.loadGraph(name, "Vanonet");
  } catch (...) {
    return nullptr;
  }
}

int startProgram(zeltoCPU& cpu, const char* name, lxGraph* graph,
                 eventListener* listener) {
  try {
    return cpu.startProgram(name, graph, listener, 1);
  } catch (...) {
    return 0;
  }
}

int saveGraph(lxGraph* graph, const char* fileName) {
  try {
    return zeltoGlobalEnvironment.saveGraph(graph, fileName);
  } catch (...) {
    return 0;
  }
}

// Room for the save, taken when the run starts and given back when the
// run is over, before the terminal graph is saved: when memory ran out
// during the run, what the save needs besides the text (which goes to the
// file through a buffer of fixed size) can still be had. Held through a
// volatile pointer, so that the allocation is made and kept as written.
constexpr std::size_t saveReserveBytes = std::size_t{4} << 20;
char* volatile saveReserve = nullptr;

void tell(consoleRunWatcher* watcher, lxGraph* graph, consoleRunEnd end) {
  if (watcher) watcher->runEnded(graph, end);
}

}  // namespace

consoleRunEnd consoleRun(const char* graphName, const char* unitName,
                         const char* terminal, consoleRunWatcher* watcher) {
  // Keys typed from now on count, also those typed while the program loads.
  consoleKeyboardOpen();

  zeltoCPU cpu;
  saveReserve = new (std::nothrow) char[saveReserveBytes];

  line("ZELTOcpu - A interpreter for ZELTO");
  line("");

  progress("Loading initial graph '");
  shownName(graphName);
  progress("'...");
  lxGraph* graph = loadGraph(graphName);
  if (!graph) {
    line("failed!!!");
    return consoleRunEnd::notLoaded;
  }
  line("ok.");

  eventListener* listener = watcher ? watcher->runStarts(graph) : nullptr;
  if (startProgram(cpu, unitName, graph, listener) == 0) {
    std::FILE* out = stdout;
    flockfile(out);
    std::fputs("Could not load program '", out);
    shownName(unitName);
    std::fputs("' failed!!!\n", out);
    std::fflush(out);
    funlockfile(out);
    // The graph was made by a handler library that is still loaded.
    delete graph;
    return consoleRunEnd::notStarted;
  }

  // The spinner turns below the worker's "RUNNING '" line: its first
  // character waits for that line, not for a time, so the output keeps its
  // order however late the worker gets a processor.
  cpu.waitForStart();
  int index = 0;
  for (;;) {
    if (consoleKeyPressed()) break;
    if (!cpu.isRunning()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::FILE* out = stdout;
    flockfile(out);
    std::fputc(spinner[index], out);
    std::fputc('\r', out);
    std::fflush(out);
    funlockfile(out);
    index = (index + 1) % 4;
  }

  if (cpu.isRunning()) {
    line("Aborting execution...");
    cpu.abortProgram();
    // The graph is not saved. It is released while its handler library is
    // still loaded; then the process ends normally, so the environment
    // unloads the handler libraries and the terminal is restored.
    tell(watcher, graph, consoleRunEnd::aborted);
    delete graph;
    return consoleRunEnd::aborted;
  }

  // No key counts any more. The terminal gets its settings back now, and
  // the terminating signals their default dispositions, under which the
  // graph writer removes its new file when such a signal ends the program
  // during the save. Nothing runs any more that the reserve is kept from.
  consoleKeyboardClose();
  delete[] saveReserve;
  saveReserve = nullptr;

  if (terminal) {
    progress("Saving terminal graph '");
    shownName(terminal);
    progress("'...");
    if (saveGraph(graph, terminal) == 0) {
      line("failed!!!");
      tell(watcher, graph, consoleRunEnd::notSaved);
      delete graph;
      return consoleRunEnd::notSaved;
    }
    line("ok.");
  }
  tell(watcher, graph, consoleRunEnd::done);
  delete graph;
  line("");
  line("READY.");
  line(":-)");
  return consoleRunEnd::done;
}
