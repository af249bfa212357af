#ifndef ZELTO_CPU_H
#define ZELTO_CPU_H

#include "textString.h"
#include "zeltoThread.h"

#include <atomic>
#include <string_view>

class eventListener;
class lxGraph;
class zeltoUnit;

// The program runner ("the ZELTO CPU"): runs one transformation unit on a
// graph on a worker thread of its own and reports the run on zeltoMessages.
//
// The owner and the worker share two flags without a lock. running is 1
// from the start of a run until the worker has finished it; the worker
// clears it as its last act, with release order, so an owner that reads 0
// finds the graph as the worker left it. abortRequested is set by
// abortProgram(); its address is the abort flag of every statement of the
// run, which reads it atomically. announced is 0 from the start of a run
// until the worker has written its "RUNNING '" line (or has ended without
// it); waitForStart() waits on it. The graph, the unit and the listener are
// touched only by the worker while running is 1.
class zeltoCPU : public zeltoThread {
public:
  zeltoCPU();
  // Requests an abort of a run still in progress and waits for the worker to
  // end before the runner is gone.
  ~zeltoCPU();

  // Looks up the exported unit named by the qualified name (module path,
  // ".", unit name, of any graph class) in zeltoGlobalEnvironment and starts
  // it on the graph. With quiet 0 the banner comes first. 1 when the worker
  // was started; 0 when a run is in progress ("There is currently a program
  // running!"), when there is no such unit (the environment and the module
  // parser report why) or when the thread cannot be made ("Could not create
  // the thread for the ZELTO CPU").
  int startProgram(const textString& name, lxGraph* graph,
                   eventListener* listener, int quiet);
  // The same with the unit given directly; a null unit gives 0 without a
  // message.
  int startUnit(zeltoUnit* unit, lxGraph* graph, eventListener* listener,
                int quiet);

  // The worker's work: runs the unit once, reports it, then clears running
  // and ends the thread.
  void run() override;

  // Requests an abort and returns once the worker has finished; at once when
  // no run is in progress (the flag stays set until the next start).
  void abortProgram();

  // The running flag: 1 while a run is in progress, else 0.
  int isRunning() const;

  // Returns once the run started last has written its "RUNNING '" line, or
  // has ended without it; at once when no run was started. What the owner
  // writes after it follows that line, however late the worker starts.
  void waitForStart() const;

private:
  // Banner and the test for a run in progress; 1 when a start may go on.
  int mayStart(int quiet);
  // Stores the run's objects, clears the abort flag and starts the worker.
  int launch(zeltoUnit* unit, lxGraph* graph, eventListener* listener);
  // Runs the unit and writes the lines of its end or of its failure. Memory
  // kept from the start of the run is given back before those lines are
  // made, and a line that the failure cut short is ended first. Each line of
  // a failure's report is written once: one that cannot have its memory is
  // written, with those after it, without any.
  void runUnit();
  // Sets announced and wakes an owner in waitForStart().
  void announce();
  // The last way out when the lines of a run that ended without a failure
  // could not be made for want of memory: the line caught and the line of
  // the started unit, written with no memory at all.
  void reportWithoutMemory(std::string_view caught) noexcept;

  // A plain int, as the statements receive it by address; every access goes
  // through std::atomic_ref.
  alignas(std::atomic_ref<int>::required_alignment) int m_abortRequested;
  zeltoUnit* m_unit;
  lxGraph* m_graph;
  eventListener* m_listener;
  std::atomic<int> m_running;
  std::atomic<int> m_announced;
};

#endif
