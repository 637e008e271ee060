#pragma once
// One 128 KB buffer with its mutex, shared by every checked file set that uses it: of all sets on
// one SharedFileBuffer at most one is open at a time. The program-wide one is gSharedFileBuffer;
// backup and restore make one of their own for one operation.
//
// Code that restarts the unit takes gSharedFileBuffer's lock alone (lock()), waits, runs the restart
// program, waits again and only then unlocks, so that no checked file is being written when the
// unit restarts.

#include "host/mutex.h"

#include <cstddef>
#include <memory>

class SharedFileBuffer {
public:
    static constexpr std::size_t kSize = 131072;

    SharedFileBuffer();
    ~SharedFileBuffer();
    SharedFileBuffer(const SharedFileBuffer&) = delete;
    SharedFileBuffer& operator=(const SharedFileBuffer&) = delete;

    // Waits without time-out for the mutex and returns the buffer (null when it could not be
    // allocated; the mutex is held all the same).
    char* lock();
    void unlock();

private:
    host::Mutex mutex_;
    std::unique_ptr<char[]> buffer_;
};

extern SharedFileBuffer gSharedFileBuffer;
