/*
 * Allocates the buffer once without throwing; lock() blocks on the mutex before returning it,
 * unlock() releases it.
 */
#include "base/persist/shared_file_buffer.h"

#include <new>

SharedFileBuffer gSharedFileBuffer;

SharedFileBuffer::SharedFileBuffer() : buffer_(new (std::nothrow) char[kSize]) {}

SharedFileBuffer::~SharedFileBuffer() = default;

char* SharedFileBuffer::lock()
{
    mutex_.wait(host::kInfinite);
    return buffer_.get();
}

void SharedFileBuffer::unlock() { mutex_.release(); }
