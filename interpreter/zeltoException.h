#ifndef ZELTO_EXCEPTION_H
#define ZELTO_EXCEPTION_H

#include "textString.h"

class zeltoUnit;

// The interpreter's errors. Statements fail by throwing these; whoever asked
// for the work (binding a handler, parsing a module, running a program,
// evaluating a condition) catches them and turns them into message lines and
// a null or 0 result. They are thrown by value and matched by type: a handler
// for zeltoException also receives every derived class. None of them has
// virtual operations, so the graph-class handler library and the console
// program define the family identically, and an exception thrown by the code
// of one is caught by type in the other.
class zeltoException {
public:
  // className names the routine or class that threw ("zeltoEvalApply",
  // "zeltoLibrary", ...); message is the error text.
  zeltoException(const textString& className, const textString& message);
  zeltoException(const zeltoException& other) = default;
  zeltoException& operator=(const zeltoException& other) = default;
  ~zeltoException() = default;

  // Read in place: reading needs no memory (the report of a run that ran
  // out of memory reads them).
  const textString& className() const { return m_className; }
  const textString& message() const { return m_message; }

private:
  textString m_className;
  textString m_message;
};

// A runtime error in the evaluation of a unit. The unit is borrowed (its
// module owns it) and may be null: a condition of the directed-graph class
// evaluated on a graph of another class throws one without a unit.
class zeltoRuntimeException : public zeltoException {
public:
  zeltoRuntimeException(const textString& className, const textString& message,
                        zeltoUnit* unit);

  zeltoUnit* unit() const { return m_unit; }

private:
  zeltoUnit* m_unit;
};

// A limit of the interpreter's own was reached: units, or conditions that
// run units, nested deeper than it allows. The message reads "Transformation
// units nested too deeply (" reason ")". The limit is no part of the program,
// so unlike a unit's own runtime error it is never turned into a false
// condition: it ends the whole run.
class zeltoNestingLimitReached : public zeltoRuntimeException {
public:
  zeltoNestingLimitReached(const textString& className,
                           const textString& reason, zeltoUnit* unit);
};

// A unit's initial condition was false while no abort was requested. The
// class name and the message are empty; the unit is borrowed.
class zeltoInitialConditionViolated : public zeltoException {
public:
  explicit zeltoInitialConditionViolated(zeltoUnit* unit);

  zeltoUnit* unit() const { return m_unit; }

private:
  zeltoUnit* m_unit;
};

// A unit's terminal condition was false while no abort was requested. The
// class name and the message are empty; the unit is borrowed.
class zeltoTerminalConditionViolated : public zeltoException {
public:
  explicit zeltoTerminalConditionViolated(zeltoUnit* unit);

  zeltoUnit* unit() const { return m_unit; }

private:
  zeltoUnit* m_unit;
};

#endif
