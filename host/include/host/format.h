#pragma once
// The one printf-style formatter of the system. Format strings are written in the conventions of
// the unit's runtime, so texts copied from the system's documents work as written:
//
//   strings   in an 8-bit format  %s %hs = 8-bit,  %ls %ws %S = wide
//             in a wide format    %s %ls %ws = wide, %hs %S = 8-bit
//   chars     in an 8-bit format  %c %hc = 8-bit,  %lc %wc %C = wide
//             in a wide format    %c %lc %wc = wide, %hc %C = 8-bit
//   integers  d i u o x X with the sizes hh h (none) l ll j z t, and I (pointer-sized), I32, I64;
//             long is the host's long, so pass what the type of the argument says
//   floats    f F e E g G a A with L for long double; '.' always (no locale); the digits are the
//             correctly rounded value (the same as glibc's printf), exponents of at least 2 digits
//   %p        upper-case hexadecimal, at least 8 digits, no prefix (00403A10)
//   %%        a percent sign
// with the flags - + space # 0, a width and a precision (either may be *). 8-bit and wide text
// meet one byte to one character (Latin-1); a wide character above 0xFF becomes '?' in 8-bit output.
// A null string pointer prints "(null)". %n writes nothing (its argument is skipped). An unknown
// conversion is copied to the output as written.
//
// The buffer forms keep the unit's truncation rule, which callers test:
//   the output fits with room to spare  -> written with a terminating NUL, returns its length;
//   the output fills the buffer exactly -> written WITHOUT a NUL, returns the size;
//   the output is longer                -> the first `size` characters, no NUL, returns -1.
//
// The templates accept only arguments that can travel through a C argument list (numbers, enums,
// pointers); passing a std::string by mistake does not compile. The v… forms take a va_list.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

namespace host {

std::string vformat(const char* fmt, va_list args);
std::wstring vformat(const wchar_t* fmt, va_list args);
int vformatTo(char* buffer, std::size_t size, const char* fmt, va_list args);
int vformatTo(wchar_t* buffer, std::size_t size, const wchar_t* fmt, va_list args);

namespace format_detail {

std::string formatVarargs(const char* fmt, ...);
std::wstring formatVarargs(const wchar_t* fmt, ...);
int formatToVarargs(char* buffer, std::size_t size, const char* fmt, ...);
int formatToVarargs(wchar_t* buffer, std::size_t size, const wchar_t* fmt, ...);

template <class T>
concept Argument = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
                   std::is_null_pointer_v<T>;

template <class T>
constexpr auto pass(T v)
{
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(v);
    else
        return v;
}

}  // namespace format_detail

template <format_detail::Argument... Args>
std::string format(const char* fmt, Args... args)
{
    return format_detail::formatVarargs(fmt, format_detail::pass(args)...);
}

template <format_detail::Argument... Args>
std::wstring format(const wchar_t* fmt, Args... args)
{
    return format_detail::formatVarargs(fmt, format_detail::pass(args)...);
}

template <format_detail::Argument... Args>
int formatTo(char* buffer, std::size_t size, const char* fmt, Args... args)
{
    return format_detail::formatToVarargs(buffer, size, fmt, format_detail::pass(args)...);
}

template <format_detail::Argument... Args>
int formatTo(wchar_t* buffer, std::size_t size, const wchar_t* fmt, Args... args)
{
    return format_detail::formatToVarargs(buffer, size, fmt, format_detail::pass(args)...);
}

}  // namespace host
