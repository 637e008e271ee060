#pragma once
// Value texts of the gauge items: formatted into a caller's buffer, always terminated, cut to fit.

#include "host/format.h"

#include <cstddef>

template <class Char, class... Args>
int writeGaugeText(Char* buffer, std::size_t size, const Char* format, Args... args)
{
    if (!buffer || size == 0) return 0;
    const int n = host::formatTo(buffer, size, format, args...);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buffer[size - 1] = Char(0);
        return static_cast<int>(size - 1);
    }
    return n;
}
