// The AHRS unit's packet decoders, through the unit's own byte entry (AhrsUnit::processReceived)
// of both units, on the manual clock. The input is a list of records; most are wrapped here into
// packets with a good checksum, so that the decoders see every kind of data and not only the
// framer's refusals:
//   [op] [length] [length bytes]
//   op bit 0: unit 2 instead of unit 1; bit 1: the bytes as they are (no packet around them);
//   bit 2: an extension after an attitude packet (bit 3 spoils its checksum); bits 4-7: clock
//   advance in steps of 50 ms. A wrapped record's first byte is the packet type.
// Checked after each record: the angles are finite and folded into [-pi, pi]; a parameter reply
// stores at most 30 bytes and its count; the identification words are -1 or a byte or word.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "sensors/ahrs_data.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"

#include "host/time.h"

#include <cmath>
#include <vector>

namespace {

constexpr float kPiBound = 3.1416f;

bool folded(float angle) { return std::isfinite(angle) && std::fabs(angle) <= kPiBound; }

void checkUnit(const AhrsUnit& unit)
{
    const AhrsData d = unit.snapshot();
    FUZZ_CHECK(folded(d.roll) && folded(d.rollRaw));
    FUZZ_CHECK(folded(d.pitch) && folded(d.pitchRaw));
    FUZZ_CHECK(folded(d.heading) && folded(d.headingRaw));
    FUZZ_CHECK(std::isfinite(d.yawRate));
    FUZZ_CHECK(std::isfinite(d.airspeed));
    const AhrsUnit::ParameterReply reply = unit.parameterReply();
    FUZZ_CHECK(reply.count <= 30);
    FUZZ_CHECK(reply.count == (reply.countReceived < 30 ? reply.countReceived : 30));
    for (const auto* word : {&unit.unitIdentification, &unit.magnetometerIdentification, &unit.calibrationStamp})
        FUZZ_CHECK(word->load() >= -1 && word->load() <= 0xFFFF);
    FUZZ_CHECK(unit.calibrationValidByte.load() >= -1 && unit.calibrationValidByte.load() <= 0xFF);
}

std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> body, bool extension, bool badExtension)
{
    std::vector<std::uint8_t> p = {kAhrsSync0, kAhrsSync1};
    p.insert(p.end(), body.begin(), body.end());
    if (body.empty()) p.push_back(kAhrsAttitude);
    const std::size_t n = p.size() - 2;
    const std::uint8_t sum = ahrsChecksum(p.data() + 2, n);
    p.push_back(sum);
    if (extension && p[2] == kAhrsAttitude) {
        const std::uint8_t ext[4] = {static_cast<std::uint8_t>(n), 0x12, 0, 0};
        p.insert(p.end(), ext, ext + 4);
        std::uint8_t s = static_cast<std::uint8_t>(~sum + ~ahrsChecksum(ext, 4));
        if (badExtension) s = static_cast<std::uint8_t>(s + 1);
        p.push_back(static_cast<std::uint8_t>(~s));
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(100000);
    createAhrsUnits();
    fuzz::Input in(data, size);
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const std::size_t length = in.byte();
        const auto body = in.bytes(length);
        AhrsUnit& unit = *gAhrsUnits[op & 1];
        clock.advance(50u * (op >> 4));
        if (op & 2) {
            unit.processReceived(body.data(), body.size());
        } else {
            const auto packet = wrap(body, (op & 4) != 0, (op & 8) != 0);
            unit.processReceived(packet.data(), packet.size());
        }
        checkUnit(*gAhrsUnits[0]);
        checkUnit(*gAhrsUnits[1]);
    }
    destroyAhrsUnits();
    return 0;
}
