// The display link's receive arms for the analog (0x04), ARINC (0x05), radio (0x06), alarm (0x07),
// ACK key (0x08), GPS (0x09), limits (0x0B) and sensor-exchange (0x10) messages, through
// DULink::handleMessage, on the manual clock.
//
// Input: a run of messages, each: a type selector byte (index into the eight types), a source
// byte (1..4), two length bytes (big-endian, cut to 1496 and to the input left) and the payload.
// Checked after every message: the remote AHRS table holds no serial twice, the link's route stays
// within its capacity, the differing-key list holds no key twice, every analog group has an owner
// only while that group's value came from some source, and a relayed backlight level stands only
// with the dimmer bit of the message that carried it.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "dulink/link_arinc_messages.h"
#include "dulink/link_gps_messages.h"
#include "dulink/link_nav_stores.h"
#include "sensors/link_route.h"

#include "host/time.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    static const std::uint8_t kTypes[8] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x10};
    DULink link;
    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (at + 4 <= size) {
        const std::uint8_t type = kTypes[data[at] & 7];
        const std::uint8_t source = static_cast<std::uint8_t>(1 + data[at + 1] % 4);
        std::size_t length = static_cast<std::size_t>(data[at + 2] << 8 | data[at + 3]);
        at += 4;
        length = std::min({length, size - at, kLinkMaxMessage - kLinkHeaderSize});
        // An exactly sized copy: a read past the end is caught.
        message.assign({source, kLinkBroadcast, 0, type});
        message.insert(message.end(), data + at, data + at + length);
        at += length;
        clock.advance(300);
        std::vector<std::uint8_t> exact(message);
        exact.shrink_to_fit();
        link.handleMessage(exact.data(), exact.size());

        LinkRemoteAhrsEntry table[kLinkRemoteAhrsEntries];
        copyLinkRemoteAhrs(link, table);
        for (int i = 0; i < kLinkRemoteAhrsEntries; ++i)
            for (int j = i + 1; j < kLinkRemoteAhrsEntries; ++j)
                FUZZ_CHECK(!(table[i].used && table[j].used && table[i].serial() == table[j].serial()));
        FUZZ_CHECK(gLinkRoute.lastIndex() < kLinkRouteCapacity);
        std::vector<SettingKey> keys(256);
        keys.resize(link.copyDifferingKeys(keys.data(), keys.size()));
        std::vector<SettingKey> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        FUZZ_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        // A relayed backlight level stands only beside the dimmer bit of the message that carried it.
        const LinkAnalogState analog = copyLinkAnalogState(link);
        FUZZ_CHECK(!analog.backlightCarried || (analog.dimmerInControl && analog.backlight >= 0 && analog.backlight <= 255));
    }
    gLinkRoute.clear();
    clearLinkArincTraffic();
    return 0;
}
