// Numbered sets: the reader's recognition of this unit's own sets coming back (complete and in
// order, walks bounded by the message end), and the writer's numbering, resends, holds and
// one-at-a-time flight-plan edits, on rings of links driven on the manual clock.
#include "dulink/du_link.h"

#include "base/demo_mode.h"
#include "link_test_ring.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

namespace {

using namespace linktest;

// Hands each message to handleMessage in the given order. The vector is taken by value, so callers
// can pass a freshly built set and the loop can use non-const data().
void feed(DULink& link, std::vector<Bytes> messages)
{
    for (Bytes& m : messages) link.handleMessage(m.data(), m.size());
}

// Sets gPlansLoaded to 1 for the object's scope. The destructor stores 0 rather than restoring the
// earlier value, so nested or overlapping uses leave the flag at 0 once any of them ends.
struct PlansLoaded {
    PlansLoaded() { gPlansLoaded.store(1); }
    ~PlansLoaded() { gPlansLoaded.store(0); }
};

// A returned set is acknowledged under its number only when every message arrives once and in
// order. Any loss, duplicate or swap leaves the acknowledgement at 0.
TEST(DULinkSetReturn, CompleteAndInOrderOnly)
{
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>()> messages;
        LinkSetKind kind;
        std::uint16_t acknowledged;
    };
    auto settings = [](int records, int per) { return textRecordSet(1, 0x03, 7, records, per); };
    const Case cases[] = {
        {"settings, whole", [&] { return settings(3, 3); }, LinkSetKind::Settings, 7},
        {"300 records over several messages", [&] { return settings(300, 40); }, LinkSetKind::Settings, 7},
        {"a message lost", [&] { auto m = settings(300, 40); m.erase(m.begin() + 3); return m; },
         LinkSetKind::Settings, 0},
        {"a message twice",
         [&] {
             auto m = settings(300, 40);
             // Copied before the insert, because inserting into m can reallocate and would leave a
             // reference to m[2] dangling.
             const Bytes again = m[2];
             m.insert(m.begin() + 3, again);
             return m;
         },
         LinkSetKind::Settings, 0},
        {"out of order", [&] { auto m = settings(300, 40); std::swap(m[1], m[2]); return m; }, LinkSetKind::Settings, 0},
        {"a lost set then a whole one", [&] {
             // The first copy lacks its last message, so it never completes. The whole copy that
             // follows must still be recognised on its own and acknowledged as 7.
             auto m = settings(300, 40);
             m.pop_back();
             auto again = settings(300, 40);
             m.insert(m.end(), again.begin(), again.end());
             return m;
         },
         LinkSetKind::Settings, 7},
        {"limits", [] { return textRecordSet(1, 0x0B, 9, 50, 20); }, LinkSetKind::Limits, 9},
        {"user waypoints", [] { return waypointSet(1, 4, 100, 30); }, LinkSetKind::UserWaypoints, 4},
        {"user waypoints, none", [] { return waypointSet(1, 5, 0, 30); }, LinkSetKind::UserWaypoints, 5},
        {"user waypoints, one lost", [] { auto m = waypointSet(1, 4, 100, 30); m.erase(m.begin() + 1); return m; },
         LinkSetKind::UserWaypoints, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = makeLink(1);
        feed(*link, c.messages());
        EXPECT_EQ(link->acknowledgedSet(c.kind), c.acknowledged);
        // Every case's messages carry source 1, the link's own unit, so none of them may reach the
        // send queue.
        EXPECT_EQ(link->queuedBytes(), 0u);  // own messages are never relayed
    }
}

// Each malformed message must be rejected without reading past its last byte, so no set is
// acknowledged.
TEST(DULinkSetReturn, WalksStopAtTheMessageEnd)
{
    struct Case {
        const char* name;
        LinkSetKind kind;
        std::function<Bytes()> message;
    };
    const Case cases[] = {
        {"setting record without its NUL", LinkSetKind::Settings,
         [] {
             Bytes m = textRecordSet(1, 0x03, 3, 1, 1)[0];
             m.pop_back();
             return m;
         }},
        {"limits record without its NUL", LinkSetKind::Limits,
         [] {
             Bytes m = textRecordSet(1, 0x0B, 3, 1, 1)[0];
             m.pop_back();
             return m;
         }},
        {"record number cut", LinkSetKind::Settings,
         [] {
             // After the header come the set number (3) and a record total (2), then record 0 with
             // "a=1" and its NUL. The single trailing 0 is only half of the second record's
             // two-byte number.
             Bytes m = header(1, 0x03);
             putBe16(m, 3), putBe16(m, 2);
             putBe16(m, 0);
             m.insert(m.end(), {'a', '=', '1', 0, 0});
             return m;
         }},
        {"user waypoint of 30 bytes that does not fit", LinkSetKind::UserWaypoints,
         [] {
             Bytes m = waypointSet(1, 3, 1, 1)[0];
             m[4 + 4 + 19] = 1;  // says 30 bytes, holds 20
             return m;
         }},
        {"user waypoint cut", LinkSetKind::UserWaypoints,
         [] {
             Bytes m = waypointSet(1, 3, 2, 2)[0];
             // Guarded so that a message of five bytes or fewer becomes empty instead of wrapping
             // the size around.
             m.resize(m.size() > 5 ? m.size() - 5 : 0);
             return m;
         }},
        {"plan name over 16", LinkSetKind::FlightPlans,
         [] {
             Bytes m = planSet(1, 3, 1, 1, 1)[0];
             m[4 + 5 + 2] = 17;
             return m;
         }},
        {"waypoint name over 63", LinkSetKind::FlightPlans,
         [] {
             Bytes m = planSet(1, 3, 1, 1, 1)[0];
             m[4 + 5 + 7 + 21] = 64;
             return m;
         }},
        {"waypoint name past the end", LinkSetKind::FlightPlans,
         [] {
             Bytes m = planSet(1, 3, 1, 1, 1)[0];
             m.pop_back();
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPort port;
        auto link = makeLink(1);
        ASSERT_TRUE(link->bindWritePort(&port));
        // For plan cases the link first sends its own one-message plan set, so that it has an
        // outstanding plan set to match the broken message against. For other kinds, nothing is
        // sent first.
        link->writerStart();
        // The plan set counts one message, as the broken ones would if whole.
        CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return planSet(s, set, 1, 1, 1); }, {}};
        if (c.kind == LinkSetKind::FlightPlans) {
            install(*link, LinkSetKind::FlightPlans, b);
            // Plans count as loaded only inside this block. The flag is back at 0 by the time the
            // broken message is handled.
            PlansLoaded loaded;
            link->markDirty(0x10000);
            link->writerTurn();
            ASSERT_EQ(b.built.size(), 1u);
        }
        Bytes m = c.message();
        // Copied into a buffer of exactly its size, so that a read past the end is caught.
        std::vector<std::uint8_t> exact(m.begin(), m.end());
        link->handleMessage(exact.data(), exact.size());
        EXPECT_EQ(link->acknowledgedSet(c.kind), 0u);
    }
}

TEST(DULinkSetReturn, PlansCountTheirMessages)
{
    PlansLoaded loaded;
    auto link = makeLink(1);
    CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return planSet(s, set, 3, 10, 4); }, {}};
    install(*link, LinkSetKind::FlightPlans, b);
    link->markDirty(0x10000);
    link->writerTurn();  // no write port: acknowledged at once
    EXPECT_EQ(link->acknowledgedSet(LinkSetKind::FlightPlans), 1u);

    // A fresh link with the same builder on a port: the set counts 9 messages.
    RecordingPort port;
    // The builder b is shared with the first link, so its built list already holds one entry here.
    auto bound = makeLink(1);
    install(*bound, LinkSetKind::FlightPlans, b);
    ASSERT_TRUE(bound->bindWritePort(&port));
    bound->writerStart();
    bound->markDirty(0x10000);
    bound->writerTurn();
    std::vector<Bytes> set = planSet(1, 1, 3, 10, 4);
    // planSet with these arguments yields 9 messages. The set stays unacknowledged until the ninth
    // arrives.
    ASSERT_EQ(set.size(), 9u);
    Bytes last = set.back();
    set.pop_back();
    feed(*bound, set);
    EXPECT_EQ(bound->acknowledgedSet(LinkSetKind::FlightPlans), 0u);
    bound->handleMessage(last.data(), last.size());
    EXPECT_EQ(bound->acknowledgedSet(LinkSetKind::FlightPlans), 1u);
}

TEST(DULinkSets, SentOnceAroundAClosedRing)
{
    host::ManualClock clock(100000);
    // Registers key 569 so that queueSettingKey accepts it and the settings set is built.
    LinkSettingItems items({569});
    Ring ring({1, 2});
    ring.closeRing();
    CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return textRecordSet(s, 0x03, set, 300, 40); }, {}};
    install(*ring.links[0], LinkSetKind::Settings, b);
    ring.links[0]->queueSettingKey(569);
    ring.round();
    ring.round();  // unit 2 relays the set; unit 1 sees it whole
    EXPECT_EQ(b.built, (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 1u);
    EXPECT_EQ(ring.links[0]->pendingSettingKeys(), 0u);  // released once acknowledged
    // Three more rounds, 5000 ms apart, build nothing new once the set is acknowledged.
    for (int i = 0; i < 3; ++i) {
        clock.advance(5000);
        ring.round();
    }
    EXPECT_EQ(b.built.size(), 1u);
    EXPECT_EQ(ofType(ring.written[1], 0x03).size(), 8u);  // relayed once by unit 2
}

TEST(DULinkSets, ResentWithTheSameNumberWhileTheRingIsCut)
{
    host::ManualClock clock(100000);
    Ring ring({1, 2});
    ring.closeRing();
    CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return textRecordSet(s, 0x03, set, 5, 5); }, {}};
    install(*ring.links[0], LinkSetKind::Settings, b);
    // Cutting the ring stops unit 1's set from ever coming back, so the writer keeps resending it.
    ring.cut[1] = true;
    ring.links[0]->markDirty(0x40000);
    // Sixteen rounds, 1000 ms apart. Resends happen at 5000 ms intervals, so the builder runs four
    // times, always with set number 1.
    for (int ms = 0; ms <= 15000; ms += 1000) {
        ring.round();
        clock.advance(1000);
    }
    EXPECT_EQ(b.built, (std::vector<std::uint16_t>{1, 1, 1, 1}));  // at 0, 5000, 10000 and 15000 ms
    // New content before the acknowledgement starts a new number; the old set coming back
    // acknowledges nothing.
    ring.links[0]->markDirty(0x40000);
    ring.round();
    EXPECT_EQ(b.built.back(), 2u);
    // The stale set 1 returning moves the acknowledged number to 1, but set 2 remains outstanding
    // and keeps being resent under 2.
    feed(*ring.links[0], textRecordSet(1, 0x03, 1, 5, 5));
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 1u);
    clock.advance(5000);
    ring.round();
    EXPECT_EQ(b.built.back(), 2u);
    // The ring restored: one complete return stops the resends.
    ring.cut[1] = false;
    // After the ring is restored, the 5000 ms resend of set 2 goes out on the first round. The
    // second round delivers it back, which acknowledges 2.
    clock.advance(5000);
    ring.round();
    ring.round();
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 2u);
    const std::size_t built = b.built.size();
    clock.advance(10000);
    ring.round();
    EXPECT_EQ(b.built.size(), built);
}

TEST(DULinkSets, WriterRestartSendsAgainUnderNumberZero)
{
    host::ManualClock clock(100000);
    Ring ring({1, 2});
    ring.closeRing();
    CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return textRecordSet(s, 0x03, set, 5, 5); }, {}};
    install(*ring.links[0], LinkSetKind::Settings, b);
    ring.links[0]->markDirty(0x40000);
    ring.round();
    ring.round();
    ASSERT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 1u);
    // Restarting the writer restarts numbering. The set is rebuilt once under number 0, and its
    // return sets the acknowledged number to 0.
    ring.links[0]->writerStart();
    ring.round();
    EXPECT_EQ(b.built, (std::vector<std::uint16_t>{1, 0}));
    ring.round();
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::Settings), 0u);
    // Number 0 is now both sent and acknowledged, so no resend follows after 5000 ms.
    clock.advance(5000);
    ring.round();
    EXPECT_EQ(b.built.size(), 2u);
}

TEST(DULinkSets, WithoutWritePortOrBuilderAcknowledgedAtOnce)
{
    host::ManualClock clock(100000);
    PlansLoaded loaded;
    LinkSettingItems items({1});
    auto link = makeLink(1);
    CountingBuilder b{[](std::uint8_t s, std::uint16_t set) { return textRecordSet(s, 0x03, set, 2, 2); }, {}};
    install(*link, LinkSetKind::Settings, b);
    link->queueSettingKey(1);
    // The settings set has a builder but no port to go out on. Limits and waypoints have no
    // builder. All of them count as acknowledged within this single turn.
    link->markDirty(0x20000 | 0x200000 | 0x10000);  // limits, waypoints, plans: no builders yet
    link->writerTurn();
    for (LinkSetKind k : {LinkSetKind::Settings, LinkSetKind::Limits, LinkSetKind::UserWaypoints})
        EXPECT_EQ(link->acknowledgedSet(k), 1u);
    EXPECT_EQ(link->acknowledgedSet(LinkSetKind::FlightPlans), 0u);  // held behind the waypoints
    // A mark of no bits, only to give the writer another turn. On that turn the plans, no longer
    // held, are acknowledged.
    link->markDirty(0);
    link->writerTurn();
    EXPECT_EQ(link->acknowledgedSet(LinkSetKind::FlightPlans), 1u);
    EXPECT_EQ(link->pendingSettingKeys(), 0u);
    // Even a minute later the settings builder does not run again.
    clock.advance(60000);
    link->markDirty(0);
    link->writerTurn();
    EXPECT_EQ(b.built.size(), 1u);
}

TEST(DULinkSets, WaypointsHoldThePlansBack)
{
    host::ManualClock clock(100000);
    PlansLoaded loaded;
    Ring ring({1, 2});
    ring.closeRing();
    CountingBuilder waypoints{[](std::uint8_t s, std::uint16_t set) { return waypointSet(s, set, 3, 3); }, {}};
    CountingBuilder plans{[](std::uint8_t s, std::uint16_t set) { return planSet(s, set, 2, 2, 2); }, {}};
    install(*ring.links[0], LinkSetKind::UserWaypoints, waypoints);
    install(*ring.links[0], LinkSetKind::FlightPlans, plans);
    ring.links[0]->markDirty(0x200000 | 0x10000);
    ring.round();
    EXPECT_EQ(waypoints.built.size(), 1u);
    EXPECT_TRUE(plans.built.empty());
    // The waypoints come back; unit 2 answers the first table it received with its own table
    // once, which unit 1 answers with its own once more; then the plans follow.
    for (int i = 0; i < 6 && plans.built.empty(); ++i) ring.round();
    EXPECT_EQ(plans.built, (std::vector<std::uint16_t>{1}));
    ring.round();
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::FlightPlans), 1u);

    // "Share Internal Flight Plan" off: acknowledged without sending.
    gShareInternalFlightPlan.store(0);
    ring.links[0]->markDirty(0x10000);
    ring.round();
    gShareInternalFlightPlan.store(1);
    EXPECT_EQ(plans.built.size(), 1u);
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::FlightPlans), 2u);

    // An unnumbered unit with a write port, or plans not loaded, holds both.
    Ring unnumbered({0});
    CountingBuilder w2{[](std::uint8_t s, std::uint16_t set) { return waypointSet(s, set, 1, 1); }, {}};
    install(*unnumbered.links[0], LinkSetKind::UserWaypoints, w2);
    unnumbered.links[0]->markDirty(0x200000);
    unnumbered.turn(0);
    EXPECT_TRUE(w2.built.empty());
    gPlansLoaded.store(0);
    Ring early({1});
    CountingBuilder w3{[](std::uint8_t s, std::uint16_t set) { return waypointSet(s, set, 1, 1); }, {}};
    install(*early.links[0], LinkSetKind::UserWaypoints, w3);
    early.links[0]->markDirty(0x200000);
    early.turn(0);
    EXPECT_TRUE(w3.built.empty());
    gPlansLoaded.store(1);
    early.turn(0);
    EXPECT_EQ(w3.built.size(), 1u);
    clearUserWaypoints();  // what unit 2 received
}

TEST(DULinkSets, PlanEditsOneAtATimeInOrder)
{
    host::ManualClock clock(100000);
    Ring ring({1, 2});
    ring.closeRing();
    DULink& link = *ring.links[0];
    // Three edits are queued with payloads {i,0,0,0,i}. Only the head is in flight until it is
    // acknowledged.
    for (std::uint8_t i = 1; i <= 3; ++i) {
        const std::uint8_t edit[5] = {i, 0, 0, 0, i};
        link.sendFlightPlanEdit(edit);
    }
    std::vector<Bytes> edits;
    ring.cut[1] = true;
    ring.turn(0);
    clock.advance(4999);
    ring.turn(0);
    edits = ofType(ring.written[0], 0x0E);
    ASSERT_EQ(edits.size(), 1u);  // the head alone, not yet resent
    // After the header and type 0x0E comes the edit number as two bytes (0, 1), then a zero byte,
    // then the five-byte payload.
    EXPECT_EQ(edits[0], (Bytes{1, 0xFF, 10, 0x0E, 0, 1, 0, 1, 0, 0, 0, 1}));
    // The 5000th ms since the first send is when the head goes out again.
    clock.advance(1);
    ring.turn(0);
    EXPECT_EQ(ofType(ring.written[0], 0x0E).size(), 2u);  // resent after 5000 ms
    ring.cut[1] = false;
    // With the ring whole, the resent head comes back, then edits 2 and 3 each go out only after
    // the previous one is acknowledged. That makes four 0x0E messages in all.
    for (int i = 0; i < 8; ++i) ring.round();
    edits = ofType(ring.written[0], 0x0E);
    ASSERT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits[1][5], 1);  // the resend
    EXPECT_EQ(edits[2][5], 2);
    EXPECT_EQ(edits[3][5], 3);
    EXPECT_EQ(link.pendingPlanEdits(), 0u);
    EXPECT_EQ(link.acknowledgedEdit(), 3u);

    // Without a write port they count as acknowledged at once.
    auto unbound = makeLink(1);
    const std::uint8_t edit[5] = {9, 9, 9, 9, 9};
    unbound->sendFlightPlanEdit(edit);
    unbound->sendFlightPlanEdit(edit);
    unbound->writerTurn();
    EXPECT_EQ(unbound->pendingPlanEdits(), 0u);
}

TEST(DULinkSets, DemoControlAndDataResentEvery3000ms)
{
    host::ManualClock clock(100000);
    Ring ring({1, 2});
    ring.closeRing();
    ring.cut[1] = true;
    // A one-message control set: type 0x0C, a 0 byte, the set number as two bytes, then 1.
    CountingBuilder control{[](std::uint8_t s, std::uint16_t set) {
                                Bytes m = header(s, 0x0C);
                                m.push_back(0);
                                putBe16(m, set);
                                m.push_back(1);
                                return std::vector<Bytes>{m};
                            },
                            {}};
    install(*ring.links[0], LinkSetKind::DemoControl, control);
    gDemoMode.store(1);
    ring.links[0]->markDemoControl();
    const Bytes record = {7, 0, 0, 0, 1, 0, 0, 0, 1, 0x55};
    ASSERT_TRUE(ring.links[0]->queueDemoData(record.data(), record.size(), true));
    // Seven turns, 1000 ms apart, with the ring cut. The control is rebuilt and the numbered data
    // resent at 0, 3000 and 6000 ms.
    for (int ms = 0; ms <= 6000; ms += 1000) {
        ring.turn(0);
        clock.advance(1000);
    }
    EXPECT_EQ(control.built, (std::vector<std::uint16_t>{1, 1, 1}));
    const std::vector<Bytes> data = ofType(ring.written[0], 0x0C);
    ASSERT_EQ(data.size(), 6u);  // three controls and three data messages
    // Data message layout: the byte after the type is 1 where the control carries 0, then the
    // number (0, 1), then the record length (0, 10), then the 10 record bytes. data[1] is the
    // first data message, sent right after the first control.
    Bytes expected = {1, 0xFF, 10, 0x0C, 1, 0, 1, 0, 10};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(data[1], expected);
    ring.cut[1] = false;
    // Two rounds carry both messages around the restored ring. The control is acknowledged and the
    // numbered data released.
    ring.round();
    ring.round();
    EXPECT_EQ(ring.links[0]->acknowledgedSet(LinkSetKind::DemoControl), 1u);
    EXPECT_EQ(ring.links[0]->pendingDemoData(), 0u);
    // Unnumbered data goes once, and only now that nothing numbered waits.
    EXPECT_TRUE(ring.links[0]->queueDemoData(record.data(), record.size(), false));
    ring.round();
    EXPECT_EQ(ring.links[0]->pendingDemoData(), 0u);
    gDemoMode.store(0);
}

}  // namespace
