#ifndef EXPR_DYNAMIC_LIBRARY_H
#define EXPR_DYNAMIC_LIBRARY_H

// A dynamic library loaded into the process: one reference to it, held from
// a successful load until release or destruction. Libraries are loaded with
// every symbol bound at once and kept local to the library (RTLD_NOW |
// RTLD_LOCAL), so a library's own copy of the foundation never mixes with the
// program's.
class exprDynamicLibrary {
public:
  exprDynamicLibrary() = default;
  exprDynamicLibrary(const exprDynamicLibrary&) = delete;
  exprDynamicLibrary& operator=(const exprDynamicLibrary&) = delete;
  exprDynamicLibrary(exprDynamicLibrary&& other) noexcept;
  exprDynamicLibrary& operator=(exprDynamicLibrary&& other) noexcept;
  ~exprDynamicLibrary();

  // Loads the file. A name with a "/" is a path, used as it stands; a name
  // without one goes through the dynamic loader's own search
  // (LD_LIBRARY_PATH, the run path of the program, the system directories),
  // which never looks in the current directory unless told to. A library
  // held before is released first. 1 loaded, 0 not.
  int load(const char* fileName);

  // Loads a library by its bare name, the way this platform names shared
  // libraries: first name.so, then libname.so, each through the loader's
  // search as above. 1 loaded, 0 not.
  int loadByName(const char* name);

  // The address of the exported symbol, or null (also when nothing is
  // loaded).
  void* symbol(const char* name) const;

  // Releases the reference; the library is unloaded when no other is left.
  void release();

  int isLoaded() const { return m_handle ? 1 : 0; }

private:
  void* m_handle = nullptr;
};

#endif
