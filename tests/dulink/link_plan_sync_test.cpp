// test-label: threads
// Flight plans, user waypoints and edits over the display-unit link (types 0x0A, 0x0D, 0x0E) and
// the detector's traffic (0x12): the writer's bytes, the receive arms (the plan store and the user
// waypoint table filled from them), cut and oversized messages, and the relay rules. A received
// slot 26 starts the background save of the plan store (a thread, with no files bound here).
#include "dulink/du_link.h"

#include "dulink/link_message_builders.h"
#include "link_test_ring.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/plan_waypoint.h"
#include "plan/user_waypoints.h"
#include "settings/port_settings.h"
#include "traffic_wx/zaon_link.h"
#include "dulink/relayed_traffic.h"

#include "host/thread.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstring>
#include <string>

namespace {

using namespace linktest;

// Returns a heap node with previous and next left unset. planChain links the nodes; the tests then
// hand the head to the plan globals.
PlanWaypoint* planNode(const char* ident, float lat, float lon, const std::string& description = "", int kind = 1)
{
    auto* w = new PlanWaypoint;
    w->setIdent(ident);
    w->setDescription(description.c_str());
    w->lat = lat;
    w->lon = lon;
    w->kind = kind;
    return w;
}

// Builds a doubly linked chain in which node i is "W<i>" at latitude 40 + 0.25i and longitude -90
// - 0.5i; node 3, for example, is W3 at 40.75, -91.5. An empty chain (count 0) returns nullptr.
PlanWaypoint* planChain(int count, const std::string& description = "")
{
    PlanWaypoint* head = nullptr;
    PlanWaypoint* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        PlanWaypoint* w = planNode((std::string("W").append(std::to_string(i))).c_str(), 40.0f + i * 0.25f, -90.0f - i * 0.5f, description);
        w->previous = tail;
        (tail ? tail->next : head) = w;
        tail = w;
    }
    return head;
}

// Waits in real time: the fixture's manual clock stands still, and a host::sleep on it would never
// end.
void waitForPlanSaves()
{
    // Gives up after 4000 × 5 ms, about 20 s, so a save that never ends cannot hang the test.
    for (int i = 0; i < 4000 && runningPlanSaves() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class LinkPlanSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with plans loaded and sharing on. The test for the off and unloaded
        // cases turns these off itself.
        gPlansLoaded.store(1);
        gShareInternalFlightPlan.store(1);
        emptyStore();
        clearUserWaypoints();
    }
    void TearDown() override
    {
        // Waits before emptying, so no background save started by a received slot 26 is still
        // running while the store is cleared.
        waitForPlanSaves();
        emptyStore();
        clearUserWaypoints();
        gPlansLoaded.store(0);
        gShareInternalFlightPlan.store(1);
    }
    static void emptyStore()
    {
        // Holds gPlanMutex while clearing the plan store, the direct-to target, both origins, the
        // mode and every saved-plan name. A save or a link arm then never sees a half-cleared
        // store.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        clearDirectToTarget();
        gDirectToOrigin = {};
        gActivePlanOrigin = {};
        gPlanMode = kPlanModePlan;
        for (SavedPlan& p : gSavedPlans) p.name[0] = '\0';
    }
    // The messages one builder queues on a link of unit 1 with a recording write port.
    static std::vector<Bytes> built(int (*builder)(DULink&, std::uint16_t), std::uint16_t set)
    {
        // A ring of one link (unit 1). The builder queues its messages, writerTurn writes them to
        // the recording port, and decode splits the port's bytes back into messages.
        Ring ring({1});
        builder(*ring.links[0], set);
        ring.links[0]->writerTurn();
        return decode(ring.ports[0]->take());
    }
    static void feed(DULink& link, std::vector<Bytes> messages)
    {
        // The messages arrive by value, so each handleMessage gets its own mutable buffer.
        for (Bytes& m : messages) link.handleMessage(m.data(), m.size());
    }
    // For the life of each test, host time comes from this manual clock. It starts at 200000 and
    // moves only on advance.
    host::ManualClock clock_{200000};
};

// Each item is 22 fixed bytes plus its 63-byte description, so 85 bytes. The first part holds the
// 9-byte header, the 7-byte name block and 17 items (9 + 7 + 1445 = 1461 bytes). The second holds
// the header and the remaining 3 items (264 bytes).
TEST_F(LinkPlanSyncTest, NamedPlanOfTwentyLongWaypointsSplits17And3AndInstallsAfterIndex19)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gSavedPlans[3].head = planChain(20, std::string(63, 'd'));
        std::strcpy(gSavedPlans[3].name, "HOME");
    }
    // The set number 0x1234 shows up in every message as bytes 4 and 5, high byte first.
    const std::vector<Bytes> all = ofType(built(buildFlightPlanSet, 0x1234), kLinkFlightPlans);
    std::vector<Bytes> slot5;
    // Byte 6 is the slot. Saved plan k goes to slot k + 2, so saved plan 3 is slot 5.
    for (const Bytes& m : all)
        if (m[6] == 5) slot5.push_back(m);
    ASSERT_EQ(slot5.size(), 2u);
    // Slots 0 to 26 give 27 messages, plus one for slot 5's second part.
    EXPECT_EQ(all.size(), 28u);  // 26 other slots, each one message
    for (const Bytes& m : slot5) {
        EXPECT_LE(m.size(), kLinkMaxMessage);
        EXPECT_EQ(m[4], 0x12);
        EXPECT_EQ(m[5], 0x34);
        // Both parts carry the same bytes 7 and 8, with byte 8 the plan's total count of 20, not
        // the part's own count.
        EXPECT_EQ(m[7], 0);
        EXPECT_EQ(m[8], 20);
    }
    EXPECT_EQ(slot5[0].size(), 9u + 7u + 17u * 85u);
    EXPECT_EQ(slot5[1].size(), 9u + 3u * 85u);
    // The name block: 0xFF, 0xFF, the name length 4, then the name's characters with no
    // terminator.
    EXPECT_EQ(Bytes(slot5[0].begin() + 9, slot5[0].begin() + 16), (Bytes{0xFF, 0xFF, 0x04, 'H', 'O', 'M', 'E'}));

    emptyStore();
    auto receiver = makeLink(2);
    Bytes first = slot5[0];
    receiver->handleMessage(first.data(), first.size());
    // The slot waits only once both parts are in. applyReceivedPlans installs it and clears the
    // wait.
    EXPECT_FALSE(receiver->planSync().slotWaiting(5));
    Bytes second = slot5[1];
    receiver->handleMessage(second.data(), second.size());
    EXPECT_TRUE(receiver->planSync().slotWaiting(5));
    receiver->applyReceivedPlans();
    EXPECT_FALSE(receiver->planSync().slotWaiting(5));
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_STREQ(gSavedPlans[3].name, "HOME");
    int n = 0;
    // Walks the installed chain, checking each node's ident, description and coordinates against
    // planChain's formulas in order.
    for (const PlanWaypoint* w = gSavedPlans[3].head; w; w = w->next, ++n) {
        EXPECT_EQ(std::string(w->ident), std::string("W").append(std::to_string(n)));
        EXPECT_EQ(std::string(w->description), std::string(63, 'd'));
        EXPECT_FLOAT_EQ(w->lat, 40.0f + n * 0.25f);
        EXPECT_FLOAT_EQ(w->lon, -90.0f - n * 0.5f);
    }
    EXPECT_EQ(n, 20);
}

TEST_F(LinkPlanSyncTest, DirectToAndActivePlanTravelWithTheirMarks)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = planChain(3);
        gActivePlanTail = planChainTail(gActivePlanHead);
        gActivePlanWaypoint = gActivePlanHead->next;
        gActivePlanOrigin = {1, 41.5f, -88.25f};
        gDirectToWaypoint.setIdent("KOSH");
        gDirectToWaypoint.lat = 43.98f;
        gDirectToWaypoint.lon = -88.55f;
        gDirectToWaypoint.valid = 1;
        gDirectToOrigin = {1, 42.0f, -88.0f};
        gPlanMode = kPlanModeInactive;
    }
    const std::vector<Bytes> all = ofType(built(buildFlightPlanSet, 7), kLinkFlightPlans);
    ASSERT_EQ(all.size(), 27u);
    // Slot 0: origin "000" marked, then the target with bits 0 and 2.
    const Bytes& s0 = all[0];
    // Slot 0 holds two 22-byte items with no description. Byte 2 of each item holds the marks, at
    // 9 + 2 and 9 + 22 + 2.
    ASSERT_EQ(s0[8], 2);
    EXPECT_EQ(s0[9 + 2], 0x02);
    // Bytes 12 to 14 are offsets 3 to 5 of the first item, holding the origin ident.
    EXPECT_EQ(std::string(s0.begin() + 12, s0.begin() + 15), "000");
    EXPECT_EQ(s0[9 + 22 + 2], 0x05);
    // Slot 1: the origin stored apart, then the chain with its active waypoint.
    const Bytes& s1 = all[1];
    // Slot 1 counts 4: the origin, then W0, W1 and W2. The mark 0x01 sits on item 2, which is W1,
    // the head's next and the active waypoint.
    ASSERT_EQ(s1[8], 4);
    EXPECT_EQ(s1[9 + 2 * 22 + 2], 0x01);
    // Slots 2..26 empty: count 0 each.
    for (int s = 2; s < 27; ++s) EXPECT_EQ(all[s].size(), 9u) << s;

    emptyStore();
    auto receiver = makeLink(2);
    feed(*receiver, all);
    receiver->applyReceivedPlans();
    // The fed set includes slot 26, which starts a background save, so that save is waited out
    // before the store is read.
    waitForPlanSaves();
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gPlanMode, kPlanModeInactive);
    EXPECT_STREQ(gDirectToWaypoint.ident, "KOSH");
    EXPECT_EQ(gDirectToOrigin.valid, 1);
    EXPECT_FLOAT_EQ(gDirectToOrigin.lat, 42.0f);
    ASSERT_NE(gActivePlanHead, nullptr);
    EXPECT_STREQ(gActivePlanHead->ident, "W0");
    EXPECT_EQ(gActivePlanWaypoint, gActivePlanHead->next);
    EXPECT_FLOAT_EQ(gActivePlanOrigin.lat, 41.5f);
}

TEST_F(LinkPlanSyncTest, CutAndHostilePlanMessagesChangeNothing)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gSavedPlans[0].head = planChain(2, "two");
        std::strcpy(gSavedPlans[0].name, "AB");
    }
    const std::vector<Bytes> all = ofType(built(buildFlightPlanSet, 3), kLinkFlightPlans);
    const Bytes slot2 = all[2];
    ASSERT_EQ(slot2[6], 2);
    auto receiver = makeLink(2);
    // Every cut of the message: nothing is read past its end; the slot completes only once the
    // last item's 22 fixed bytes are in, with an empty description while that does not fit.
    const std::size_t lastDescription = slot2.size() - 3;
    for (std::size_t n = 0; n < slot2.size(); ++n) {
        Bytes m(slot2.begin(), slot2.begin() + static_cast<long>(n));
        // shrink_to_fit asks for storage no larger than the cut, so a read past the end falls
        // outside the allocation, where a memory checker can see it.
        m.shrink_to_fit();
        receiver->handleMessage(m.data(), m.size());
        ASSERT_EQ(receiver->planSync().slotWaiting(2), n >= lastDescription) << n;
        if (n < lastDescription) continue;
        // Each completing cut is installed, which also clears the wait before the next, longer
        // cut.
        receiver->applyReceivedPlans();
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        ASSERT_NE(gSavedPlans[0].head, nullptr);
        EXPECT_STREQ(gSavedPlans[0].head->description, "two");
        ASSERT_NE(gSavedPlans[0].head->next, nullptr);
        EXPECT_STREQ(gSavedPlans[0].head->next->description, "");
    }
    // Slot 27 and above, with items or with count 0, never reach the store.
    for (std::uint8_t slot : {27, 200, 255}) {
        Bytes m = slot2;
        m[6] = slot;
        receiver->handleMessage(m.data(), m.size());
        Bytes empty = {2, 0xFF, 10, 0x0A, 0, 3, slot, 0, 0};
        receiver->handleMessage(empty.data(), empty.size());
    }
    // A count of 1 with indexes 5 and 1, a description length past the end, a name too long.
    Bytes wrongIndex = slot2;
    wrongIndex[8] = 1;
    // 9 + 5 skips the header and the 5-byte name block (0xFF, 0xFF, 2, 'A', 'B'), so + 1 is the
    // first item's index byte, which should be 0.
    wrongIndex[9 + 5 + 1] = 5;
    receiver->handleMessage(wrongIndex.data(), wrongIndex.size());
    // The name length says 200, but only one character follows.
    Bytes longName = {2, 0xFF, 10, 0x0A, 0, 3, 4, 0, 1, 0xFF, 0xFF, 200, 'X'};
    receiver->handleMessage(longName.data(), longName.size());
    // None of the out-of-range, miscounted or overlong messages leaves any slot waiting.
    for (int s = 0; s < kLinkPlanSlots; ++s) EXPECT_FALSE(receiver->planSync().slotWaiting(s)) << s;
    // The same bytes whole: slot 2 waits.
    Bytes whole = slot2;
    // Only the source byte differs from the captured bytes; whole and well formed, the slot is
    // accepted.
    whole[0] = 3;
    receiver->handleMessage(whole.data(), whole.size());
    EXPECT_TRUE(receiver->planSync().slotWaiting(2));
}

TEST_F(LinkPlanSyncTest, ShareOffRefusesPlansAndUnloadedStoreIsNotRelayed)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gSavedPlans[0].head = planChain(2);
    }
    const Bytes slot2 = ofType(built(buildFlightPlanSet, 3), kLinkFlightPlans)[2];
    auto receiver = makeLink(2);
    gShareInternalFlightPlan.store(0);
    Bytes m = slot2;
    receiver->handleMessage(m.data(), m.size());
    EXPECT_FALSE(receiver->planSync().slotWaiting(2));
    // With sharing off, the plan is not taken, but the message is still queued onward.
    EXPECT_GT(receiver->queuedBytes(), 0u);  // relayed all the same
    gShareInternalFlightPlan.store(1);

    // A new link while plans are not loaded: neither the plan nor the table message queues
    // anything or marks the own table as sent.
    auto early = makeLink(2);
    gPlansLoaded.store(0);
    m = slot2;
    early->handleMessage(m.data(), m.size());
    Bytes table = {1, 0xFF, 10, 0x0D, 0, 1, 0, 0};
    early->handleMessage(table.data(), table.size());
    EXPECT_EQ(early->queuedBytes(), 0u);
    EXPECT_FALSE(early->planSync().slotWaiting(2));
    EXPECT_FALSE(early->planSync().ownTableSent());
}

TEST_F(LinkPlanSyncTest, UserWaypointTableRoundTripAndOwnTableSentOnce)
{
    {
        auto a = std::make_unique<UserWaypoint>();
        std::strcpy(a->ident, "HOME");
        a->latitude = 44.25f;
        a->longitude = -88.5f;
        a->elevation = -120;
        auto b = std::make_unique<UserWaypoint>();
        std::strcpy(b->ident, "RADL");
        b->latitude = 44.0f;
        b->longitude = -88.0f;
        b->hasReference = 1;
        b->magneticBearing = 1;
        std::strcpy(b->referenceIdent, "OSH");
        b->range = 123456;
        b->bearing = 2705;
        addUserWaypoint(std::move(a));
        addUserWaypoint(std::move(b));
    }
    const std::vector<Bytes> table = ofType(built(buildUserWaypointSet, 9), kLinkUserWaypoints);
    ASSERT_EQ(table.size(), 1u);
    // An 8-byte header, then HOME's 20-byte record and RADL's 30-byte record, which carries a
    // reference.
    ASSERT_EQ(table[0].size(), 8u + 20u + 30u);
    EXPECT_EQ(Bytes(table[0].begin() + 4, table[0].begin() + 8), (Bytes{0, 9, 0, 2}));
    // The signed value big-endian: -120.
    EXPECT_EQ(Bytes(table[0].begin() + 8 + 15, table[0].begin() + 8 + 19), (Bytes{0xFF, 0xFF, 0xFF, 0x88}));

    clearUserWaypoints();
    auto receiver = makeLink(2);
    feed(*receiver, table);
    // Receiving another unit's table marks this unit's own waypoints dirty, so they go back out.
    EXPECT_TRUE(receiver->planSync().ownTableSent());
    EXPECT_NE(receiver->pendingDirtyMask() & kLinkDirtyUserWaypoints, 0u);
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        ASSERT_EQ(gUserWaypoints.count(), 2);
        const UserWaypoint* a = findUserWaypoint("HOME");
        const UserWaypoint* b = findUserWaypoint("RADL");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->elevation, -120);
        EXPECT_FLOAT_EQ(a->latitude, 44.25f);
        EXPECT_EQ(b->hasReference, 1);
        EXPECT_EQ(b->magneticBearing, 1);
        EXPECT_STREQ(b->referenceIdent, "OSH");
        EXPECT_EQ(b->range, 123456);
        EXPECT_EQ(b->bearing, 2705);
    }
    // A second table marks nothing more: the own table goes once.
    receiver->writerTurn();
    ASSERT_EQ(receiver->pendingDirtyMask() & kLinkDirtyUserWaypoints, 0u);
    feed(*receiver, table);
    EXPECT_EQ(receiver->pendingDirtyMask() & kLinkDirtyUserWaypoints, 0u);

    // Cut at every length: never read past the end; a record whose 30 bytes do not fit is skipped.
    clearUserWaypoints();
    auto cut = makeLink(3);
    // Only cuts of 28 bytes or more hold HOME's whole record, and none reaches 58, so RADL never
    // arrives and at most one waypoint exists.
    for (std::size_t n = 0; n < table[0].size(); ++n) {
        Bytes m(table[0].begin(), table[0].begin() + static_cast<long>(n));
        m.shrink_to_fit();
        cut->handleMessage(m.data(), m.size());
    }
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    EXPECT_LE(gUserWaypoints.count(), 1);
    EXPECT_EQ(findUserWaypoint("RADL"), nullptr);
}

TEST_F(LinkPlanSyncTest, DeletingAUserWaypointTravelsAsOneEdit)
{
    Ring ring({1});
    ring.links[0]->sendFlightPlanEdit("ABCDE");
    const std::vector<Bytes> edits = ofType(ring.turn(0), kLinkPlanEdits);
    ASSERT_EQ(edits.size(), 1u);
    const Bytes& e = edits[0];
    ASSERT_EQ(e.size(), 12u);
    // From byte 6 on: the kind byte 0, then the five ident characters with no terminator.
    EXPECT_EQ(Bytes(e.begin() + 6, e.end()), (Bytes{0, 'A', 'B', 'C', 'D', 'E'}));

    auto w = std::make_unique<UserWaypoint>();
    std::strcpy(w->ident, "ABCDE");
    addUserWaypoint(std::move(w));
    auto receiver = makeLink(2);
    // Both the edit one byte short and the edit of kind 1 must leave the waypoint in place.
    Bytes shortEdit(e.begin(), e.end() - 1);
    receiver->handleMessage(shortEdit.data(), shortEdit.size());
    Bytes otherKind = e;
    otherKind[6] = 1;
    receiver->handleMessage(otherKind.data(), otherKind.size());
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        EXPECT_NE(findUserWaypoint("ABCDE"), nullptr);
    }
    Bytes m = e;
    receiver->handleMessage(m.data(), m.size());
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    EXPECT_EQ(findUserWaypoint("ABCDE"), nullptr);
}

TEST_F(LinkPlanSyncTest, DetectorTrafficTravelsWhole)
{
    ZaonLink zaon;
    gZaonLink = &zaon;
    const Bytes frame = {0x00, 0x79, 0x00, 0x73, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x68, 0x00,
                         0x89, 0x6D, 0x73, 0x7D, 0x77, 0x74, 0x75, 0x72, 0x76, 0x00, 0x01};
    zaon.receive(frame.data(), frame.size(), nullptr);
    std::uint8_t message[kLinkZaonMessage];
    // Moves host time 1000 ticks past the frame before encoding, so the reports are not new at
    // encode time.
    clock_.advance(1000);
    encodeZaonTrafficMessage(1, host::tick(), message);
    // Fresh targets 0 and 2; 0 above, 1 below (altitude 0 counts as "0 or above"), alerts 1 and 2.
    const Bytes expected = {1, 0xFF, 10, 0x12, 0, 0x05, 15, 0, 5, 9, 0, 0, 0, 0, 30, 0, 0, 27, 0x07, 0x09, 1, 2, 3, 4};
    EXPECT_EQ(Bytes(message, message + sizeof message), expected);

    auto receiver = makeLink(2);
    // Every length short of kLinkZaonMessage is refused whole: nothing is held.
    for (std::size_t n = 0; n < sizeof message; ++n) {
        Bytes cut(message, message + n);
        cut.shrink_to_fit();
        receiver->handleMessage(cut.data(), cut.size());
        EXPECT_FALSE(receiver->deviceCopies().zaon().held) << n;
    }
    Bytes whole(message, message + sizeof message);
    receiver->handleMessage(whole.data(), whole.size());
    const LinkZaonCopy c = receiver->deviceCopies().zaon();
    ASSERT_TRUE(c.held);
    // The clock has not moved since the encode, so the receive tick equals the current tick.
    EXPECT_EQ(c.receiveTick, host::tick());
    EXPECT_FLOAT_EQ(c.targets[0].range, 1.5f);
    EXPECT_EQ(c.targets[0].relativeAltitude, 500);
    EXPECT_FLOAT_EQ(c.targets[0].bearing, 90.0f);
    EXPECT_EQ(c.targets[0].alert, 1u);
    // Target 1 is not flagged fresh, so its report tick stays 0.
    EXPECT_EQ(c.targets[1].reportTick, 0u);
    EXPECT_EQ(c.targets[1].alert, 2u);
    EXPECT_EQ(c.targets[2].reportTick, host::tick());
    EXPECT_FLOAT_EQ(c.targets[2].bearing, 270.0f);
    EXPECT_EQ(c.status[3], 4);

    // Older than 15 s at the sender: no longer flagged fresh.
    clock_.advance(15000);
    encodeZaonTrafficMessage(1, host::tick(), message);
    // 16000 ticks after the frame, byte 5, the fresh flags (0x05 before, bits 0 and 2), is 0.
    EXPECT_EQ(message[5], 0);
    gZaonLink = nullptr;
}

// The reader's arms write the remote copies while the map's thread copies them whole and the
// writer builds from the local detector's table: no torn copy (ThreadSanitizer watches the rest).
TEST(LinkDeviceCopiesThreads, ArmsWriteWhileReadersCopy)
{
    auto link = makeLink(2);
    // Published so that code reaching the link through gDULink finds this one. It is cleared
    // before the link is destroyed.
    gDULink.store(link.get(), std::memory_order_release);
    ZaonLink zaon;
    gZaonLink = &zaon;
    std::atomic<bool> stop{false};
    host::Thread reader;
    ASSERT_TRUE(reader.start("test reader", [&] {
        // In a, every target has range 10 and bearing 1; in b, range 20 and bearing 2. A copy
        // mixing the two fails the check below.
        std::uint8_t a[kLinkZaonMessage] = {1, 0xFF, 10, 0x12, 0, 7, 10, 0, 1, 1, 10, 0, 1, 1, 10, 0, 1, 1, 7, 0, 1, 2, 3, 4};
        std::uint8_t b[kLinkZaonMessage] = {1, 0xFF, 10, 0x12, 0, 7, 20, 0, 2, 2, 20, 0, 2, 2, 20, 0, 2, 2, 7, 0, 1, 2, 3, 4};
        const std::uint8_t frame[22] = {0x00, 0x79, 0x00, 0x73, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x68, 0x00,
                                        0x89, 0x6D, 0x73, 0x7D, 0x77, 0x74, 0x75, 0x72, 0x76, 0x00, 0x01};
        // Stops after 3000 messages or as soon as the main thread sets stop.
        for (int i = 0; i < 3000 && !stop.load(); ++i) {
            std::uint8_t m[kLinkZaonMessage];
            std::memcpy(m, i % 2 ? a : b, sizeof m);
            link->handleMessage(m, sizeof m);
            // Each pass also feeds the local detector, so its table is written while the main
            // thread encodes from it.
            zaon.receive(frame, sizeof frame, nullptr);
        }
    }));
    int torn = 0;
    for (int i = 0; i < 3000; ++i) {
        RelativeTarget copy[3];
        RelayedTrafficStatus status;
        // Only a successful copy is checked. Every target must carry the first target's range r
        // and bearing r / 10.
        if (copyRelayedZaonTraffic(copy, 3, status)) {
            const std::uint32_t r = copy[0].rawRange.load();
            for (const RelativeTarget& t : copy)
                if (t.rawRange.load() != r || t.rawBearing.load() != r / 10) ++torn;
        }
        std::uint8_t built[kLinkZaonMessage];
        // Builds from the local detector's table while the reader thread's receive writes it.
        encodeZaonTrafficMessage(2, host::tick(), built);
    }
    stop.store(true);
    // The reader is waited out before the link and the detector leave scope.
    reader.wait(host::kInfinite);
    EXPECT_EQ(torn, 0);
    gDULink.store(nullptr, std::memory_order_release);
    gZaonLink = nullptr;
}

}  // namespace
