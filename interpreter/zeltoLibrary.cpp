/*
 * Wraps one exprDynamicLibrary handle. Both loaders release any library already held before they
 * try, so a failed load leaves the wrapper holding nothing. Every failure is turned into a
 * zeltoException of class "zeltoLibrary" built by throwNotLoaded or by resolveFunction.
 */
#include "zeltoLibrary.h"

#include "zeltoException.h"
#include "zeltoFiles.h"

namespace {

// Shared by both loaders, so every load failure reads the same way whatever the cause.
[[noreturn]] void throwNotLoaded(const textString& name) {
  throw zeltoException("zeltoLibrary", textString("Could not load the library '") +
                                           name + "' !!!");
}

}  // namespace

zeltoLibrary::zeltoLibrary(const textString& name) { load(name); }

zeltoLibrary::zeltoLibrary(const textString& fileName,
                           const textString& variableName) {
  loadFromPath(fileName, variableName);
}

void zeltoLibrary::load(const textString& name) {
  unload();
  // An empty name would give the main program back: it is a failed load.
  if (name.length() == 0) throwNotLoaded(name);
  // A "/" anywhere makes the name a path for m_handle.load. For example "lib/x.gc" is loaded as
  // given, while "x" goes to loadByName.
  int loaded = name.find('/', 0) >= 0 ? m_handle.load(name.text())
                                      : m_handle.loadByName(name.text());
  if (!loaded) throwNotLoaded(name);
}

void zeltoLibrary::loadFromPath(const textString& fileName,
                                const textString& variableName) {
  unload();
  textString path = zeltoFindFileInPath(fileName, variableName);
  // An empty result from the path search means no candidate existed, and it is reported under the
  // name that was asked for.
  if (path.length() == 0) throwNotLoaded(fileName);
  // The loader would search its own directories for a name without a "/".
  if (path.find('/', 0) < 0) path = textString("./") + path;
  if (!m_handle.load(path.text())) throwNotLoaded(fileName);
}

void zeltoLibrary::unload() { m_handle.release(); }

void* zeltoLibrary::resolveFunction(const textString& name) const {
  if (!m_handle.isLoaded()) {
    throw zeltoException("zeltoLibrary", "No library loaded!!!");
  }
  // An empty name never reaches the symbol lookup and fails in the same way as a missing export.
  void* function = name.length() > 0 ? m_handle.symbol(name.text()) : nullptr;
  if (!function) {
    throw zeltoException("zeltoLibrary", textString("Could not find the function '") +
                                             name + "' !!!");
  }
  return function;
}
