// The WX-500 strike store on the manual clock: which ring a strike goes to, the rate entries'
// ranges and sectors, the rise and decay of a rate, the ring recycling its oldest block after
// three minutes or growing, a failed block allocation, CLEAR, the heading reference order; the
// STATUS lines of the fault list; the status picture.
#include "app/paint_frame.h"
#include "base/frame_flags.h"
#include "host/draw_context.h"
#include "host/palette.h"
#include "host/time.h"
#include "menus/status_window.h"
#include "sensors/air_data_values.h"
#include "support/golden.h"
#include "support/wx500_frames.h"
#include "traffic_wx/wx500.h"
#include "traffic_wx/wx500_strikes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace wx500_strikes_test {

// Three minutes in milliseconds; a full ring may reuse its first block only once that block's
// newest record is this old, and the recycling test checks one millisecond short of it and exactly
// at it.
constexpr std::uint32_t kKeepMs = 180000;

class Wx500Strikes : public ::testing::Test {
protected:
    // Every test stores strikes, so the rings are made first; a new ring starts with two blocks
    // and a capacity of 1024 records.
    void SetUp() override { wx.ensureStrikeRings(); }
    void TearDown() override
    {
        // These globals pick the heading reference for stored strikes; the heading reference test
        // sets them, so they are zeroed here to keep later tests from inheriting them.
        gHeadingValid = 0;
        gPositionValid = 0;
        gTrueHeading = 0.0f;
        gTrack = 0.0f;
        // A failure count left over by a test would otherwise fail block allocations in the tests
        // after it.
        wx500FailBlockAllocations(0);
    }
    // Stores and counts one strike as a message's strike would be.
    void strike(std::uint32_t first, std::uint32_t relative, std::uint32_t second)
    {
        std::lock_guard<host::Mutex> hold(wx.strikeMutex);
        // The third field is the bearing in tenths of a degree, so a relative bearing of 90 is
        // stored as 900; the ring choice still takes the whole degrees.
        const Wx500Strike s{first, second, relative * 10, 0};
        wx.storeStrike(s, relative);
        wx.countStrike(s, relative);
    }
    // One detector second as the reader thread runs it: the current bucket cleared, the strikes
    // counted, the buckets advanced.
    void second(int strikes, std::uint32_t range = 10)
    {
        std::lock_guard<host::Mutex> hold(wx.strikeMutex);
        // Clearing before counting matters: the bucket about to be filled still holds the count
        // from ten seconds earlier.
        wx.clearCurrentBucket();
        for (int i = 0; i < strikes; ++i) wx.countStrike({range, range, 0, 0}, 0);
        wx.advanceRates();
    }
    std::uint32_t fillAhead(std::uint32_t count)
    {
        // With no clock advance, 1024 strikes fill both starting blocks of the ahead ring with
        // records of the same tick.
        for (std::uint32_t i = 0; i < count; ++i) strike(10, 0, 10);
        return count;
    }

    // Declared before wx, so the manual clock exists before the detector is constructed; strike
    // ticks are compared with its now().
    host::ManualClock clock{1000000};
    WX500 wx;
};

TEST_F(Wx500Strikes, RelativeBearingsUpTo90AndFrom270GoAhead)
{
    // The two starting blocks hold 512 records each, which is why growth adds 512 (1536) and
    // recycling leaves next at 513.
    ASSERT_EQ(wx.aheadRing.capacity, 1024u) << "two blocks at first";
    ASSERT_EQ(wx.behindRing.capacity, 1024u);
    strike(20, 90, 30);
    strike(20, 91, 31);
    strike(20, 270, 32);
    strike(20, 269, 33);
    // Bearings 90 and 270 are ahead, 91 and 269 behind, so each ring gets two records, kept in
    // arrival order.
    ASSERT_EQ(wx.aheadRing.next, 2u);
    ASSERT_EQ(wx.behindRing.next, 2u);
    EXPECT_EQ(wx.aheadRing.at(0).secondRange, 30u);
    EXPECT_EQ(wx.aheadRing.at(1).secondRange, 32u);
    EXPECT_EQ(wx.behindRing.at(0).secondRange, 31u);
    EXPECT_EQ(wx.behindRing.at(1).secondRange, 33u);
    EXPECT_EQ(wx.aheadRing.at(1).tick, clock.now());
}

TEST_F(Wx500Strikes, RateEntriesByRangeAndSector)
{
    struct Case {
        const char* name;
        std::uint32_t first, relative, second;
        // Entries in entriesA are counted by first range and read with index 1; entriesB by second
        // range, read with index 2. One strike gives a rate of 3.
        std::vector<int> entriesA, entriesB;  // entries whose rate becomes 3
    };
    // Entries 0..11 are the map steps 1, 2, 5, 10, 15, 20, 35, 50, 100, 150, 300, 500 (nm here),
    // 12..15 the view's 25, 50, 100, 200 nm all round, 16..19 the same ahead within 60 degrees.
    const Case cases[] = {
        {"first range 201 counts only in B", 201, 0, 12, {}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"bearing 100 misses the forward entries", 30, 100, 30, {6, 7, 8, 9, 10, 11, 13, 14, 15},
         {6, 7, 8, 9, 10, 11, 13, 14, 15}},
        {"bearing 60 is ahead", 120, 60, 250, {9, 10, 11, 15, 19}, {10, 11}},
        {"bearing 61 is not", 120, 61, 499, {9, 10, 11, 15}, {11}},
        {"bearing 300 is ahead", 2, 300, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"bearing 299 is not", 25, 299, 200, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {10, 11, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WX500 fresh;
        fresh.ensureStrikeRings();
        {
            std::lock_guard<host::Mutex> hold(fresh.strikeMutex);
            fresh.clearCurrentBucket();
            fresh.countStrike({c.first, c.second, 0, 0}, c.relative);
            // Advancing from bucket 0 to 1 is the step that works the rates out.
            fresh.advanceRates();  // index 1: the rates are worked out
        }
        for (int k = 0; k < kWx500RateEntries; ++k) {
            const bool a = std::find(c.entriesA.begin(), c.entriesA.end(), k) != c.entriesA.end();
            const bool b = std::find(c.entriesB.begin(), c.entriesB.end(), k) != c.entriesB.end();
            EXPECT_EQ(fresh.strikeRate(k, 1), a ? 3u : 0u) << "entry " << k << " A";
            EXPECT_EQ(fresh.strikeRate(k, 2), b ? 3u : 0u) << "entry " << k << " B";
        }
    }
}

TEST_F(Wx500Strikes, ARateRisesAtOnceAndDecaysByAFifthOfTheDifference)
{
    // 20 strikes at range 10 fall within the 25 nm all-round entry 12; 20 times 3 gives 60.
    second(20);  // bucket 0; index 1 works the rates out
    EXPECT_EQ(wx.strikeRate(12, 1), 60u);
    EXPECT_EQ(wx.strikeRate(12, 2), 60u);
    // There are ten buckets, so nine empty seconds bring the index back to 0 with the 20 strikes
    // still in bucket 0 and no rate change.
    for (int i = 1; i < 10; ++i) second(0);  // back to bucket 0, the 20 still counted
    EXPECT_EQ(wx.bucketIndex(), 0u);
    EXPECT_EQ(wx.strikeRate(12, 1), 60u);
    // Bucket 0 is cleared and refilled with 10, so the sum is 10 and the new count 30; the rate
    // falls by a fifth of the difference: 60 - (60 - 30) / 5 = 54.
    second(10);  // bucket 0 now holds 10: a new count of 30
    EXPECT_EQ(wx.strikeRate(12, 1), 54u);
    second(0);  // index 2: even, no update
    EXPECT_EQ(wx.strikeRate(12, 1), 54u);
    // Bucket 1 holds 10 and bucket 2 now 20, so the count is 30 times 3 = 90; a rise is taken
    // whole.
    second(20);  // 10 + 20 strikes: 90 at once
    EXPECT_EQ(wx.strikeRate(12, 1), 90u);
    EXPECT_EQ(wx.strikeRate(20, 1), 0u) << "outside the entries";
}

// All 1024 records share one tick, so the first block's newest record is exactly age milliseconds
// old when the 1025th strike arrives.
TEST_F(Wx500Strikes, AFullRingRecyclesItsFirstBlockOnlyWhenItsNewestRecordIsThreeMinutesOld)
{
    for (std::uint32_t age : {kKeepMs - 1, kKeepMs}) {
        SCOPED_TRACE(age);
        WX500 fresh;
        fresh.ensureStrikeRings();
        Wx500StrikeRing& ring = fresh.aheadRing;
        {
            std::lock_guard<host::Mutex> hold(fresh.strikeMutex);
            for (std::uint32_t i = 0; i < 1024; ++i) fresh.storeStrike({10, i, 0, 0}, 0);
        }
        ASSERT_EQ(ring.next, 1024u);
        ASSERT_EQ(ring.oldest, 0u);
        const Wx500StrikeBlock* first = ring.firstBlock;
        clock.advance(age);
        {
            std::lock_guard<host::Mutex> hold(fresh.strikeMutex);
            fresh.storeStrike({10, 5000, 0, 0}, 0);
        }
        if (age < kKeepMs) {
            // Too young to reuse: a third block is chained on and the strike goes into it.
            EXPECT_EQ(ring.capacity, 1536u);
            EXPECT_EQ(ring.next, 1025u);
            EXPECT_EQ(ring.oldest, 0u);
            EXPECT_EQ(ring.firstBlock, first);
            EXPECT_EQ(ring.at(1024).secondRange, 5000u);
        } else {
            // Old enough: the first block is unlinked, moved behind the others and refilled, so
            // the old second block's 512 records become indices 0 to 511 and the new strike lands
            // at 512.
            EXPECT_EQ(ring.capacity, 1024u);
            EXPECT_EQ(ring.next, 513u);
            EXPECT_EQ(ring.oldest, 0u);
            EXPECT_NE(ring.firstBlock, first);
            EXPECT_EQ(ring.firstBlock->next, first) << "moved to the end of the chain";
            EXPECT_EQ(ring.at(0).secondRange, 512u) << "the second block's records come first";
            EXPECT_EQ(ring.at(512).secondRange, 5000u);
            EXPECT_EQ(ring.at(512).tick, clock.now());
        }
        // Each pass advances the shared clock by 1000000 ms in all, so the second pass starts from
        // a round tick as the first did.
        clock.advance(1000000 - age);
    }
}

TEST_F(Wx500Strikes, AFailedBlockAllocationRestartsTheRing)
{
    fillAhead(1024);
    Wx500StrikeRing& ring = wx.aheadRing;
    // The count of failures to come: here only the next block allocation fails.
    wx500FailBlockAllocations(1);
    strike(10, 0, 77);
    EXPECT_EQ(ring.capacity, 1024u);
    EXPECT_EQ(ring.next, 1u);
    // The failed growth throws the stored records away and the ring starts over in its existing
    // blocks.
    EXPECT_EQ(ring.oldest, 2u) << "an oldest index of 0 becomes 1, then the new record pushes it on";
    EXPECT_EQ(ring.at(0).secondRange, 77u);
    EXPECT_FALSE(ring.empty());
    // No block at all for a new detector: its strikes are dropped, nothing breaks.
    WX500 starved;
    // Two failures, one for each of the two starting blocks, leave the new detector with no ring.
    wx500FailBlockAllocations(2);
    starved.ensureStrikeRings();
    EXPECT_EQ(starved.aheadRing.firstBlock, nullptr);
    // The next store fails once more and drops its strike; the store after it gets memory and
    // builds the ring then.
    wx500FailBlockAllocations(1);
    {
        std::lock_guard<host::Mutex> hold(starved.strikeMutex);
        starved.storeStrike({10, 10, 0, 0}, 0);
    }
    EXPECT_TRUE(starved.aheadRing.empty());
    {
        std::lock_guard<host::Mutex> hold(starved.strikeMutex);
        starved.storeStrike({10, 10, 0, 0}, 0);  // memory again: the ring is made
    }
    EXPECT_EQ(starved.aheadRing.next, 1u);
}

TEST_F(Wx500Strikes, ClearEmptiesBothRingsZeroesTheRatesAndQueuesC)
{
    strike(10, 0, 10);
    strike(10, 180, 10);
    // Strikes ahead and behind plus a counted second make the rates non-zero, so the clear has
    // something to zero.
    second(3);
    ASSERT_NE(wx.strikeRate(12, 2), 0u);
    wx.clearStrikes();
    EXPECT_TRUE(wx.aheadRing.empty());
    EXPECT_TRUE(wx.behindRing.empty());
    for (int k = 0; k < kWx500RateEntries; ++k) {
        EXPECT_EQ(wx.strikeRate(k, 1), 0u);
        EXPECT_EQ(wx.strikeRate(k, 2), 0u);
    }
    EXPECT_EQ(wx.triggerCount(), 0u);
    EXPECT_EQ(wx.bucketIndex(), 1u) << "the bucket index stays";
    EXPECT_EQ(wx.pendingCommands(), static_cast<std::uint32_t>(kWx500CmdClear));
    std::uint8_t out[kWx500CommandMessageMax];
    const std::size_t n = wx.takeCommandMessage(out, sizeof out);
    // The checksum is the sum of 'C' (0x43) and CR (0x0D), which is 0x50.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), "\x02" "C\r.50\x03");
    // The rings keep their blocks and take strikes again.
    strike(10, 0, 10);
    EXPECT_EQ(wx.aheadRing.next, 1u);
    EXPECT_EQ(wx.aheadRing.capacity, 1024u);
}

TEST_F(Wx500Strikes, TheHeadingReferenceOrder)
{
    // An S group: first range 20, relative bearing 10, second range 30.
    struct Case {
        const char* name;
        int headingValid, positionValid;
        const char* groups;
        std::uint32_t bearing;
    };
    // Radians converted to tenths of a degree: 1.0 rad is 57.2 degrees, so 572; 2.0 rad is 114.5
    // degrees, so 1145.
    gTrueHeading = 1.0f;  // 572 tenths
    gTrack = 2.0f;        // 1145 tenths
    // True heading is used when valid, else track when the position is valid, else a valid
    // detector heading from the same message, else 0; the relative bearing of 10 adds 100 tenths,
    // and 3550 + 100 = 3650 wraps to 50, as does 3550 + 3700 = 7250.
    const Case cases[] = {
        {"true heading", 1, 1, "%IPA@D\r%H0450\r%S020010030\r", 572 + 100},
        {"track", 0, 1, "%IPA@D\r%H0450\r%S020010030\r", 1145 + 100},
        {"the detector's heading of the same message", 0, 0, "%IPA@D\r%H0450\r%S020010030\r", 450 + 100},
        {"no H group in this message", 0, 0, "%IPA@D\r%S020010030\r", 100},
        {"the detector's heading not valid", 0, 0, "%IPA@@\r%H0450\r%S020010030\r", 100},
        {"past north", 0, 0, "%IPA@D\r%H3550\r%S020010030\r", 50},
        {"a relative bearing past 359 stays on the circle", 0, 0, "%IPA@D\r%H3550\r%S020370030\r", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gHeadingValid = c.headingValid;
        gPositionValid = c.positionValid;
        WX500 fresh;
        fresh.ensureStrikeRings();
        feedWx500(fresh, c.groups);
        ASSERT_EQ(fresh.aheadRing.next, 1u);
        EXPECT_EQ(fresh.aheadRing.at(0).bearing, c.bearing);
        EXPECT_EQ(fresh.aheadRing.at(0).firstRange, 20u);
        EXPECT_EQ(fresh.aheadRing.at(0).secondRange, 30u);
    }
}

// ---- STATUS lines ---------------------------------------------------------------------------

class Wx500StatusLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The status lines read the detector through gWX500, so it points at this fixture's
        // detector and is put back afterwards.
        saved = gWX500;
        gWX500 = &wx;
    }
    void TearDown() override
    {
        gWX500 = saved;
        clearStatusMessages();
    }
    std::vector<std::wstring> detectorLines()
    {
        refreshStatusMessages();
        // Only the detector's lines are kept, so status lines from other sources cannot change the
        // comparisons.
        std::vector<std::wstring> lines;
        for (const std::wstring& l : statusMessages())
            if (l.find(L"WX-500") != std::wstring::npos || l.find(L"FAULT CODE") != std::wstring::npos)
                lines.push_back(l);
        return lines;
    }
    WX500* saved = nullptr;
    // The bound kind of detector is the one whose faults reach the status lines; the next test
    // shows an unbound one gives none.
    BoundWx500 wx;
};

TEST_F(Wx500StatusLines, FaultsInTheirOrderWithTextsAndTheFatalLine)
{
    EXPECT_TRUE(detectorLines().empty());
    feedWx500(wx, "%IFA@D\r%E01\r%E13\r");
    // Each fault line keeps the order of the E groups, is followed by a fatal line where the code
    // is fatal, and carries no text for a code without one, as 13.
    EXPECT_EQ(detectorLines(), (std::vector<std::wstring>{L"WX-500 reports 2 fault(s)",
                                                          L"WX-500 Fault: 01 (Main Processor Bus error)",
                                                          L"FAULT CODE 01 IS FATAL", L"WX-500 Fault: 13"}));
    feedWx500(wx, "%IRA@D\r%E16\r%E38\r%E42\r");
    EXPECT_EQ(detectorLines(),
              (std::vector<std::wstring>{L"WX-500 reports 3 fault(s)",
                                         L"WX-500 Fault: 16 (Antenna error, short or open in cable/antenna)",
                                         L"WX-500 Fault: 38 (Invalid heading configuration)",
                                         L"WX-500 Fault: 42 (Software Error)", L"FAULT CODE 42 IS FATAL"}));
    feedWx500(wx, "%IRA@D\r");
    EXPECT_TRUE(detectorLines().empty()) << "a message without E empties the list";
}

TEST_F(Wx500StatusLines, NothingWhileNoReaderIsBound)
{
    WX500 unbound;
    gWX500 = &unbound;
    feedWx500(unbound, "%IFA@D\r%E01\r");
    ASSERT_EQ(unbound.faultCount(), 1u);
    EXPECT_TRUE(detectorLines().empty());
}

TEST(Wx500FaultTable, ClassesAndTexts)
{
    struct Case {
        unsigned code;
        char faultClass;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {1, 'F', "Main Processor Bus error"},
        {2, 0, nullptr},
        {13, 0, nullptr},
        {15, 'F', "Error in communicating with DSP"},
        {20, 'R', "Antenna jumper changed from last operation"},
        {25, 'F', "Software Error"},
        {34, 'F', "Software Error"},
        {35, 'R', "Invalid strike data from DSP"},
        {39, 0, "Temperature too high"},
        {41, 'F', "Download of DSP code by Main failed"},
        {42, 'F', "Software Error"},
        {54, 'R', "Message input overflow"},
        {55, 0, nullptr},
        {99, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(wx500FaultClass(c.code), c.faultClass);
        if (c.text) {
            EXPECT_STREQ(wx500FaultText(c.code), c.text);
        } else {
            EXPECT_EQ(wx500FaultText(c.code), nullptr);
        }
    }
}

// ---- status picture -------------------------------------------------------------------------

TEST(Wx500StatusPicture, DrawnTransparentlyAtTheDefaultPlace)
{
    // Only entry 0 may come out black: any other colour that did would be drawn transparent.
    EXPECT_EQ(host::nearestPaletteIndex(wx500StatusPictureColour(0)), 0);
    // The picture's colours are indexed below 95 here; each one from 1 upward must land on a
    // non-zero palette index.
    for (int i = 1; i < 95; ++i) EXPECT_NE(host::nearestPaletteIndex(wx500StatusPictureColour(i)), 0) << i;

    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    const host::Colour backdrop = host::rgb(128, 0, 128);
    dc.fillSolid({0, 0, 400, 240}, backdrop);
    WX500 wx;
    // A place of -1, -1 selects the default place, which here starts at x 220 and reaches the
    // right edge at 399.
    wx.drawStatusPicture(dc, -1, -1);
    EXPECT_EQ(dc.pixelAt(219, 200), backdrop);
    // Near the top of the left edge the rounded corner leaves the backdrop showing.
    EXPECT_EQ(dc.pixelAt(220, 192), backdrop) << "the rounded corner is transparent";
    EXPECT_NE(dc.pixelAt(230, 200), backdrop);
    EXPECT_NE(dc.pixelAt(399, 220), backdrop);
    EXPECT_TRUE(golden::matches(dc.picture()->view(), "traffic_wx/wx500-status-picture"));
    // Freed and made again on the next use, at a given place.
    wx.freeStatusPicture();
    dc.fillSolid({0, 0, 400, 240}, backdrop);
    wx.drawStatusPicture(dc, 0, 0);
    EXPECT_NE(dc.pixelAt(10, 10), backdrop);
    EXPECT_EQ(dc.pixelAt(10, 100), backdrop);
}

}  // namespace wx500_strikes_test
