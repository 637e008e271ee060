// The display-unit link object: acceptance and relaying, unit numbering around the ring, the unit
// table, the send queue, and the writer's hello and heartbeat on the manual clock.
#include "dulink/du_link.h"

#include "dulink/link_frame.h"
#include "settings/ahrs_settings.h"
#include "support/recording_port.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A link with a configured ID; the setting goes back to 0 afterwards.
std::unique_ptr<DULink> makeLink(int id)
{
    gInterDisplayLinkId.store(id);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    return link;
}

// The messages a link's writer wrote, decoded again.
struct Decoded {
    std::vector<Bytes> messages;
    void onFrame(const std::uint8_t* f, std::size_t n)
    {
        if (n >= 3) messages.emplace_back(f + 1, f + n - 2);
    }
    void onFrameError() {}
};

std::vector<Bytes> writtenMessages(RecordingPort& port)
{
    Decoded d;
    LinkDeframer deframer;
    for (const std::string& w : port.take())
        deframer.feed(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(), d);
    return d.messages;
}

// Drains what a link queued (one writer turn; something must be queued) into its port.
std::vector<Bytes> drain(DULink& link, RecordingPort& port)
{
    link.markDirty(0);  // a wake-up, so the turn never waits
    link.writerTurn();
    return writtenMessages(port);
}

// Starts the writer's part by hand and drops its first hello.
void startWriter(DULink& link, RecordingPort& port)
{
    link.writerStart();
    ASSERT_EQ(drain(link, port).size(), 1u);
}

TEST(DULinkHandle, AcceptanceAndRelay)
{
    host::ManualClock clock(100000);
    struct Case {
        const char* name;
        int unit;
        Bytes message;
        bool relayed;
        std::uint8_t relayedHops;
    };
    const Case cases[] = {
        {"broadcast from another unit", 2, {1, 0xFF, 10, 0x02}, true, 9},
        {"addressed to this unit: handled, not relayed", 2, {1, 2, 10, 0x02}, false, 0},
        {"addressed to a third unit: relayed", 2, {1, 3, 10, 0x02}, true, 9},
        {"own message back from the ring", 2, {2, 0xFF, 5, 0x02}, false, 0},
        {"hops 0: not relayed", 2, {1, 0xFF, 0, 0x02}, false, 0},
        {"unnumbered unit relays its own source number 0", 0, {0, 0xFF, 3, 0x02}, true, 2},
        {"unhandled type still relayed", 2, {1, 0xFF, 10, 0x16}, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPort port;  // outlives the link, which unbinds it
        auto link = makeLink(c.unit);
        ASSERT_TRUE(link->bindWritePort(&port));
        startWriter(*link, port);
        Bytes m = c.message;
        link->handleMessage(m.data(), m.size());
        const std::vector<Bytes> out = drain(*link, port);
        if (c.relayed) {
            ASSERT_EQ(out.size(), 1u);
            Bytes expected = c.message;
            expected[2] = c.relayedHops;
            EXPECT_EQ(out[0], expected);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(DULinkHandle, OnlyOneEngineRecordWaitsForRelay)
{
    host::ManualClock clock(100000);
    RecordingPort port;
    auto link = makeLink(2);
    ASSERT_TRUE(link->bindWritePort(&port));
    startWriter(*link, port);
    for (std::uint8_t i = 0; i < 3; ++i) {
        Bytes m = {1, 0xFF, 10, 0x0F, i};
        link->handleMessage(m.data(), m.size());
    }
    const std::vector<Bytes> out = drain(*link, port);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Bytes{1, 0xFF, 9, 0x0F, 0}));
    EXPECT_TRUE(link->notQueued(15));
}

TEST(DULinkHandle, HelloNotesTheSerialAndThePrimary)
{
    host::ManualClock clock(100000);
    auto link = makeLink(2);
    EXPECT_FALSE(link->peerHeardRecently());
    EXPECT_FALSE(link->isPrimary());
    Bytes hello = {1, 0xFF, 10, 0x00, 0x01, 0x12, 0x34};
    link->handleMessage(hello.data(), hello.size());
    EXPECT_EQ(link->unitSerial(0), 0x1234);
    EXPECT_TRUE(link->isPrimary());
    EXPECT_TRUE(link->peerHeardRecently());
    clock.advance(19999);
    EXPECT_TRUE(link->peerHeardRecently());
    clock.advance(1);
    EXPECT_FALSE(link->peerHeardRecently());
}

TEST(DULinkHandle, UnitTableKeepsTheLastEight)
{
    auto link = makeLink(1);
    link->noteUnitSerial(0);
    for (std::uint16_t s = 1; s <= 9; ++s) link->noteUnitSerial(s);
    link->noteUnitSerial(5);  // already there: nothing moves
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(link->unitSerial(slot), slot + 2);
}

TEST(DULinkHandle, RingClosedAndResendRequest)
{
    auto link = makeLink(1);
    Bytes hello = {1, 0xFF, 7, 0x00, 0x01, 0x00, 0x05};
    link->handleMessage(hello.data(), hello.size());
    EXPECT_TRUE(link->ringClosed());
    EXPECT_EQ(link->pendingDirtyMask(), 0x20000u | 0x200000u);
    EXPECT_EQ(link->queuedBytes(), 0u);  // its own hello: not relayed

    // The resend request: bits on unit 1, ignored elsewhere, and only with a zero first byte.
    struct Case {
        int unit;
        Bytes message;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {1, {2, 0xFF, 10, 0x15, 0, 1}, 0x20000},
        {1, {2, 0xFF, 10, 0x15, 0, 2}, 0x200000},
        {1, {2, 0xFF, 10, 0x15, 0, 3}, 0x220000},
        {1, {2, 0xFF, 10, 0x15, 1, 3}, 0},
        {1, {2, 0xFF, 10, 0x15, 0}, 0},
        {2, {3, 0xFF, 10, 0x15, 0, 3}, 0},
    };
    for (const Case& c : cases) {
        auto l = makeLink(c.unit);
        Bytes m = c.message;
        l->handleMessage(m.data(), m.size());
        EXPECT_EQ(l->pendingDirtyMask(), c.mask);
        EXPECT_EQ(l->ringClosed(), (c.mask & 0x20000) != 0);
    }
}

TEST(DULinkRing, NumbersUnitsInRingOrder)
{
    host::ManualClock clock(100000);
    // Unit k's output feeds unit k + 1's input; configured IDs 1, 0, 0.
    RecordingPort ports[3];
    std::unique_ptr<DULink> links[3] = {makeLink(1), makeLink(0), makeLink(0)};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(links[k]->bindWritePort(&ports[k]));
        links[k]->writerStart();
    }
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 3; ++k) {
            links[k]->markDirty(0);
            links[k]->writerTurn();
            for (const std::string& w : ports[k].take())
                links[(k + 1) % 3]->receiveBytes(reinterpret_cast<const std::uint8_t*>(w.data()), w.size());
        }
    }
    EXPECT_EQ(links[0]->unitNumber(), 1u);
    EXPECT_EQ(links[1]->unitNumber(), 2u);
    EXPECT_EQ(links[2]->unitNumber(), 3u);
    EXPECT_TRUE(links[1]->isPrimary());
    EXPECT_TRUE(links[2]->isPrimary());

    // A changed "Inter-Display Link ID" replaces the assigned number at the next refresh.
    gInterDisplayLinkId.store(7);
    links[2]->refreshUnitNumber();
    EXPECT_EQ(links[2]->unitNumber(), 7u);
    gInterDisplayLinkId.store(0);
    links[1]->refreshUnitNumber();  // its configured ID was 0 already: the number stays
    EXPECT_EQ(links[1]->unitNumber(), 2u);
}

TEST(DULinkWriter, HellosEverySecondThenEveryTenSeconds)
{
    host::ManualClock clock(100000);
    RecordingPort port;
    auto link = makeLink(1);
    ASSERT_TRUE(link->bindWritePort(&port));
    link->writerStart();
    std::vector<host::Tick> hellos;
    const host::Tick start = clock.now();
    for (int ms = 0; ms <= 40000; ms += 500) {
        for (const Bytes& m : drain(*link, port)) {
            ASSERT_EQ(m, (Bytes{1, 0xFF, 10, 0x00, 0x01, 0x00, 0x00}));  // no co-processor: serial 0
            hellos.push_back(clock.now() - start);
        }
        clock.advance(500);
    }
    const std::vector<host::Tick> expected = {0,     1000,  2000,  3000,  4000,  5000,  6000, 7000,
                                              8000,  9000,  10000, 20000, 30000, 40000};
    EXPECT_EQ(hellos, expected);
    EXPECT_EQ(link->heartbeatPeriod(), 10000u);
}

TEST(DULinkWriter, QueueLimitAndWithoutWritePort)
{
    auto link = makeLink(1);
    const Bytes big(1500, 0x41);
    int queued = 0;
    while (link->queueMessage(big.data(), big.size(), 255)) ++queued;
    EXPECT_EQ(queued, 96);  // 96 * 1500 = 144000: the check comes before adding
    EXPECT_EQ(link->queuedBytes(), 144000u);
    Bytes small = {1, 0xFF, 10, 2};
    EXPECT_FALSE(link->queueMessage(small.data(), small.size(), 255));
    const Bytes tooLong(1501, 0);
    const Bytes tooShort(3, 0);
    EXPECT_FALSE(link->queueMessage(tooLong.data(), tooLong.size(), 255));
    EXPECT_FALSE(link->queueMessage(tooShort.data(), tooShort.size(), 255));

    // One message may go over the limit, the next is dropped.
    auto other = makeLink(1);
    const Bytes odd(1499, 0x41);
    for (int i = 0; i < 97; ++i) EXPECT_TRUE(other->queueMessage(odd.data(), odd.size(), 255));
    EXPECT_EQ(other->queuedBytes(), 97u * 1499u);
    EXPECT_FALSE(other->queueMessage(odd.data(), odd.size(), 255));

    // Without a write port the writer's turn discards the queue.
    link->writerTurn();
    EXPECT_EQ(link->queuedBytes(), 0u);
}

}  // namespace
