// FIS-B uplinks: the 432-byte payload check, the ground station table and its 60 s window, the
// information frame walk, APDU segments (order, repeats, keys, the 2 MB limit, expiry across the
// tick wrap) and the DLAC text of product 413.
#include "sim/fisb_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/notam_store.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::FisbBytes;

// Every test gets a fresh fixture whose constructor and destructor both call reset, so the shared
// segment list, ground station table and NOTAM store start empty and are left empty for the next
// test; each test also has its own ADSB.
struct FisbFixture : ::testing::Test {
    FisbFixture() { reset(); }
    ~FisbFixture() override { reset(); }
    static void reset()
    {
        gApduSegments.clear();
        {
            // The station mutex is released at the end of this block before the NOTAM mutex is
            // taken, so the two locks are never held together.
            std::lock_guard lock(gGroundStations.mutex);
            gGroundStations.stations.clear();
        }
        std::lock_guard lock(gNotamStoreMutex);
        gNotamStore.clear();
    }
    ADSB adsb;
};

// A product-8 file of one NOTAM-TFR text record, cut into `parts` segments, each carrying the
// 6-byte header in front.
std::vector<FisbBytes> notamSegments(std::uint32_t number, int parts, const std::string& text, std::uint32_t fileId = 7)
{
    sim::FisbBits header;
    sim::putTwgoHeader(header, {});
    sim::FisbBits body;
    sim::putNotamText(body, 2, number, 26, true, text);
    const FisbBytes& h = header.bytes();
    const FisbBytes& b = body.bytes();
    std::vector<FisbBytes> out;
    // The step is the body size divided by the parts, rounded up: a 40-byte body in 3 parts gives
    // 14, so the segments hold 14, 14 and 12 bytes. The min calls keep a trailing segment empty
    // instead of reading past the body.
    const std::size_t step = (b.size() + parts - 1) / parts;
    for (int i = 0; i < parts; ++i) {
        // Every segment starts with the same TWGO header, so all segments of one file share their
        // leading data bytes, which the grouping test below changes on purpose.
        FisbBytes seg = h;
        const std::size_t from = std::min(b.size(), i * step), to = std::min(b.size(), (i + 1) * step);
        seg.insert(seg.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        sim::ApduFields f;
        f.productId = 8;
        f.segmented = true;
        f.productFileId = fileId;
        // The file length counts segments, and segment numbers run from 1 to parts.
        f.productFileLength = static_cast<std::uint32_t>(parts);
        f.apduNumber = static_cast<std::uint32_t>(i + 1);
        out.push_back(sim::apdu(f, seg));
    }
    return out;
}

void send(ADSB& adsb, const std::vector<FisbBytes>& apdus)
{
    // All the APDUs go into one 432-byte uplink from a station at 47 N 122 W.
    const FisbBytes p = sim::uplinkPayload(47.0, -122.0, apdus);
    adsb.handleUplink(-1, p.data(), p.size());
}

TEST_F(FisbFixture, PayloadLengthAndGroundStations)
{
    host::ManualClock clock;
    FisbBytes p = sim::uplinkPayload(47.0, -122.0, {});
    ASSERT_EQ(p.size(), 432u);
    adsb.handleUplink(-1, p.data(), 431);
    EXPECT_EQ(countGroundStations(&adsb), 0) << "431 bytes ignored";
    adsb.handleUplink(-1, p.data(), p.size());
    EXPECT_EQ(countGroundStations(&adsb), 1) << "first frame of length 0: station recorded";
    // An uplink with no frames records the station but holds no segments.
    EXPECT_EQ(gApduSegments.segmentCount(), 0u);
    {
        std::lock_guard lock(gGroundStations.mutex);
        const GroundStation& g = gGroundStations.stations.begin()->second;
        // Positions are kept in 24-bit units of 360/16777216 degrees, so 47.0 degrees is about
        // 2190359 units; one unit is about 2.1e-5 degrees, well inside the 1e-4 tolerance.
        EXPECT_NEAR(g.latitude * 360.0 / 16777216.0, 47.0, 1e-4);
        EXPECT_NEAR(g.longitude * 360.0 / 16777216.0, -122.0, 1e-4);
    }
    const FisbBytes other = sim::uplinkPayload(45.0, -120.0, {});
    // The first station is heard at t, the second at t + 2000 ms, and the count is taken at t +
    // 61000 ms.
    clock.advance(2000);
    adsb.handleUplink(-1, other.data(), other.size());
    clock.advance(59000);  // the first 61 s old, the second 59 s
    EXPECT_EQ(countGroundStations(&adsb), 1);
    std::lock_guard lock(gGroundStations.mutex);
    EXPECT_EQ(gGroundStations.stations.size(), 1u) << "the older station removed";
}

TEST_F(FisbFixture, StationAtZeroIsNotRecorded)
{
    // The payload has the right 432-byte length, so only its station position can keep it out of
    // the table.
    FisbBytes p(432, 0);
    p[2] = 1;  // first three bytes read 1
    p[4] = 0x10;
    adsb.handleUplink(-1, p.data(), p.size());
    EXPECT_EQ(countGroundStations(), 0);
}

TEST_F(FisbFixture, SegmentsOutOfOrderDispatchOnce)
{
    host::ManualClock clock;
    const auto segs = notamSegments(101, 3, "NOTAM-TFR 6/1234 SEATTLE STADIUM   TFR");
    // Segments 2 and 3 arrive first and are held; the file is dispatched only when segment 1
    // completes it, after which its group leaves the list empty.
    send(adsb, {segs[1]});
    send(adsb, {segs[2]});
    EXPECT_EQ(countNotams(), 0);
    EXPECT_EQ(gApduSegments.segmentCount(), 2u);
    send(adsb, {segs[1]});
    EXPECT_EQ(gApduSegments.segmentCount(), 2u) << "a repeated segment 2 is freed";
    send(adsb, {segs[0]});
    EXPECT_EQ(countNotams(), 1);
    EXPECT_EQ(gApduSegments.segmentCount(), 0u);
    EXPECT_EQ(gApduSegments.head, nullptr);
    std::lock_guard lock(gNotamStoreMutex);
    const NotamReport* r = findNotam(notamReportKey(26, 101) << 10);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->textOrNull(), "NOTAM-TFR 6/1234 SEATTLE STADIUM   TFR");
}

TEST_F(FisbFixture, SingleSegmentFileIsNeverDispatched)
{
    // A one-part segmented file stays held, so a single segment never counts as a complete file.
    const auto segs = notamSegments(102, 1, "NOTAM-TFR ONE");
    send(adsb, {segs[0]});
    EXPECT_EQ(countNotams(), 0);
    EXPECT_EQ(gApduSegments.segmentCount(), 1u);
}

TEST_F(FisbFixture, DifferentLeadingBytesFormTwoGroups)
{
    const auto a = notamSegments(103, 2, "NOTAM-TFR AAAA BBBB");
    send(adsb, {a[0]});
    // The second segment with another location identifier in its 6 leading data bytes (after the
    // 7-byte APDU header of a segmented product 8).
    FisbBytes second = a[1];
    // Offset 7 skips the APDU header and +3 lands in the six leading data bytes; one flipped bit
    // gives the second segment another key, so each group holds one of two parts and neither
    // completes.
    second[7 + 3] ^= 0x04;
    send(adsb, {second});
    EXPECT_EQ(countNotams(), 0);
    EXPECT_EQ(gApduSegments.groups.size(), 2u);
}

TEST_F(FisbFixture, SegmentsOfOtherProductsAndBadNumbersAreFreed)
{
    sim::ApduFields f;
    // Three rejected segments: product 63, a segment number 3 above a file length of 2, and 5 data
    // bytes where a key needs 6. None stays held.
    f.productId = 63;
    f.segmented = true;
    f.productFileLength = 2;
    f.apduNumber = 1;
    FisbBytes data(20, 1);
    send(adsb, {sim::apdu(f, data)});
    f.productId = 8;
    f.apduNumber = 3;  // above the file length
    send(adsb, {sim::apdu(f, data)});
    f.apduNumber = 1;
    send(adsb, {sim::apdu(f, FisbBytes(5, 1))});  // fewer than 6 data bytes
    EXPECT_EQ(gApduSegments.segmentCount(), 0u);
    ApduSegment seg;
    seg.header.productId = 63;
    seg.data.assign(10, 0);
    // makeSegmentKey called directly on a product-63 segment throws instead of returning a key.
    EXPECT_THROW(makeSegmentKey(seg), apdu_segment_key_exception);
}

TEST_F(FisbFixture, ProductFileAboveTwoMegabytesIsDropped)
{
    const auto make = [](std::uint32_t number, std::size_t bytes) {
        // handleApduSegment receives raw pointers that the test never deletes afterwards.
        auto* s = new ApduSegment;
        s->header.productId = 8;
        s->header.segmented = 1;
        s->header.productFileLength = 2;
        s->header.apduNumber = number;
        s->data.assign(bytes, 0);
        // A header of format 1 with one text record of length 0xFFFF.
        s->data[0] = 0x11;
        return s;
    };
    // Two segments of 1100000 bytes make a complete file of 2200000 bytes, above the 2 MB limit.
    handleApduSegment(adsb, make(1, 1100000));
    handleApduSegment(adsb, make(2, 1100000));
    EXPECT_EQ(gApduSegments.segmentCount(), 0u) << "complete, too large: freed";
    EXPECT_EQ(countNotams(), 0);
}

TEST_F(FisbFixture, SegmentsExpireAcrossTheTickWrap)
{
    // The tick starts 1001 ms before the 32-bit wrap; after 899000 ms it reads 897999, the first
    // segment is 899 s old, and 1001 ms more puts it past 900 s.
    host::ManualClock clock(0xFFFFFFFFu - 1000u);
    const auto a = notamSegments(104, 2, "NOTAM-TFR WRAP");
    // File id 8 keeps the later file in a group of its own.
    const auto b = notamSegments(105, 2, "NOTAM-TFR LATER", 8);
    send(adsb, {a[0]});
    clock.advance(899000);  // past the wrap, 1 s before the expiry
    send(adsb, {b[0]});
    EXPECT_EQ(gApduSegments.segmentCount(), 2u) << "not expired yet across the wrap";
    clock.advance(1001);
    send(adsb, {b[1]});
    EXPECT_EQ(gApduSegments.segmentCount(), 0u) << "the first group expired, the second completed";
    EXPECT_EQ(countNotams(), 1);
}

struct Records {
    std::vector<std::pair<bool, std::string>> list;
    // Matches the callback decodeDlacRecords takes: the context pointer, whether the record is a
    // METAR, and the text with its length; exactly length characters are copied.
    static void add(void* c, bool metar, const char* text, std::size_t length)
    {
        static_cast<Records*>(c)->list.emplace_back(metar, std::string(text, length));
    }
};

TEST_F(FisbFixture, DlacTable)
{
    EXPECT_EQ(dlacCharacter(0), '\0');
    EXPECT_EQ(dlacCharacter(1), 'A');
    EXPECT_EQ(dlacCharacter(26), 'Z');
    EXPECT_EQ(dlacCharacter(27), '_');
    EXPECT_EQ(dlacCharacter(28), '\t');
    EXPECT_EQ(dlacCharacter(29), '\n');
    EXPECT_EQ(dlacCharacter(30), '\r');
    EXPECT_EQ(dlacCharacter(31), '|');
    // Codes 32 to 63 map to the ASCII character of the same value, as 48 and 63 show.
    EXPECT_EQ(dlacCharacter(32), ' ');
    EXPECT_EQ(dlacCharacter(48), '0');
    EXPECT_EQ(dlacCharacter(63), '?');
}

TEST_F(FisbFixture, DlacRecordsTabsCarriageReturnsAndPrefixes)
{
    sim::FisbBits b;
    sim::putDlac(b, "METAR KSEA", false);
    // Code 28 is a TAB followed by a 6-bit count; a count of 3 becomes three spaces, giving "KSEA
    // A3012".
    b.put(28, 6);
    b.put(3, 6);  // TAB with a count of 3
    sim::putDlac(b, "A3012", false);
    // The carriage return code comes out as a line feed in the decoded text.
    b.put(30, 6);  // carriage return
    sim::putDlac(b, "=", false);
    // Code 29 ends a record and align pads to the next byte boundary before the next record.
    b.put(29, 6);
    b.align();
    // The PIREP record is skipped; only METAR and TAF records reach the callback.
    sim::putDlac(b, "PIREP KSEA", false);
    b.put(29, 6);
    b.align();
    sim::putDlac(b, "TAF KPIT", false);
    b.put(29, 6);
    b.align();
    Records r;
    decodeDlacRecords(b.bytes().data(), b.bytes().size(), &Records::add, &r);
    ASSERT_EQ(r.list.size(), 2u);
    EXPECT_TRUE(r.list[0].first);
    EXPECT_EQ(r.list[0].second, "METAR KSEA   A3012\n=");
    EXPECT_FALSE(r.list[1].first);
    EXPECT_EQ(r.list[1].second, "TAF KPIT");
}

// Product 413 is read as text only while its first application field is 0; other products are
// ignored.
TEST_F(FisbFixture, GenericTextOnlyWithApplicationFieldZero)
{
    sim::FisbBits b;
    sim::putDlac(b, "METAR KSEA 121853Z 18010KT 10SM FEW050 SCT250 12/08 A3012 RMK AO2=", false);
    b.put(29, 6);
    b.align();
    const FisbBytes& text = b.bytes();
    ApduHeader h;
    h.productId = 413;
    h.flags = 4;
    // The first call is product 413 with field 1, the second product 412 with field 0; only the
    // third, product 413 with field 0, stores KSEA.
    h.applicationField[0] = 1;
    dispatchFisbProduct(adsb, h, text.data(), text.size());
    h.applicationField[0] = 0;
    h.productId = 412;
    dispatchFisbProduct(adsb, h, text.data(), text.size());
    EXPECT_FALSE(adsb.hasMetar("KSEA"));
    h.productId = 413;
    dispatchFisbProduct(adsb, h, text.data(), text.size());
    EXPECT_TRUE(adsb.hasMetar("KSEA"));
}

TEST_F(FisbFixture, DlacRecordIsCutAt417Characters)
{
    sim::FisbBits b;
    // A 506-character record is delivered cut to its first 417 characters.
    sim::putDlac(b, "METAR " + std::string(500, 'X'), false);
    b.put(29, 6);
    b.align();
    Records r;
    decodeDlacRecords(b.bytes().data(), b.bytes().size(), &Records::add, &r);
    ASSERT_EQ(r.list.size(), 1u);
    EXPECT_EQ(r.list[0].second.size(), 417u);
}

TEST_F(FisbFixture, FramesWalkAndTruncatedApdus)
{
    // A product-8 APDU cut inside its header, then a good NOTAM text APDU: the first is dropped,
    // the walk goes on.
    sim::FisbBits h;
    sim::putTwgoHeader(h, {});
    sim::putNotamText(h, 2, 200, 26, true, "NOTAM-TFR WALK");
    sim::ApduFields f;
    // The segmented flag is left unset, so this APDU carries a whole file and is dispatched at
    // once.
    f.productId = 8;
    const FisbBytes good = sim::apdu(f, h.bytes());
    const FisbBytes cut = {0x00};
    send(adsb, {cut, good});
    EXPECT_EQ(countNotams(), 1);
}

}  // namespace

namespace {

// The simulated receiver's product-413 uplinks carry exactly its METAR and TAF texts: the frames
// of each payload walked by hand, each APDU's header (application fields present: 36 bits, 5
// bytes aligned) stepped over, the rest decoded as DLAC records.
TEST(FisbSceneTest, TextUplinksCarryTheStationsReports)
{
    // One fixed time builds both the uplinks and the expected texts, so they agree.
    const std::uint32_t utc = 1765800000u;
    const auto uplinks = sim::FisbScene::uplinks(utc);
    Records r;
    for (const FisbBytes& p : uplinks) {
        ASSERT_EQ(p.size(), 432u);
        // Frames start at byte 8, after the ground station header; each has a 2-byte header and a
        // length of 0 ends the walk.
        for (std::size_t at = 8; at + 2 <= p.size();) {
            // The length is 9 bits: the first byte times 2 plus the top bit of the second, so
            // bytes 0x10 0x80 give 33.
            const std::size_t length = p[at] * 2u + (p[at + 1] >> 7);
            if (length == 0) break;
            // The product id is 11 bits: the low 5 bits of the APDU's first byte, then the top 6
            // bits of its second; 413 is 6 followed by 29.
            const std::uint32_t product = ((p[at + 2] & 0x1Fu) << 6) | (p[at + 3] >> 2);
            if (product == 413) decodeDlacRecords(p.data() + at + 2 + 5, length - 5, &Records::add, &r);
            at += 2 + length;
        }
    }
    std::vector<std::pair<bool, std::string>> expected;
    for (const auto& t : sim::FisbScene::metarTexts(utc)) expected.emplace_back(true, t);
    for (const auto& t : sim::FisbScene::tafTexts(utc)) expected.emplace_back(false, t);
    // The comparison also checks order: every METAR record must come before any TAF record across
    // the uplinks.
    EXPECT_EQ(r.list, expected);
}

}  // namespace
