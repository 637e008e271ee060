#pragma once
// Fault capture and the fault record of FAULT.LOG.
//
// Every thread body, WinMain and each frame section run in a guarded region (host/guard.h) whose
// filter is captureFault and whose handler calls writeFaultLog with the region's two numbers, then
// does the body's own recovery. runGuardedRegion puts the three together:
//
//   runGuardedRegion(kFirst, kLast, [&] { ...body... }, [&] { ...recovery after the record... });
//
// The capture is kept per thread (the filter and the handler of one fault run on the thread that
// faulted), and the records are written one at a time through FaultLogWriter, so two threads that
// fault at once, or a fault during a watchdog report, each leave one whole record.
//
// A FaultRecord in FAULT.LOG (8-bit text, CRLF):
//   <fault>ver 36.00 code %p pc %p lr %p sp %p range %d-%d
//   .p=%p %p ...            only when the fault has parameters
//   .r=%p x13               R0 to R12
//   .m=256 hex digits       the 128 bytes from pc - 64 to pc + 63; left out when unreadable
//   .s=256 hex digits       the 32 stack words, each least significant byte first
//   </fault>
// Lines 1 to 3 go out in one write, the others in one write each. At most five records a run.

#include "host/guard.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// What a fault leaves for its record.
struct FaultCapture {
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::uint64_t address = 0;  // the faulting instruction
    std::uint32_t parameterCount = 0;
    std::array<std::uint64_t, host::kFaultMaxParameters> parameters{};
    host::UnitRegisters registers;  // R0..R12, Sp, Lr, Pc, Psr
    std::array<std::uint32_t, host::kFaultStackWords> stackWords{};  // from Sp upwards; 0 when unreadable
};

inline constexpr int kMaxFaultRecords = 5;

// Fault records written (or attempted) in this run; none are written once it reaches 5.
extern std::atomic<int> gFaultCount;

// The calling thread's capture: the last fault captured on this thread.
FaultCapture& currentFaultCapture();

// The filter of every guarded region: copies the fault into the calling thread's capture and asks
// for the handler to run.
host::FaultDecision captureFault(const host::FaultRecord& record);

// The handler's record: one FaultRecord from the calling thread's capture, with the region's first
// and last number. Counts towards the five even when the file cannot be opened.
void writeFaultLog(int first, int last);

// The record's text, without writing it: lines 1 to 3, line 4 (empty when the memory around the
// address is unreadable), line 5, line 6. Fixed buffers: building a record allocates nothing, so a
// fault inside the memory allocator can still be written.
class FaultRecordText {
public:
    std::string_view head() const { return {head_, headLength_}; }
    std::string_view memory() const { return {memory_, memoryLength_}; }
    std::string_view stack() const { return {stack_, stackLength_}; }
    static std::string_view tail() { return "</fault>\r\n"; }

private:
    friend FaultRecordText formatFaultRecord(const FaultCapture& capture, int first, int last);
    char head_[768] = {};
    std::size_t headLength_ = 0;
    char memory_[264] = {};
    std::size_t memoryLength_ = 0;
    char stack_[264] = {};
    std::size_t stackLength_ = 0;
};
FaultRecordText formatFaultRecord(const FaultCapture& capture, int first, int last);

// Runs body in a guarded region numbered first-last: a fault is captured, written to FAULT.LOG, and
// then recovery() runs. True when body ended normally.
template <class Body, class Recovery>
bool runGuardedRegion(int first, int last, Body&& body, Recovery&& recovery)
{
    return host::guarded(
        std::forward<Body>(body), [](const host::FaultRecord& r) { return captureFault(r); },
        [&](const host::FaultRecord&) {
            writeFaultLog(first, last);
            recovery();
        });
}

template <class Body>
bool runGuardedRegion(int first, int last, Body&& body)
{
    return runGuardedRegion(first, last, std::forward<Body>(body), [] {});
}
