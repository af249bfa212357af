#include "zeltoCallStatement.h"

#include "zeltoException.h"

#include <exception>
#include <new>

namespace {

// Library functions are exported as plain symbols; their addresses come back
// from the loader as data pointers.
template <class Function>
Function asFunction(void* address) {
  return reinterpret_cast<Function>(address);
}

}  // namespace

zeltoCallStatement::zeltoCallStatement(const textString& name)
    : zeltoStatement(callKind), m_function(nullptr), m_errorFunction(nullptr) {
  int dot = name.find('.', 0);
  if (dot < 0) {
    throw zeltoException("zeltoLibrary", "Could not find the character '.'");
  }
  m_libraryName = name.substring(0, dot - 1);
  m_methodName = name.substring(dot + 1, name.length() - 1);
  // Should a resolution fail, the member wrapper unloads the library again
  // as the partly built statement is destroyed.
  m_library.load(m_libraryName);
  m_function = asFunction<zeltoCallFunction>(m_library.resolveFunction(m_methodName));
  m_errorFunction = asFunction<zeltoErrorFunction>(m_library.resolveFunction("Error"));
}

zeltoCallStatement::~zeltoCallStatement() = default;

void zeltoCallStatement::evaluate(lxGraph* graph, zeltoUnit* unit,
                                  eventListener* listener, int* abortFlag) {
  (void)abortFlag;
  traceDebugInfo("CALL", listener);
  textString error;
  try {
    if (m_function(graph, listener) != 0) return;
    error = m_errorFunction();
  } catch (const zeltoException& e) {
    error = textString("Exception in the library function '") + m_libraryName +
            "." + m_methodName + "': " + e.message();
  } catch (const std::bad_alloc&) {
    // Memory that ran out is no failure of the function: the run ends on
    // it as anywhere else (a runtime error would make a unit condition
    // false).
    throw;
  } catch (const std::exception& e) {
    error = textString("Exception in the library function '") + m_libraryName +
            "." + m_methodName + "': " + e.what();
  } catch (...) {
    error = textString("Unknown exception in the library function '") +
            m_libraryName + "." + m_methodName + "'";
  }
  throw zeltoRuntimeException("zeltoEvalCall", error, unit);
}
