#pragma once
// What the signal handler captures of a fault (plain data, filled inside the handler), and turning
// it into the FaultRecord the filter sees.

#include "host/guard.h"

#include <csignal>
#include <cstdint>

namespace host::guard_detail {

struct RawFault {
    int signal = 0;
    int signalCode = 0;
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint64_t dataAddress = 0;
    FaultAccess access = FaultAccess::none;
    bool hasContext = false;
    HostRegisters registers;
    std::uint64_t linkRegister = 0;
    std::array<std::uint32_t, kFaultStackWords> stackWords{};
    std::size_t stackWordsRead = 0;
};

// The calling thread's stack, for telling a stack overflow from other bad accesses (0, 0 unknown).
struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
};

// Fills raw from a signal; async-signal-safe.
void captureSignal(int signal, const siginfo_t* info, const void* context, StackBounds stack, RawFault& raw) noexcept;

// The record the filter sees.
void buildRecord(const RawFault& raw, FaultRecord& record);
void buildExceptionRecord(std::exception_ptr exception, FaultRecord& record);

// "access violation writing 0x0" and the like into out (NUL-terminated); async-signal-safe.
void describe(const RawFault& raw, char* out, std::size_t size) noexcept;

}  // namespace host::guard_detail
