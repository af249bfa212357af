#include "exprLibraryCall.h"

#include "exprException.h"
#include "exprValue.h"
#include "stackRoom.h"

#include <cstring>
#include <string>

namespace {

// The argument values of one call; whatever is still in it is deleted when
// the call returns or throws.
struct argumentValues {
  lxList<exprValue*> list;
  ~argumentValues() {
    for (exprValue** v = list.first(); v; v = list.next()) delete *v;
  }
};

// A value of this program's own classes with the contents of a value that a
// library made. Reading goes through the non-virtual accessors, which run
// this program's code on the shared layout.
exprValue* ownCopy(const exprValue* made) {
  switch (made->type()) {
    case exprValue::typeInteger:
      return new exprInteger(static_cast<const exprInteger*>(made)->value());
    case exprValue::typeReal:
      return new exprReal(static_cast<const exprReal*>(made)->value());
    case exprValue::typeBoolean:
      return new exprBoolean(static_cast<const exprBoolean*>(made)->value());
    case exprValue::typeString:
      return new exprString(static_cast<const exprString*>(made)->text());
    default:
      // A type the language does not know: every operator refuses it.
      return new exprValue(made->type());
  }
}

}  // namespace

exprLibraryCall::exprLibraryCall(const textString& name) : exprNode(kindIdentifier), m_name(name) {
  const int dot = m_name.find('.', 0);
  const std::string library = dot < 0 ? std::string(m_name.text() ? m_name.text() : "")
                                      : std::string(m_name.text(), dot);
  const std::string function = dot < 0 ? std::string() : std::string(m_name.text() + dot + 1);
  if (!m_library.loadByName(library.c_str()))
    throw exprException(exprException::libraryNotLoaded, nullptr, nullptr);
  m_function = reinterpret_cast<exprLibraryFunction>(m_library.symbol(function.c_str()));
  if (!m_function) {
    m_library.release();
    throw exprException(exprException::functionNotFound, nullptr, nullptr);
  }
}

exprLibraryCall::~exprLibraryCall() {
  m_library.release();
  for (exprNode** a = m_arguments.first(); a; a = m_arguments.next()) delete *a;
}

int exprLibraryCall::addArgument(exprNode* argument) { return m_arguments.append(argument); }

exprValue* exprLibraryCall::evaluate(exprVariables* context) {
  if (!m_function) throw exprException(exprException::missingOperand, this, nullptr);

  argumentValues values;
  // Each argument is a level deeper into the tree.
  if (!m_arguments.isEmpty()) checkStackRoom();
  for (exprNode** a = m_arguments.first(); a; a = m_arguments.next()) {
    exprValue* value = (*a)->evaluate(context);
    if (!value) throw exprException(exprException::missingOperand, this, nullptr);
    if (!values.list.append(value)) {
      delete value;
      throw std::bad_alloc();
    }
  }

  exprValue* made = m_function(&values.list, context);
  if (!made) return nullptr;
  // The library is loaded as long as this node lives: its value is copied
  // and deleted through its own destructor here, so no value made by the
  // library's code is left when the library goes.
  exprValue* result;
  try {
    result = ownCopy(made);
  } catch (...) {
    delete made;
    throw;
  }
  delete made;
  return result;
}
