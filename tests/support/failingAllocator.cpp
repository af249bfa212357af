/*
 * Replaces every global operator new and delete with forms that share one allocate and one
 * release, so that a test can make a chosen allocation fail and count the blocks still held.
 * allocate first checks the countdown toFail and the keepFailing and hasFailed pair. A failure
 * throws std::bad_alloc, or gives null for the nothrow forms. Otherwise the memory comes from
 * malloc, or from posix_memalign for alignments above the default. release gives every block back
 * with free, which suits both sources, and keeps live in step.
 */
#include "failingAllocator.h"

#include <cstdlib>
#include <new>

namespace failingAllocator {

long toFail = -1;
bool hasFailed = false;
bool keepFailing = false;
long live = 0;

namespace {

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  // The post-decrement fails exactly the call that finds toFail at 0 and leaves it at -1. With
  // toFail = 2, the first two calls pass (2 to 1, then 1 to 0) and the third fails; after that,
  // only keepFailing with hasFailed set fails more.
  if ((toFail >= 0 && toFail-- == 0) || (keepFailing && hasFailed)) {
    hasFailed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // malloc may give null for 0 bytes; asking for 1 keeps each successful call returning a distinct
  // non-null block.
  if (size == 0) size = 1;
  void* p = nullptr;
  // The plain forms pass alignment 0, which always takes malloc; only the aligned forms with a
  // stricter alignment reach posix_memalign.
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  // A real shortage of memory is no injected failure: hasFailed stays as it was, and live does not
  // count the missing block.
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  if (p != nullptr) ++live;
  return p;
}

// Counts only non-null pointers, as allocate does, so live comes back to its earlier value once
// the blocks it counted are freed.
void release(void* p) {
  if (p != nullptr) --live;
  std::free(p);
}

}  // namespace
}  // namespace failingAllocator

using failingAllocator::allocate;
using failingAllocator::release;

// Every form is replaced, so that no block goes from one allocator to the
// other, and each is exported: the shared libraries (the C++ library among
// them) must call these rather than the next definition in the search order,
// such as a sanitizer runtime's. A compiler that does not declare a form in
// <new> (clang declares the sized deletes only with -fsized-deallocation)
// would otherwise give it the build's hidden visibility.
#define FAILING_ALLOCATOR_EXPORT __attribute__((visibility("default")))

FAILING_ALLOCATOR_EXPORT void* operator new(std::size_t size) {
  return allocate(size, 0, false);
}
FAILING_ALLOCATOR_EXPORT void* operator new[](std::size_t size) {
  return allocate(size, 0, false);
}
FAILING_ALLOCATOR_EXPORT void* operator new(std::size_t size,
                                            const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
FAILING_ALLOCATOR_EXPORT void* operator new[](std::size_t size,
                                              const std::nothrow_t&) noexcept {
  return allocate(size, 0, true);
}
FAILING_ALLOCATOR_EXPORT void* operator new(std::size_t size,
                                            std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
FAILING_ALLOCATOR_EXPORT void* operator new[](std::size_t size,
                                              std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), false);
}
FAILING_ALLOCATOR_EXPORT void* operator new(std::size_t size,
                                            std::align_val_t alignment,
                                            const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}
FAILING_ALLOCATOR_EXPORT void* operator new[](std::size_t size,
                                              std::align_val_t alignment,
                                              const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), true);
}
// The size and alignment arguments of the other forms are ignored, since free needs neither for
// blocks from malloc or posix_memalign.
FAILING_ALLOCATOR_EXPORT void operator delete(void* p) noexcept { release(p); }
FAILING_ALLOCATOR_EXPORT void operator delete[](void* p) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete(void* p,
                                              const std::nothrow_t&) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete[](
    void* p, const std::nothrow_t&) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete(void* p,
                                              std::align_val_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete[](void* p,
                                                std::align_val_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete(void* p, std::size_t,
                                              std::align_val_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete[](void* p, std::size_t,
                                                std::align_val_t) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete(void* p, std::align_val_t,
                                              const std::nothrow_t&) noexcept {
  release(p);
}
FAILING_ALLOCATOR_EXPORT void operator delete[](
    void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
