#ifndef EXPR_LIBRARY_CALL_H
#define EXPR_LIBRARY_CALL_H

// Calls of functions in users' libraries, written in an expression as
// $(library.function) with an optional list of arguments: $(lib.f)(1, x).
//
// The library is loaded by its bare name when the expression is compiled:
// first library.so, then liblibrary.so, each through the dynamic loader's
// search (LD_LIBRARY_PATH, the program's run path, the system directories;
// never the current directory by itself). Every reference in a compiled text
// holds its own reference to the library until the compiled node is
// destroyed.
//
// A user's library is built against these headers and its own copy of the
// foundation library, and exports each function undecorated and visible:
//
//   #include "exprLibraryCall.h"
//   #include "exprValue.h"
//
//   EXPR_LIBRARY_FUNCTION exprValue* sum(lxList<exprValue*>* arguments,
//                                        exprVariables* context) {
//     std::int32_t total = 0;
//     for (exprValue** v = arguments->first(); v; v = arguments->next())
//       if ((*v)->isType(exprValue::typeInteger))
//         total += static_cast<exprInteger*>(*v)->value();
//     return new exprInteger(total);
//   }
//
// The contract of such a function:
// - arguments: the argument values in their written order, first at the
//   head; an empty list for a call without arguments. The list and the
//   values stay the caller's: the function neither deletes them nor keeps
//   pointers to them.
// - context: the variable table the expression is evaluated against. The
//   function only reads it (exprVariables::getVariable); it binds, replaces
//   and deletes nothing in it.
// - result: a new exprInteger, exprReal, exprBoolean or exprString made with
//   new, or null. The caller copies it into a value of its own and deletes
//   the function's value while the library is still loaded, so no value made
//   by the library's code outlives the library.

#include "exprDynamicLibrary.h"
#include "exprNode.h"
#include "lxList.h"
#include "textString.h"

class exprValue;
class exprVariables;

// The exact signature of a library function (C calling convention).
extern "C" {
typedef exprValue* (*exprLibraryFunction)(lxList<exprValue*>* arguments, exprVariables* context);
}

// Marks a function of a user's library as an export that expressions can
// call: C linkage (an undecorated name) and default visibility.
#define EXPR_LIBRARY_FUNCTION extern "C" __attribute__((visibility("default")))

// A call of a library function inside a compiled expression (kind 3).
class exprLibraryCall : public exprNode {
public:
  // name is library "." function, as in lib.f. Loads the library and
  // resolves the function; throws exprException 7 when the library cannot be
  // loaded and 6 when it does not export the function (the library is then
  // released at once).
  explicit exprLibraryCall(const textString& name);
  exprLibraryCall(const exprLibraryCall&) = delete;
  exprLibraryCall& operator=(const exprLibraryCall&) = delete;
  // Releases the library, then deletes the argument nodes.
  ~exprLibraryCall() override;

  // Appends an argument expression and takes ownership of it; 1, or 0 when
  // memory runs out (the caller then keeps the argument).
  int addArgument(exprNode* argument);

  // Evaluates the arguments in their written order and calls the function
  // once with their values; returns its result (copied into a value of this
  // program's own) or null. Throws exprException 1 when an argument gives
  // null, and what an argument's evaluation throws; the function is then not
  // called.
  exprValue* evaluate(exprVariables* context) override;

  const textString& name() const { return m_name; }
  std::int32_t argumentCount() const { return m_arguments.count(); }

private:
  textString m_name;
  exprDynamicLibrary m_library;
  exprLibraryFunction m_function = nullptr;
  lxList<exprNode*> m_arguments;
};

#endif
