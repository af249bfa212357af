/* Preloaded into a program, makes time() return the value of FIXED_CLOCK
   (1000000000 without it), so that every reseed of the random generator
   draws the same numbers and two programs' runs can be compared. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* t) {
  const char* s = getenv("FIXED_CLOCK");
  time_t v = s ? (time_t)strtoll(s, 0, 10) : (time_t)1000000000;
  if (t) *t = v;
  return v;
}
