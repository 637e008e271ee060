// The satellite weather receiver link without threads: the receive machine over byte streams fed in
// every chunk size (winds frames, whose store shows begin, feed and end), the transmit encoder's
// exact bytes, the winds aloft store and the TFR store over their edge cases, each payload fed
// whole and one byte at a time.
#include "sim/sat_weather_sim.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using WxBytes = std::vector<std::uint8_t>;
using sim::SatWeatherSim;

// Appends the parts in the order given, so a case can put stray bytes or several frames ahead of
// the frame it checks.
WxBytes wxConcat(std::initializer_list<WxBytes> parts)
{
    WxBytes out;
    for (const WxBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every cell is derived from the level: east cell i holds level + i and north cell i holds -level
// - i, narrowed to int8. For level 9 with 3 x 2 cells, east[5] is 14 and north[5] is -14, the
// values the edge-case test checks.
sim::SatWindsRecord windsRecord(std::uint8_t level, std::uint32_t time, std::uint16_t columns = 3,
                                std::uint16_t rows = 2)
{
    sim::SatWindsRecord r;
    r.time = time;
    r.attribute = 7;
    r.level = level;
    r.firstLatitude = 39500;
    r.firstLongitude = 254000;  // 106 W
    r.tangentLatitude = 25000;
    r.orientationLongitude = 265000;
    r.spacing = 40635;
    r.secondSpacing = 12;
    r.columns = columns;
    r.rows = rows;
    // The product is taken as int, so zero columns or zero rows leave both grids empty.
    for (int i = 0; i < columns * rows; ++i) {
        r.east.push_back(static_cast<std::int8_t>(level + i));
        r.north.push_back(static_cast<std::int8_t>(-level - i));
    }
    return r;
}

WxBytes windsFrame(std::uint8_t level, std::uint32_t time)
{
    // Type 9 is the frame type these tests use for winds aloft.
    return SatWeatherSim::frame(9, SatWeatherSim::windsPayload(windsRecord(level, time)));
}

// Copies up to 64 installed levels into a vector, in the order the store reports them (ascending,
// as WindsStoreEdgeCases checks).
std::vector<int> wxInstalledLevels()
{
    std::uint8_t levels[64];
    const std::size_t n = gWindsAloftStore.levels(levels, 64);
    return {levels, levels + n};
}

// The stores and the bad-checksum count are globals shared by every test, so each test starts from
// empty stores and a zero count. TearDown empties the stores again so later tests see no
// leftovers.
class WeatherReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWindsAloftStore.clear();
        gTfrStore.clear();
        gWeatherBadChecksums = 0;
    }
    void TearDown() override
    {
        gWindsAloftStore.clear();
        gTfrStore.clear();
    }
};

// ---- receive machine -----------------------------------------------------------------------------

struct WxReceiveCase {
    const char* name;
    WxBytes stream;
    std::vector<int> levels;  // installed afterwards, in list order
    // The value gWeatherBadChecksums must hold once the whole stream has been received.
    std::uint32_t badChecksums;
};

// Each faulty case ends with a good frame, so the case proves that the machine recovers and
// installs what follows the fault.
std::vector<WxReceiveCase> wxReceiveCases()
{
    // A frame whose payload holds escaped bytes (0x7E and 0x7D cells).
    sim::SatWindsRecord escaped = windsRecord(30, 100);
    // These cell values equal the flag (0x7E) and the escape (0x7D), so the simulator must escape
    // them inside the frame.
    escaped.east[0] = 0x7E;
    escaped.north[1] = 0x7D;
    const WxBytes escapedFrame = SatWeatherSim::frame(9, SatWeatherSim::windsPayload(escaped));
    WxBytes flagInside = windsFrame(6, 100);
    // A raw flag at offset 20 lies inside the payload. The level 6 frame must be abandoned, and
    // only level 3 is installed.
    flagInside.insert(flagInside.begin() + 20, 0x7E);
    WxBytes badCrc = windsFrame(9, 100);
    // Flipping one bit of the final byte breaks the CRC check. The count rises to 1, and level 9
    // must not be installed.
    badCrc.back() ^= 0x01;
    // The frame is a flag, type 9, a four-byte length of zero, then four loose bytes. With length
    // 0 there is no CRC check and no end, so the count stays 0.
    const WxBytes zeroLength{0x7E, 0x09, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    // Type 3 and type 12 are both refused by beginProduct, so the machine skips each of them to
    // the next flag.
    WxBytes type3 = SatWeatherSim::frame(3, SatWeatherSim::windsPayload(windsRecord(12, 100)));
    WxBytes type12 = SatWeatherSim::frame(12, SatWeatherSim::windsPayload(windsRecord(15, 100)));
    return {
        {"three flags then a frame", wxConcat({{0x7E, 0x7E, 0x7E}, windsFrame(3, 100)}), {3}, 0},
        {"garbage before the flag", wxConcat({{0x01, 0x7D, 0x20, 0x09}, windsFrame(3, 100)}), {3}, 0},
        {"escapes in the payload", escapedFrame, {30}, 0},
        {"a flag inside a payload abandons the frame", wxConcat({flagInside, windsFrame(3, 100)}), {3}, 0},
        {"types 3 and 12 ignored to the next flag", wxConcat({type3, type12, windsFrame(3, 100)}), {3}, 0},
        {"length 0: no CRC check, no end", wxConcat({zeroLength, windsFrame(3, 100)}), {3}, 0},
        {"a CRC mismatch counts once and ends nothing", wxConcat({badCrc, windsFrame(3, 100)}), {3}, 1},
        {"several frames", wxConcat({windsFrame(9, 100), windsFrame(0, 100), windsFrame(3, 100)}), {0, 3, 9}, 0},
    };
}

// The chunk sizes 1, 2, 3, 7, 31 and 128, plus the whole stream, move every split point across
// receive calls. Any state lost between calls then shows up as a missing level.
TEST_F(WeatherReceive, StreamsInEveryChunkSize)
{
    for (const WxReceiveCase& c : wxReceiveCases()) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{31},
                                  std::size_t{128}, c.stream.size()}) {
            // The store is global and the cases share levels, so the globals are reset before
            // every pass.
            SetUp();
            // A fresh Weather makes every pass start in the idle receive state.
            Weather weather;
            for (std::size_t at = 0; at < c.stream.size(); at += chunk)
                weather.receive(c.stream.data() + at, std::min(chunk, c.stream.size() - at));
            EXPECT_EQ(wxInstalledLevels(), c.levels) << c.name << ", chunk " << chunk;
            EXPECT_EQ(gWeatherBadChecksums.load(), c.badChecksums) << c.name << ", chunk " << chunk;
            // Every stream ends on a complete frame, so the machine must be idle at the end.
            EXPECT_EQ(weather.receiveState(), Weather::kRxIdle) << c.name;
        }
    }
}

TEST_F(WeatherReceive, AnEscapeEndingOneReadEscapesTheFirstByteOfTheNext)
{
    sim::SatWindsRecord r = windsRecord(18, 200);
    r.east[2] = 0x7D;
    const sim::SatWindsRecord expected = r;
    const WxBytes frame = SatWeatherSim::frame(9, SatWeatherSim::windsPayload(r));
    std::size_t escapeAt = 0;
    // The search starts past the flag, the type and the four length bytes, so the escape it finds
    // belongs to the payload.
    for (std::size_t i = 7; i < frame.size(); ++i)
        if (frame[i] == 0x7D) {
            escapeAt = i;
            break;
        }
    ASSERT_GT(escapeAt, 0u);
    Weather weather;
    // This first read ends right on the escape byte. The machine must remember that the next byte,
    // which comes in a later call, is escaped.
    weather.receive(frame.data(), escapeAt + 1);
    EXPECT_EQ(weather.receiveState(), Weather::kRxPayloadEscaped);
    weather.receive(frame.data() + escapeAt + 1, frame.size() - escapeAt - 1);
    WindsAloftRecord* got = gWindsAloftStore.findLevel(18);
    ASSERT_NE(got, nullptr);
    // The cell comes back as 0x7D only if the pending escape was applied to the first byte of the
    // second read.
    EXPECT_EQ(got->east[2], static_cast<std::int8_t>(0x7D));
    // The grid has 6 cells, which is 3 columns times 2 rows, the default size from windsRecord.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got->north[i], expected.north[static_cast<std::size_t>(i)]);
    gWindsAloftStore.release(got);
}

TEST_F(WeatherReceive, PayloadLongerThanAReadArrivesInPiecesWhoseConcatenationIsThePayload)
{
    // 60 x 50 cells: 6034 payload bytes over many 128-byte reads.
    sim::SatWindsRecord r = windsRecord(24, 300, 60, 50);
    for (std::size_t i = 0; i < r.east.size(); ++i) {
        // The products wrap in int8, so the cells cover many byte values. For example, i = 18
        // gives 126, which is the flag value and must be escaped.
        r.east[i] = static_cast<std::int8_t>(i * 7);
        r.north[i] = static_cast<std::int8_t>(i * 13 + 1);
    }
    const WxBytes frame = SatWeatherSim::frame(9, SatWeatherSim::windsPayload(r));
    Weather weather;
    for (std::size_t at = 0; at < frame.size(); at += 128)
        weather.receive(frame.data() + at, std::min<std::size_t>(128, frame.size() - at));
    WindsAloftRecord* got = gWindsAloftStore.findLevel(24);
    ASSERT_NE(got, nullptr);
    // Comparing every cell shows that the pieces from the 128-byte reads were joined in order,
    // with nothing lost or repeated.
    EXPECT_EQ(std::memcmp(got->east, r.east.data(), r.east.size()), 0);
    EXPECT_EQ(std::memcmp(got->north, r.north.data(), r.north.size()), 0);
    gWindsAloftStore.release(got);
}

TEST_F(WeatherReceive, BeginRefusesTypesOutsideTheTable)
{
    Weather weather;
    for (int t = 0; t < 256; ++t) {
        // Types 0 through 11 are accepted except 3. Types 12 through 255 are refused.
        const bool accepted = t <= 11 && t != 3;
        EXPECT_EQ(weather.beginProduct(static_cast<std::uint8_t>(t)), accepted) << t;
    }
}

// ---- transmit ----------------------------------------------------------------------------------

TEST(WeatherTransmit, Type7WithOneSpaceByte)
{
    const std::uint8_t payload[] = {0x20};
    // Space (0x20) is one of the escaped values, so the one payload byte goes out as two bytes.
    // The last four bytes are the CRC.
    const WxBytes expected{0x7E, 0x07, 0x00, 0x00, 0x00, 0x01, 0x7D, 0x00, 0x8E, 0xB2, 0x80, 0x92};
    EXPECT_EQ(Weather::encodeFrame(7, payload, 1), expected);
}

TEST(WeatherTransmit, EscapesFlagEscapeAndSpaceEverywhereAndTheSimulatorDecodesIt)
{
    // A payload of every byte value: the simulator's own decoder reads it back.
    WxBytes payload;
    for (int i = 0; i < 256; ++i) payload.push_back(static_cast<std::uint8_t>(i));
    // The type is 0x20, which forces the type byte itself to be escaped right after the flag.
    const WxBytes frame = Weather::encodeFrame(0x20, payload.data(), payload.size());
    EXPECT_EQ(frame[0], 0x7E);
    EXPECT_EQ(frame[1], 0x7D);
    EXPECT_EQ(frame[2], 0x00);  // the type 0x20 escaped
    // Only the opening flag appears, because escaping removes every 0x7E from the rest of the
    // frame and no closing flag is added.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x7E), 1);
    EXPECT_EQ(std::count(frame.begin() + 1, frame.end(), 0x20), 0);
    // Unescaped, the CRC-32 covers type, length and payload.
    WxBytes plain;
    // This undoes the escaping: an escape byte 0x7D is dropped, and the byte after it is XORed
    // with 0x20.
    for (std::size_t i = 1; i < frame.size(); ++i) plain.push_back(frame[i] == 0x7D ? frame[++i] ^ 0x20 : frame[i]);
    // The unescaped frame is 1 type byte, 4 length bytes, 256 payload bytes and 4 CRC bytes, 265
    // in all.
    ASSERT_EQ(plain.size(), 1u + 4u + 256u + 4u);
    const std::uint32_t crc = SatWeatherSim::crc32(plain.data(), plain.size() - 4);
    // The CRC follows the payload with its most significant byte first and its least significant
    // byte last.
    EXPECT_EQ(plain[plain.size() - 4], crc >> 24);
    EXPECT_EQ(plain.back(), crc & 0xFF);
    // The frame builder gives the same bytes piece by piece.
    WeatherFrameBuffer built;
    // The pieces add up to 16 + 2 + 4 + 234 = 256 bytes, which matches the length declared here.
    Weather::beginFrame(built, 0x20, 256);
    Weather::putBytes(built, payload.data(), 16);
    // Written big-endian, 0x1011 and 0x12131415 are exactly payload bytes 16 through 21 (0x10 to
    // 0x15). The pieces therefore rebuild the same payload.
    Weather::putU16(built, 0x1011);
    Weather::putU32(built, 0x12131415);
    Weather::putBytes(built, payload.data() + 22, 234);
    // finishFrame must supply the CRC, because the bytes are compared against encodeFrame's whole
    // frame.
    Weather::finishFrame(built);
    EXPECT_EQ(built.bytes, frame);
}

// ---- winds aloft store ---------------------------------------------------------------------------

// Feeds one type 9 payload to the store, whole or a byte at a time, and commits.
void wxOfferWinds(const WxBytes& payload, bool byteByByte)
{
    // beginUpdate starts a record and feed consumes its bytes. commit installs the record only if
    // it is complete and accepted.
    gWindsAloftStore.beginUpdate();
    if (byteByByte)
        for (std::uint8_t b : payload) gWindsAloftStore.feed(&b, 1);
    else
        gWindsAloftStore.feed(payload.data(), payload.size());
    gWindsAloftStore.commit();
}

WxBytes windsPayload(std::uint8_t level, std::uint32_t time, std::uint16_t columns = 3, std::uint16_t rows = 2)
{
    return SatWeatherSim::windsPayload(windsRecord(level, time, columns, rows));
}

TEST_F(WeatherReceive, WindsStoreEdgeCases)
{
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "whole");
        SetUp();
        // The newest time is never lowered, not even by clear: each pass starts above the last.
        const std::uint32_t t0 = gWindsAloftStore.newestTime();
        // Zero columns or rows: discarded, nothing being received.
        wxOfferWinds(windsPayload(3, t0 + 500, 0, 4), bytewise);
        wxOfferWinds(windsPayload(3, t0 + 500, 4, 0), bytewise);
        // Zero cells leave nothing to receive, so the decoder stops receiving right after the
        // header.
        EXPECT_EQ(gWindsAloftStore.count(), 0u);
        EXPECT_FALSE(gWindsAloftStore.receiving());
        // Levels in ascending order, whatever order they come in; the header fields as sent.
        wxOfferWinds(windsPayload(9, t0 + 500), bytewise);
        wxOfferWinds(windsPayload(0, t0 + 400), bytewise);
        wxOfferWinds(windsPayload(3, t0 + 450), bytewise);
        EXPECT_EQ(wxInstalledLevels(), (std::vector<int>{0, 3, 9}));
        EXPECT_EQ(gWindsAloftStore.count(), 3u);
        EXPECT_EQ(gWindsAloftStore.newestTime(), t0 + 500u);
        WindsAloftRecord* r = gWindsAloftStore.findLevel(4);  // the first at or above
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->level, 9);
        EXPECT_EQ(r->attribute, 7);
        EXPECT_EQ(r->firstLatitude, 39500);
        EXPECT_DOUBLE_EQ(WindsAloftRecord::longitudeDegrees(r->firstLongitude), -106.0);
        EXPECT_EQ(r->secondSpacing, 12u);
        EXPECT_EQ(r->columns, 3);
        EXPECT_EQ(r->rows, 2);
        // Here the level is 9, so cell 5 holds 9 + 5 = 14 and -(9 + 5) = -14.
        EXPECT_EQ(r->east[5], 14);
        EXPECT_EQ(r->north[5], -14);
        // The same level and time again: discarded; an older one too; the newest time stays.
        wxOfferWinds(windsPayload(9, t0 + 500), bytewise);
        wxOfferWinds(windsPayload(9, t0 + 100), bytewise);
        WindsAloftRecord* again = gWindsAloftStore.findLevel(9);
        // The same pointer shows that the duplicate and the older record replaced nothing.
        EXPECT_EQ(again, r);
        // Each findLevel is paired with a release of the reference it returned.
        gWindsAloftStore.release(again);
        EXPECT_EQ(gWindsAloftStore.newestTime(), t0 + 500u);
        // A newer one replaces it; the overlay's reference keeps the old record readable.
        wxOfferWinds(windsPayload(9, t0 + 600), bytewise);
        WindsAloftRecord* fresh = gWindsAloftStore.findLevel(9);
        ASSERT_NE(fresh, r);
        EXPECT_EQ(fresh->time, t0 + 600u);
        EXPECT_EQ(r->time, t0 + 500u);
        // The old record still holds its own cells: east[0] is level + 0 = 9.
        EXPECT_EQ(r->east[0], 9);
        gWindsAloftStore.release(r);
        gWindsAloftStore.release(fresh);
        // Replacing a level keeps the count at 3.
        EXPECT_EQ(gWindsAloftStore.count(), 3u);
        EXPECT_EQ(gWindsAloftStore.newestTime(), t0 + 600u);
        // No installed level is at or above 10, since 9 is the highest, so the lookup finds
        // nothing.
        EXPECT_EQ(gWindsAloftStore.findLevel(10), nullptr);
        // An incomplete record is never installed; the next begin drops it.
        WxBytes shortPayload = windsPayload(12, t0 + 700);
        // Dropping the last cell byte leaves the record one byte short, so commit installs
        // nothing.
        shortPayload.pop_back();
        wxOfferWinds(shortPayload, bytewise);
        EXPECT_EQ(gWindsAloftStore.count(), 3u);
        // WxBytes after the last cell are ignored.
        WxBytes longer = windsPayload(12, t0 + 700);
        longer.insert(longer.end(), {1, 2, 3});
        wxOfferWinds(longer, bytewise);
        // Level 12 is installed at t0 + 700, and the three extra bytes after its last cell are
        // ignored.
        EXPECT_EQ(wxInstalledLevels(), (std::vector<int>{0, 3, 9, 12}));
        // Clear: count 0, the newest time kept; a held reference survives it.
        WindsAloftRecord* held = gWindsAloftStore.findLevel(0);
        gWindsAloftStore.clear();
        EXPECT_EQ(gWindsAloftStore.count(), 0u);
        // Clear empties the store but keeps t0 + 700 as the newest time. This is why each pass
        // bases its times on newestTime.
        EXPECT_EQ(gWindsAloftStore.newestTime(), t0 + 700u);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->level, 0);
        gWindsAloftStore.release(held);
    }
}

// The 34 header bytes of a winds record of that size.
WxBytes wxWindsHeader(std::uint8_t level, std::uint32_t time, std::uint16_t columns, std::uint16_t rows)
{
    // The record is built at the default 3 x 2, then given the wanted size. Only the size fields
    // in the header change, and the cells are cut off by the resize below.
    sim::SatWindsRecord r = windsRecord(level, time);
    r.columns = columns;
    r.rows = rows;
    WxBytes header = SatWeatherSim::windsPayload(r);
    header.resize(34);
    return header;
}

TEST_F(WeatherReceive, WindsCellCapDiscardsTheRecordAsAFailedAllocation)
{
    for (bool bytewise : {false, true}) {
        SetUp();
        // 1025 x 1024 cells: above the cap. Only the header is sent; nothing more is needed.
        WxBytes header = wxWindsHeader(3, 800, 1025, 1024);
        gWindsAloftStore.beginUpdate();
        if (bytewise)
            for (std::uint8_t b : header) gWindsAloftStore.feed(&b, 1);
        else
            gWindsAloftStore.feed(header.data(), header.size());
        // The record is refused as soon as its header is complete, before any cell arrives.
        EXPECT_FALSE(gWindsAloftStore.receiving());
        const std::uint8_t more[4] = {1, 2, 3, 4};
        // Bytes fed after the refusal are ignored, so commit installs nothing.
        gWindsAloftStore.feed(more, 4);
        gWindsAloftStore.commit();
        EXPECT_EQ(gWindsAloftStore.count(), 0u);
        // 65535 x 65535: the same.
        header[30] = header[31] = header[32] = header[33] = 0xFF;
        gWindsAloftStore.beginUpdate();
        gWindsAloftStore.feed(header.data(), header.size());
        EXPECT_FALSE(gWindsAloftStore.receiving());
    }
    // At the cap (1024 x 1024) the grids are made and the cells awaited.
    const WxBytes header = wxWindsHeader(6, 800, 1024, 1024);
    gWindsAloftStore.beginUpdate();
    gWindsAloftStore.feed(header.data(), header.size());
    EXPECT_TRUE(gWindsAloftStore.receiving());
    // The header alone leaves every cell outstanding, so the decoder is not complete.
    EXPECT_FALSE(gWindsAloftStore.decoderComplete());
    // A second beginUpdate drops the half-received record, so it is never installed.
    gWindsAloftStore.beginUpdate();
}

TEST_F(WeatherReceive, WindsLevelsToRequest)
{
    // The store now holds levels 3 and 9, both at time 500.
    wxOfferWinds(windsPayload(3, 500), false);
    wxOfferWinds(windsPayload(9, 500), false);
    struct Case {
        const char* name;
        std::vector<WindsInventoryEntry> offered;
        std::vector<int> wanted;
    } cases[] = {
        {"levels 0 and 3 against an older 3", {{0, 400}, {3, 600}, {9, 500}}, {0, 3}},
        {"nothing newer", {{3, 500}, {9, 400}}, {}},
        {"a level between and one above", {{3, 500}, {6, 1}, {9, 500}, {12, 1}}, {6, 12}},
        {"nothing offered", {}, {}},
    };
    for (const Case& c : cases) {
        // The list starts out non-null so that the check below can see selectMissing write nullptr
        // when it returns 0.
        std::uint8_t* list = reinterpret_cast<std::uint8_t*>(1);
        const std::size_t n = gWindsAloftStore.selectMissing(c.offered.data(), c.offered.size(), &list);
        EXPECT_EQ(std::vector<int>(list, list + n), c.wanted) << c.name;
        if (n == 0) {
            EXPECT_EQ(list, nullptr) << c.name;
        }
        // The caller owns the returned array and frees it with delete[], which also accepts
        // nullptr.
        delete[] list;
    }
}

// ---- TFR store -------------------------------------------------------------------------------------

sim::SatTfr wxTfr(std::uint32_t id, std::uint32_t modified, const std::string& name = "AREA")
{
    sim::SatTfr t;
    t.id = id;
    // The identifier becomes text 0 and the name becomes text 1. An empty name yields a null text,
    // as the first TFR test shows.
    t.identifier = std::string("FDC 6/").append(std::to_string(id));
    t.name = name;
    t.type = "SECURITY";
    t.flags = 0x9;
    t.lower = -100;
    t.upper = 18000;
    t.times[0] = 10;
    // times[1] is the modified time the merge compares; the tests read it back with modified().
    t.times[1] = modified;
    t.times[2] = 30;
    t.times[3] = 40;
    t.outlineWidth = 2;
    t.outlineColour = 0x0000FF;
    t.outlineStyle = 1;
    t.fillColour = 0x123456;
    for (int i = 0; i < 8; ++i) t.pattern[i] = static_cast<std::uint8_t>(i + 1);
    // kind() reads 0, 1 and 2 for these kind bytes. A kind byte of 0x0C is the kind 3 that the
    // tests use to stop a record from completing.
    t.points.push_back({0x00, {0x20000000u, 0xC0000000u, 3u * 65536u}});                        // circle
    t.points.push_back({0x05, {1, 0x20000000u, 0xC0000000u, 0x21000000u, 0xC0000000u}});           // arc
    t.points.push_back({0x0A, {0xE0000000u, 0x40000000u}});                                      // vertex
    return t;
}

void wxOfferTfr(std::uint32_t setTime, std::uint16_t count, std::uint16_t index, const sim::SatTfr& t, bool bytewise)
{
    // Each payload carries the set time, the number of records in the set, and this record's
    // index.
    const WxBytes p = SatWeatherSim::tfrPayload(setTime, count, index, t);
    gTfrStore.beginUpdate();
    if (bytewise)
        for (std::uint8_t b : p) gTfrStore.feed(&b, 1);
    else
        gTfrStore.feed(p.data(), p.size());
    gTfrStore.commit();
}

std::vector<std::uint32_t> wxInstalledIds()
{
    // The ID list is read under the store's mutex, the same lock the threaded test holds while
    // reading the store.
    std::lock_guard lock(gTfrStore.mutex);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < gTfrStore.count(); ++i) ids.push_back(gTfrStore.records()[i]->id);
    return ids;
}

TEST_F(WeatherReceive, TfrSetsAreInstalledWholeAndInIdOrder)
{
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "whole");
        SetUp();
        const std::uint32_t generation = gTfrStore.generation();
        // Indexes 2, 0, 1 (IDs 30, 10, 20 by index 0, 1, 2 = 10, 20, 30): installed after the third.
        wxOfferTfr(1000, 3, 2, wxTfr(5, 20), bytewise);
        wxOfferTfr(1000, 3, 0, wxTfr(30, 20), bytewise);
        // Only two of the three indexes are filled, so nothing is installed yet.
        EXPECT_EQ(gTfrStore.count(), 0u);
        // An index past the count is dropped: the set waits for index 1.
        wxOfferTfr(1000, 3, 3, wxTfr(99, 20), bytewise);
        EXPECT_EQ(gTfrStore.count(), 0u);
        wxOfferTfr(1000, 3, 1, wxTfr(17, 20, ""), bytewise);
        // Records arrive with IDs 5, 30, 17 and are installed in ascending ID order.
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{5, 17, 30}));
        EXPECT_EQ(gTfrStore.setTime(), 1000u);
        EXPECT_EQ(gTfrStore.installedSetTime(), 1000u);
        // The generation rises by one for each set installed.
        EXPECT_EQ(gTfrStore.generation(), generation + 1);
        {
            std::lock_guard lock(gTfrStore.mutex);
            const TfrRecord* r = gTfrStore.find(17);
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r->texts[0], "FDC 6/17");
            // A name of length 0 is stored as a null pointer, while text(1) returns an empty
            // string for it.
            EXPECT_EQ(r->texts[1], nullptr);  // a text of length 0
            EXPECT_STREQ(r->text(1), "");
            EXPECT_STREQ(r->texts[2], "SECURITY");
            EXPECT_EQ(r->altitudeFlags, 0x9);
            EXPECT_EQ(r->lowerAltitude, -100);
            EXPECT_EQ(r->upperAltitude, 18000);
            EXPECT_EQ(r->times[3], 40u);
            EXPECT_EQ(r->outlineWidth, 2);
            EXPECT_EQ(r->outlineColour, 0x0000FFu);
            EXPECT_EQ(r->fillColour, 0x123456u);
            EXPECT_EQ(r->fillPattern[7], 8);
            ASSERT_EQ(r->pointCount, 3u);
            EXPECT_EQ(r->points[0].kind(), 0);
            EXPECT_EQ(r->points[0].values[2], 3u * 65536u);
            EXPECT_EQ(r->points[1].kind(), 1);
            EXPECT_EQ(r->points[1].kindByte & 3, 1);
            EXPECT_EQ(r->points[1].values[0], 1u);
            EXPECT_EQ(r->points[1].values[3], 0x21000000u);
            EXPECT_EQ(r->points[2].kind(), 2);
            float lat = 0, lon = 0;
            r->points[2].position(lat, lon);
            EXPECT_FLOAT_EQ(lat, -22.5f);
            EXPECT_FLOAT_EQ(lon, 90.0f);
            EXPECT_EQ(gTfrStore.find(18), nullptr);
        }
        // A complete set with the same time is discarded.
        wxOfferTfr(1000, 1, 0, wxTfr(1, 20), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{5, 17, 30}));
    }
}

TEST_F(WeatherReceive, TfrSetOfNoRecordsWithdrawsTheInstalledOnes)
{
    for (bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "byte by byte" : "whole");
        SetUp();
        wxOfferTfr(1000, 2, 0, wxTfr(10, 20), bytewise);
        wxOfferTfr(1000, 2, 1, wxTfr(20, 20), bytewise);
        ASSERT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{10, 20}));
        const std::uint32_t generation = gTfrStore.generation();

        // A set of no records that is not newer changes nothing.
        wxOfferTfr(1000, 0, 0, wxTfr(30, 20), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{10, 20}));
        EXPECT_EQ(gTfrStore.generation(), generation);

        // A newer set of no records is complete at once: every installed TFR is withdrawn, and
        // the record its frame carries is not installed.
        wxOfferTfr(2000, 0, 0, wxTfr(30, 20), bytewise);
        EXPECT_TRUE(wxInstalledIds().empty());
        EXPECT_EQ(gTfrStore.installedSetTime(), 2000u);
        EXPECT_EQ(gTfrStore.generation(), generation + 1);

        // The next set is collected as usual.
        wxOfferTfr(3000, 1, 0, wxTfr(40, 20), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{40}));
    }
}

TEST_F(WeatherReceive, TfrMergeKeepsUnchangedObjectsWithTheirDrawingCache)
{
    for (bool bytewise : {false, true}) {
        SetUp();
        wxOfferTfr(1000, 2, 0, wxTfr(10, 20), bytewise);
        wxOfferTfr(1000, 2, 1, wxTfr(20, 20), bytewise);
        const TfrRecord* kept = nullptr;
        {
            // The overlay's drawing cache of record 10 (a count stands for it here).
            std::lock_guard lock(gTfrStore.mutex);
            kept = gTfrStore.find(10);
            ASSERT_NE(kept, nullptr);
            // The count set here must survive the merge if record 10 is kept as the same object.
            const_cast<TfrRecord*>(kept)->cacheCount = 5;
        }
        // A newer set: 10 unchanged, 20 with a new modified time, 30 new.
        wxOfferTfr(2000, 3, 1, wxTfr(20, 21), bytewise);
        // A newer set time half way discards the half-collected older one and starts over.
        wxOfferTfr(3000, 3, 0, wxTfr(10, 20), bytewise);
        wxOfferTfr(3000, 3, 2, wxTfr(30, 20), bytewise);
        // The set from time 1000 stays installed until the 3000 set is complete.
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{10, 20}));
        wxOfferTfr(3000, 3, 1, wxTfr(20, 21), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{10, 20, 30}));
        std::lock_guard lock(gTfrStore.mutex);
        // Record 10 keeps its modified time, so the merge keeps the same object with its cache
        // count. Record 20 has a new modified time, so it is a new object with a count of 0.
        EXPECT_EQ(gTfrStore.find(10), kept);
        EXPECT_EQ(kept->cacheCount, 5u);
        ASSERT_NE(gTfrStore.find(20), nullptr);
        EXPECT_EQ(gTfrStore.find(20)->modified(), 21u);
        EXPECT_EQ(gTfrStore.find(20)->cacheCount, 0u);
        EXPECT_EQ(gTfrStore.setTime(), 3000u);
    }
}

TEST_F(WeatherReceive, TfrPointOfKind3NeverCompletes)
{
    for (bool bytewise : {false, true}) {
        SetUp();
        sim::SatTfr bad = wxTfr(2, 20);
        // The kind byte 0x0C gives point 1 a kind of 3.
        bad.points[1].kindByte = 0x0C;
        wxOfferTfr(1000, 2, 0, wxTfr(1, 20), bytewise);
        wxOfferTfr(1000, 2, 1, bad, bytewise);
        EXPECT_FALSE(gTfrStore.decoderComplete());
        EXPECT_EQ(gTfrStore.count(), 0u);
        // Only index 0 fills its slot, because the record at index 1 never completes.
        EXPECT_EQ(gTfrStore.slotsFilled(), 1u);
        // The index arrives again intact: the set is installed.
        wxOfferTfr(1000, 2, 1, wxTfr(2, 20), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{1, 2}));
        // Clear resets the compared time only; an older set then installs.
        gTfrStore.clear();
        EXPECT_EQ(gTfrStore.setTime(), 0u);
        EXPECT_EQ(gTfrStore.installedSetTime(), 1000u);
        wxOfferTfr(500, 1, 0, wxTfr(7, 1), bytewise);
        EXPECT_EQ(wxInstalledIds(), (std::vector<std::uint32_t>{7}));
    }
}

TEST_F(WeatherReceive, TfrTruncatedPayloadsInstallNothing)
{
    const WxBytes p = SatWeatherSim::tfrPayload(1000, 1, 0, wxTfr(4, 20));
    // Every prefix shorter than the payload is fed and committed, and none may install a record.
    for (std::size_t cut = 0; cut < p.size(); ++cut) {
        gTfrStore.beginUpdate();
        gTfrStore.feed(p.data(), cut);
        gTfrStore.commit();
        EXPECT_EQ(gTfrStore.count(), 0u) << cut;
    }
}

TEST_F(WeatherReceive, ClearWeatherProductsEmptiesTheWindsAndTfrStores)
{
    wxOfferWinds(windsPayload(3, 500), false);
    wxOfferTfr(1000, 1, 0, wxTfr(4, 20), false);
    ASSERT_EQ(gWindsAloftStore.count(), 1u);
    ASSERT_EQ(gTfrStore.count(), 1u);
    // This one call empties both stores and resets the TFR set time to 0.
    clearWeatherProducts();
    EXPECT_EQ(gWindsAloftStore.count(), 0u);
    EXPECT_EQ(gTfrStore.count(), 0u);
    EXPECT_EQ(gTfrStore.setTime(), 0u);
}

TEST(WeatherRadarLoop, ChoiceFollowsTheFlag)
{
    radarLoopOff();
    // With the flag off the choice is 1, and with it on the choice is 0. gRadarLoop holds the flag
    // as 1 or 0.
    EXPECT_EQ(radarLoopChoice(), 1);
    radarLoopOn();
    EXPECT_EQ(radarLoopChoice(), 0);
    EXPECT_EQ(gRadarLoop.load(), 1);
    radarLoopOff();
    EXPECT_EQ(gRadarLoop.load(), 0);
}

}  // namespace
