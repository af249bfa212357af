#ifndef ZELTO_NESTING_H
#define ZELTO_NESTING_H

// Units may apply themselves, directly, through other units or through
// conditions that run a unit, so evaluation is a recursion as deep as the
// program makes it. Each kind of nested evaluation keeps a count per thread
// and refuses to go past its limit with a zeltoNestingLimitReached, which
// ends the whole run; every unit evaluation also checks that
// the thread's stack has room left, which holds whatever counts the other
// deliverables of the process keep, since they all run on the same stack.

// One nested evaluation, counted in a thread-local depth of the caller while
// the object lives.
class zeltoNestingLevel {
public:
  explicit zeltoNestingLevel(int& depth) : m_depth(depth) { ++m_depth; }
  ~zeltoNestingLevel() { --m_depth; }
  zeltoNestingLevel(const zeltoNestingLevel&) = delete;
  zeltoNestingLevel& operator=(const zeltoNestingLevel&) = delete;

private:
  int& m_depth;
};

// 1 when the calling thread's stack has less than its reserve left (a
// quarter of the stack, at most zeltoStackReserve bytes): the room that an
// evaluation which nests no further (a rule application, a condition, the
// unwinding of an exception) may need. 0 when there is room, or when the
// thread's stack cannot be told.
int zeltoStackExhausted();

// The most a thread keeps in reserve: more where the sanitizers make every
// frame larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long zeltoStackReserve = 4L << 20;
#else
inline constexpr long zeltoStackReserve = 1L << 20;
#endif

#endif
