// Guarded regions: the per-thread guard chain, the fault signal handlers on an alternate stack,
// clean-ups, and passing a fault on to the outer guard.

#include "host/guard.h"

#include "fault_capture.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define HOST_GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_GUARD_ASAN 1
#endif
#endif
#if defined(HOST_GUARD_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace host {

namespace {

using guard_detail::RawFault;
using guard_detail::StackBounds;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr std::size_t kMaxCleanups = 256;
// An alternate stack already installed (by a sanitizer, say) is kept when at least this big.
constexpr std::size_t kMinAltStack = 32u << 10;
constexpr std::size_t kAltStackSize = 64u << 10;

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer = nullptr;
    std::size_t cleanupMark = 0;
};

struct Cleanup {
    void (*fn)(void*);
    void* arg;
};

// Everything the signal handler touches: plain data, so that the thread-local needs no
// initialisation call.
struct ThreadState {
    GuardFrame* top = nullptr;
    bool ready = false;
    bool inHandler = false;
    bool runningCleanups = false;
    StackBounds stack;
    std::size_t cleanupCount = 0;
    Cleanup cleanups[kMaxCleanups] = {};
    RawFault pending;
};

thread_local ThreadState tState;

// The thread's own alternate stack, removed (and the one before it put back) when the thread ends.
class AltStack {
public:
    AltStack() = default;
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;
    ~AltStack()
    {
        if (memory_ == nullptr) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == usable()) ::sigaltstack(&previous_, nullptr);
        ::munmap(memory_, size_);
    }

    void install()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kMinAltStack)
            return;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t want = kAltStackSize;
        const long minimum = ::sysconf(_SC_SIGSTKSZ);
        if (minimum > 0 && static_cast<std::size_t>(minimum) * 4 > want) want = static_cast<std::size_t>(minimum) * 4;
        want = (want + page - 1) / page * page;
        // One inaccessible page below the stack catches an overflow of the handler itself.
        void* m = ::mmap(nullptr, want + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) return;
        ::mprotect(m, page, PROT_NONE);
        memory_ = m;
        size_ = want + page;
        page_ = page;
        stack_t mine{};
        mine.ss_sp = usable();
        mine.ss_size = want;
        if (::sigaltstack(&mine, &previous_) != 0) {
            ::munmap(memory_, size_);
            memory_ = nullptr;
        }
    }

private:
    void* usable() const { return static_cast<char*>(memory_) + page_; }

    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::size_t page_ = 0;
    stack_t previous_{};
};

thread_local AltStack tAltStack;

struct sigaction gPrevious[sizeof kFaultSignals / sizeof kFaultSignals[0]];
std::once_flag gInstallOnce;

int slotOf(int signal)
{
    for (std::size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
        if (kFaultSignals[i] == signal) return static_cast<int>(i);
    return -1;
}

void writeError(const char* text) noexcept
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

void reportUnguarded(const RawFault& raw) noexcept
{
    char text[160] = "fault outside any guard: ";
    guard_detail::describe(raw, text + std::strlen(text), sizeof text - std::strlen(text) - 1);
    std::strcat(text, "\n");
    writeError(text);
}

// Ends the process with the fault's own signal.
[[noreturn]] void dieBySignal(int signal) noexcept
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void onFaultSignal(int signal, siginfo_t* info, void* context)
{
    ThreadState& t = tState;
    if (t.top == nullptr || t.inHandler) {
        // Not ours to catch: hand it to the handler that was there before (a sanitizer's report),
        // or end the process.
        RawFault raw;
        guard_detail::captureSignal(signal, info, context, t.stack, raw);
        reportUnguarded(raw);
        const int slot = slotOf(signal);
        if (!t.inHandler && slot >= 0) {
            const struct sigaction& prev = gPrevious[slot];
            if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction != nullptr) {
                prev.sa_sigaction(signal, info, context);
                dieBySignal(signal);
            }
            if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
                prev.sa_handler != nullptr) {
                prev.sa_handler(signal);
                dieBySignal(signal);
            }
        }
        dieBySignal(signal);
    }
    t.inHandler = true;
    guard_detail::captureSignal(signal, info, context, t.stack, t.pending);
    GuardFrame* frame = t.top;
    t.top = frame->outer;
    t.runningCleanups = false;  // a clean-up of an inner guard may be what faulted
    t.inHandler = false;
    siglongjmp(frame->jump, 1);
}

void installHandlers()
{
    for (std::size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onFaultSignal;
        sigemptyset(&action.sa_mask);
        // No signal is blocked while the handler runs, so jumping out of it (without restoring a
        // saved mask) leaves the thread's mask as it was at the fault.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        // The handler there before is noted first: a fault in another thread may reach ours at once.
        ::sigaction(kFaultSignals[i], nullptr, &gPrevious[i]);
        ::sigaction(kFaultSignals[i], &action, nullptr);
    }
#if defined(HOST_GUARD_ASAN)
    struct sigaction now {};
    if (::sigaction(SIGSEGV, nullptr, &now) == 0 && now.sa_sigaction != onFaultSignal)
        writeError("guard: AddressSanitizer keeps its own SIGSEGV handler; run with "
                   "ASAN_OPTIONS=allow_user_segv_handler=1 for guarded regions to catch faults\n");
#endif
}

void prepareThread(ThreadState& t)
{
    std::call_once(gInstallOnce, installHandlers);
    tAltStack.install();
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (::pthread_attr_getstack(&attr, &addr, &size) == 0) {
            t.stack.low = reinterpret_cast<std::uintptr_t>(addr);
            t.stack.high = t.stack.low + size;
        }
        ::pthread_attr_destroy(&attr);
    }
    t.ready = true;
}

// Runs the clean-ups registered since the frame's guard was entered, newest first.
void runCleanups(ThreadState& t, std::size_t mark)
{
    t.runningCleanups = true;
    while (t.cleanupCount > mark) {
        const Cleanup c = t.cleanups[--t.cleanupCount];
        c.fn(c.arg);
    }
    t.runningCleanups = false;
}

// Faults jump back to a frame in the stack below the abandoned frames; tell the address
// sanitizer those frames are gone, or their leftover red zones are reported later.
void forgetAbandonedFrames([[maybe_unused]] std::uint64_t faultSp, [[maybe_unused]] const void* guardFrame)
{
#if defined(HOST_GUARD_ASAN)
    const auto top = reinterpret_cast<std::uintptr_t>(guardFrame);
    const std::uintptr_t bottom = (static_cast<std::uintptr_t>(faultSp) - 256) & ~std::uintptr_t{4095};
    if (faultSp != 0 && bottom < top && top - bottom < (std::uintptr_t{256} << 20))
        __asan_unpoison_memory_region(reinterpret_cast<void*>(bottom), top - bottom);
#endif
}

std::uint64_t stackPointer(const HostRegisters& r)
{
#if defined(__x86_64__)
    return r[HostRegister::rsp];
#else
    return r[HostRegister::sp];
#endif
}

[[noreturn]] void passOnSignal(ThreadState& t, const RawFault& raw)
{
    if (t.top != nullptr) {
        GuardFrame* outer = t.top;
        t.pending = raw;
        t.top = outer->outer;
        siglongjmp(outer->jump, 1);
    }
    reportUnguarded(raw);
    dieBySignal(raw.signal);
}

[[gnu::noinline]] bool finishSignalFault(GuardFrame& frame, const void* guardFrame, detail::GuardFault onFault, void* context)
{
    ThreadState& t = tState;
    // The handler jumped here without restoring a mask; make sure no fault signal stays blocked.
    sigset_t set;
    sigemptyset(&set);
    for (int s : kFaultSignals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);

    const RawFault raw = t.pending;
    forgetAbandonedFrames(stackPointer(raw.registers), guardFrame);
    runCleanups(t, frame.cleanupMark);
    bool handled = false;
    {
        FaultRecord record;
        guard_detail::buildRecord(raw, record);
        handled = onFault(context, record);
    }
    if (handled) return false;
    passOnSignal(t, raw);
}

[[gnu::noinline]] bool finishException(GuardFrame& frame, std::exception_ptr exception, detail::GuardFault onFault,
                                       void* context)
{
    ThreadState& t = tState;
    runCleanups(t, frame.cleanupMark);
    bool handled = false;
    {
        FaultRecord record;
        guard_detail::buildExceptionRecord(exception, record);
        handled = onFault(context, record);
    }
    if (handled) return false;
    // Nobody here wants it: it goes on as the exception it was, to the outer guard or the caller.
    std::rethrow_exception(exception);
}

}  // namespace

bool insideGuard() noexcept { return tState.top != nullptr; }

void guardCleanupPush(void (*fn)(void*), void* arg) noexcept
{
    ThreadState& t = tState;
    if (t.top == nullptr || t.runningCleanups || fn == nullptr) return;
    if (t.cleanupCount == kMaxCleanups) {
        writeError("guard: more than 256 clean-ups registered in one thread\n");
        std::abort();
    }
    t.cleanups[t.cleanupCount++] = Cleanup{fn, arg};
}

void guardCleanupPop(void* arg) noexcept
{
    ThreadState& t = tState;
    if (t.runningCleanups) return;
    for (std::size_t i = t.cleanupCount; i-- > 0;) {
        if (t.cleanups[i].arg != arg) continue;
        for (std::size_t k = i + 1; k < t.cleanupCount; ++k) t.cleanups[k - 1] = t.cleanups[k];
        --t.cleanupCount;
        // Guards entered after the removed registration now start one lower.
        for (GuardFrame* f = t.top; f != nullptr; f = f->outer)
            if (f->cleanupMark > i) --f->cleanupMark;
        return;
    }
}

namespace detail {

bool runGuarded(GuardBody body, void* bodyContext, GuardFault onFault, void* faultContext)
{
    ThreadState& t = tState;
    if (!t.ready) prepareThread(t);
    GuardFrame frame;
    frame.outer = t.top;
    frame.cleanupMark = t.cleanupCount;
    // The mask is not saved: the handler blocks nothing (see installHandlers), which keeps entering
    // a guard free of system calls.
    if (sigsetjmp(frame.jump, 0) == 0) {
        t.top = &frame;
        try {
            body(bodyContext);
        } catch (abi::__forced_unwind&) {
            // Thread cancellation passes through guards.
            t.top = frame.outer;
            throw;
        } catch (...) {
            t.top = frame.outer;
            t.runningCleanups = false;
            return finishException(frame, std::current_exception(), onFault, faultContext);
        }
        t.top = frame.outer;
        return true;
    }
    return finishSignalFault(frame, __builtin_frame_address(0), onFault, faultContext);
}

}  // namespace detail
}  // namespace host
