#pragma once
// Guarded regions: the layer's structured exception handling.
//
// host::guarded(body, filter, handler) runs body. When body ends normally, guarded returns true.
// When a processor fault (bad memory access, misaligned access, integer divide by zero, illegal
// or trap instruction, stack overflow) or a C++ exception that body does not catch stops body,
// the rest of body is skipped and the guard builds a FaultRecord:
//   1. the clean-ups registered since the guard was entered run, newest first (this is how the
//      sync module releases the mutexes taken inside the guard);
//   2. filter(record) decides: FaultDecision::runHandler (or 1) runs handler(record), then guarded
//      returns false and the code after the guard goes on; anything else keeps searching: the fault
//      goes to the next outer guard of the thread. When no guard takes it, a processor fault ends
//      the process with its signal, and a C++ exception leaves the outermost guard as the
//      exception it was.
// Guards nest. A fault inside the filter or the handler goes to the outer guard (the guard that
// caught it has been left by then).
//
// Processor faults are caught with signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP),
// installed when the first guard is entered, running on a per-thread alternate stack (so a stack
// overflow is caught too) and jumping back to the guard. The frames of body are then abandoned
// without their destructors: memory their objects own is lost, and locks are released only through
// the clean-ups below (host::Mutex registers its takes; a std::mutex held at the fault stays held).
// A C++ exception unwinds body normally. A fault in a thread that is inside no guard ends the
// process, as on the unit (after the handler that was installed before ours, such as a
// sanitizer's report, has run).
//
// Under AddressSanitizer the program must run with ASAN_OPTIONS=allow_user_segv_handler=1, or the
// sanitizer keeps its own SIGSEGV handler and reports the first fault.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace host {

// Fault codes: the values the unit's fault log has always shown.
inline constexpr std::uint32_t kFaultAccessViolation = 0xC0000005u;   // SIGSEGV; parameters [0] access, [1] address
inline constexpr std::uint32_t kFaultInPageError = 0xC0000006u;       // SIGBUS on a mapped file or object gone; as above
inline constexpr std::uint32_t kFaultMisalignment = 0x80000002u;      // SIGBUS, misaligned access; as above
inline constexpr std::uint32_t kFaultIllegalInstruction = 0xC000001Du;
inline constexpr std::uint32_t kFaultPrivilegedInstruction = 0xC0000096u;
inline constexpr std::uint32_t kFaultIntegerDivideByZero = 0xC0000094u;
inline constexpr std::uint32_t kFaultIntegerOverflow = 0xC0000095u;
inline constexpr std::uint32_t kFaultFloatDivideByZero = 0xC000008Eu;
inline constexpr std::uint32_t kFaultFloatInexact = 0xC000008Fu;
inline constexpr std::uint32_t kFaultFloatInvalid = 0xC0000090u;
inline constexpr std::uint32_t kFaultFloatOverflow = 0xC0000091u;
inline constexpr std::uint32_t kFaultFloatUnderflow = 0xC0000093u;
inline constexpr std::uint32_t kFaultBreakpoint = 0x80000003u;         // SIGTRAP: a trap instruction (also the
                                                                       // compiler's on aarch64)
inline constexpr std::uint32_t kFaultStackOverflow = 0xC00000FDu;      // parameters as an access violation
inline constexpr std::uint32_t kFaultCppException = 0xE06D7363u;       // a C++ exception left the body

// FaultRecord::flags: the fault cannot be resumed (set for C++ exceptions, clear for processor faults).
inline constexpr std::uint32_t kFaultFlagNoncontinuable = 1u;

// Parameter 0 of an access fault: what the instruction did at the address.
enum class FaultAccess : std::uint8_t { none = 0xFF, read = 0, write = 1, execute = 8 };

inline constexpr std::size_t kFaultMaxParameters = 15;
inline constexpr std::size_t kFaultStackWords = 32;

// The host processor's registers, by their usual names.
#if defined(__x86_64__)
enum class HostRegister : std::uint8_t {
    rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp,
    r8, r9, r10, r11, r12, r13, r14, r15,
    rip, rflags,
    count
};
#elif defined(__aarch64__)
enum class HostRegister : std::uint8_t {
    x0, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13, x14, x15,
    x16, x17, x18, x19, x20, x21, x22, x23, x24, x25, x26, x27, x28, x29, x30,
    sp, pc, pstate,
    count
};
#else
#error "guarded regions are built for x86_64 and aarch64 only"
#endif
inline constexpr std::size_t kHostRegisterCount = static_cast<std::size_t>(HostRegister::count);

// "rip", "x30", ... (nullptr for HostRegister::count).
const char* hostRegisterName(HostRegister r) noexcept;

struct HostRegisters {
    std::array<std::uint64_t, kHostRegisterCount> values{};

    std::uint64_t operator[](HostRegister r) const { return values[static_cast<std::size_t>(r)]; }
    std::uint64_t& operator[](HostRegister r) { return values[static_cast<std::size_t>(r)]; }
};

// The same registers under the unit's names, for the fault log's lines.
//   aarch64: R0..R12 = x0..x12, Sp = sp, Lr = x30, Pc = pc, Psr = pstate.
//   x86_64:  R0..R12 = rax, rbx, rcx, rdx, rsi, rdi, rbp, r8, r9, r10, r11, r12, r13;
//            Sp = rsp, Pc = rip, Psr = rflags; x86_64 has no link register, so Lr is the return
//            address of the faulting function's frame (the word above the saved rbp, read safely;
//            0 when unreadable).
struct UnitRegisters {
    std::array<std::uint64_t, 13> r{};
    std::uint64_t sp = 0;
    std::uint64_t lr = 0;
    std::uint64_t pc = 0;
    std::uint64_t psr = 0;
};

struct FaultRecord {
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    // The instruction that faulted (the fault log's "pc"); 0 for a C++ exception.
    std::uint64_t address = 0;
    // Access violation, in-page error, misalignment, stack overflow: parameters[0] is the access
    // (FaultAccess as a number), parameters[1] the memory address. Other faults have none.
    std::uint32_t parameterCount = 0;
    std::array<std::uint64_t, kFaultMaxParameters> parameters{};
    // The same two facts, spelled out (dataAddress 0 and access none for other faults).
    std::uint64_t dataAddress = 0;
    FaultAccess access = FaultAccess::none;

    // The host signal and its si_code; 0 for a C++ exception.
    int signal = 0;
    int signalCode = 0;

    // Registers at the fault (hasContext false and all zero for a C++ exception).
    bool hasContext = false;
    HostRegisters registers;
    UnitRegisters unit;

    // 32-bit words read upwards from the faulting stack pointer, read without faulting: the words
    // from the first unreadable one on stay 0; stackWordsRead says how many were read.
    std::array<std::uint32_t, kFaultStackWords> stackWords{};
    std::size_t stackWordsRead = 0;

    // A C++ exception: the exception itself.
    std::exception_ptr exception;
    // A short description, NUL-terminated: "access violation writing 0x0 at pc 0x...", or the
    // exception's what(). A fixed array: a record must own no memory, as a fault inside a handler
    // abandons it.
    char description[160] = {};
};

// What a filter answers. Filters may also answer an int: 1 runs the handler, anything else keeps
// searching.
enum class FaultDecision : int { keepSearching = 0, runHandler = 1 };

// Copies n bytes from address into out without ever faulting. True when all n bytes were
// readable (out may be partly written when false). Safe inside signal handlers.
bool readMemory(const void* address, void* out, std::size_t n) noexcept;

// True when the calling thread is inside a guarded body.
bool insideGuard() noexcept;

// Clean-ups: while the calling thread is inside a guard, guardCleanupPush registers fn(arg) to be
// run when a fault leaves that guard (or any guard entered after it that passes the fault on).
// guardCleanupPop(arg) removes the newest registration with that arg without running it (call it
// when the resource is released normally). Outside any guard both do nothing. Registrations that
// outlive the guard they were made in (a lock taken in an inner guard, released after it) belong to
// the enclosing guard from then on. At most 256 registrations per thread (more ends the process).
void guardCleanupPush(void (*fn)(void*), void* arg) noexcept;
void guardCleanupPop(void* arg) noexcept;

namespace detail {
using GuardBody = void (*)(void* body);
// Runs filter and, when it says so, handler; true when the handler ran.
using GuardFault = bool (*)(void* calls, const FaultRecord& record);
bool runGuarded(GuardBody body, void* bodyContext, GuardFault onFault, void* faultContext);

constexpr bool runsHandler(FaultDecision d) { return d == FaultDecision::runHandler; }
constexpr bool runsHandler(int d) { return d == 1; }

template <class T>
void* untyped(T& object)
{
    return const_cast<void*>(static_cast<const void*>(std::addressof(object)));
}
}  // namespace detail

// Runs body() in a guard: true when body ended normally, false when a fault stopped it and the
// handler ran. filter(const FaultRecord&) returns FaultDecision or int; handler(const FaultRecord&).
template <class Body, class Filter, class Handler>
bool guarded(Body&& body, Filter&& filter, Handler&& handler)
{
    using B = std::remove_reference_t<Body>;
    struct Calls {
        std::remove_reference_t<Filter>* filter;
        std::remove_reference_t<Handler>* handler;
    };
    Calls calls{std::addressof(filter), std::addressof(handler)};
    return detail::runGuarded(
        [](void* p) { (*static_cast<B*>(p))(); }, detail::untyped(body),
        [](void* p, const FaultRecord& record) {
            auto& c = *static_cast<Calls*>(p);
            if (!detail::runsHandler((*c.filter)(record))) return false;
            (*c.handler)(record);
            return true;
        },
        &calls);
}

// A guard whose filter always runs the handler.
template <class Body, class Handler>
bool guarded(Body&& body, Handler&& handler)
{
    return guarded(std::forward<Body>(body), [](const FaultRecord&) { return FaultDecision::runHandler; },
                   std::forward<Handler>(handler));
}

}  // namespace host
