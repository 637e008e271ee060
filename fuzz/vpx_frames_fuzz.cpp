// The VP-X frame assembler and message handler over arbitrary bytes, on the manual clock.
//
// Input: the first byte chooses the read size (1 to 64 bytes) and the variant; the rest is the
// stream from the unit.
// Checked: the same stream fed a byte at a time and in reads leaves the same unit configuration,
// data blocks and download masks; channel masks keep to channels 0..30 and every channel name
// stays NUL-terminated; no acknowledgement word outside the configuration is written (they are
// all checked to be -1 or a byte); and after 264 zero bytes (longer than any frame) a good
// identity frame is always taken.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "io/vpower.h"

#include "host/time.h"

#include <cstring>
#include <vector>

namespace {

template <class T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field (the records have padding).
bool same(const VpxUnitConfiguration& a, const VpxUnitConfiguration& b)
{
    return sameBytes(a.identity, b.identity) && a.generalMode == b.generalMode && a.generalByte == b.generalByte &&
           sameBytes(a.channels, b.channels) && sameBytes(a.mainItem, b.mainItem) && sameBytes(a.mainWords, b.mainWords) &&
           sameBytes(a.trimItems, b.trimItems) && sameBytes(a.trimWords, b.trimWords) && sameBytes(a.extra, b.extra) &&
           sameBytes(a.names, b.names) && a.flagMask == b.flagMask;
}
bool same(const VpxUnitStatus& a, const VpxUnitStatus& b)
{
    return sameBytes(a.words, b.words) && a.byte6 == b.byte6 && a.word7 == b.word7 && sameBytes(a.bytes, b.bytes) &&
           a.receiveTick == b.receiveTick && a.expiryTick == b.expiryTick;
}
bool same(const VpxChannelValues& a, const VpxChannelValues& b)
{
    return a.mask == b.mask && sameBytes(a.values, b.values) && a.receiveTick == b.receiveTick &&
           a.expiryTick == b.expiryTick;
}
bool same(const VpxPositions& a, const VpxPositions& b)
{
    return a.flapPresent == b.flapPresent && a.elevatorPresent == b.elevatorPresent &&
           a.aileronPresent == b.aileronPresent && sameBytes(a.flap, b.flap) && sameBytes(a.elevator, b.elevator) &&
           sameBytes(a.aileron, b.aileron) && a.receiveTick == b.receiveTick && a.expiryTick == b.expiryTick;
}
bool same(const VpxChannelStates& a, const VpxChannelStates& b)
{
    return a.mask == b.mask && sameBytes(a.states, b.states) && a.receiveTick == b.receiveTick &&
           a.expiryTick == b.expiryTick;
}

void checkUnit(const VPower& unit)
{
    const VpxUnitConfiguration c = unit.unitConfiguration();
    FUZZ_CHECK((unit.channelItemMask() >> 31) == 0);
    FUZZ_CHECK((c.flagMask >> 31) == 0);
    for (const auto& name : c.names) FUZZ_CHECK(name[16] == '\0');
    for (const auto& ack : gVpxConfiguration.channelAck) FUZZ_CHECK(ack.load() >= -1 && ack.load() <= 255);
    FUZZ_CHECK(gVpxConfiguration.generalAck.load() >= -1 && gVpxConfiguration.generalAck.load() <= 255);
    FUZZ_CHECK(gVpxConfiguration.extraAck.load() >= -1 && gVpxConfiguration.extraAck.load() <= 255);
    FUZZ_CHECK(unit.requestedSwitchState() == 0 || unit.requestedSwitchState() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    fuzz::Input input(data, size);
    const std::uint8_t mode = input.byte();
    const std::size_t chunk = 1 + mode % 64;
    const auto stream = input.rest();

    for (auto& ack : gVpxConfiguration.channelAck) ack = -1;
    gVpxConfiguration.generalAck = -1;
    gVpxConfiguration.extraAck = -1;
    VPower inReads;
    VPower byteByByte;
    inReads.setVariant(1 + (mode >> 6) % 3);
    byteByByte.setVariant(inReads.variant());
    for (std::size_t i = 0; i < stream.size(); i += chunk)
        inReads.parseFrames(stream.data() + i, std::min(chunk, stream.size() - i));
    for (std::uint8_t b : stream) byteByByte.parseFrames(&b, 1);

    checkUnit(inReads);
    FUZZ_CHECK(same(inReads.unitConfiguration(), byteByByte.unitConfiguration()));
    FUZZ_CHECK(same(inReads.unitStatus(), byteByByte.unitStatus()));
    FUZZ_CHECK(same(inReads.channelValues(), byteByByte.channelValues()));
    FUZZ_CHECK(same(inReads.positions(), byteByByte.positions()));
    FUZZ_CHECK(same(inReads.channelStates(), byteByByte.channelStates()));
    FUZZ_CHECK(inReads.channelItemMask() == byteByByte.channelItemMask());
    for (int r = 0; r < VPower::kRequestSteps; ++r) FUZZ_CHECK(inReads.answerStamp(r) == byteByByte.answerStamp(r));

    std::vector<std::uint8_t> tail(264, 0);
    const std::uint8_t frame[12] = {0xE7, 0x7E, 0x10, 0x01, 0, 0, 1, 3, 0xA1, 0xB2, 0xC3, 0};
    tail.insert(tail.end(), frame, frame + 12);
    tail.back() = vpxFrameCheck(tail.data() + 264, 11);
    inReads.parseFrames(tail.data(), tail.size());
    const VpxUnitConfiguration c = inReads.unitConfiguration();
    FUZZ_CHECK(c.identity[0] == 0xA1 && c.identity[1] == 0xB2 && c.identity[2] == 0xC3);
    FUZZ_CHECK(inReads.answerStamp(VPower::kRequestIdentity) != 0);
    return 0;
}
