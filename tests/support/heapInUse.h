#ifndef HEAP_IN_USE_H
#define HEAP_IN_USE_H

// The bytes that this process holds from the heap, as its allocator counts
// them: for tests that an object gives back what it held. Under
// AddressSanitizer the sanitizer's count of the bytes allocated and not
// freed; otherwise the C library's count of the bytes in use in its main
// arena and in blocks mapped on their own (the large ones), which holds for
// a test that allocates on its main thread.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_IN_USE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_IN_USE_SANITIZER 1
#endif
#endif

#if defined(HEAP_IN_USE_SANITIZER)
// The sanitizer's runtime exports it (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

inline std::size_t heapInUse() {
#if defined(HEAP_IN_USE_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

#endif
