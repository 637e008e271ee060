// test-label: threads
// The weather report lists and stores across threads: the ADS-B reader inserting and replacing
// FIS-B reports while another thread finds, resolves and releases them; satellite store commits
// while lookups hold and release reports.
#include "tests/traffic_wx/report_station_db.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Opens a station database so that resolve and nearest have positions to work with.
class ReportThreads : public StationDbFixture {
protected:
    void SetUp() override
    {
        StationDbFixture::SetUp();
        openStations({{"SEA", 47.45, -122.31}, {"KBFI", 47.53, -122.30}});
    }
};

// The main thread inserts 1000 reports over five stations while the map thread finds, resolves and
// releases. The station check on each found report fails if a replaced report is freed while it is
// still held.
TEST_F(ReportThreads, ReaderInsertsWhileTheMapFindsResolvesAndReleases)
{
    ADSB adsb;
    const char* stations[] = {"KBFI", "KSEA", "KPAE", "A001", "A002"};
    std::atomic<bool> done{false};
    std::thread map([&] {
        while (!done.load()) {
            for (const char* s : stations) {
                if (MetarReport* r = adsb.findMetar(s)) {
                    EXPECT_EQ(r->station, s);
                    gMetarStore.release(r);
                }
            }
            adsb.resolveMetarStations();
            if (MetarReport* r = adsb.nearestMetar(47.5f, -122.3f)) gMetarStore.release(r);
        }
    });
    for (int round = 0; round < 200; ++round) {
        for (const char* s : stations) {
            MetarReport* r = MetarReport::create();
            r->station = s;
            // When insertMetar refuses a report, the caller still owns it and drops it with
            // releaseRef.
            if (!adsb.insertMetar(r)) MetarReport::releaseRef(r);
        }
    }
    done.store(true);
    map.join();
    // Replacing by station never duplicates one, so five remain.
    EXPECT_EQ(adsb.metarCount(), 5u);
}

// Builds a minimal product: version, a 16-bit count whose high byte is 0 (at most 255 stations),
// and for each station an empty text, kind 1, the station, 18 zero bytes (4 time, 10 wind, 4
// visibility), then seven zeros for three empty list counts, temperature, dewpoint and a two-byte
// altimeter.
std::vector<std::uint8_t> product(std::uint32_t version, const std::vector<std::string>& stations)
{
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
                                   static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version), 0,
                                   static_cast<std::uint8_t>(stations.size())};
    for (const std::string& s : stations) {
        b.insert(b.end(), {0, 0, 1});
        b.insert(b.end(), s.begin(), s.end());
        b.insert(b.end(), 4 + 10 + 4, 0);
        b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0});
    }
    return b;
}

// Versions rise by one on each commit, so every set is taken. clear runs at versions 25, 75, 125
// and 175, and the next commit refills the store, which ends with both stations.
TEST_F(ReportThreads, StoreCommitsAgainstLookups)
{
    MetarStore store;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        while (!done.load()) {
            if (MetarReport* r = store.find("KSEA")) {
                EXPECT_EQ(r->station, "KSEA");
                store.release(r);
            }
            (void)store.contains("KBFI");
            store.resolveStations();
            if (MetarReport* r = store.nearest(47.5f, -122.3f)) store.release(r);
        }
    });
    for (std::uint32_t v = 1; v <= 200; ++v) {
        const std::vector<std::uint8_t> p = product(v, {"KBFI", "KSEA"});
        store.beginUpdate();
        store.feed(p.data(), p.size());
        store.commit();
        if (v % 50 == 25) store.clear();
    }
    done.store(true);
    ui.join();
    EXPECT_EQ(store.count(), 2u);
}

}  // namespace
