#include "faults_support.h"

#define GUARDTEST_FAULTS __attribute__((noinline, no_sanitize("undefined", "address")))

namespace guardtest {

namespace {
// Read at run time, so the compiler cannot see the null pointer or the zero.
volatile std::uintptr_t gZeroAddress = 0;
volatile int gZero = 0;
}  // namespace

GUARDTEST_FAULTS void writeTo(std::uintptr_t address) { *reinterpret_cast<volatile int*>(address) = 0x5a; }

GUARDTEST_FAULTS void writeNull() { writeTo(gZeroAddress); }

GUARDTEST_FAULTS int readNull() { return *reinterpret_cast<volatile int*>(gZeroAddress); }

GUARDTEST_FAULTS int divideByZero(int numerator)
{
    volatile int result = numerator / gZero;
    return result;
}

GUARDTEST_FAULTS void illegalInstruction()
{
#if defined(__x86_64__)
    asm volatile("ud2");
#elif defined(__aarch64__)
    asm volatile("udf #0");
#endif
}

GUARDTEST_FAULTS void trapInstruction()
{
#if defined(__x86_64__)
    asm volatile("int3");
#elif defined(__aarch64__)
    asm volatile("brk #0");
#endif
}

GUARDTEST_FAULTS int overflowStack(int depth)
{
    volatile char block[512];
    block[0] = static_cast<char>(depth);
    block[511] = static_cast<char>(depth);
    // Always true, but the compiler cannot tell: it would otherwise refuse endless recursion.
    const int deeper = gZero == 0 ? overflowStack(depth + 1) : 0;
    return deeper + block[0] + block[511];
}

GUARDTEST_FAULTS void writeNullWithMarker(std::uint32_t marker)
{
    volatile std::uint32_t words[4] = {marker, marker, marker, marker};
    writeTo(gZeroAddress + words[0] - words[3]);
    words[1] = 0;  // keeps the frame, and the words, alive across the call
}

}  // namespace guardtest
