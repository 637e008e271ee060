#pragma once
// Bounded formatting of an alarm's texts into the buffers inside the alarm object: the text is
// cut to the buffer and always terminated, and nothing is allocated.

#include "host/format.h"

#include <cstddef>

inline constexpr std::size_t kAlarmShortNameSize = 16;
inline constexpr std::size_t kAlarmTitleSize = 64;
inline constexpr std::size_t kAlarmHelpSize = 128;

template <std::size_t N, class... Args>
const wchar_t* formatAlarmText(wchar_t (&buffer)[N], const wchar_t* format, Args... args)
{
    static_assert(N >= 2);
    // The formatter leaves the text unterminated when it fills its size: give it one less.
    host::formatTo(buffer, N - 1, format, args...);
    buffer[N - 1] = 0;
    return buffer;
}
