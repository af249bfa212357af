/*
 * Implements the base statement: a plain statement throws when run, trace records are kept in a
 * tree by name and sent to a listener on request, and two static helpers run or free a chain
 * linked through next.
 */
#include "zeltoStatement.h"

#include "eventListener.h"
#include "zeltoAbortFlag.h"
#include "zeltoException.h"

zeltoStatement::zeltoStatement(std::int32_t kind)
    : m_next(nullptr), m_kind(kind) {}

zeltoStatement::~zeltoStatement() = default;

void zeltoStatement::evaluate(lxGraph* graph, zeltoUnit* unit,
                              eventListener* listener, int* abortFlag) {
  (void)graph;
  (void)listener;
  (void)abortFlag;
  throw zeltoRuntimeException("zeltoEvaluate", "No code given", unit);
}

void zeltoStatement::addDebugInfo(const textString& name, int code, int line,
                                  int start, int end, const textString& file) {
  m_debugInfo.insert(zeltoDebugInfo(name, code, line, start, end, file), 1);
}

void zeltoStatement::traceDebugInfo(const textString& name,
                                    eventListener* listener) {
  if (listener) sendDebugInfo(name, listener);
}

void zeltoStatement::traceDebugInfo(const char* name,
                                    eventListener* listener) {
  if (listener) sendDebugInfo(textString(name), listener);
}

void zeltoStatement::sendDebugInfo(const textString& name,
                                   eventListener* listener) {
  zeltoDebugInfo* record =
      m_debugInfo.find(name);
  // The record is the event's only payload; the other three slots stay null.
  if (record) listener->notify(4000, record, nullptr, nullptr, nullptr);
}

void zeltoStatement::evaluateChain(zeltoStatement* first, lxGraph* graph,
                                   zeltoUnit* unit, eventListener* listener,
                                   int* abortFlag) {
  for (zeltoStatement* s = first; s; s = s->next()) {
    s->evaluate(graph, unit, listener, abortFlag);
    // The flag is tested only between statements, so a statement under way finishes before the
    // chain stops.
    if (zeltoAbortRequested(abortFlag)) return;
  }
}

void zeltoStatement::deleteChain(zeltoStatement* first) {
  while (first) {
    // next is read before the delete, since it is a field of the statement being freed.
    zeltoStatement* following = first->next();
    delete first;
    first = following;
  }
}
