/*
 * Flushes pending standard output, reports a failed check on standard error in the C library's
 * assert format, then aborts.
 */
#include "zeltoAssert.h"

#include <cstdio>
#include <cstdlib>

extern "C" char* program_invocation_short_name;

void zeltoAssertFailed(const char* expression, const char* file, unsigned line,
                       const char* function) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n",
               program_invocation_short_name, file, line, function, expression);
  std::fflush(stderr);
  std::abort();
}
