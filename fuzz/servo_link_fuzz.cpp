// The servo link's receive state machine (ServoLink::processReceived) with its supervision, on
// the manual clock, no thread and no port. Input: byte 0 the settings (bit 0 extra noise
// filtering, bit 1 coupled engage switch, bits 2-3 and 4-5 the pitch and roll servo directions),
// then records of [op, length, line bytes]: op bits 0-1 what the display does first (nothing,
// its query pass for pitch and roll, take the queued output, engage pitch and roll by key), bits
// 2-7 the clock advance in steps of 20 ms.
// Checked after each record: every per-servo value stays within what the line bytes can carry;
// an engaged servo has been heard and has no latched fault; the output ring never holds more than
// its 63 bytes, and what it sends starts with a command byte.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "pfd/servo_link.h"
#include "settings/autopilot_servo_settings.h"

#include "host/time.h"

namespace {

void checkServo(const ServoLink& link, int servo)
{
    const int version = link.version(servo);
    FUZZ_CHECK(version == 0xFF || (version >= 0 && version < 0x80));
    const int model = link.modelCode(servo);
    FUZZ_CHECK(model == 0xFF || (model >= 0 && model <= 7));
    const int torque = link.acknowledgedTorque(servo);
    FUZZ_CHECK(torque == 0xFF || (torque >= 0 && torque < 0x80));
    FUZZ_CHECK(link.needsSoftwareCount(servo) >= 0 && link.needsSoftwareCount(servo) <= 3);
    FUZZ_CHECK(link.dataWord(servo) >= 0 && link.dataWord(servo) <= 0x1F * 128 + 0x7F);
    FUZZ_CHECK(link.rawLoad(servo) >= 0 && link.rawLoad(servo) < 0x80);
    switch (link.disengageReason(servo)) {
    case kDisengageNone:
    case kDisengageMenu:
    case kDisengageToggleButton:
    case kDisengageButton:
    case kDisengageHardwareFault:
    case kDisengageReportingNotEngaged:
    case kDisengageSerialTimeout:
    case kDisengageBootload: break;
    default: FUZZ_CHECK(!"a disengage reason outside the list");
    }
    if (link.isEngaged(servo)) {
        FUZZ_CHECK(link.isServoResponding(servo));
        FUZZ_CHECK(!link.hardwareFaultLatched(servo));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(200000);
    fuzz::Input in(data, size);
    const std::uint8_t settings = in.byte();
    gExtraSerialNoiseFiltering = settings & 1;
    gEngageSwitchConfig = (settings & 2) ? 1 : 2;
    gServoDirection[kServoPitch] = (settings >> 2) & 3;
    gServoDirection[kServoRoll] = (settings >> 4) & 3;
    gServoTestMode = 0;
    gRollTorque = 12;
    gPitchTorque = 9;

    ServoLink link;
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const auto bytes = in.bytes(in.byte());
        clock.advance(20u * (op >> 2));
        switch (op & 3) {
        case 1:
            link.sendQueries(kServoPitch);
            link.sendQueries(kServoRoll);
            break;
        case 2: {
            std::uint8_t out[64];
            FUZZ_CHECK(link.queuedBytes() <= 63);
            const std::size_t n = link.takeOutput(out);
            FUZZ_CHECK(n <= 63 && link.queuedBytes() == 0);
            if (n > 0) FUZZ_CHECK(out[0] & 0x80);
            break;
        }
        case 3:
            link.engageServo(kServoPitch, 1);
            link.engageServo(kServoRoll, 1);
            break;
        default: break;
        }
        link.processReceived(bytes.data(), bytes.size(), clock.now());
        FUZZ_CHECK(link.queuedBytes() <= 63);
        for (int servo = 0; servo < 4; ++servo) checkServo(link, servo);
    }
    return 0;
}
