#pragma once
// The simulated ARINC module's own view of ARINC 429 words, written apart from the display's code.
// Words in ARINC order: ARINC bit n is bit n-1 (label in bits 1-8 sent most significant bit first,
// SDI 9-10, data 11-29, SSM 30-31, odd parity 32). On its serial link the module moves the bits to
// its own order: the label number as a plain byte in bits 0-7, ARINC bit 32 in bit 8 (on words it
// received: its parity-error flag), ARINC 30 in bit 9, ARINC 31 in bit 10, ARINC 9-29 in 11-31.

#include <cstdint>

namespace sim {

// The ARINC-order word with the given octal label number, SSM (0..3), data field value placed at
// ARINC bits firstBit..lastBit (two's complement when negative), and odd parity.
std::uint32_t simArincWord(unsigned label, unsigned ssm);
std::uint32_t simArincField(std::uint32_t word, int firstBit, int lastBit, std::int32_t value);
std::uint32_t simArincOddParity(std::uint32_t word);
// The field of ARINC bits firstBit..lastBit, unsigned and sign-extended from lastBit.
std::uint32_t simArincUnsigned(std::uint32_t word, int firstBit, int lastBit);
std::int32_t simArincSigned(std::uint32_t word, int firstBit, int lastBit);
unsigned simArincLabel(std::uint32_t word);
unsigned simArincSsm(std::uint32_t word);

// ARINC order <-> the module's order.
std::uint32_t simArincToModule(std::uint32_t word);
std::uint32_t simArincFromModule(std::uint32_t moduleWord);

// Something that puts received words on a simulated module's receivers (the module itself);
// scripted sources (a navigator, a traffic system) write against this.
class ArincWordSink {
public:
    virtual ~ArincWordSink() = default;
    // receiver 0 or 1; the word in ARINC order; parityError sets the module's parity-error flag.
    virtual void sendReceivedWord(int receiver, std::uint32_t arincWord, bool parityError = false) = 0;
};

}  // namespace sim
