#ifndef STACK_ROOM_H
#define STACK_ROOM_H

// The room left on the calling thread's stack. Every recursion whose depth a
// program decides (units that apply themselves, the evaluation and the
// compilation of an expression, the match search) asks before it goes one
// level deeper, so that a deep program ends on a clean error instead of
// overrunning its stack. Each thread keeps a reserve at the bottom of its
// stack: a quarter of the stack, at most stackReserveMost bytes. It is the
// room that the work which nests no further (a rule's rewrite, a graph's
// copy, the unwinding of an exception, the report of the error) may need.

// The most a thread keeps in reserve: more where the sanitizers make every
// frame larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long stackReserveMost = 4L << 20;
#else
inline constexpr long stackReserveMost = 1L << 20;
#endif

// 1 when the calling thread's stack has less than its reserve left; 0 when
// there is room, or when the thread's stack cannot be told.
int stackRoomUsedUp();

// Thrown by a recursion that found less than the reserve left. It carries
// nothing and has no virtual operations, so that every deliverable of the
// process defines it identically and one catches by type what the code of
// another threw. The interpreter reports it as units nested too deeply,
// since the stack is used up; no expression or condition takes it for an
// error of its own.
class stackExhausted {};

// Throws stackExhausted when the calling thread's stack has less than its
// reserve left.
inline void checkStackRoom() {
  if (stackRoomUsedUp()) throw stackExhausted();
}

#endif
