// The satellite METAR and TAF stores (product decoders in any chunking, commit, clear, lookups,
// station resolution with its cursor, nearest), the prevailing conditions of a TAF group, and the
// ADS-B receiver's FIS-B METAR and TAF lists.
#include "settings/map_settings.h"
#include "tests/traffic_wx/report_station_db.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends v as two bytes, high byte first; for example 2992 (0x0BB0) becomes 0x0B then 0xB0. Bits
// above the low 16 are dropped by the casts.
void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// Writes the upper 16 bits before the lower 16, so the four bytes are big-endian; version 100
// becomes 0, 0, 0, 100.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// Aggregate order matters: {"KPIT", "", 3, 0, 9, 1, 0, 0, 0} gives empty text, visibility kind 3
// with 0 and 9/1, and no runway ranges, sky layers or weather. The defaults give 1 1/2 of kind 1,
// one range, two layers and one weather entry.
struct MetarItem {
    std::string station;
    std::string text = "METAR TEXT=";
    std::uint8_t visKind = 1, visWhole = 1, visNum = 1, visDen = 2;
    int ranges = 1, sky = 2, weather = 1;
};

// Encodes a product in the byte order the store decodes: version, item count, then for each item
// its length-prefixed text, a kind byte, the station bytes with no length (so four characters),
// the time, wind, visibility, three counted lists, temperature, dewpoint and altimeter.
Bytes metarProduct(std::uint32_t version, const std::vector<MetarItem>& items)
{
    Bytes b;
    put32(b, version);
    put16(b, static_cast<unsigned>(items.size()));
    for (const MetarItem& m : items) {
        put16(b, static_cast<unsigned>(m.text.size()));
        b.insert(b.end(), m.text.begin(), m.text.end());
        b.push_back(1);  // kind
        b.insert(b.end(), m.station.begin(), m.station.end());
        // Day 12, hour 18, minute 53 and modifier 2; describe prints these as "121853|2".
        b.insert(b.end(), {12, 18, 53, 2});
        // Wind direction, speed, gust and variable-from and variable-to, in the order describe
        // prints them back.
        for (unsigned v : {180u, 10u, 25u, 150u, 210u}) put16(b, v);
        b.insert(b.end(), {m.visKind, m.visWhole, m.visNum, m.visDen});
        b.push_back(static_cast<std::uint8_t>(m.ranges));
        for (int i = 0; i < m.ranges; ++i) {
            // Every range entry is the same fixed bytes; the tests only count the ranges.
            b.insert(b.end(), {'2', '8', 'L', 1, 0});
            put16(b, 2400);
            put16(b, 0);
        }
        b.push_back(static_cast<std::uint8_t>(m.sky));
        for (int i = 0; i < m.sky; ++i) {
            // Layer i gets byte 3+i and height 50+i, so the layers differ from one another.
            b.insert(b.end(), {static_cast<std::uint8_t>(3 + i), 0});
            put16(b, 50u + static_cast<unsigned>(i));
        }
        b.push_back(static_cast<std::uint8_t>(m.weather));
        for (int i = 0; i < m.weather; ++i) b.insert(b.end(), {1, 6, 2});
        // -5 and -7 go out as the two's-complement bytes 251 and 249; the expected "-5,-7" shows
        // the decoder reads them back as signed.
        b.push_back(static_cast<std::uint8_t>(-5));
        b.push_back(static_cast<std::uint8_t>(-7));
        put16(b, 2992);
    }
    return b;
}

// A group count of 0 gives a report the TAF store drops, as
// TafWithoutGroupsIsDroppedAndTheRestStored checks.
struct TafItem {
    std::string station;
    int groups = 2;
};

// Same outer layout as metarProduct; each report's text is "TAF <station>=", followed by four
// station bytes, six header bytes and the counted groups.
Bytes tafProduct(std::uint32_t version, const std::vector<TafItem>& items)
{
    Bytes b;
    put32(b, version);
    put16(b, static_cast<unsigned>(items.size()));
    for (const TafItem& t : items) {
        const std::string text = "TAF " + t.station + "=";
        put16(b, static_cast<unsigned>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        b.insert(b.end(), t.station.begin(), t.station.end());
        b.insert(b.end(), {12, 11, 30, 12, 12, 13});
        b.push_back(static_cast<std::uint8_t>(t.groups));
        for (int g = 0; g < t.groups; ++g) {
            // The first group gets kind 0 and later ones kind 1, and group g starts at g*600, so
            // group 1 reads back with fromTime 600.
            b.push_back(static_cast<std::uint8_t>(g == 0 ? 0 : 1));
            put16(b, g * 600u);
            put16(b, 0);
            b.push_back(0);
            for (unsigned v : {180u, 10u, 0u, 361u, 0u}) put16(b, v);
            // The test reads the first two of these back as windShearHeight 20 and
            // windShear.direction 250.
            for (unsigned v : {20u, 250u, 40u, 0u, 361u, 0u}) put16(b, v);
            // The first byte here comes back as visibilityKind 4.
            b.insert(b.end(), {4, 0, 6, 1});
            // One sky layer, then one weather entry below; the test checks that each list has size
            // 1.
            b.push_back(1);
            b.insert(b.end(), {4, 0});
            put16(b, 20);
            b.push_back(1);
            b.insert(b.end(), {1, 0, 2});
        }
    }
    return b;
}

// Calls beginUpdate once, then feeds slices of at most chunk bytes; 10 bytes in chunks of 7 go as
// 7 then 3. It never commits, so callers can look at the decoder state first.
template <class Store>
void feedIn(Store& store, const Bytes& product, std::size_t chunk)
{
    store.beginUpdate();
    for (std::size_t at = 0; at < product.size(); at += chunk)
        store.feed(product.data() + at, std::min(chunk, product.size() - at));
}

// Flattens a report into one pipe-separated line, so whole reports compare as strings. snprintf
// cuts off anything past 255 characters.
std::string describe(const MetarReport& r)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s|%s|%d|%d%d%d|%d|%d,%d,%d,%d,%d|%d:%d,%d,%d|%zu,%zu,%zu|%d,%d,%d", r.station.c_str(),
                  r.text.c_str(), r.reportKind, r.day, r.hour, r.minute, r.modifier, r.wind.direction, r.wind.speedKt,
                  r.wind.gustKt, r.wind.variableFrom, r.wind.variableTo, r.visibilityKind, r.visibilityWhole,
                  r.visibilityNumerator, r.visibilityDenominator, r.runwayRanges.size(), r.skyLayers.size(),
                  r.weather.size(), r.temperatureC, r.dewpointC, r.altimeterHundredthsInHg);
    return buf;
}

// Each test gets a fresh, empty MetarStore and TafStore.
class MetarStoreTest : public ::testing::Test {
protected:
    MetarStore store;
    TafStore tafs;
};

// Feeding whole, byte by byte and in 7-byte slices must give equal reports, so the decoder has to
// carry its position across feed calls.
TEST_F(MetarStoreTest, WholeAndByteByByteFeedsGiveEqualSets)
{
    const Bytes product = metarProduct(100, {{"KBFI"}, {"KPIT", "", 3, 0, 9, 1, 0, 0, 0}, {"KSEA"}});
    std::vector<std::string> sets[3];
    const std::size_t chunks[] = {product.size(), 1, 7};
    for (int i = 0; i < 3; ++i) {
        MetarStore s;
        feedIn(s, product, chunks[i]);
        // The stop state after the last byte shows that every item was consumed.
        EXPECT_EQ(s.decoderState(), MetarStore::kStopState);
        s.commit();
        for (const char* id : {"KBFI", "KPIT", "KSEA"}) {
            MetarReport* r = s.find(id);
            ASSERT_NE(r, nullptr) << id;
            sets[i].push_back(describe(*r));
            // Each find takes a reference, so it is paired with a release.
            s.release(r);
        }
    }
    EXPECT_EQ(sets[0], sets[1]);
    EXPECT_EQ(sets[0], sets[2]);
    EXPECT_EQ(sets[0][0], "KBFI|METAR TEXT=|1|121853|2|180,10,25,150,210|1:1,1,2|1,2,1|-5,-7,2992");
    EXPECT_EQ(sets[0][1], "KPIT||1|121853|2|180,10,25,150,210|3:0,9,1|0,0,0|-5,-7,2992");
}

// Only a higher version replaces the committed set, but every commit raises the generation.
TEST_F(MetarStoreTest, CommitVersionsClearAndGeneration)
{
    feedIn(store, metarProduct(100, {{"KSEA"}}), 64);
    store.commit();
    EXPECT_EQ(store.productTime(), 100u);
    EXPECT_EQ(store.generation(), 1u);
    EXPECT_TRUE(store.contains("KSEA"));

    feedIn(store, metarProduct(100, {{"KBFI"}}), 64);
    store.commit();  // equal version: discarded, the generation still rises
    EXPECT_EQ(store.generation(), 2u);
    EXPECT_TRUE(store.contains("KSEA"));
    EXPECT_FALSE(store.contains("KBFI"));
    // The discarded set's arriving reports are dropped too.
    EXPECT_EQ(store.arrivingCount(), 0u);

    // clear sets the product time back to 0, so the next product (version 1 here) is taken.
    store.clear();
    EXPECT_EQ(store.productTime(), 0u);
    EXPECT_FALSE(store.hasReports());
    feedIn(store, metarProduct(1, {{"KBFI"}}), 64);
    store.commit();
    EXPECT_TRUE(store.contains("KBFI"));
    EXPECT_EQ(store.productTime(), 1u);

    feedIn(store, metarProduct(2, {}), 64);  // count 0: a newer empty set empties the store
    store.commit();
    EXPECT_FALSE(store.hasReports());
}

// After a start or a clear, any version is accepted. Otherwise only a higher version is, except
// that after receiverRestarted one lower version is taken once and an equal version is still
// refused.
TEST_F(MetarStoreTest, VersionZeroAfterStartOrClearAndLowerVersionsAfterARestart)
{
    feedIn(store, metarProduct(0, {{"KSEA"}}), 64);
    store.commit();  // the first product is taken whatever its version
    EXPECT_TRUE(store.contains("KSEA"));
    store.clear();
    feedIn(store, metarProduct(0, {{"KBFI"}}), 64);
    store.commit();
    EXPECT_TRUE(store.contains("KBFI"));

    feedIn(store, metarProduct(500, {{"KPIT"}}), 64);
    store.commit();
    feedIn(store, metarProduct(20, {{"KSEA"}}), 64);
    store.commit();  // lower, receiver running: discarded
    EXPECT_TRUE(store.contains("KPIT"));

    store.receiverRestarted();
    feedIn(store, metarProduct(500, {{"KSEA"}}), 64);
    store.commit();  // the same version is not a new set even after a restart
    EXPECT_TRUE(store.contains("KPIT"));
    feedIn(store, metarProduct(20, {{"KSEA"}}), 64);
    store.commit();
    EXPECT_TRUE(store.contains("KSEA"));
    EXPECT_EQ(store.productTime(), 20u);
    feedIn(store, metarProduct(10, {{"KBFI"}}), 64);
    store.commit();  // once taken, newer versions only again
    EXPECT_TRUE(store.contains("KSEA"));

    TafStore taf;
    // TafStore.adoptSet keeps the same version rules: version 0 on a new store is taken
    // (generation 1), and after version 7 and a restart, version 3 is taken.
    taf.adoptSet({}, 0);
    EXPECT_EQ(taf.generation(), 1u);
    taf.adoptSet({}, 7);
    taf.receiverRestarted();
    taf.adoptSet({}, 3);
    EXPECT_EQ(taf.productTime(), 3u);
}

TEST_F(MetarStoreTest, FirstAndLastFoundAndHeldReportsSurviveACommit)
{
    // With 13-byte slices the items straddle feed calls.
    feedIn(store, metarProduct(5, {{"KAAA"}, {"KBBB"}, {"KCCC"}, {"KDDD"}, {"KEEE"}}), 13);
    store.commit();
    MetarReport* first = store.find("KAAA");
    MetarReport* last = store.find("KEEE");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(store.find("KZZZ"), nullptr);
    // Two references: the store's own and the one this find took.
    EXPECT_EQ(first->refCount.value(), 2u);
    // clear drops the store's references; a report held through find stays valid until its
    // release.
    store.clear();
    EXPECT_EQ(first->station, "KAAA");  // still held
    store.release(first);
    store.release(last);
}

TEST_F(MetarStoreTest, UnusableVisibilityAndBrokenPayloads)
{
    // Visibility 1 3/0, whose zero denominator makes it unusable; the decoder marks it with kind
    // 0.
    feedIn(store, metarProduct(5, {{"KSEA", "x", 1, 1, 3, 0}}), 3);
    store.commit();
    MetarReport* r = store.find("KSEA");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->visibilityKind, 0);  // "3/0" cannot be used
    store.release(r);

    // A truncated product leaves the decoded reports arriving; the next begin starts over.
    Bytes product = metarProduct(9, {{"KAAA"}, {"KBBB"}});
    // Cutting 10 bytes leaves the second report incomplete, so only KAAA is arriving and the
    // decoder has not stopped.
    product.resize(product.size() - 10);
    feedIn(store, product, 5);
    EXPECT_EQ(store.arrivingCount(), 1u);
    EXPECT_NE(store.decoderState(), MetarStore::kStopState);
    // beginUpdate in feedIn discards the partial set, so after the commit KCCC is present and KAAA
    // is not.
    feedIn(store, metarProduct(9, {{"KCCC"}}), 5);
    store.commit();
    EXPECT_TRUE(store.contains("KCCC"));
    EXPECT_FALSE(store.contains("KAAA"));

    // Garbage of every length never reads past what it was given.
    Bytes garbage(600);
    // Byte i is (i*37+11) mod 256. Prefixes of length 0, 41, 82 and so on up to 574 go into fresh
    // stores. The loop has no expectations, so passing means that decoding and committing
    // arbitrary input returns.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t n = 0; n < garbage.size(); n += 41) {
        MetarStore s;
        TafStore t;
        feedIn(s, Bytes(garbage.begin(), garbage.begin() + static_cast<std::ptrdiff_t>(n)), 3);
        feedIn(t, Bytes(garbage.begin(), garbage.begin() + static_cast<std::ptrdiff_t>(n)), 3);
        s.commit();
        t.commit();
    }
}

TEST_F(MetarStoreTest, TafWithoutGroupsIsDroppedAndTheRestStored)
{
    // KBBB has no groups and is dropped; KAAA has the default 2 groups and KCCC has 3.
    const Bytes product = tafProduct(50, {{"KAAA"}, {"KBBB", 0}, {"KCCC", 3}});
    for (std::size_t chunk : {product.size(), std::size_t{1}}) {
        TafStore s;
        feedIn(s, product, chunk);
        EXPECT_EQ(s.decoderState(), TafStore::kStopState);
        s.commit();
        EXPECT_EQ(s.count(), 2u);
        EXPECT_EQ(s.find("KBBB"), nullptr);
        TafReport* c = s.find("KCCC");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->groups.size(), 3u);
        EXPECT_EQ(c->groups[1].kind, 1);
        EXPECT_EQ(c->groups[1].fromTime, 600);
        EXPECT_EQ(c->groups[1].windShearHeight, 20);
        EXPECT_EQ(c->groups[1].windShear.direction, 250);
        EXPECT_EQ(c->groups[1].visibilityKind, 4);
        EXPECT_EQ(c->groups[1].skyLayers.size(), 1u);
        EXPECT_EQ(c->groups[1].weather.size(), 1u);
        EXPECT_EQ(c->validToDay, 0);
        EXPECT_EQ(c->validToHour, 13);
        s.release(c);
    }
}

// effectiveGroup starts at the given index and fills the fields that group leaves unset from
// earlier groups, walking backwards. PROB groups are skipped, and the walk stops at the first FM
// group.
TEST(TafEffectiveGroup, TempoTakesFromBecomingThenFromAndStops)
{
    TafReport r;
    TafGroup initial;
    initial.kind = kTafInitial;
    initial.windShearHeight = 30;
    initial.weather.push_back({0, 0, 10});
    TafGroup from;
    from.kind = kTafFrom;
    from.wind.direction = 200;
    from.wind.speedKt = 15;
    from.visibilityKind = 1;
    from.visibilityNumerator = 5;
    from.visibilityDenominator = 1;
    from.skyLayers.push_back(SkyLayer{6, 15, 0});
    TafGroup prob;
    prob.kind = kTafProb;
    prob.visibilityKind = 1;
    prob.visibilityNumerator = 1;
    prob.visibilityDenominator = 1;
    TafGroup becoming;
    becoming.kind = kTafBecoming;
    becoming.visibilityKind = 4;
    becoming.visibilityNumerator = 6;
    becoming.visibilityDenominator = 1;
    TafGroup tempo;
    tempo.kind = kTafTempo;
    tempo.weather.push_back({2, 7, 2});
    // The push order fixes the indices: initial 0, FM 1, PROB 2, BECMG 3, TEMPO 4.
    for (TafGroup* g : {&initial, &from, &prob, &becoming, &tempo}) r.groups.push_back(*g);

    TafConditions c;
    // Index 4 is the TEMPO group.
    ASSERT_TRUE(TafReport::effectiveGroup(r, 4, c));
    EXPECT_EQ(c.group.kind, kTafTempo);
    EXPECT_EQ(c.group.visibilityKind, 4);        // from BECMG, not from the PROB before it
    EXPECT_EQ(c.group.wind.direction, 200);      // from FM
    EXPECT_EQ(c.skyLayers, &r.groups[1].skyLayers);  // shared with the FM group
    EXPECT_EQ(c.weather, &r.groups[4].weather);      // its own
    EXPECT_EQ(c.group.windShearHeight, 0);       // the initial group is not reached
    // Index 5 is past the last group, so there is no result.
    EXPECT_FALSE(TafReport::effectiveGroup(r, 5, c));

    ASSERT_TRUE(TafReport::effectiveGroup(r, 1, c));  // FM is returned as it is
    EXPECT_TRUE(c.weather->empty());
}

// The station database holds SEA, with no K prefix, and KBFI. gAlternateMetarTafRange is a global
// that these tests change, so it is saved here and restored in TearDown.
class StationResolution : public StationDbFixture {
protected:
    void SetUp() override
    {
        StationDbFixture::SetUp();
        std::vector<StationPlace> places = {{"SEA", 47.45, -122.31}, {"KBFI", 47.53, -122.30}};
        openStations(places);
        rangeBefore = gAlternateMetarTafRange.load();
    }
    void TearDown() override
    {
        gAlternateMetarTafRange.store(rangeBefore);
        StationDbFixture::TearDown();
    }
    int rangeBefore = 30;
};

// resolveStations works through at most 50 reports per call: 120 unknown ones take the cursor to
// 50 and 100, then the last 22 reach the end and it returns to 0.
TEST_F(StationResolution, StoreLocatesWithTheKPrefixAndResolvesPastUnknownStations)
{
    // 120 unknown stations, then KBFI and KSEA (known as SEA) at the end.
    std::vector<MetarItem> items;
    // Five bytes hold "A119" and its terminator.
    char id[5];
    for (int i = 0; i < 120; ++i) {
        std::snprintf(id, sizeof id, "A%03d", i);
        items.push_back({id});
    }
    items.push_back({"KBFI"});
    items.push_back({"KSEA"});
    MetarStore store;
    feedIn(store, metarProduct(7, items), 1000);
    store.commit();
    ASSERT_EQ(store.count(), 122u);
    store.resolveStations();
    EXPECT_EQ(store.resolveCursor(), 50u);
    store.resolveStations();
    EXPECT_EQ(store.resolveCursor(), 100u);
    store.resolveStations();  // 20 unknown, then both known ones: the end is reached
    EXPECT_EQ(store.resolveCursor(), 0u);
    MetarReport* sea = store.find("KSEA");
    ASSERT_NE(sea, nullptr);
    // KSEA was located through the database entry "SEA", which gives it latitude 47.45.
    EXPECT_EQ(sea->located, 1u);
    EXPECT_NEAR(sea->latitude, 47.45, 1e-3);
    store.release(sea);

    gAlternateMetarTafRange.store(30);
    // With range 30, KBFI at 47.53 is nearer to 47.50 than KSEA at 47.45.
    MetarReport* near = store.nearest(47.50f, -122.30f);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->station, "KBFI");
    store.release(near);
    EXPECT_EQ(store.nearest(40.0f, -100.0f), nullptr);  // none in range
    // A range of 0 makes nearest find nothing, even right beside a station.
    gAlternateMetarTafRange.store(0);
    EXPECT_EQ(store.nearest(47.50f, -122.30f), nullptr);
}

// Makes a report with only its station set; the caller hands it on to insertMetar.
MetarReport* parsedMetar(const std::string& station)
{
    MetarReport* r = MetarReport::create();
    r->station = station;
    return r;
}

// ADS-B reports are released through gMetarStore and gTafStore, even though they live in the ADSB
// lists.
TEST_F(StationResolution, FisbListsFindReplaceResolveAndNearest)
{
    ADSB adsb;
    EXPECT_FALSE(adsb.hasMetarReports());
    MetarReport* only = parsedMetar("KSEA");
    ASSERT_TRUE(adsb.insertMetar(only));
    EXPECT_TRUE(adsb.hasMetar("KSEA"));
    ASSERT_TRUE(adsb.insertMetar(parsedMetar("KBFI")));
    ASSERT_TRUE(adsb.insertMetar(parsedMetar("KPAE")));
    MetarReport* third = adsb.findMetar("KSEA");  // last in order
    EXPECT_EQ(third, only);
    EXPECT_EQ(adsb.metarCount(), 3u);

    // A second report of a station replaces the first; the first lives until its last release.
    ASSERT_TRUE(adsb.insertMetar(parsedMetar("KSEA")));
    EXPECT_EQ(adsb.metarCount(), 3u);
    EXPECT_EQ(third->refCount.value(), 1u);
    EXPECT_EQ(third->station, "KSEA");
    gMetarStore.release(third);
    MetarReport* second = adsb.findMetar("KSEA");
    EXPECT_NE(second, nullptr);
    gMetarStore.release(second);

    // Three reports is fewer than 50, so one pass reaches the end and the cursor returns to 0.
    adsb.resolveMetarStations();
    EXPECT_EQ(adsb.metarResolveCursor(), 0u);
    gAlternateMetarTafRange.store(30);
    // The point 47.46, -122.31 lies next to the SEA entry that KSEA resolves to.
    MetarReport* near = adsb.nearestMetar(47.46f, -122.31f);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->station, "KSEA");
    gMetarStore.release(near);
    gAlternateMetarTafRange.store(0);
    EXPECT_EQ(adsb.nearestMetar(47.46f, -122.31f), nullptr);

    // A TAF must be resolved before nearestTaf can place it.
    TafReport* taf = TafReport::create();
    taf->station = "KBFI";
    ASSERT_TRUE(adsb.insertTaf(taf));
    adsb.resolveTafStations();
    gAlternateMetarTafRange.store(30);
    TafReport* nearTaf = adsb.nearestTaf(47.5f, -122.3f);
    ASSERT_NE(nearTaf, nullptr);
    gTafStore.release(nearTaf);
}

// 120 reports take three passes: 50, 50, then 20 that reach the end, leaving the cursor at 0.
TEST_F(StationResolution, FisbResolvePassesGoFiftyFiftyTwentyAndWrap)
{
    ADSB adsb;
    char id[5];
    for (int i = 0; i < 120; ++i) {
        std::snprintf(id, sizeof id, "B%03d", i);
        ASSERT_TRUE(adsb.insertMetar(parsedMetar(id)));
    }
    adsb.resolveMetarStations();
    EXPECT_EQ(adsb.metarResolveCursor(), 50u);
    adsb.resolveMetarStations();
    EXPECT_EQ(adsb.metarResolveCursor(), 100u);
    adsb.resolveMetarStations();
    EXPECT_EQ(adsb.metarResolveCursor(), 0u);
}

// addFisbMetar stores a report only if its text parses. The KBFI text stops after the sky layers,
// with no temperature, altimeter or terminator, and is not stored.
TEST(FisbReportEntry, OnlyAcceptedTextsReachTheLists)
{
    ADSB adsb;
    const std::string good = "METAR KSEA 121853Z 18010KT 10SM FEW050 SCT250 12/08 A3012 RMK AO2=";
    adsb.addFisbMetar(good.c_str(), good.size());
    const std::string bad = "METAR KBFI 121853Z 18010KT 10SM FEW050";
    adsb.addFisbMetar(bad.c_str(), bad.size());
    EXPECT_TRUE(adsb.hasMetar("KSEA"));
    EXPECT_FALSE(adsb.hasMetar("KBFI"));
    MetarReport* r = adsb.findMetar("KSEA");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text, good);
    // A3012 in the text becomes 3012.
    EXPECT_EQ(r->altimeterHundredthsInHg, 3012);
    gMetarStore.release(r);

    const std::string taf = "TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020=";
    adsb.addFisbTaf(taf.c_str(), taf.size());
    // A station alone with no forecast is refused, which leaves tafCount at 1.
    adsb.addFisbTaf("TAF KBFI", 8);
    EXPECT_EQ(adsb.tafCount(), 1u);
    TafReport* t = adsb.findTaf("KSEA");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->groups.size(), 1u);
    gTafStore.release(t);
}

}  // namespace
