#ifndef ZELTO_STATEMENT_H
#define ZELTO_STATEMENT_H

#include "lxTree.h"
#include "textString.h"
#include "zeltoDebugInfo.h"

#include <cstdint>

class eventListener;
class lxGraph;
class zeltoUnit;

// A statement of the module language. The statements of a body are chains
// linked through next; whoever holds a chain owns its statements and
// destroys them through the virtual destructor (the destructor of a
// statement does not follow next). Statements are made while a module is
// parsed and do not change afterwards: evaluation keeps no state in them,
// so the same statement may run again, also recursively.
class zeltoStatement {
public:
  // Kinds of statements.
  static constexpr std::int32_t callKind = 0;
  static constexpr std::int32_t applyKind = 1;
  static constexpr std::int32_t unitKind = 2;
  // An if or a while statement, and the parser's branch head of an if.
  static constexpr std::int32_t conditionalKind = 3;
  // The parser's branch head of a while.
  static constexpr std::int32_t whileHeadKind = 4;

  explicit zeltoStatement(std::int32_t kind);

  zeltoStatement(const zeltoStatement&) = delete;
  zeltoStatement& operator=(const zeltoStatement&) = delete;

  // The two virtual operations come in this order, evaluate first and the
  // destructor after it: a graph-class handler library calls a unit's
  // evaluation through this table.

  // Executes the statement on the graph, which it changes in place. unit is
  // the unit whose body holds the statement, carried by the runtime errors
  // it throws; listener (may be null) receives the trace events and is
  // passed on to rule applications and call functions; abortFlag is set to
  // 1 by another thread to stop the run. Returns nothing and fails by
  // throwing. A plain statement has no code: it throws the runtime error
  // "No code given".
  virtual void evaluate(lxGraph* graph, zeltoUnit* unit,
                        eventListener* listener, int* abortFlag);
  // Frees the trace records; a derived statement also frees what it owns.
  virtual ~zeltoStatement();

  void setNext(zeltoStatement* statement) { m_next = statement; }
  zeltoStatement* next() const { return m_next; }
  std::int32_t kind() const { return m_kind; }

  // Adds a trace record; records of one name may repeat.
  void addDebugInfo(const textString& name, int code, int line, int start,
                    int end, const textString& file);
  // With a listener, sends the first record of that name met from the root
  // of the record tree as event 4000; nothing without a listener (no lookup
  // is made then) or without such a record.
  void traceDebugInfo(const textString& name, eventListener* listener);
  void traceDebugInfo(const char* name, eventListener* listener);

  // Evaluates each statement of the chain in order, returning as soon as the
  // abort flag is set after a statement.
  static void evaluateChain(zeltoStatement* first, lxGraph* graph,
                            zeltoUnit* unit, eventListener* listener,
                            int* abortFlag);
  // Destroys every statement of the chain.
  static void deleteChain(zeltoStatement* first);

private:
  void sendDebugInfo(const textString& name, eventListener* listener);

  zeltoStatement* m_next;
  std::int32_t m_kind;
  lxTree<zeltoDebugInfo> m_debugInfo;
};

#endif
