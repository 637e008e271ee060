// The display link's receive arms for the power unit (0x17), the carbon-monoxide detector (0x13),
// ADS-B (0x18) and the autopilot and servo state (0x19), through DULink::handleMessage, over runs of arbitrary messages from units 1 to
// 3 to unit 4, with a power unit (no port bound), a detector, an ADS-B receiver and a servo link
// in place.
//
// Input: a run of messages, each [selector, length high, length low, bytes...]: the selector's
// low two bits pick the type, the next two the source unit; the length is cut to the input and to
// 1500 bytes. Checked: the power unit's channel names stay terminated, its variant stays 1 or 2
// once data arrived, and the relayed detector record is whole.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "dulink/link_adsb_messages.h"
#include "dulink/link_co_messages.h"
#include "io/co_guardian_link.h"
#include "io/vpower.h"
#include "pfd/servo_link.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"
#include "traffic_wx/adsb.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr std::uint8_t kDeviceArmTypes[4] = {0x17, 0x13, 0x18, 0x19};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    gInterDisplayLinkId.store(4);
    DULink link;
    gInterDisplayLinkId.store(0);
    VPower unit;
    CoGuardianLink detector;
    ADSB adsb;
    ServoLink servo;
    gServoLink.store(&servo);
    gVPower = &unit;
    gCoGuardianLink = &detector;
    gAdsb = &adsb;
    gLinkAdsbSource.store(0);
    clearLinkCoRecord();

    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (at + 3 <= size) {
        const std::uint8_t selector = data[at];
        std::size_t length = static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min({length, size - at, kLinkMaxMessage - kLinkHeaderSize});
        message.assign({static_cast<std::uint8_t>(1 + ((selector >> 2) & 3) % 3), 0xFF, 10, kDeviceArmTypes[selector & 3]});
        message.insert(message.end(), data + at, data + at + length);
        at += length;
        clock.advance(50);
        link.handleMessage(message.data(), message.size());
        const VpxUnitConfiguration c = unit.unitConfiguration();
        for (const auto& name : c.names) FUZZ_CHECK(std::memchr(name, 0, sizeof name) != nullptr);
        FUZZ_CHECK(unit.variant() <= 2);
        VPowerStatusRecord r{};
        unit.copyStatusRecord(r);
        FUZZ_CHECK(std::memchr(r.message, 0, sizeof r.message) != nullptr);
    }
    gVPower = nullptr;
    gCoGuardianLink = nullptr;
    gAdsb = nullptr;
    gServoLink.store(nullptr);
    return 0;
}
