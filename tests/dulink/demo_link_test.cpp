// Demo over the display-unit link (message 0x0C): which played records the sender passes on and
// which must arrive, the demo control message as exact bytes, and the receive arm (short messages
// and data longer than its message ignored; start, stop, data and restart handed to the recorder).
#include "dulink/demo_link.h"

#include "base/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "link_test_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace linktest;

// Builds a record the way the selector reads one: the channel byte, the four bytes 0, 0, 0x10, 0,
// a four-byte big-endian data length, then the data, so the header is nine bytes.
Bytes demoRecord(int channel, const Bytes& data)
{
    Bytes b = {static_cast<std::uint8_t>(channel), 0, 0, 0x10, 0};
    const auto n = static_cast<std::uint32_t>(data.size());
    // Shifts of 24, 16, 8 and 0 write the length most significant byte first; 300 data bytes give
    // 0, 0, 1, 0x2C.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(n >> s));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(DemoLinkSelector, WhichRecordsGoAndWhichMustArrive)
{
    using C = DemoLinkSelector;
    struct Case {
        const char* name;
        int channel;
        std::size_t dataLength;
        bool skipSettings;
        C::Choice choice;
    };
    // The last two cases bracket the size limit: nine header bytes plus 1426 data bytes make 1435
    // and go, while 1427 make 1436 and are never sent.
    const Case cases[] = {
        {"weather never", 10, 20, false, C::kNotSent},
        {"settings numbered", 7, 5, false, C::kNumbered},
        {"settings skipped in later passes", 7, 5, true, C::kNotSent},
        {"state always numbered", 8, 5, true, C::kNumbered},
        {"GPS unnumbered", 3, 30, false, C::kUnnumbered},
        {"servo bytes unnumbered", 103, 4, false, C::kUnnumbered},
        {"1426 data bytes: 1435 in all", 3, 1426, false, C::kUnnumbered},
        {"1427 data bytes: 1436 in all, never", 3, 1427, false, C::kNotSent},
    };
    for (const Case& c : cases) {
        DemoLinkSelector s;
        const Bytes r = demoRecord(c.channel, Bytes(c.dataLength, 0x41));
        EXPECT_EQ(s.choose(r.data(), r.size(), c.skipSettings), c.choice) << c.name;
    }
}

// Channels 1 and 13 are both run through the same sequence, and each gets a fresh selector so one
// channel's count cannot shift the other's pattern.
TEST(DemoLinkSelector, EveryOtherAttitudePacketGoes)
{
    for (int channel : {1, 13}) {
        DemoLinkSelector s;
        s.reset();
        const Bytes fe = demoRecord(channel, {0x7F, 0xFF, 0xFE, 1});
        const Bytes fb = demoRecord(channel, {0x7F, 0xFF, 0xFB, 1});
        const Bytes other = demoRecord(channel, {0x7F, 0xFF, 0x01, 1});
        // With only two data bytes this record has no third byte to mark it, and the expected
        // choice for it is kNotSent.
        const Bytes shortOne = demoRecord(channel, {0x7F, 0xFF});
        std::vector<DemoLinkSelector::Choice> got;
        for (const Bytes* r : {&fe, &fb, &shortOne, &other, &fe, &fb, &fe, &fe, &fe})
            got.push_back(s.choose(r->data(), r->size(), false));
        using C = DemoLinkSelector;
        // Five of the nine records go unnumbered, and the expected ahrsCounter below is also 5.
        const std::vector<C::Choice> expected = {C::kUnnumbered, C::kNotSent,    C::kNotSent,
                                                 C::kUnnumbered, C::kNotSent,    C::kUnnumbered,
                                                 C::kUnnumbered, C::kNotSent,    C::kUnnumbered};
        EXPECT_EQ(got, expected) << channel;
        EXPECT_EQ(s.ahrsCounter(), 5u);
    }
}

TEST(DemoLink, ControlMessageBytes)
{
    host::ManualClock clock(100000);
    Ring ring({1, 2});
    ring.closeRing();
    // Only unit 0's written bytes are checked, and the two control messages are taken from them by
    // type.
    ring.cut[1] = true;
    gDemoPlaying.store(1);
    ring.links[0]->markDemoControl();
    ring.turn(0);
    gDemoPlaying.store(0);
    ring.links[0]->markDemoControl();
    ring.turn(0);
    const std::vector<Bytes> control = ofType(ring.written[0], 0x0C);
    ASSERT_EQ(control.size(), 2u);
    // The two messages differ only in byte 6, 1 then 2, and in the last byte, which carries
    // gDemoPlaying at the time of markDemoControl: 1, then 0.
    EXPECT_EQ(control[0], (Bytes{1, 0xFF, 10, 0x0C, 0, 0, 1, 1}));
    EXPECT_EQ(control[1], (Bytes{1, 0xFF, 10, 0x0C, 0, 0, 2, 0}));
}

// The receiver takes plain function pointers, so the callbacks are static and log to one shared
// list that each case compares whole.
struct Heard {
    static inline std::vector<std::string> events;
    static void start() { events.push_back("start"); }
    static void stop() { events.push_back("stop"); }
    static void data(const std::uint8_t* b, std::size_t n) { events.push_back("data" + std::string(b, b + n)); }
    static void restart() { events.push_back("restart"); }
};

TEST(DemoLink, ReceiveArm)
{
    const DemoLinkReceiver hook{&Heard::start, &Heard::stop, &Heard::data, &Heard::restart};
    setDemoLinkReceiver(&hook);
    Heard::events.clear();
    struct Case {
        Bytes message;
        std::vector<std::string> events;
    };
    // Bytes from index 4 are the payload: kind 0 is a control whose value sits at byte 7, kind 1
    // is data with a two-byte length at bytes 7 and 8, and kind 2 is a restart whose byte 5 must
    // be 0.
    const Case cases[] = {
        {{2, 0xFF, 9, 0x0C, 0, 0, 5, 1}, {"start"}},
        {{2, 0xFF, 9, 0x0C, 0, 0, 5, 2}, {"start"}},
        {{2, 0xFF, 9, 0x0C, 0, 0, 5, 0}, {"stop"}},
        {{2, 0xFF, 9, 0x0C, 0, 0, 5, 3}, {}},
        {{2, 0xFF, 9, 0x0C, 0, 0, 5}, {}},  // too short
        {{2, 0xFF, 9, 0x0C, 1, 0, 1, 0, 3, 'a', 'b', 'c'}, {"dataabc"}},
        {{2, 0xFF, 9, 0x0C, 1, 0, 1, 0, 4, 'a', 'b', 'c'}, {}},  // longer than the message
        {{2, 0xFF, 9, 0x0C, 1, 0, 1, 0}, {}},
        {{2, 0xFF, 9, 0x0C, 2, 0}, {"restart"}},
        {{2, 0xFF, 9, 0x0C, 2, 1}, {}},
        {{2, 0xFF, 9, 0x0C, 2}, {}},
        {{2, 0xFF, 9, 0x0C}, {}},
        {{2, 0xFF, 9, 0x0C, 9, 0, 0, 0, 0}, {}},
    };
    // Clearing per case keeps each expectation to its own message; the message size is printed to
    // tell failing cases apart.
    for (const Case& c : cases) {
        Heard::events.clear();
        receiveDemoMessage(c.message.data(), c.message.size());
        EXPECT_EQ(Heard::events, c.events) << c.message.size();
    }
    // Through the link: a message from another unit reaches the arm and is relayed.
    host::ManualClock clock(100000);
    auto link = makeLink(2);
    Heard::events.clear();
    Bytes control = {1, 0xFF, 10, 0x0C, 0, 0, 1, 1};
    // The message comes from unit 1, so the link built for ID 2 takes it as another unit's and
    // passes it on to the arm.
    link->handleMessage(control.data(), control.size());
    EXPECT_EQ(Heard::events, (std::vector<std::string>{"start"}));
    // The hook is global and points at a local, so it is cleared before the test returns.
    setDemoLinkReceiver(nullptr);
}

}  // namespace
