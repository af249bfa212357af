#ifndef EVENT_LISTENER_H
#define EVENT_LISTENER_H

// The interface through which rule application, the interpreter's trace
// points and the layouts report progress. A sender calls notify once per
// event, on the thread doing the work, and only when it was given a listener.
// The pointers' meaning depends on the code; those without one are null.
//
//   2000 rule matched       p1 the rule, p2 the match
//   2001 rule executed      p1 the rule, p2 the match (both null after a rule
//                           with an empty left-hand side)
//   2002 intermediate step of a rule's rewrite
//   4000 trace point        p1 the statement's trace record
//   6000 layout started     p1 the graph
//   6001 layout iteration   p1 the graph
//   6002 layout finished    p1 the graph
//   8000 and above          user defined
//
// A listener belongs to whoever passes it and is never deleted through this
// interface, so it has no virtual destructor.
class eventListener {
public:
  // The base ignores every event.
  virtual void notify(int /*code*/, void* /*p1*/, void* /*p2*/, void* /*p3*/,
                      void* /*p4*/) {}
};

#endif
