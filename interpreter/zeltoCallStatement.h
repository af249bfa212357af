#ifndef ZELTO_CALL_STATEMENT_H
#define ZELTO_CALL_STATEMENT_H

#include "zeltoLibrary.h"
#include "zeltoStatement.h"

#include <cstdint>

// The function a "call" statement runs: it takes the graph and the listener
// (null when there is none) and gives non-zero for success, 0 for failure.
extern "C" {
typedef std::int32_t (*zeltoCallFunction)(lxGraph* graph,
                                          eventListener* listener);
}
// The library's "Error" function: the text of the last failure, owned by the
// caller.
typedef textString (*zeltoErrorFunction)();

// "call" library "." function: runs a function of an outside library on the
// graph. The library is loaded and both functions are resolved when the
// statement is made, and the library stays loaded as long as the statement
// exists.
class zeltoCallStatement : public zeltoStatement {
public:
  // Splits the name at its first "." into the library name and the function
  // name (which may hold further dots), loads the library by its bare name
  // and resolves the function and "Error". Throws zeltoException with the
  // class name "zeltoLibrary" when the name has no "." ("Could not find the
  // character '.'") or the binding fails (the library wrapper's messages).
  explicit zeltoCallStatement(const textString& name);
  // Unloads the library.
  ~zeltoCallStatement() override;

  textString libraryName() const { return m_libraryName; }
  textString methodName() const { return m_methodName; }

  // Calls the function with the graph and the listener. When it gives 0,
  // throws zeltoRuntimeException("zeltoEvalCall", the text of "Error", the
  // unit argument). A C++ exception that escapes the library's functions is
  // reported the same way instead of ending the process. The abort flag is
  // not read: a call runs to its end.
  void evaluate(lxGraph* graph, zeltoUnit* unit, eventListener* listener,
                int* abortFlag) override;

private:
  textString m_libraryName;
  textString m_methodName;
  zeltoLibrary m_library;
  zeltoCallFunction m_function;
  zeltoErrorFunction m_errorFunction;
};

#endif
