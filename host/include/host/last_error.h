#pragma once
// The per-thread last error: every layer call that fails leaves a code here, and calls that
// succeed leave 0. The codes carry the platform's familiar values, because the system's code
// tests some of them by number (2 and 3 in particular).

#include <cstdint>

namespace host {

namespace err {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t fileNotFound = 2;
inline constexpr std::uint32_t pathNotFound = 3;
inline constexpr std::uint32_t tooManyOpenFiles = 4;
inline constexpr std::uint32_t accessDenied = 5;
inline constexpr std::uint32_t invalidHandle = 6;
inline constexpr std::uint32_t notSameDevice = 17;
inline constexpr std::uint32_t noMoreFiles = 18;
inline constexpr std::uint32_t writeFault = 29;
inline constexpr std::uint32_t readFault = 30;
inline constexpr std::uint32_t generalFailure = 31;
inline constexpr std::uint32_t sharingViolation = 32;
inline constexpr std::uint32_t fileExists = 80;
inline constexpr std::uint32_t invalidParameter = 87;
inline constexpr std::uint32_t diskFull = 112;
inline constexpr std::uint32_t invalidName = 123;
inline constexpr std::uint32_t negativeSeek = 131;
inline constexpr std::uint32_t folderNotEmpty = 145;
inline constexpr std::uint32_t alreadyExists = 183;
inline constexpr std::uint32_t nameTooLong = 206;
inline constexpr std::uint32_t notAFolder = 267;
}  // namespace err

// The calling thread's last error.
std::uint32_t lastError();
void setLastError(std::uint32_t code);

}  // namespace host
