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

// Every unit evaluation also checks that the thread's stack has its reserve
// left (stackRoom.h), as every other recursion of a run does; a recursion
// that finds it used up throws stackExhausted, which the unit evaluation
// around it reports as the units nested too deeply.

#endif
