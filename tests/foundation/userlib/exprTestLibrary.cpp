// A library of expression functions, built the way a user builds one: against
// the foundation headers and its own copy of the foundation library, with
// only the functions below exported.

#include "exprLibraryCall.h"
#include "exprValue.h"
#include "exprVariables.h"

#include <cstdint>
#include <stdexcept>

namespace {
int callCount = 0;
}

// The sum of the integer arguments, wrapping like the language's own "+".
EXPR_LIBRARY_FUNCTION exprValue* sum(lxList<exprValue*>* arguments, exprVariables*) {
  std::uint32_t total = 0;
  for (exprValue** v = arguments->first(); v; v = arguments->next()) {
    if (!(*v)->isType(exprValue::typeInteger)) return nullptr;
    total += static_cast<std::uint32_t>(static_cast<exprInteger*>(*v)->value());
  }
  return new exprInteger(static_cast<std::int32_t>(total));
}

// The string arguments joined in their order.
EXPR_LIBRARY_FUNCTION exprValue* concat(lxList<exprValue*>* arguments, exprVariables*) {
  textString joined;
  for (exprValue** v = arguments->first(); v; v = arguments->next()) {
    if (!(*v)->isType(exprValue::typeString)) return nullptr;
    joined += static_cast<exprString*>(*v)->value();
  }
  return new exprString(joined);
}

// One letter per argument, in their order: i integer, r real, b boolean,
// s string.
EXPR_LIBRARY_FUNCTION exprValue* types(lxList<exprValue*>* arguments, exprVariables*) {
  textString letters;
  for (exprValue** v = arguments->first(); v; v = arguments->next()) {
    const char* letter = "?";
    switch ((*v)->type()) {
      case exprValue::typeInteger: letter = "i"; break;
      case exprValue::typeReal: letter = "r"; break;
      case exprValue::typeBoolean: letter = "b"; break;
      case exprValue::typeString: letter = "s"; break;
    }
    letters += textString(letter);
  }
  return new exprString(letters);
}

// Always null.
EXPR_LIBRARY_FUNCTION exprValue* nothing(lxList<exprValue*>*, exprVariables*) { return nullptr; }

// Throws, which a function must not do: for the tests of what the caller's
// own state is left as when one does.
EXPR_LIBRARY_FUNCTION exprValue* fails(lxList<exprValue*>*, exprVariables*) {
  throw std::runtime_error("fails");
}

// A boolean holding the integer argument unchanged (the language itself only
// makes 0 and 1).
EXPR_LIBRARY_FUNCTION exprValue* boolean(lxList<exprValue*>* arguments, exprVariables*) {
  exprValue** v = arguments->first();
  if (!v || !(*v)->isType(exprValue::typeInteger)) return nullptr;
  return new exprBoolean(static_cast<exprInteger*>(*v)->value());
}

// The value of the variable named by the string argument, read from the
// table; null when it is not bound.
EXPR_LIBRARY_FUNCTION exprValue* lookup(lxList<exprValue*>* arguments, exprVariables* context) {
  exprValue** v = arguments->first();
  if (!v || !(*v)->isType(exprValue::typeString) || !context) return nullptr;
  exprValue* bound = context->getVariable(static_cast<exprString*>(*v)->value());
  if (!bound) return nullptr;
  switch (bound->type()) {
    case exprValue::typeInteger: return new exprInteger(static_cast<exprInteger*>(bound)->value());
    case exprValue::typeReal: return new exprReal(static_cast<exprReal*>(bound)->value());
    case exprValue::typeBoolean: return new exprBoolean(static_cast<exprBoolean*>(bound)->value());
    case exprValue::typeString: return new exprString(static_cast<exprString*>(bound)->value());
  }
  return nullptr;
}

// How often a function of this copy of the library has been called.
EXPR_LIBRARY_FUNCTION exprValue* calls(lxList<exprValue*>*, exprVariables*) {
  return new exprInteger(++callCount);
}

// Not exported: a call of it must not compile.
exprValue* hidden(lxList<exprValue*>*, exprVariables*) { return new exprInteger(0); }
