// The GPS status page: its twenty lines for an NMEA and a u-blox receiver with the freshness
// rules, the number forms, the receiver choice, and reviewed golden pictures of both variants.

#include "sensors/gps_status_page.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "settings/autopilot_state.h"

#include "host/draw_context.h"
#include "host/picture.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace gps_status_page_test {

constexpr host::Tick kPageNow = 1000000;

// A receiver seen a moment ago: every record fresh, position valid.
GpsStatusPageData freshNmeaReceiver()
{
    GpsStatusPageData d;
    d.side = 0;
    d.positionValid = true;
    d.gpsFixValid = true;
    d.nav.latitude = 47.5f;
    d.nav.longitude = -122.25f;
    d.nav.groundSpeed = 123.4f;
    d.nav.track = 87.5f;
    d.nav.magneticVariation = 15.5f;
    d.nav.year = 24;
    d.nav.month = 6;
    d.nav.day = 9;
    d.nav.hour = 14;
    d.nav.minute = 5;
    d.nav.second = 7;
    d.fix.satellites = 8;
    d.fix.antennaAltitudePresent = 1;
    d.fix.antennaAltitude = 100.0f;
    d.fix.altitudeUnit = 'M';
    const int ids[] = {2, 5, 12, 17, 24, 29};
    const int elevations[] = {80, 45, 10, 30, 60, 5};
    const int azimuths[] = {0, 90, 200, 300, 135, 45};
    for (int i = 0; i < 6; ++i) {
        d.satellites.ids[i] = static_cast<std::uint8_t>(ids[i]);
        d.satellites.elevations[i] = static_cast<std::uint8_t>(elevations[i]);
        d.satellites.azimuths[i] = static_cast<std::uint16_t>(azimuths[i]);
        d.satellites.tracked[i] = i % 3 != 2;
        d.satellites.snr[i] = static_cast<std::uint8_t>(30 + i * 3);
    }
    d.satellites.inView = 6;
    d.satellites.tick = kPageNow - 1000;
    d.glonassSatellites.inView = 2;
    d.glonassSatellites.ids[0] = 65;
    d.glonassSatellites.elevations[0] = 20;
    d.glonassSatellites.azimuths[0] = 250;
    d.glonassSatellites.tracked[0] = 1;
    d.glonassSatellites.snr[0] = 40;
    d.glonassSatellites.ids[1] = 72;
    d.glonassSatellites.elevations[1] = 50;
    d.glonassSatellites.azimuths[1] = 170;
    d.glonassSatellites.tick = kPageNow - 1000;
    d.dop = {1, 3, 7, {}, 1.8f, 0.9f, 1.5f, kPageNow - 500};
    d.glonassDop = {1, 3, 2, {}, 1.6f, 0.8f, 1.4f, kPageNow - 500};
    d.error.horizontalError = 4.2f;
    d.error.verticalError = 12.5f;
    d.error.estimatedError = 6.3f;
    d.error.tick = kPageNow - 2000;
    d.sbas.correctionSource = 'W';
    d.sbas.tick = kPageNow - 2000;
    d.status.version = "GPS 155XL 2.41";
    d.status.checksumTestReported = 1;
    d.status.oscillatorDrift = 1;
    d.status.temperatureF = 0x10000 + 77;  // only the low 16 bits count
    d.status.tick = kPageNow - 60000;
    return d;
}

GpsStatusPageData freshUbxReceiver()
{
    GpsStatusPageData d = freshNmeaReceiver();
    d.side = 1;
    d.positionReportTick = kPageNow - 200;
    d.monitor.processorLoad = 237;
    d.monitor.processorLoadTick = kPageNow - 3000;
    d.monitor.receivedBytes = 123456;
    d.monitor.receivedBytesTick = kPageNow - 3000;
    d.monitor.txUsage = 12;
    d.monitor.txPeakUsage = 40;
    d.monitor.txLimit = 1;
    d.monitor.txTick = kPageNow - 3000;
    std::strncpy(d.monitor.version, "5.00 (29413)/00040005", sizeof d.monitor.version);
    d.monitor.versionTick = kPageNow - 100000;
    d.nav.integrityFlags = 2;
    return d;
}

std::wstring lineOf(const GpsStatusPageData& d, int k, host::Tick now = kPageNow)
{
    const auto lines = gpsStatusPageLines(d, now);
    return lines[k] ? *lines[k] : L"<none>";
}

struct LineCase {
    const char* name;
    std::function<GpsStatusPageData()> make;
    int line;
    std::wstring text;
};

std::vector<LineCase> lineCases()
{
    using D = GpsStatusPageData;
    auto nmea = [](std::function<void(D&)> change) {
        return [change] {
            D d = freshNmeaReceiver();
            change(d);
            return d;
        };
    };
    auto ubx = [](std::function<void(D&)> change) {
        return [change] {
            D d = freshUbxReceiver();
            change(d);
            return d;
        };
    };
    auto same = [](D&) {};
    return {
        {"NmeaVersion", nmea(same), 0, L"Version: GPS 155XL 2.41"},
        {"NmeaVersionUnknown", nmea([](D& d) { d.status.version.clear(); }), 0, L"Version: Unknown"},
        {"NmeaRom", nmea(same), 1, L"ROM: OK"},
        {"NmeaRomFailed", nmea([](D& d) { d.status.romChecksumFailed = 1; }), 1, L"ROM: FAILED"},
        {"NmeaReceiver", nmea([](D& d) { d.status.receiverFailure = 1; }), 2, L"Receiver: FAILED"},
        {"NmeaStore", nmea([](D& d) { d.status.storedDataLost = 1; }), 3, L"Store: LOST"},
        {"NmeaRtc", nmea(same), 4, L"RTC: OK"},
        {"NmeaOscillator", nmea(same), 5, L"Oscillator: DRIFTING"},
        {"NmeaCollecting", nmea(same), 6, L"Collecting: No"},
        {"NmeaConfiguration", nmea([](D& d) { d.status.configurationLost = 1; }), 7, L"Configuration: LOST"},
        {"NmeaTemperatureLow16Bits", nmea(same), 8, L"Temperature: 77"},
        {"NmeaTemperatureNegative", nmea([](D& d) { d.status.temperatureF = 0xFFF6; }), 8, L"Temperature: -10"},
        {"NmeaTemperatureZeroHidden", nmea([](D& d) { d.status.temperatureF = 0x10000; }), 8, L"<none>"},
        {"NmeaNoChecksumTestKeepsVersionOnly", nmea([](D& d) { d.status.checksumTestReported = 0; }), 1, L"<none>"},
        {"NmeaStatus209sOld", nmea([](D& d) { d.status.tick = kPageNow - 209999; }), 0, L"Version: GPS 155XL 2.41"},
        {"NmeaStatus210sOldBlanksVersion", nmea([](D& d) { d.status.tick = kPageNow - 210000; }), 0, L"<none>"},
        {"NmeaStatus210sOldBlanksLine7", nmea([](D& d) { d.status.tick = kPageNow - 210000; }), 7, L"<none>"},
        {"NmeaStatusFromTheFuture", nmea([](D& d) { d.status.tick = kPageNow + 5; }), 0, L"Version: GPS 155XL 2.41"},
        {"NmeaStatusNever", nmea([](D& d) { d.status.tick = 0; }), 0, L"<none>"},
        {"UbxVersion", ubx(same), 0, L"Version: 5.00 (29413)/00040005 RAIM"},
        {"UbxVersionNever", ubx([](D& d) { d.monitor.versionTick = 0; }), 0, L"Version: ? RAIM"},
        {"UbxLoad", ubx(same), 1, L"Load: 23.7%"},
        {"UbxLoadStale", ubx([](D& d) { d.monitor.processorLoadTick = kPageNow - 30000; }), 1, L"<none>"},
        {"UbxRxCounter", ubx(same), 2, L"RX Counter: 123456"},
        {"UbxTxBuffer", ubx(same), 3, L"TX Buffer: 12% (40% OVR)"},
        {"UbxTxBufferOom", ubx([](D& d) { d.monitor.txLimit = 0, d.monitor.txAllocationError = 1; }), 3,
         L"TX Buffer: 12% (40%) OOM"},
        {"UbxRaimWarning", ubx(same), 4, L"RAIM: WARNING"},
        {"UbxRaimUnavailable", ubx([](D& d) { d.nav.integrityFlags = 3; }), 4, L"RAIM: UNAVAIL"},
        {"UbxRaimOk", ubx([](D& d) { d.nav.integrityFlags = 0; }), 4, L"RAIM: OK"},
        {"UbxRaimPositionStale", ubx([](D& d) { d.positionReportTick = kPageNow - 5000; }), 4, L"<none>"},
        {"UbxNoStatusLines", ubx(same), 5, L"<none>"},
        {"PositionError", nmea(same), 9, L"Position Error: 6.3"},
        {"PositionErrorStale", nmea([](D& d) { d.error.tick = kPageNow - 10000; }), 9, L"Position Error: ?"},
        {"HorizontalVertical", nmea(same), 10, L"H: 004.2 V: 012.5"},
        {"HorizontalVerticalStale", nmea([](D& d) { d.error.tick = kPageNow - 10000; }), 10, L"H: ???.? V: ???.?"},
        {"InViewWithGlonass", nmea(same), 11, L"Satellites in View: 8"},
        {"InViewGlonassStale", nmea([](D& d) { d.glonassSatellites.tick = kPageNow - 10000; }), 11,
         L"Satellites in View: 6"},
        {"InViewGpsTable10000msOld", nmea([](D& d) { d.satellites.tick = kPageNow - 10000; }), 11, L"<none>"},
        {"InCalculationFromTheFix", nmea(same), 12, L"Satellites in Calculation: 8"},
        {"InCalculationFromBothDops", nmea([](D& d) { d.gpsFixValid = false; }), 12, L"Satellites in Calculation: 9"},
        {"InCalculationNone", nmea([](D& d) { d.gpsFixValid = false, d.dop.tick = kPageNow - 10000; }), 12, L"<none>"},
        {"InCalculationNegative", nmea([](D& d) { d.fix.satellites = 0xFE; }), 12, L"<none>"},
        {"Mode", nmea(same), 13, L"Mode: Auto  Fix: 3D"},
        {"ModeManual2D", nmea([](D& d) { d.dop.automaticMode = 0, d.dop.fixType = 2; }), 13, L"Mode: Manual  Fix: 2D"},
        {"ModeFixUnknown", nmea([](D& d) { d.dop.fixType = 0; }), 13, L"Mode: Auto  Fix: Unknown"},
        {"ModeStale", nmea([](D& d) { d.dop.tick = kPageNow - 10000; }), 13, L"Mode: ?  Fix: ?"},
        {"Dop", nmea(same), 14, L"DOP: 01.8 H: 00.9 V: 01.5"},
        {"DopStale", nmea([](D& d) { d.dop.tick = kPageNow - 10000; }), 14, L"DOP: ??.? H: ??.? V: ??.?"},
        {"Position", nmea(same), 15, L"Position: N 47\u00B030.00'  W 122\u00B015.00'"},
        {"LatitudeCarries", nmea([](D& d) { d.nav.latitude = 47.99999f; }), 15,
         L"Position: N 48\u00B000.00'  W 122\u00B015.00'"},
        {"LatitudeBelowTheCarry", nmea([](D& d) { d.nav.latitude = 47.999f; }), 15,
         L"Position: N 47\u00B059.94'  W 122\u00B015.00'"},
        {"SouthEast", nmea([](D& d) { d.nav.latitude = -5.25f, d.nav.longitude = 7.5f; }), 15,
         L"Position: S 05\u00B015.00'  E 007\u00B030.00'"},
        {"PositionInvalid", nmea([](D& d) { d.positionValid = false; }), 15, L"Position: ? ?? ??.??  ? ??? ??.??"},
        {"VariationWest", nmea(same), 16, L"Mag Var: W 15.5  Speed: 123.4  Track: 087.5\u00B0"},
        {"VariationEast", nmea([](D& d) { d.nav.magneticVariation = -3.5f; }), 16,
         L"Mag Var: E 3.5  Speed: 123.4  Track: 087.5\u00B0"},
        {"VariationZeroIsWest", nmea([](D& d) { d.nav.magneticVariation = 0.0f; }), 16,
         L"Mag Var: W 0.0  Speed: 123.4  Track: 087.5\u00B0"},
        {"VariationInvalid", nmea([](D& d) { d.positionValid = false; }), 16, L"Mag Var: ? ?.?  Speed: ?.?  Track: ???.?\u00B0"},
        {"AntennaMetres", nmea(same), 17, L"Antenna Altitude: 328.1 ft"},
        {"AntennaFeet", nmea([](D& d) { d.fix.altitudeUnit = 'f'; }), 17, L"Antenna Altitude: 100.0 ft"},
        {"AntennaNoFix", nmea([](D& d) { d.gpsFixValid = false; }), 17, L"Antenna Altitude: ?"},
        {"DgpsWaas", nmea(same), 18, L"DGPS: WAAS"},
        {"DgpsEgnos", nmea([](D& d) { d.sbas.correctionSource = 'E'; }), 18, L"DGPS: EGNOS"},
        {"DgpsOther", nmea([](D& d) { d.sbas.correctionSource = 'X'; }), 18, L"DGPS: Unknown"},
        {"DgpsStale", nmea([](D& d) { d.sbas.tick = kPageNow - 10000; }), 18, L"DGPS: ?"},
        {"Clock", nmea(same), 19, L"Clock: 2024-06-09 14:05:07 UTC"},
        {"ClockYear69", nmea([](D& d) { d.nav.year = 69; }), 19, L"Clock: 2069-06-09 14:05:07 UTC"},
        {"ClockYear70", nmea([](D& d) { d.nav.year = 70; }), 19, L"Clock: 1970-06-09 14:05:07 UTC"},
        {"ClockNoDay", nmea([](D& d) { d.nav.day = 0; }), 19, L"Clock: ????" L"-??" L"-?? ??:??:??"},
    };
}

class GpsStatusPageLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(GpsStatusPageLines, Text)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(lineOf(c.make(), c.line), c.text);
}

INSTANTIATE_TEST_SUITE_P(Page, GpsStatusPageLines, ::testing::ValuesIn(lineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(GpsStatusPageFreshness, TicksWrapAroundZero)
{
    GpsStatusPageData d = freshNmeaReceiver();
    const host::Tick now = 500;  // the tick has wrapped since the tables came
    d.satellites.tick = 0xFFFFFFFFu - 1000;
    d.dop.tick = 0xFFFFFFFFu - 20000;
    EXPECT_EQ(lineOf(d, 11, now).substr(0, 19), L"Satellites in View:");
    EXPECT_EQ(lineOf(d, 14, now), L"DOP: ??.? H: ??.? V: ??.?");
}

class GpsStatusPageReceiverChoice : public ::testing::Test {
protected:
    void TearDown() override
    {
        gNavSource = kNavGps1;
        gSelectedGpsRecord = nullptr;
    }
};

TEST_F(GpsStatusPageReceiverChoice, ByNavigationSourceThenByTheRecordFeedingThePosition)
{
    gNavSource = kNavGps2;
    EXPECT_EQ(gpsStatusPageSide(), 1);
    gNavSource = kNavGps1;
    gSelectedGpsRecord = &gGps2Nav;
    EXPECT_EQ(gpsStatusPageSide(), 0) << "a GPS source is shown whatever feeds the position";
    gNavSource = kNavNav1;
    EXPECT_EQ(gpsStatusPageSide(), 1) << "NAV1 with GPS2 feeding the position shows GPS2";
    gSelectedGpsRecord = &gGps1Nav;
    EXPECT_EQ(gpsStatusPageSide(), 0);
    gNavSource = kNavNav2;
    gSelectedGpsRecord = nullptr;
    EXPECT_EQ(gpsStatusPageSide(), 0);
}

class GpsStatusPageGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    }
    void TearDown() override { deleteGdiResources(); }
    std::unique_ptr<host::DrawContext> dc;
};

TEST_F(GpsStatusPageGolden, NmeaReceiver)
{
    drawGpsStatusPageFrom(*dc, freshNmeaReceiver(), kPageNow, 0, 0, 399, 239);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "sensors/gps-status-nmea"));
}

TEST_F(GpsStatusPageGolden, UbxReceiverWithStaleGpsTable)
{
    GpsStatusPageData d = freshUbxReceiver();
    d.satellites.tick = kPageNow - 10000;  // only the GLONASS satellites are plotted
    drawGpsStatusPageFrom(*dc, d, kPageNow, 0, 0, 399, 239);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "sensors/gps-status-ubx"));
}

}  // namespace gps_status_page_test
