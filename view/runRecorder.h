#ifndef RUN_RECORDER_H
#define RUN_RECORDER_H

#include "eventListener.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Vanonet;
class lxElement;
class lxGraph;
class lxMorphism;
class lxRule;
class zeltoDebugInfo;

// Records a run of a unit on a directed graph, rule application by rule
// application, as the changes each one makes: the elements it deletes and
// adds and the labels and attributes it changes, with the elements of its
// match, the rule, the unit and the statement. It listens to the run (events
// 2000, 2001, 2002 and 4000) and never keeps a copy of the graph: what it
// holds grows with the changes.
//
// Every vertex and edge the run ever has gets a number of its own, its
// identity, in the order they are first seen. While the recording goes on,
// the recorder keeps the identity of each element of the graph by the
// element's address: an element keeps its address until it is deleted, and
// the recorder forgets the addresses of the elements an application deletes
// before it looks for those it adds, so that a new element made at the
// address of a deleted one is a new element.
//
// The recording stops after the step limit, or when the graph changed, or
// may have changed, outside a rule application (a library that a call
// statement runs gets the graph), or when memory runs out; the run goes on. A stop for memory passes
// std::bad_alloc on to the run, which ends as any run that runs out of
// memory ends. Once the run is over, finish() takes the terminal graph as
// one more frame when the recording stopped before the run's end.
class runRecorder : public eventListener {
 public:
  // Why the recording ended before the run did.
  enum class stop { none, stepLimit, outsideChange, memory };

  // One version of an element's label and attributes, from the step that
  // gave it (0 for the initial graph) on. Attributes as "name = value".
  struct version {
    std::int32_t step;
    std::string label;
    std::vector<std::string> attributes;
  };
  struct element {
    bool edge;
    std::int32_t source;  // identities of an edge's ends; -1 for a vertex
    std::int32_t target;
    std::int32_t born;    // the step that added it; 0 for the initial graph
    std::int32_t died;    // the step that deleted it; -1 while it lives
    std::vector<version> versions;
  };
  // Where a rule application comes from: the unit and the statement (the
  // trace record of the rule target: its line and module file).
  struct origin {
    std::string unit;
    std::string rule;
    std::int32_t line;
    std::string file;
  };
  struct step {
    std::string rule;
    std::int32_t origin;  // index into origins(), or -1 when not traced
    std::vector<std::int32_t> matched;
    std::vector<std::int32_t> deleted;
    std::vector<std::int32_t> added;
    std::vector<std::int32_t> changed;
    std::int32_t vertices;
    std::int32_t edges;
  };

  // Records at most stepLimit applications of the run of the unit named
  // topUnit (its name as the module declares it).
  runRecorder(std::size_t stepLimit, std::string topUnit);
  runRecorder(const runRecorder&) = delete;
  runRecorder& operator=(const runRecorder&) = delete;
  virtual ~runRecorder();

  // Takes the initial graph, before the run starts (std::bad_alloc when
  // memory runs out). A graph of another class than "Vanonet" is not
  // recorded: recording() says so.
  void begin(lxGraph* graph);
  void notify(int code, void* p1, void* p2, void* p3, void* p4) override;
  // Once the run is over: when the recording stopped before the run's end,
  // the terminal graph becomes the last frame, its elements new ones. 0
  // when memory runs out for it (the recording is then as it was).
  int finish(lxGraph* graph);

  bool recording() const { return m_graph != nullptr || m_begun; }
  const std::vector<element>& elements() const { return m_elements; }
  const std::vector<step>& steps() const { return m_steps; }
  const std::vector<origin>& origins() const { return m_origins; }
  // The rule applications of the whole run, recorded or not.
  std::uint64_t applications() const { return m_applications; }
  stop stoppedBy() const { return m_stop; }
  // The number of recorded applications when the recording stopped.
  std::size_t stoppedAfter() const { return m_stoppedAfter; }
  // Whether the last step is the terminal graph taken by finish().
  bool endsWithTerminalFrame() const { return m_terminalFrame; }
  std::int32_t initialVertices() const { return m_initialVertices; }
  std::int32_t initialEdges() const { return m_initialEdges; }

  // The text of an attribute as the page shows it: "name = value".
  static std::string attributeText(const void* attribute);

 private:
  // An element of the occurrence that the application keeps, with its
  // label and attributes as they were before the rewrite.
  struct kept {
    const lxElement* object;
    std::int32_t id;
  };
  void ruleMatched(void* ruleObject, lxMorphism* match);
  void ruleExecuted(void* ruleObject);
  void traced(const zeltoDebugInfo* record);
  // Starts an application whose occurrence is not known (an empty
  // left-hand side).
  void beginApplication();
  void stopRecording(stop why);
  std::int32_t identify(const void* object, bool edge, std::int32_t source,
                        std::int32_t target, std::int32_t born);
  version versionOf(lxElement* object, std::int32_t step);
  std::int32_t idOf(const void* object) const;

  std::size_t m_stepLimit;
  std::string m_topUnit;
  Vanonet* m_graph = nullptr;
  bool m_begun = false;
  std::vector<element> m_elements;
  std::vector<step> m_steps;
  std::vector<origin> m_origins;
  std::unordered_map<const void*, std::int32_t> m_live;
  std::int32_t m_liveVertices = 0;
  std::int32_t m_liveEdges = 0;
  std::int32_t m_initialVertices = 0;
  std::int32_t m_initialEdges = 0;

  // The application in progress, between its events.
  bool m_pending = false;
  step m_current;
  std::vector<const void*> m_deletedObjects;
  std::int32_t m_deletedVertices = 0;
  std::vector<kept> m_kept;
  std::vector<version> m_keptBefore;
  std::int32_t m_verticesBefore = 0;
  std::int32_t m_edgesBefore = 0;

  // What the trace records tell: the unit target named last, the units by
  // the place of their name in the module's text (file, start, end), and
  // the origin of each rule target's record.
  std::string m_nextUnit;
  struct unitText {
    std::string file;
    std::int32_t start;
    std::int32_t end;
    std::string name;
  };
  std::vector<unitText> m_units;
  std::unordered_map<const zeltoDebugInfo*, std::int32_t> m_originOf;
  std::int32_t m_origin = -1;

  bool m_callRan = false;
  std::uint64_t m_applications = 0;
  stop m_stop = stop::none;
  std::size_t m_stoppedAfter = 0;
  bool m_terminalFrame = false;
};

#endif
