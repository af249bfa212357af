#ifndef CONSOLE_RUN_H
#define CONSOLE_RUN_H

class eventListener;
class lxGraph;

// How a console run ended.
enum class consoleRunEnd {
  notLoaded,   // the initial graph was not loaded
  notStarted,  // the program was not started
  aborted,     // a key press aborted the run; nothing was saved
  notSaved,    // the unit ran, but the terminal graph was not written
  done         // the unit ran (also to a runtime error or a violated
               // condition) and the terminal graph, when asked for, was
               // written
};

// What a console run hands to its caller: the initial graph once it is
// loaded, before the unit starts, for which the caller gives the listener
// of the run (or none); and the graph as the run left it, before it is
// released, after the save (not when the run did not start). Both are
// called on the main thread.
class consoleRunWatcher {
 public:
  virtual eventListener* runStarts(lxGraph* graph) = 0;
  virtual void runEnded(lxGraph* graph, consoleRunEnd end) = 0;

 protected:
  ~consoleRunWatcher() = default;
};

// The console program's run: writes the banner, loads the initial graph
// (its name without the extension), starts the exported unit (module path
// and unit name joined by a dot) on a worker thread with the listener (or
// none), turns the spinner until the run ends, aborts it when a key is
// pressed, and saves the terminal graph to the file terminal, each step
// with the console program's lines. With terminal null the graph is not
// saved and no saving line is written. Without a watcher the unit runs
// without a listener.
consoleRunEnd consoleRun(const char* graphName, const char* unitName,
                         const char* terminal, consoleRunWatcher* watcher);

#endif
