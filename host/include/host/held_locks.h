#pragma once
// The calling thread's log of host::Mutex takes not yet released, newest last.
//
// A guarded region takes a mark when it starts; when a processor fault cuts its body short
// (siglongjmp skips the body's own releases), releaseLocksSince(mark) gives back every take made
// since the mark, newest first. A thread that ends while holding mutexes has them released as
// abandoned.

#include <cstddef>

namespace host {

using LockMark = std::size_t;

// The position of the calling thread's log now.
LockMark heldLockMark();
// Releases the calling thread's takes made after mark, newest first. Returns how many.
std::size_t releaseLocksSince(LockMark mark);
// Takes the calling thread holds (a recursive take counts each time).
std::size_t heldLockCount();

}  // namespace host
