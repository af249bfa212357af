/*
 * Holds one handle from dlopen, closed by a single holder: moves hand the handle on and leave the
 * source empty, while load, loadByName, move assignment and the destructor release any held
 * library first.
 */
#include "exprDynamicLibrary.h"

#include <dlfcn.h>

#include <string>

exprDynamicLibrary::exprDynamicLibrary(exprDynamicLibrary&& other) noexcept
    : m_handle(other.m_handle) {
  other.m_handle = nullptr;
}

exprDynamicLibrary& exprDynamicLibrary::operator=(exprDynamicLibrary&& other) noexcept {
  if (this != &other) {
    release();
    m_handle = other.m_handle;
    other.m_handle = nullptr;
  }
  return *this;
}

exprDynamicLibrary::~exprDynamicLibrary() { release(); }

int exprDynamicLibrary::load(const char* fileName) {
  // A failed load therefore leaves nothing loaded, not even the library held before.
  release();
  if (!fileName || !*fileName) return 0;
  m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  return isLoaded();
}

int exprDynamicLibrary::loadByName(const char* name) {
  release();
  if (!name || !*name) return 0;
  const std::string bare(name);
  // A bare name never holds a "/", so both tries go through the loader's
  // search and not to a path.
  if (bare.find('/') != std::string::npos) return 0;
  // For the name "m", "m.so" is tried, then "libm.so".
  if (load((bare + ".so").c_str())) return 1;
  return load(("lib" + bare + ".so").c_str());
}

void* exprDynamicLibrary::symbol(const char* name) const {
  if (!m_handle || !name) return nullptr;
  return dlsym(m_handle, name);
}

void exprDynamicLibrary::release() {
  if (m_handle) {
    dlclose(m_handle);
    m_handle = nullptr;
  }
}
