// test-label: threads
// Another display's dimmer sets this display's backlight, end to end over the link: the relay's
// phantom unit (a simulated second display, sim/link_relay.h) sends its analog data on the link
// line to this display's link reader, and the co-processor's turn sends the level that data
// carries to the simulated co-processor ('B'), only while that display's dimmer is in control,
// its data is fresh and this display's own dimmer does not hold the backlight. On the manual
// clock; the frame's freshness step runs before each turn, as on the unit.
#include "support/coprocessor_link_support.h"

#include "dulink/analog_dimmer.h"
#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "io/internal_serial_port.h"
#include "io/pic_controller.h"
#include "settings/backlight_level.h"
#include "sim/link_relay.h"
#include "sim/sim_link_pair.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::uint8_t kRelayedBacklightPhantom = 9;

// The phantom's analog data (type 0x04): the VOR/ILS choice NAV1, the dimmer bit, a valid
// localizer deviation that numbers the message, no flaps or trims, EXT2 off, and the backlight
// level when the dimmer bit is set.
std::vector<std::uint8_t> relayedAnalogPayload(int sequence, bool dimmerInControl, std::uint8_t level)
{
    const int loc = sequence * 2 + 1;  // value x 2, bit 0 valid
    std::vector<std::uint8_t> p = {1,
                                   static_cast<std::uint8_t>(dimmerInControl ? 0x80 : 0),
                                   static_cast<std::uint8_t>(loc >> 8),
                                   static_cast<std::uint8_t>(loc),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    if (dimmerInControl) p.push_back(level);
    return p;
}

// The phantom's measured angle of attack (type 0x10, kind 3, valid): the angle is the number.
std::vector<std::uint8_t> relayedAngleOfAttack(int number)
{
    const float angle = static_cast<float>(number);
    std::vector<std::uint8_t> p = {3, 1, 0, 0, 0, 0};
    std::memcpy(&p[2], &angle, sizeof angle);
    return p;
}

TEST(RelayedBacklight, AnotherDisplaysDimmerSetsTheLevelWhileItsDataIsFresh)
{
    CoprocessorLink coprocessor;  // restores the host options it found when it goes
    // The manual clock ends before the simulated co-processor, whose reads wait on the layer clock.
    host::ManualClock clock(host::tick());
    {
        host::HostOptions o = host::options();
        o.com[0] = "virtual";
        host::setOptions(o);
    }
    // The channel's pause after every 32 bytes waits on the layer clock, which this test moves by
    // hand: a channel without a rate has none.
    coprocessor.channel(6).baud = 0;
    PicController pic;  // the command channel's output only: the test runs the turns
    pic.attachWriter(&coprocessor.channel(6));
    ASSERT_TRUE(coprocessor.coprocessor->waitUntil([](const sim::CoprocessorRecord& r) { return !r.backlight.empty(); }, 5000));

    // This display's link reader on "COM1:"; the relay joins its line to a second unit's line that
    // nobody reads, and the phantom sits on the hop into this display.
    InternalSerialPort linkPort(L"COM1:");
    auto link = std::make_unique<DULink>();
    gDULink.store(link.get());
    ASSERT_TRUE(link->attachReader(&linkPort));
    auto [secondLine, secondUnit] = sim::simLinkPair();
    std::vector<std::unique_ptr<sim::SimLink>> lines;
    lines.push_back(sim::endpointLink(host::serialFarEnd(L"COM1:")));
    lines.push_back(std::move(secondLine));
    sim::LinkRelayConfig config;
    config.phantomUnit = kRelayedBacklightPhantom;
    config.phantomHop = 2;
    sim::LinkRelay relay(std::move(lines), config);

    const std::uint8_t pilotLevel = 200;
    struct Step {
        const char* name;
        int send;  // -1 nothing, else the message's number
        bool dimmerBit;
        std::uint8_t level;
        std::uint32_t advanceMs;
        int localDimmer;  // 0 none assigned, 1 holding control at 150, 2 assigned with its hold expired
        int expected;     // the level sent, -1 none (the pilot's level stays)
    };
    const Step steps[] = {
        {"the other display's dimmer in control", 1, true, 40, 0, 0, 40},
        {"its dimmer released", 2, false, 0, 0, 0, -1},
        {"in control again", 3, true, 90, 0, 0, 90},
        {"1999 ms without a message", -1, false, 0, 1999, 0, 90},
        {"this display's own dimmer holds control", -1, false, 0, 0, 1, 150},
        {"its own dimmer's hold expired", -1, false, 0, 0, 2, -1},
        {"silent for 2000 ms", -1, false, 0, 1, 0, -1},
        {"heard again", 4, true, 60, 0, 0, 60},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        clock.advance(s.advanceMs);
        if (s.send >= 0) {
            // The analog data, then a measured angle of attack of the same number: the reader takes
            // messages in turn, so once the angle is there the analog message is wholly handled.
            ASSERT_TRUE(relay.inject(0xFF, 0x04, relayedAnalogPayload(s.send, s.dimmerBit, s.level)));
            ASSERT_TRUE(relay.inject(0xFF, 0x10, relayedAngleOfAttack(s.send)));
            bool arrived = false;
            for (int i = 0; i < 5000 && !arrived; ++i) {
                relay.pump();
                float angle = 0.0f;
                arrived = linkReceivedAoa(*link, host::tick(), angle) && angle == static_cast<float>(s.send);
                if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(arrived);
            ASSERT_EQ(copyLinkAnalogState(*link).localizer, s.send);
        }
        gAnalogDimmerAssigned = s.localDimmer != 0 ? 1 : 0;
        gAnalogDimmerTarget = 150;
        gAnalogDimmerUntil = s.localDimmer == 1 ? host::tick() + 1000 : host::tick() - 1;

        link->updateFreshness();  // the frame's step
        gBacklightLevel = pilotLevel;
        const std::size_t before = coprocessor.coprocessor->record().backlight.size();
        pic.refreshOutputs();
        // A marker after the turn: what the co-processor received up to it is what the turn sent.
        pic.setBrightness(1);
        ASSERT_TRUE(coprocessor.coprocessor->waitUntil(
            [&](const sim::CoprocessorRecord& r) { return r.backlight.size() > before && r.backlight.back() == 1; }, 5000));
        const std::vector<std::uint8_t> all = coprocessor.coprocessor->record().backlight;
        const std::vector<std::uint8_t> sent(all.begin() + static_cast<long>(before), all.end() - 1);
        if (s.expected < 0) {
            EXPECT_EQ(gBacklightLevel.load(), pilotLevel);
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(gBacklightLevel.load(), s.expected);
            EXPECT_EQ(sent, std::vector<std::uint8_t>{static_cast<std::uint8_t>(s.expected)});
        }
    }

    gAnalogDimmerAssigned = 0;
    gAnalogDimmerTarget = 0;
    gAnalogDimmerUntil = 0;
    gBacklightLevel = 255;
    link->detachReader();
    gDULink.store(nullptr);
    link.reset();
}

}  // namespace
