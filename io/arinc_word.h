#pragma once
// ARINC 429 words as this unit holds them, and the ARINC module's own arrangement of their bits.
//
// A word is a u32 in which ARINC bit n is bit n-1. Bits 1-8 are the label (sent most significant
// bit first, so the octal label number is the bit reversal of the low byte), 9-10 the SDI, 11-29
// the data, 30-31 the sign/status matrix, 32 the parity (odd over the whole word).
//
// The module sends and takes the same 32 bits arranged as: module bits 0-7 the label number as a
// plain byte, bit 8 ARINC bit 32 (on received words the module's parity-error flag), bit 9 ARINC
// bit 30, bit 10 ARINC bit 31, bits 11-31 ARINC bits 9-29.

#include <cstdint>

inline constexpr double kPi = 3.14159265358979323846;

// Sign/status matrix values (ARINC bits 30-31).
inline constexpr unsigned kSsmNormal = 3;  // 11
inline constexpr unsigned kSsmNoData = 1;  // 01
inline constexpr unsigned kSsmPlus = 0;    // 00 (BCD and discrete words)

std::uint32_t arincWordFromModule(std::uint32_t moduleWord);
std::uint32_t arincWordToModule(std::uint32_t arincWord);
// True when ARINC bit 32 of a received word (the module's parity-error flag) is clear.
bool arincParityOk(std::uint32_t arincWord);
// Sets or clears ARINC bit 32 so that the word has an odd number of ones.
std::uint32_t setArincOddParity(std::uint32_t arincWord);

// The octal label number of a word (the bit reversal of its low byte), and the low byte that
// carries a label number.
std::uint8_t arincLabelOf(std::uint32_t arincWord);
std::uint8_t arincLabelByte(std::uint8_t labelNumber);
// The sign/status matrix (ARINC bits 30-31) as 0..3.
inline unsigned arincSsm(std::uint32_t arincWord) { return (arincWord >> 29) & 3u; }
