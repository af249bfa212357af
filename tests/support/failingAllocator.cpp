#include "failingAllocator.h"

#include <cstdlib>
#include <new>

namespace failingAllocator {

long toFail = -1;
bool hasFailed = false;
bool keepFailing = false;
long live = 0;

namespace {

void* allocate(std::size_t size, bool nothrow) {
  if ((toFail >= 0 && toFail-- == 0) || (keepFailing && hasFailed)) {
    hasFailed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  if (p != nullptr) ++live;
  return p;
}

void release(void* p) {
  if (p != nullptr) --live;
  std::free(p);
}

}  // namespace
}  // namespace failingAllocator

using failingAllocator::allocate;
using failingAllocator::release;

void* operator new(std::size_t size) { return allocate(size, false); }
void* operator new[](std::size_t size) { return allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, true);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
