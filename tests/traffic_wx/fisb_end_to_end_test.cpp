// test-label: threads
// FIS-B end to end: the ADS-B receiver (code 41) bound through the router's table to "COM1:" on an
// in-process line, the simulated GDL 90 receiver at the far end sending its FIS-B uplinks: the
// ground station is counted, the METAR and TAF lists hold every simulated station's report as the
// parsers read it, the NOTAM store holds the TFR's text with its polygon and circle
// (reassembled from segments sent out of order) and their points, and the NEXRAD store the storm
// cell's blocks; injected uplink faults change nothing stored. The test thread reads the stores
// all the while (ThreadSanitizer).
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "sim/fisb_sim.h"
#include "sim/gdl90_sim.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/metar_report.h"
#include "traffic_wx/metar_store.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/notam_store.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

template <class Pred>
bool fisbWait(Pred pred)
{
    for (int i = 0; i < 200; ++i) {
        if (pred()) return true;
        host::sleep(25);
    }
    return false;
}

int overlayCount(std::uint32_t number, std::uint32_t year)
{
    std::lock_guard lock(gNotamStoreMutex);
    const NotamReport* r = findNotam(notamReportKey(year, number) << 10);
    int n = 0;
    for (const NotamOverlay* o = r ? r->overlays : nullptr; o; o = o->next) ++n;
    return n;
}

// The stations whose METAR and TAF the lists hold.
int listedStations(const ADSB& adsb)
{
    int n = 0;
    for (const std::string& s : sim::FisbScene::stations()) {
        TafReport* taf = adsb.findTaf(s.c_str());
        if (adsb.hasMetar(s.c_str()) && taf) ++n;
        if (taf) gTafStore.release(taf);
    }
    return n;
}

int cellBlocks()
{
    const std::uint32_t base = sim::nexradBlockAt(sim::FisbScene::kCellLat, sim::FisbScene::kCellLon);
    std::lock_guard lock(gNexradStore.mutex);
    int n = 0;
    for (std::uint32_t d : {0u, 1u, 450u, 451u}) {
        const std::int32_t row = static_cast<std::int32_t>((base + d) / 450);
        std::int32_t column = static_cast<std::int32_t>((base + d) % 450);
        if (column >= 225) column -= 450;
        const NexradBlock* b = findNexradBlock(row, column);
        if (b && b->row == row && b->column == column && b->cells) ++n;
    }
    return n;
}

TEST(FisbEndToEnd, SimulatedUplinksFillTheNotamAndNexradStores)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    host::setOptions(o);
    {
        std::lock_guard lock(gNotamStoreMutex);
        gNotamStore.clear();
    }
    gNexradStore.clear();
    gApduSegments.clear();
    {
        InternalSerialPort port(L"COM1:");
        ADSB adsb;
        gAdsb = &adsb;
        const SerialDriverRow* row = findSerialDriverRow(41);
        ASSERT_TRUE(row && row->attachInput);
        row->attachInput(41, &port);
        ASSERT_TRUE(adsb.hasInputPort());
        sim::Gdl90SimConfig config;
        config.periodMs = 100;
        config.fisbUplinks = true;
        sim::Gdl90Sim receiver(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);

        const std::uint32_t number = sim::FisbScene::kTfrNumber, year = sim::FisbScene::kTfrYear;
        ASSERT_TRUE(fisbWait([&] { return overlayCount(number, year) == 2 && cellBlocks() == 4; }))
            << overlayCount(number, year) << " overlays, " << cellBlocks() << " cell blocks";
        EXPECT_GE(countGroundStations(&adsb), 1);

        // Every station's METAR and TAF, parsed, in the FIS-B lists (the text uplinks go out
        // before the NOTAM ones each second, so they are in by now).
        const std::vector<std::string> stations = sim::FisbScene::stations();
        ASSERT_TRUE(fisbWait([&] { return listedStations(adsb) == static_cast<int>(stations.size()); }))
            << listedStations(adsb) << " of " << stations.size() << " stations listed";
        EXPECT_EQ(adsb.metarCount(), stations.size());
        EXPECT_EQ(adsb.tafCount(), stations.size());
        std::uint16_t wind = 160;  // the simulator turns the wind 10 degrees a station
        for (const std::string& s : stations) {
            SCOPED_TRACE(s);
            MetarReport* metar = adsb.findMetar(s.c_str());
            ASSERT_NE(metar, nullptr);
            EXPECT_EQ(metar->station, s);
            EXPECT_EQ(metar->text.rfind("METAR " + s + " ", 0), 0u);
            EXPECT_EQ(metar->wind.direction, wind);
            EXPECT_EQ(metar->wind.speedKt, 10);
            EXPECT_EQ(metar->altimeterHundredthsInHg, 3012);
            EXPECT_EQ(metar->skyLayers.size(), 2u);
            gMetarStore.release(metar);
            wind = static_cast<std::uint16_t>(wind + 10);

            TafReport* taf = adsb.findTaf(s.c_str());
            ASSERT_NE(taf, nullptr);
            EXPECT_EQ(taf->station, s);
            EXPECT_EQ(taf->text.rfind("TAF " + s + " ", 0), 0u);
            ASSERT_EQ(taf->groups.size(), 2u);  // the initial conditions and one FM group
            EXPECT_EQ(taf->groups[0].kind, 0);
            EXPECT_EQ(taf->groups[1].kind, 1);
            EXPECT_EQ(taf->groups[1].wind.gustKt, 25);
            gTafStore.release(taf);
        }
        EXPECT_EQ(adsb.findMetar("KXXX"), nullptr);
        EXPECT_EQ(adsb.findTaf("KXXX"), nullptr);
        {
            std::lock_guard lock(gNotamStoreMutex);
            const NotamReport* r = findNotam(notamReportKey(year, number) << 10);
            ASSERT_NE(r, nullptr);
            ASSERT_NE(r->textOrNull(), nullptr);
            EXPECT_EQ(std::string(r->textOrNull()).rfind("NOTAM-TFR 4/1234", 0), 0u);
            // The polygon (type 3: one point, at its first vertex) and the circle (type 7).
            float lat = 0, lon = 0;
            ASSERT_TRUE(getNotamPointPosition(notamPointKey(r->key, 1, 0), &lat, &lon));
            EXPECT_NEAR(lat, 47.55, 0.01);
            EXPECT_NEAR(lon, -122.19, 0.01);
            ASSERT_TRUE(getNotamPointPosition(notamPointKey(r->key, 2, 0), &lat, &lon));
            EXPECT_NEAR(lat, 47.35, 0.01);
            EXPECT_NEAR(lon, -122.45, 0.01);
            int lower = 0, upper = 0;
            bool msl = false;
            ASSERT_TRUE(getNotamPointAltitudes(notamPointKey(r->key, 2, 0), &lower, &upper, &msl));
            EXPECT_EQ(upper, 5000);
            EXPECT_TRUE(msl);
        }
        EXPECT_EQ(countNotamPoints(), 2);
        bool changed = false;
        (void)getNexradImageTime(&changed);  // the map's reader, against the reader thread

        receiver.injectFault(sim::Gdl90SimFault::ShortUplink);
        receiver.injectFault(sim::Gdl90SimFault::UnusableSegment);
        receiver.injectFault(sim::Gdl90SimFault::ShortNotamRecord);
        EXPECT_TRUE(fisbWait([&] {
            std::lock_guard lock(gNotamStoreMutex);
            return findNotam(notamReportKey(26, 4322) << 10) != nullptr;
        })) << "the good record after a short one";
        EXPECT_EQ(overlayCount(number, year), 2);
        EXPECT_EQ(cellBlocks(), 4);
        row->detachInput(41);
        gAdsb = nullptr;
    }
    host::setOptions(saved);
}

}  // namespace
