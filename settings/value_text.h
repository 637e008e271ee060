#pragma once
// Writing a value's text form into a caller's buffer with the unit's formatter.

#include "host/format.h"

#include <cstddef>

// Formats into buffer; always ends it with a NUL (a text that does not fit is cut) and returns
// the length written. Nothing is written when size is 0.
template <class... Args>
int formatValueText(char* buffer, std::size_t size, const char* fmt, Args... args)
{
    if (buffer == nullptr || size == 0)
        return 0;
    int n = host::formatTo(buffer, size, fmt, args...);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buffer[size - 1] = '\0';
        return static_cast<int>(size - 1);
    }
    return n;
}
