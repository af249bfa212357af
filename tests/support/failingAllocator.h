#ifndef FAILING_ALLOCATOR_H
#define FAILING_ALLOCATOR_H

// The allocator of the test programs that run out of memory on purpose
// (those whose name ends in MemoryTest link failingAllocator.cpp, which
// replaces the global operator new and delete): it counts its calls and
// fails the one it is told to, with std::bad_alloc or, for the nothrow
// forms, null.
namespace failingAllocator {

// The allocations still to be made before the one that fails; negative
// when none fails. A test sets it only around the work it tests, usually in
// a child process.
extern long toFail;
// Whether the allocation set to fail was reached; the test clears it.
extern bool hasFailed;
// Whether every allocation after the one that failed fails too, as long as
// hasFailed is set: memory that is gone for good.
extern bool keepFailing;
// The blocks allocated and not yet freed.
extern long live;

}  // namespace failingAllocator

#endif
