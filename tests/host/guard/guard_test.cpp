/*
 * Tests host::guarded, which runs a body and, when that body raises a processor fault or lets a
 * C++ exception escape, fills a FaultRecord and offers it to the filters of the enclosing guards,
 * innermost first; the first guard whose filter takes it runs its handler and abandons the rest of
 * its body. The clean-ups registered with guardCleanupPush run newest first before any filter sees
 * the fault, and guardCleanupPop removes them again. The file also checks readMemory on readable,
 * closed and unmapped pages, the register names and their copy into the record's unit fields, and
 * that a fault no guard takes ends the process. The catchFault helper wraps a body in a guard that
 * takes everything, and checks that the body stopped exactly when a fault was recorded.
 */
#include "host/guard.h"

#include "faults_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Our fault handlers must run instead of the sanitizer's, also when the test is started by hand.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }
#endif

namespace {

using host::FaultDecision;
using host::FaultRecord;

// takeIt accepts every fault; declineIt passes every fault on to the next guard out.
auto takeIt = [](const FaultRecord&) { return FaultDecision::runHandler; };
auto declineIt = [](const FaultRecord&) { return FaultDecision::keepSearching; };

// Runs body in a guard that takes every fault; returns the record (code 0 when nothing faulted).
template <class Body>
FaultRecord catchFault(Body&& body)
{
    // A default record has code 0, which catchFault treats as no fault.
    FaultRecord caught;
    bool after = false;
    // guarded returns true only when the body ran to its end.
    const bool ended = host::guarded(
        [&] {
            body();
            after = true;
        },
        takeIt, [&](const FaultRecord& r) { caught = r; });
    EXPECT_EQ(ended, caught.code == 0);
    // After a fault, the body must be left at the faulting point, so after stays false.
    EXPECT_EQ(after, caught.code == 0) << "the rest of the body ran after the fault";
    return caught;
}

std::uint64_t pcOf(const FaultRecord& r)
{
#if defined(__x86_64__)
    return r.registers[host::HostRegister::rip];
#else
    return r.registers[host::HostRegister::pc];
#endif
}

std::uint64_t spOf(const FaultRecord& r)
{
#if defined(__x86_64__)
    return r.registers[host::HostRegister::rsp];
#else
    return r.registers[host::HostRegister::sp];
#endif
}

TEST(Guarded, BodyWithoutFaultRunsToItsEnd)
{
    int filters = 0;
    int handlers = 0;
    bool ran = false;
    EXPECT_TRUE(host::guarded(
        [&] { ran = true; }, [&](const FaultRecord&) { return ++filters, 1; }, [&](const FaultRecord&) { ++handlers; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(filters, 0);
    EXPECT_EQ(handlers, 0);
    // The guard is left once guarded returns.
    EXPECT_FALSE(host::insideGuard());
}

TEST(Guarded, NullWriteGivesAccessViolationAndTheProgramGoesOn)
{
    const FaultRecord r = catchFault([] { guardtest::writeNull(); });
    EXPECT_EQ(r.code, host::kFaultAccessViolation);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(r.access, host::FaultAccess::write);
    EXPECT_EQ(r.dataAddress, 0u);
    // For an access violation, parameters[0] is 1 for a write (0 for a read), and parameters[1] is
    // the data address.
    ASSERT_EQ(r.parameterCount, 2u);
    EXPECT_EQ(r.parameters[0], 1u);  // a write
    EXPECT_EQ(r.parameters[1], 0u);  // at address 0
    ASSERT_TRUE(r.hasContext);
    EXPECT_NE(r.address, 0u);
    // address is the faulting instruction, the same as the saved pc, and unit mirrors pc and sp.
    EXPECT_EQ(r.address, pcOf(r));
    EXPECT_EQ(r.unit.pc, r.address);
    EXPECT_EQ(r.unit.sp, spOf(r));
    EXPECT_NE(std::string(r.description).find("writing 0x0"), std::string::npos) << r.description;
    EXPECT_FALSE(host::insideGuard());

    // The same thread catches the next fault as well, a read this time.
    const FaultRecord again = catchFault([] { guardtest::readNull(); });
    EXPECT_EQ(again.code, host::kFaultAccessViolation);
    EXPECT_EQ(again.access, host::FaultAccess::read);
    EXPECT_EQ(again.parameters[0], 0u);
}

TEST(Guarded, FaultCodesOfOtherProcessorFaults)
{
#if defined(__x86_64__)
    // aarch64 gives 0 for a division by zero instead of trapping.
    const FaultRecord div = catchFault([] { guardtest::divideByZero(7); });
    EXPECT_EQ(div.code, host::kFaultIntegerDivideByZero);
    EXPECT_EQ(div.signal, SIGFPE);
    EXPECT_EQ(div.parameterCount, 0u);
    EXPECT_EQ(div.access, host::FaultAccess::none);
    EXPECT_EQ(div.address, pcOf(div));
#endif
    const FaultRecord ill = catchFault([] { guardtest::illegalInstruction(); });
    EXPECT_EQ(ill.code, host::kFaultIllegalInstruction);
    EXPECT_EQ(ill.signal, SIGILL);
    EXPECT_EQ(ill.address, pcOf(ill));

    const FaultRecord trap = catchFault([] { guardtest::trapInstruction(); });
    EXPECT_EQ(trap.code, host::kFaultBreakpoint);
    EXPECT_EQ(trap.signal, SIGTRAP);
    EXPECT_EQ(trap.parameterCount, 0u);
}

TEST(Guarded, StackWordsAreReadFromTheFaultingStackPointer)
{
    // writeNullWithMarker puts this value in four words of its own frame, just above the faulting
    // stack pointer.
    constexpr std::uint32_t kMarker = 0x5EC0DE42u;
    const FaultRecord r = catchFault([] { guardtest::writeNullWithMarker(kMarker); });
    ASSERT_EQ(r.code, host::kFaultAccessViolation);
    // All kFaultStackWords words are expected to be read, and at least four of them must be the
    // marker.
    EXPECT_EQ(r.stackWordsRead, host::kFaultStackWords);
    int markers = 0;
    for (std::uint32_t w : r.stackWords) markers += w == kMarker;
    EXPECT_GE(markers, 4);
}

TEST(Guarded, StackOverflowIsCaughtOnTheAlternateStack)
{
    // Each recursion level holds a 512-byte block, so the stack runs out. The handler can still
    // run because the fault is taken on an alternate stack.
    const FaultRecord r = catchFault([] { guardtest::overflowStack(0); });
    EXPECT_EQ(r.code, host::kFaultStackOverflow);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_EQ(r.parameterCount, 2u);
    // Unsigned arithmetic puts the data address within 4096 bytes of the stack pointer on either
    // side. For example, data = sp - 16 gives 4080, which is below 8192, while an address far away
    // wraps to a large value.
    EXPECT_LT(r.dataAddress - spOf(r) + 4096, 8192u) << "the bad access is next to the stack pointer";
    // Still catching faults afterwards.
    EXPECT_EQ(catchFault([] { guardtest::writeNull(); }).code, host::kFaultAccessViolation);
}

TEST(Guarded, FilterAnsweringIntOrDecliningPassesToTheOuterGuard)
{
    std::vector<std::string> log;
    bool innerAfter = false;
    bool outerAfter = false;
    // The inner filter returns 0, which passes the fault outward; the outer filter returns 1 and
    // takes it. The outer handler runs and both bodies are abandoned, so innerAfter stays false
    // while the code after the outer guard runs.
    const bool outerEnded = host::guarded(
        [&] {
            host::guarded([] { guardtest::writeNull(); },
                          [&](const FaultRecord& r) {
                              log.push_back(std::string("inner filter ").append(std::to_string(r.code == host::kFaultAccessViolation)));
                              return 0;
                          },
                          [&](const FaultRecord&) { log.push_back("inner handler"); });
            innerAfter = true;
        },
        [&](const FaultRecord& r) {
            // parameters[0] is 1, so the fault the outer filter sees is still the inner write.
            log.push_back(std::string("outer filter ").append(std::to_string(r.parameters[0])));
            return 1;
        },
        [&](const FaultRecord&) { log.push_back("outer handler"); });
    outerAfter = true;
    EXPECT_FALSE(outerEnded);
    EXPECT_FALSE(innerAfter);
    EXPECT_TRUE(outerAfter);
    EXPECT_EQ(log, (std::vector<std::string>{"inner filter 1", "outer filter 1", "outer handler"}));
}

TEST(Guarded, FaultInAnInnerHandlerGoesToTheOuterGuard)
{
    std::vector<std::uint32_t> codes;
    bool innerAfter = false;
    host::guarded(
        [&] {
            // The inner handler faults again, which goes to the outer guard and cuts off both the
            // rest of that handler and the rest of the outer body.
            host::guarded([] { guardtest::writeNull(); }, takeIt,
                          [&](const FaultRecord& r) {
                              codes.push_back(r.code);
                              guardtest::illegalInstruction();
                              codes.push_back(0);  // never reached
                          });
            innerAfter = true;
        },
        takeIt, [&](const FaultRecord& r) { codes.push_back(r.code); });
    EXPECT_FALSE(innerAfter);
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{host::kFaultAccessViolation, host::kFaultIllegalInstruction}));

    // A handled inner fault lets the outer body go on.
    bool outerAfter = false;
    // When the inner guard takes its fault, its guarded call returns and the outer body goes on,
    // so the outer guard ends normally.
    EXPECT_TRUE(host::guarded(
        [&] {
            host::guarded([] { guardtest::writeNull(); }, takeIt, [](const FaultRecord&) {});
            outerAfter = true;
        },
        takeIt, [](const FaultRecord&) {}));
    EXPECT_TRUE(outerAfter);
}

TEST(Guarded, EscapingCppException)
{
    // An escaping exception becomes a record with code kFaultCppException, marked noncontinuable,
    // with no register context. Its description contains what(), and the exception itself is kept
    // for rethrowing.
    const FaultRecord r = catchFault([] { throw std::runtime_error("chart tile missing"); });
    EXPECT_EQ(r.code, host::kFaultCppException);
    EXPECT_EQ(r.flags, host::kFaultFlagNoncontinuable);
    EXPECT_FALSE(r.hasContext);
    EXPECT_NE(std::string(r.description).find("chart tile missing"), std::string::npos);
    ASSERT_TRUE(r.exception);
    EXPECT_THROW(std::rethrow_exception(r.exception), std::runtime_error);

    // Declined by every guard, it leaves the outermost one as the exception it was, and the
    // outer guard saw it first.
    int outerFilters = 0;
    // When no filter takes the exception, the outermost guard rethrows it unchanged, here as an
    // int. The outer filter sees it exactly once.
    EXPECT_THROW(host::guarded(
                     [&] { host::guarded([] { throw 42; }, declineIt, [](const FaultRecord&) {}); },
                     [&](const FaultRecord& f) {
                         outerFilters += f.code == host::kFaultCppException;
                         return FaultDecision::keepSearching;
                     },
                     [](const FaultRecord&) {}),
                 int);
    EXPECT_EQ(outerFilters, 1);
    EXPECT_FALSE(host::insideGuard());
}

// Clean-ups stand in for the sync module's mutexes here.
struct Lock {
    std::vector<std::string>* log;
    std::string name;
    int held = 0;
};

// Runs as a registered clean-up. It gives back one take and logs it, then pops its registration
// the way an unlock would.
void releaseLock(void* p)
{
    auto* lock = static_cast<Lock*>(p);
    --lock->held;
    lock->log->push_back("release " + lock->name);
    host::guardCleanupPop(p);  // what an unlock does; ignored while clean-ups run
}

// Each take registers a clean-up of its own, so a lock taken twice is released twice.
void take(Lock& l)
{
    ++l.held;
    host::guardCleanupPush(releaseLock, &l);
}

// A normal release pops the registration for this lock.
void give(Lock& l)
{
    --l.held;
    host::guardCleanupPop(&l);
}

TEST(GuardCleanup, HeldLocksAreReleasedNewestFirstBeforeTheFilter)
{
    std::vector<std::string> log;
    Lock a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    host::guarded(
        [&] {
            take(a);
            take(b);
            take(b);  // recursive: released twice
            take(c);
            give(c);  // released normally: no clean-up left for it
            guardtest::writeNull();
        },
        [&](const FaultRecord&) {
            log.push_back("filter");
            return 1;
        },
        [](const FaultRecord&) {});
    // c was given back before the fault, so only b (twice) and then a are released, newest first,
    // all before the filter runs.
    EXPECT_EQ(log, (std::vector<std::string>{"release b", "release b", "release a", "filter"}));
    EXPECT_EQ(a.held, 0);
    EXPECT_EQ(b.held, 0);
    EXPECT_EQ(c.held, 0);
}

TEST(GuardCleanup, OnlyTheLocksOfTheLeftGuardsAreReleased)
{
    std::vector<std::string> log;
    Lock outside{&log, "outside"}, outer{&log, "outer"}, early{&log, "early"}, inner{&log, "inner"};
    // Taken outside any guard, so the fault below does not release it; give balances it
    // afterwards.
    take(outside);  // no guard: nothing registered
    host::guarded(
        [&] {
            take(outer);
            take(early);
            host::guarded(
                [&] {
                    // Popping here removes the registration the outer guard's body made, so the
                    // inner fault has only inner left to release.
                    give(early);  // taken in the outer guard, released in the inner one
                    take(inner);
                    guardtest::writeNull();
                },
                takeIt, [&](const FaultRecord&) { log.push_back("inner handler"); });
            give(outer);
        },
        takeIt, [](const FaultRecord&) {});
    give(outside);
    // The inner fault releases only inner. The outer guard never faults, and its body goes on to
    // give back outer normally.
    EXPECT_EQ(log, (std::vector<std::string>{"release inner", "inner handler"}));
    EXPECT_EQ(outer.held, 0);
    EXPECT_EQ(inner.held, 0);

    // A registration that outlives its inner guard is released by the outer guard's fault.
    log.clear();
    host::guarded(
        [&] {
            // The inner guard ends normally and leaves inner registered, so the outer guard's
            // fault releases it.
            host::guarded([&] { take(inner); }, takeIt, [](const FaultRecord&) {});
            guardtest::writeNull();
        },
        takeIt, [](const FaultRecord&) {});
    EXPECT_EQ(log, (std::vector<std::string>{"release inner"}));
    EXPECT_EQ(inner.held, 0);
}

TEST(GuardCleanup, FaultInACleanupGoesToTheOuterGuard)
{
    int innerFilters = 0;
    int outerHandlers = 0;
    host::guarded(
        [&] {
            host::guarded(
                [] {
                    // The clean-up itself faults before the inner filter is reached, so the inner
                    // filter is never called and the outer guard handles the illegal instruction.
                    host::guardCleanupPush([](void*) { guardtest::illegalInstruction(); }, nullptr);
                    guardtest::writeNull();
                },
                [&](const FaultRecord&) { return ++innerFilters, 1; }, [](const FaultRecord&) {});
        },
        takeIt, [&](const FaultRecord& r) { outerHandlers += r.code == host::kFaultIllegalInstruction; });
    EXPECT_EQ(innerFilters, 0);
    EXPECT_EQ(outerHandlers, 1);

    // Clean-ups still work afterwards.
    std::vector<std::string> log;
    Lock a{&log, "a"};
    // After a faulting clean-up, the clean-up list must still work for a later guard.
    host::guarded(
        [&] {
            take(a);
            guardtest::writeNull();
        },
        takeIt, [](const FaultRecord&) {});
    EXPECT_EQ(log, (std::vector<std::string>{"release a"}));
}

TEST(GuardCleanup, RunOnAnEscapingException)
{
    std::vector<std::string> log;
    Lock a{&log, "a"};
    host::guarded(
        [&] {
            take(a);
            // An escaping exception also runs the clean-ups, before the handler.
            throw std::logic_error("x");
        },
        takeIt, [&](const FaultRecord&) { log.push_back("handler"); });
    EXPECT_EQ(log, (std::vector<std::string>{"release a", "handler"}));
}

TEST(ReadMemory, ReadableUnreadableAndStraddling)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    // Two pages: the first is filled with 0xAB and readable, the second is closed with PROT_NONE.
    auto* two = static_cast<unsigned char*>(
        ::mmap(nullptr, 2 * static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(two, MAP_FAILED);
    std::memset(two, 0xAB, static_cast<std::size_t>(page));
    ASSERT_EQ(::mprotect(two + page, static_cast<std::size_t>(page), PROT_NONE), 0);

    unsigned char out[64] = {};
    // The last 64 bytes of the open page read fine. A read that runs 32 bytes into the closed page
    // must return false rather than fault.
    EXPECT_TRUE(host::readMemory(two + page - 64, out, sizeof out));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[63], 0xAB);
    EXPECT_FALSE(host::readMemory(two + page - 32, out, sizeof out));  // runs into the closed page
    EXPECT_FALSE(host::readMemory(two + page, out, 4));
    EXPECT_FALSE(host::readMemory(nullptr, out, 4));
    // A zero-length read succeeds even from a null address.
    EXPECT_TRUE(host::readMemory(nullptr, out, 0));
    ::munmap(two, 2 * static_cast<std::size_t>(page));
    // After munmap the first page is gone as well, so the read fails.
    EXPECT_FALSE(host::readMemory(two, out, 4));  // unmapped
}

TEST(HostRegisters, NamesAndUnitMapping)
{
#if defined(__x86_64__)
    EXPECT_STREQ(host::hostRegisterName(host::HostRegister::rip), "rip");
    EXPECT_STREQ(host::hostRegisterName(host::HostRegister::r15), "r15");
#else
    EXPECT_STREQ(host::hostRegisterName(host::HostRegister::x30), "x30");
    EXPECT_STREQ(host::hostRegisterName(host::HostRegister::pstate), "pstate");
#endif
    // The count value past the last register has no name.
    EXPECT_EQ(host::hostRegisterName(host::HostRegister::count), nullptr);
    const FaultRecord r = catchFault([] { guardtest::writeNull(); });
#if defined(__x86_64__)
    // On x86_64, unit.r[0] is rax, unit.r[12] is r13 and psr is rflags; on aarch64, r[12] is x12
    // and lr is x30.
    EXPECT_EQ(r.unit.r[0], r.registers[host::HostRegister::rax]);
    EXPECT_EQ(r.unit.r[12], r.registers[host::HostRegister::r13]);
    EXPECT_EQ(r.unit.psr, r.registers[host::HostRegister::rflags]);
#else
    EXPECT_EQ(r.unit.r[12], r.registers[host::HostRegister::x12]);
    EXPECT_EQ(r.unit.lr, r.registers[host::HostRegister::x30]);
#endif
    EXPECT_NE(r.unit.lr, 0u);  // the faulting function was called from somewhere
}

TEST(GuardedDeathTest, FaultOutsideAnyGuardEndsTheProcess)
{
    // The first guarded call only installs the handlers. The later fault has no guard around it
    // and must end the process with this message on stderr, matched as a regular expression.
    EXPECT_DEATH(
        {
            host::guarded([] {}, [](const FaultRecord&) {});  // handlers installed
            guardtest::writeNull();
        },
        "fault outside any guard: access violation writing 0x0");
}

TEST(GuardedDeathTest, FaultDeclinedByEveryGuardEndsTheProcess)
{
    // A fault that every guard declines ends the process the same way as one outside any guard.
    EXPECT_DEATH(host::guarded([] { guardtest::writeNull(); }, declineIt, [](const FaultRecord&) {}),
                 "fault outside any guard: access violation");
}

}  // namespace
