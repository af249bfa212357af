#ifndef ZELTO_ASSERT_H
#define ZELTO_ASSERT_H

// Argument checks of the containers and the character source. They hold in
// every build type (with or without NDEBUG): a failed check prints the
// expression the way the C library's assert does and aborts the program.

[[noreturn]] void zeltoAssertFailed(const char* expression, const char* file,
                                    unsigned line, const char* function);

#define zeltoAssert(expression)                                               \
  ((expression) ? static_cast<void>(0)                                        \
                : zeltoAssertFailed(#expression, __FILE__, __LINE__,          \
                                    __PRETTY_FUNCTION__))

#endif
