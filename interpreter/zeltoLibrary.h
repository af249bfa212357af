#ifndef ZELTO_LIBRARY_H
#define ZELTO_LIBRARY_H

#include "exprDynamicLibrary.h"
#include "textString.h"

// One dynamic library held by the interpreter: a graph-class handler or the
// library of a "call" statement. The wrapper owns the library and unloads it
// when it is destroyed; it can be moved but not copied, so no library is
// ever unloaded twice. Every failure is thrown as a zeltoException with the
// class name "zeltoLibrary"; the wrapper writes no message itself.
class zeltoLibrary {
public:
  // Holds no library.
  zeltoLibrary() = default;
  // load(name).
  explicit zeltoLibrary(const textString& name);
  // loadFromPath(fileName, variableName).
  zeltoLibrary(const textString& fileName, const textString& variableName);
  zeltoLibrary(zeltoLibrary&& other) noexcept = default;
  zeltoLibrary& operator=(zeltoLibrary&& other) noexcept = default;
  zeltoLibrary(const zeltoLibrary&) = delete;
  zeltoLibrary& operator=(const zeltoLibrary&) = delete;
  // unload().
  ~zeltoLibrary() = default;

  // Loads a library by its name. A bare name (without "/") goes through the
  // dynamic loader's own search as name.so, then libname.so, never the
  // current directory unless the search names it; a name with a "/" is a
  // path. An empty name, or a library that does not load, throws
  // "Could not load the library '<name>' !!!". A library held before is
  // unloaded first.
  void load(const textString& name);
  // Loads the file that zeltoFindFileInPath(fileName, variableName) finds,
  // as that path (one without a "/" as ./path). No file found, or a file that
  // does not load, throws "Could not load the library '<fileName>' !!!".
  void loadFromPath(const textString& fileName, const textString& variableName);
  // Unloads the library when one is held; otherwise nothing.
  void unload();
  // 1 while a library is held.
  int isLoaded() const { return m_handle.isLoaded(); }

  // The address of the exported function of that name, looked up anew at
  // every call. Throws "No library loaded!!!" when none is held and
  // "Could not find the function '<name>' !!!" when it has no such export.
  void* resolveFunction(const textString& name) const;

private:
  exprDynamicLibrary m_handle;
};

#endif
