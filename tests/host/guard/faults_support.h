#pragma once
// Functions that fault on purpose, built without the sanitizer checks that would report first.

#include <cstdint>

namespace guardtest {

// Writes to address 0.
void writeNull();
// Reads from address 0.
int readNull();
// Writes to the given address.
void writeTo(std::uintptr_t address);
// Integer division by zero (traps on x86_64 only).
int divideByZero(int numerator);
// An undefined instruction.
void illegalInstruction();
// A trap (breakpoint) instruction.
void trapInstruction();
// Recurses until the stack runs out.
int overflowStack(int depth);
// Puts `marker` in four words of its frame, then calls writeNull's worker (the words lie just
// above the faulting stack pointer).
void writeNullWithMarker(std::uint32_t marker);

}  // namespace guardtest
