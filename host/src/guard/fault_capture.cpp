// Capturing a fault from the signal context, and the fault record built from it.

#include "fault_capture.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <ucontext.h>

namespace host {

namespace {

#if defined(__x86_64__)
// hostRegisterName indexes these names by the HostRegister value, so their order has to follow
// that enum.
constexpr const char* kRegisterNames[kHostRegisterCount] = {
    "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8",  "r9",
    "r10", "r11", "r12", "r13", "r14", "r15", "rip", "rflags",
};
#elif defined(__aarch64__)
constexpr const char* kRegisterNames[kHostRegisterCount] = {
    "x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10", "x11",
    "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
    "x24", "x25", "x26", "x27", "x28", "x29", "x30", "sp",  "pc",  "pstate",
};
#endif

// A bad access within this distance below the stack's low end, or just below the stack pointer,
// is taken for a stack overflow.
constexpr std::uintptr_t kOverflowReachBelow = 1u << 20;
// Together with kOverflowReachBelow, this makes the window from 1 MiB below the stack's low end up
// to 64 KiB above it.
constexpr std::uintptr_t kOverflowReachAbove = 64u << 10;
// The window near the stack pointer reaches 64 KiB below it and 4096 bytes above it.
constexpr std::uintptr_t kNearStackPointer = 64u << 10;

bool isStackOverflow(std::uint64_t dataAddress, std::uint64_t sp, guard_detail::StackBounds stack)
{
    // A low end of 0 means the stack bounds are unknown, so only the stack-pointer test applies.
    // For example, with low 0x10000000 an access at 0x0FFFF000 counts as overflow.
    if (stack.low != 0 && dataAddress + kOverflowReachBelow >= stack.low && dataAddress < stack.low + kOverflowReachAbove)
        return true;
    return sp != 0 && dataAddress + kNearStackPointer >= sp && dataAddress < sp + 4096;
}

void readStackWords(guard_detail::RawFault& raw, std::uint64_t sp)
{
    raw.stackWordsRead = 0;
    if (sp == 0) return;
    // The stack is read as 32-bit words starting at the saved stack pointer.
    const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(sp));
    // One read of the whole block is tried first; only if readMemory fails is the stack read word
    // by word.
    if (readMemory(from, raw.stackWords.data(), sizeof raw.stackWords)) {
        raw.stackWordsRead = kFaultStackWords;
        return;
    }
    // Part of it is unreadable: take the words up to the first unreadable one.
    raw.stackWords.fill(0);
    for (std::size_t i = 0; i < kFaultStackWords; ++i) {
        std::uint32_t word = 0;
        if (!readMemory(from + i, &word, sizeof word)) break;
        raw.stackWords[i] = word;
        raw.stackWordsRead = i + 1;
    }
}

#if defined(__aarch64__)
// The exception syndrome the kernel leaves among the signal frame's extra records.
std::uint64_t findSyndrome(const mcontext_t& mc)
{
    constexpr std::uint32_t kSyndromeMagic = 0x45535201u;
    const unsigned char* p = mc.__reserved;
    const unsigned char* end = p + sizeof mc.__reserved;
    // Each extra record starts with a 4-byte magic and a 4-byte size that includes this 8-byte
    // header, so p += size reaches the next record.
    while (p + 8 <= end) {
        std::uint32_t magic = 0;
        std::uint32_t size = 0;
        std::memcpy(&magic, p, 4);
        std::memcpy(&size, p + 4, 4);
        // Stops at a zero magic, at a size that would not advance, or at a record that runs past
        // the area.
        if (magic == 0 || size < 8 || size > static_cast<std::size_t>(end - p)) break;
        // The syndrome is the 8 bytes after the header, so the record needs at least 16 bytes.
        if (magic == kSyndromeMagic && size >= 16) {
            std::uint64_t esr = 0;
            std::memcpy(&esr, p + 8, 8);
            return esr;
        }
        p += size;
    }
    // No syndrome gives 0, whose class matches neither abort, so readContext falls back to
    // decoding the instruction.
    return 0;
}

// Without a syndrome (emulators leave it out), the faulting instruction tells a store from a load.
bool isStoreInstruction(std::uint64_t pc)
{
    std::uint32_t insn = 0;
    if (!readMemory(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pc)), &insn, sizeof insn)) return false;
    // An unreadable instruction, or one outside the load/store group, counts as a read.
    if ((insn & 0x0A000000u) != 0x08000000u) return false;  // not a load or store
    const bool loadBit = (insn >> 22) & 1u;
    // For the exclusive and pair forms, bit 22 set means a load.
    if ((insn & 0x3F000000u) == 0x08000000u) return !loadBit;  // exclusive
    if ((insn & 0x38000000u) == 0x28000000u) return !loadBit;  // pair
    if ((insn & 0x38000000u) == 0x38000000u) {                 // single register
        const bool vector = (insn >> 26) & 1u;
        const std::uint32_t opc = (insn >> 22) & 3u;
        const bool registerForm = (insn & 0x01000000u) == 0;
        if (registerForm && ((insn >> 21) & 1u) && ((insn >> 10) & 3u) == 0 && !vector) return true;  // atomic
        // A single-register access counts as a store when opc is 0, or when opc is 2 for a vector
        // register.
        return opc == 0 || (vector && opc == 2);
    }
    return false;
}
#endif

void readContext(const void* context, guard_detail::RawFault& raw)
{
    // Without a context, hasContext stays false and the registers are left as captureSignal reset
    // them.
    if (context == nullptr) return;
    const auto& uc = *static_cast<const ucontext_t*>(context);
    HostRegisters& r = raw.registers;
#if defined(__x86_64__)
    const greg_t* g = uc.uc_mcontext.gregs;
    r[HostRegister::rax] = static_cast<std::uint64_t>(g[REG_RAX]);
    r[HostRegister::rbx] = static_cast<std::uint64_t>(g[REG_RBX]);
    r[HostRegister::rcx] = static_cast<std::uint64_t>(g[REG_RCX]);
    r[HostRegister::rdx] = static_cast<std::uint64_t>(g[REG_RDX]);
    r[HostRegister::rsi] = static_cast<std::uint64_t>(g[REG_RSI]);
    r[HostRegister::rdi] = static_cast<std::uint64_t>(g[REG_RDI]);
    r[HostRegister::rbp] = static_cast<std::uint64_t>(g[REG_RBP]);
    r[HostRegister::rsp] = static_cast<std::uint64_t>(g[REG_RSP]);
    r[HostRegister::r8] = static_cast<std::uint64_t>(g[REG_R8]);
    r[HostRegister::r9] = static_cast<std::uint64_t>(g[REG_R9]);
    r[HostRegister::r10] = static_cast<std::uint64_t>(g[REG_R10]);
    r[HostRegister::r11] = static_cast<std::uint64_t>(g[REG_R11]);
    r[HostRegister::r12] = static_cast<std::uint64_t>(g[REG_R12]);
    r[HostRegister::r13] = static_cast<std::uint64_t>(g[REG_R13]);
    r[HostRegister::r14] = static_cast<std::uint64_t>(g[REG_R14]);
    r[HostRegister::r15] = static_cast<std::uint64_t>(g[REG_R15]);
    r[HostRegister::rip] = static_cast<std::uint64_t>(g[REG_RIP]);
    r[HostRegister::rflags] = static_cast<std::uint64_t>(g[REG_EFL]);
    // The fault address is the pc, not the data address; the data address comes from siginfo in
    // captureSignal.
    raw.address = r[HostRegister::rip];
    // Page fault error code: bit 1 a write, bit 4 an instruction fetch.
    const auto err = static_cast<std::uint64_t>(g[REG_ERR]);
    // An instruction fetch is checked first, so it wins over the write bit.
    raw.access = (err & 0x10u) ? FaultAccess::execute : (err & 0x2u) ? FaultAccess::write : FaultAccess::read;
    // No link register: the return address sits above the saved frame pointer.
    std::uint64_t ret = 0;
    const std::uint64_t rbp = r[HostRegister::rbp];
    // The word at rbp + 8 is only taken when rbp is non-zero and readable. Otherwise linkRegister
    // keeps its reset value.
    if (rbp != 0 && readMemory(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(rbp + 8)), &ret, sizeof ret))
        raw.linkRegister = ret;
#elif defined(__aarch64__)
    const mcontext_t& mc = uc.uc_mcontext;
    // x0 .. x30 go to values[0 .. 30] in order.
    for (std::size_t i = 0; i < 31; ++i) r.values[i] = mc.regs[i];
    r[HostRegister::sp] = mc.sp;
    r[HostRegister::pc] = mc.pc;
    r[HostRegister::pstate] = mc.pstate;
    raw.address = mc.pc;
    // x30 holds the return address on this architecture.
    raw.linkRegister = mc.regs[30];
    // Exception class 0x20/0x21: instruction abort; 0x24/0x25: data abort, bit 6 set on a write.
    const std::uint64_t esr = findSyndrome(mc);
    // The exception class sits in the syndrome's bits from 26 up.
    const std::uint64_t ec = esr >> 26;
    if (ec == 0x20 || ec == 0x21)
        raw.access = FaultAccess::execute;
    else if (ec == 0x24 || ec == 0x25)
        raw.access = (esr & (1u << 6)) ? FaultAccess::write : FaultAccess::read;
    else
        raw.access = isStoreInstruction(mc.pc) ? FaultAccess::write : FaultAccess::read;
#endif
    // Set only after a context has actually been read; captureSignal relies on it before trusting
    // the stack pointer.
    raw.hasContext = true;
}

std::uint64_t stackPointerOf(const HostRegisters& r)
{
#if defined(__x86_64__)
    return r[HostRegister::rsp];
#else
    return r[HostRegister::sp];
#endif
}

std::uint32_t codeOf(int signal, int code, bool overflow)
{
    switch (signal) {
    case SIGSEGV:
        // Only a SIGSEGV can be a stack overflow.
        return overflow ? kFaultStackOverflow : kFaultAccessViolation;
    case SIGBUS:
        // Any bus error other than a misalignment is reported as an in-page error.
        return code == BUS_ADRALN ? kFaultMisalignment : kFaultInPageError;
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF: return kFaultIntegerOverflow;
        case FPE_FLTDIV: return kFaultFloatDivideByZero;
        case FPE_FLTOVF: return kFaultFloatOverflow;
        case FPE_FLTUND: return kFaultFloatUnderflow;
        case FPE_FLTRES: return kFaultFloatInexact;
        case FPE_FLTINV:
        case FPE_FLTSUB: return kFaultFloatInvalid;
        // FPE_INTDIV and any unknown code end up here.
        default: return kFaultIntegerDivideByZero;
        }
    case SIGTRAP:
        return kFaultBreakpoint;
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? kFaultPrivilegedInstruction : kFaultIllegalInstruction;
    default:
        // Any other signal is reported as an access violation.
        return kFaultAccessViolation;
    }
}

// Appends text to out (size bytes, NUL-terminated), async-signal-safe.
struct Appender {
    char* out;
    std::size_t size;
    std::size_t used = 0;

    void text(const char* s)
    {
        while (*s && used + 1 < size) out[used++] = *s++;
        out[used] = '\0';
    }
    void hex(std::uint64_t v)
    {
        // 19 bytes hold "0x", up to 16 digits and the NUL.
        char digits[19] = "0x";
        char tmp[16];
        int n = 0;
        // Digits come out least significant first and are reversed below, so 0x1f becomes "0x1f".
        // The do-while makes 0 print as "0x0".
        do {
            const unsigned nibble = static_cast<unsigned>(v & 0xF);
            tmp[n++] = static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
            v >>= 4;
        } while (v != 0);
        int k = 2;
        while (n > 0) digits[k++] = tmp[--n];
        digits[k] = '\0';
        text(digits);
    }
};

// These are the faults that carry an access kind and a data address.
bool hasAccessParameters(std::uint32_t code)
{
    return code == kFaultAccessViolation || code == kFaultInPageError || code == kFaultMisalignment ||
           code == kFaultStackOverflow;
}

}  // namespace

const char* hostRegisterName(HostRegister r) noexcept
{
    const auto i = static_cast<std::size_t>(r);
    // An out-of-range value gives nullptr rather than reading past the table.
    return i < kHostRegisterCount ? kRegisterNames[i] : nullptr;
}

namespace guard_detail {

void captureSignal(int signal, const siginfo_t* info, const void* context, StackBounds stack, RawFault& raw) noexcept
{
    // Resetting first means every field not set below is left at its default.
    raw = RawFault{};
    raw.signal = signal;
    raw.signalCode = info ? info->si_code : 0;
    readContext(context, raw);
    // The stack pointer comes from the registers just read, so it is only meaningful when a
    // context was given.
    const std::uint64_t sp = stackPointerOf(raw.registers);
    const auto siAddr = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    bool overflow = false;
    if (signal == SIGSEGV || signal == SIGBUS) {
        raw.dataAddress = siAddr;
        // The overflow test only runs with a context, since it depends on the stack pointer read
        // from that context.
        overflow = signal == SIGSEGV && raw.hasContext && isStackOverflow(raw.dataAddress, sp, stack);
        if (!raw.hasContext) raw.access = FaultAccess::read;
        // An overflow is always recorded as a write, whatever the decoded access was.
        if (overflow) raw.access = FaultAccess::write;
    } else {
        raw.access = FaultAccess::none;
        // For faults without a data address, si_addr stands in for the pc only when no pc was
        // read.
        if (raw.address == 0) raw.address = siAddr;
    }
    raw.code = codeOf(signal, raw.signalCode, overflow);
    // readStackWords reads nothing when sp is 0.
    readStackWords(raw, sp);
}

void buildRecord(const RawFault& raw, FaultRecord& record)
{
    record.code = raw.code;
    record.flags = 0;
    record.address = raw.address;
    record.signal = raw.signal;
    record.signalCode = raw.signalCode;
    // Only the four access faults fill the parameters: [0] the access kind and [1] the data
    // address.
    if (hasAccessParameters(raw.code)) {
        record.dataAddress = raw.dataAddress;
        record.access = raw.access;
        record.parameterCount = 2;
        record.parameters[0] = static_cast<std::uint64_t>(raw.access);
        record.parameters[1] = raw.dataAddress;
    }
    record.hasContext = raw.hasContext;
    record.registers = raw.registers;
    const HostRegisters& r = raw.registers;
    UnitRegisters& u = record.unit;
#if defined(__x86_64__)
    // Thirteen general registers go to r[0 .. 12] in this fixed order. rsp, rip and rflags fill
    // their own unit fields, and r14 and r15 are left out.
    constexpr HostRegister kUnitOrder[13] = {
        HostRegister::rax, HostRegister::rbx, HostRegister::rcx, HostRegister::rdx, HostRegister::rsi,
        HostRegister::rdi, HostRegister::rbp, HostRegister::r8,  HostRegister::r9,  HostRegister::r10,
        HostRegister::r11, HostRegister::r12, HostRegister::r13,
    };
    for (std::size_t i = 0; i < 13; ++i) u.r[i] = r[kUnitOrder[i]];
    u.sp = r[HostRegister::rsp];
    u.pc = r[HostRegister::rip];
    u.psr = r[HostRegister::rflags];
#else
    // On aarch64, x0 .. x12 map straight to r[0 .. 12].
    for (std::size_t i = 0; i < 13; ++i) u.r[i] = r.values[i];
    u.sp = r[HostRegister::sp];
    u.pc = r[HostRegister::pc];
    u.psr = r[HostRegister::pstate];
#endif
    // This is x30 on aarch64, or the return address read above the frame pointer on x86-64.
    u.lr = raw.linkRegister;
    record.stackWords = raw.stackWords;
    record.stackWordsRead = raw.stackWordsRead;
    // describe writes at most the size of the description array, always NUL-terminated.
    describe(raw, record.description, sizeof record.description);
}

void buildExceptionRecord(std::exception_ptr exception, FaultRecord& record)
{
    record.code = kFaultCppException;
    record.flags = kFaultFlagNoncontinuable;
    record.exception = exception;
    Appender a{record.description, sizeof record.description};
    a.text("C++ exception");
    try {
        // The exception is rethrown only to learn its type. A std::exception adds ": " and its
        // what() text; anything else leaves just "C++ exception".
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        a.text(": ");
        a.text(e.what());
    } catch (...) {
    }
}

void describe(const RawFault& raw, char* out, std::size_t size) noexcept
{
    // With no room, nothing is written, not even a terminator.
    if (size == 0) return;
    out[0] = '\0';
    Appender a{out, size};
    switch (raw.code) {
    case kFaultAccessViolation: a.text("access violation"); break;
    case kFaultInPageError: a.text("in-page error"); break;
    case kFaultMisalignment: a.text("misaligned access"); break;
    case kFaultStackOverflow: a.text("stack overflow"); break;
    case kFaultIntegerDivideByZero: a.text("integer divide by zero"); break;
    case kFaultIntegerOverflow: a.text("integer overflow"); break;
    case kFaultIllegalInstruction: a.text("illegal instruction"); break;
    case kFaultPrivilegedInstruction: a.text("privileged instruction"); break;
    case kFaultBreakpoint: a.text("breakpoint"); break;
    // This default covers every floating-point code, and any code not listed above.
    default: a.text("floating-point fault"); break;
    }
    // A stack overflow omits the access part. The others read, for example, "access violation
    // writing 0x10 at pc 0x401000".
    if (hasAccessParameters(raw.code) && raw.code != kFaultStackOverflow) {
        a.text(raw.access == FaultAccess::write ? " writing " : raw.access == FaultAccess::execute ? " executing " : " reading ");
        a.hex(raw.dataAddress);
    }
    a.text(" at pc ");
    a.hex(raw.address);
}

}  // namespace guard_detail
}  // namespace host
