#pragma once
// Inside the sync module: the per-thread log of mutex takes behind host/held_locks.h.

namespace host {
class Mutex;
namespace detail {
void noteTaken(Mutex* m);
void noteReleased(Mutex* m);     // removes the newest entry of m
void forgetMutex(Mutex* m);      // removes every entry of m (a mutex destroyed while held)
void abandonHeldLocks();         // the calling thread ends: releases all as abandoned
}  // namespace detail
}  // namespace host
