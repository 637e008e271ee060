// test-label: threads
// The ADS-B receiver (code 41) and the GTX 330 reader (code 36) bound through the router's table
// to "COM1:" and "COM3:" on in-process lines, with the simulated GDL 90 receiver and GTX 330 at
// the far ends flying one traffic scene: the store holds the scene's targets near their simulated
// positions, nearest first; the own Mode S address is never stored; the TIS-B ghost leaves the
// snapshot; the GTX 330 table matches the scene; the ownship feeds GPS1; injected faults raise
// exactly their counters; silent targets expire. The test thread reads the store and the table
// all the while (ThreadSanitizer). It runs once on in-process lines and once on pseudo-terminals
// (the simulators on the terminals' other sides, opened raw).
#include "base/frame_flags.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/port_settings.h"
#include "sim/gdl90_sim.h"
#include "sim/gtx330_sim.h"
#include "support/pty_sim_link.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/traffic_store.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kSceneModeS = 0xACE123;

// Waits (at most 20 s) for a condition, reading the store and the table meanwhile.
template <class Pred>
bool sceneWait(ADSB& adsb, Pred pred)
{
    for (int i = 0; i < 400; ++i) {
        TrafficSnapshot snap;
        adsb.snapshotTraffic(snap, 0);
        TrafficReport own;
        adsb.copyOwnship(own);
        if (own.key != 0) {  // the receiver has been heard: remote traffic is ignored
            std::uint8_t report[27];
            encodeTrafficReport(report, own);
            adsb.applyRemoteTraffic(report);
        }
        Gtx330TargetValues table[kGtx330TargetSlots];
        copyGtx330Targets(table);
        if (pred()) return true;
        host::sleep(50);
    }
    return false;
}

// A simulator's side of a pseudo-terminal: the terminal's other side opened raw.
// The simulator's link to a port bound on a pseudo-terminal ("<root>/host/COMn.pty" names the
// other side), or to the far end of an in-process line.
std::unique_ptr<sim::SimLink> trafficSimLink(bool pty, const std::string& root, const wchar_t* port, const char* file)
{
    if (!pty) return sim::endpointLink(host::serialFarEnd(port));
    std::ifstream in(root + "/host/" + file);
    std::string path;
    std::getline(in, path);
    auto link = std::make_unique<testsupport::PtySimLink>(path);
    if (!link->opened()) return nullptr;
    return link;
}

struct TrafficE2eLine {
    const char* name;
    bool pty;
};

class TrafficEndToEnd : public ::testing::TestWithParam<TrafficE2eLine> {};

double sceneNm(double lat1, double lon1, double lat2, double lon2)
{
    const double dlat = (lat2 - lat1) * 60.0;
    const double dlon = (lon2 - lon1) * 60.0 * std::cos(lat1 * 3.14159265358979 / 180.0);
    return std::sqrt(dlat * dlat + dlon * dlon);
}

TEST_P(TrafficEndToEnd, SimulatedReceiverAndTransponderFillTheStoreAndTheTable)
{
    const bool pty = GetParam().pty;
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    std::string root;
    if (pty) {
        std::string t = (std::filesystem::temp_directory_path() / "traffic_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root = t;
        std::filesystem::create_directories(root + "/host");
        o.unitRoot = root;
    }
    o.com[0] = pty ? "pty" : "virtual";
    o.com[2] = pty ? "pty" : "virtual";
    host::setOptions(o);
    clearTrafficStore();
    gGdl90FramingErrors = 0;
    gGdl90CrcErrors = 0;
    gAdsbShortMessages = 0;
    gGtx330BadChecksums = 0;
    gModeSAddress = kSceneModeS;
    gFilterOwnshipReportAddress = 1;
    gTisbFileGhostFilter = 1;
    gAdsbGpsAssignment = 1;
    gAdsbGpsType = 1;
    gPositionSource = 0;
    initGps();
    {
        // The ports outlive the drivers, whose destructors stop the reader threads.
        InternalSerialPort adsbPort(L"COM1:");
        InternalSerialPort gtxPort(L"COM3:");
        ADSB adsb;
        Gtx330Link gtx;
        gAdsb = &adsb;
        gGtx330Link = &gtx;
        const SerialDriverRow* adsbRow = findSerialDriverRow(41);
        const SerialDriverRow* gtxRow = findSerialDriverRow(36);
        ASSERT_TRUE(adsbRow && adsbRow->attachInput);
        ASSERT_TRUE(gtxRow && gtxRow->attachInput);
        EXPECT_EQ(gtxRow->attachOutput, nullptr);
        // The binding opens the ports (a pseudo-terminal publishes its other side's path then).
        adsbRow->attachInput(41, &adsbPort);
        gtxRow->attachInput(36, &gtxPort);
        ASSERT_TRUE(adsb.hasInputPort());
        ASSERT_TRUE(gtx.hasReader());
        std::unique_ptr<sim::SimLink> receiverLink = trafficSimLink(pty, root, L"COM1:", "COM1.pty");
        std::unique_ptr<sim::SimLink> transponderLink = trafficSimLink(pty, root, L"COM3:", "COM3.pty");
        ASSERT_TRUE(receiverLink && transponderLink);
        sim::Gdl90SimConfig gc;
        gc.periodMs = 100;
        gc.startSeconds = 900.0;
        gc.ownModeS = kSceneModeS;
        gc.ownshipAddress = 0xACE124;
        sim::Gdl90Sim receiver(std::move(receiverLink), gc);
        sim::Gtx330SimConfig tc;
        tc.periodMs = 100;
        tc.startSeconds = 900.0;
        tc.ownModeS = kSceneModeS;
        sim::Gtx330Sim transponder(std::move(transponderLink), tc);

        // The ownship feeds GPS1 and the present position.
        ASSERT_TRUE(sceneWait(adsb, [] { return gpsNavSnapshot().valid; }));
        const sim::FlightState own = receiver.lastOwn();
        EXPECT_NEAR(gpsNavSnapshot().latitude, own.latitudeDeg, 0.01);
        EXPECT_NEAR(gpsNavSnapshot().longitude, own.longitudeDeg, 0.01);
        // The AHRS altitude the ghost is judged by.
        AhrsData ahrs;
        ahrs.altitudeValid = true;
        ahrs.pressureAltitude = static_cast<std::int32_t>(own.altitudeFt);
        gAhrsData.publish(ahrs);
        gAhrsCurrent = 1;
        gPositionValid = 1;  // the frame's flag

        // Every heard target but the ghost and the own address, the CPR ones once acquired.
        auto stored = [&] {
            TrafficSnapshot snap;
            adsb.snapshotTraffic(snap, 0);
            std::map<std::uint32_t, TrafficReport> m;
            for (std::size_t i = 0; i < snap.count; ++i) m[snap.entries[i].address()] = snap.entries[i];
            return m;
        };
        ASSERT_TRUE(sceneWait(adsb, [&] {
            const auto m = stored();
            for (const sim::SceneTargetState& s : receiver.lastTargets()) {
                if (s.target->ghost || s.target->address == kSceneModeS) continue;
                auto it = m.find(s.target->address);
                if (it == m.end() || it->second.latitude == 0) return false;
            }
            return m.count(0xB00008) == 0 && m.count(0xA0000A) == 1;
        })) << [&] {
            std::string missing;
            const auto m = stored();
            for (const sim::SceneTargetState& s : receiver.lastTargets()) {
                auto it = m.find(s.target->address);
                if (it == m.end()) missing += s.target->callsign + " absent; ";
                else if (it->second.latitude == 0) missing += s.target->callsign + " without position; ";
            }
            if (m.count(0xB00008)) missing += "ghost shown";
            return missing;
        }();
        const auto m = stored();
        const std::vector<sim::SceneTargetState> scene = receiver.lastTargets();
        for (const sim::SceneTargetState& s : scene) {
            if (s.target->ghost || s.target->address == kSceneModeS) continue;
            const TrafficReport& r = m.at(s.target->address);
            EXPECT_LT(sceneNm(s.latitudeDeg, s.longitudeDeg, r.latitudeDeg(), r.longitudeDeg()), 0.05) << s.target->callsign;
            if (!s.onGround && s.target->route != sim::TrafficRoute::UatBasic) {
                EXPECT_NEAR(r.altitude, s.altitudeFt, 60.0) << s.target->callsign;
            }
        }
        EXPECT_EQ(gTrafficList.map.count(kSceneModeS), 0u);
        // Nearest first, once the one-swap-per-update ordering has converged.
        auto ordered = [&] {
            TrafficSnapshot snap;
            adsb.snapshotTraffic(snap, 0);
            TrafficReport ownship;
            adsb.copyOwnship(ownship);
            double previous = 0.0;
            for (std::size_t i = 0; i < snap.count; ++i) {
                const double d = sceneNm(ownship.latitudeDeg(), ownship.longitudeDeg(), snap.entries[i].latitudeDeg(),
                                         snap.entries[i].longitudeDeg());
                if (d + 0.05 < previous) return false;
                previous = d;
            }
            return snap.count >= 9;
        };
        EXPECT_TRUE(sceneWait(adsb, ordered));
        EXPECT_EQ(gTrafficList.map.count(0), 0u);  // remote traffic was never taken
        // The target that falls silent after 4 s of the scene expires 12 s later.
        // (Checked below on the clock; here it is still in the store.)

        // The GTX 330 table: the scene's ranges, bearings and relative altitudes.
        ASSERT_TRUE(sceneWait(adsb, [&] { return gGtx330TargetCount.load() >= 5; }));
        // The simulator may have sent a newer table that is still on the line: compare the
        // table with the simulator's last one once the display holds every target of it.
        Gtx330TargetValues table[kGtx330TargetSlots];
        std::vector<sim::Gtx330SimTarget> sent;
        const auto holdsLastSent = [&] {
            sent = transponder.lastTargets();
            copyGtx330Targets(table);
            return std::all_of(sent.begin(), sent.end(), [&](const sim::Gtx330SimTarget& t) {
                return std::any_of(std::begin(table), std::end(table), [&](const Gtx330TargetValues& v) {
                    return v.receivedTick != 0 && v.byte0 == t.bytes[0] && v.byte1 == t.bytes[1] && v.byte2 == t.bytes[2];
                });
            });
        };
        EXPECT_TRUE(sceneWait(adsb, holdsLastSent));
        for (const sim::Gtx330SimTarget& t : sent) {
            bool found = false;
            for (const Gtx330TargetValues& v : table) {
                if (v.receivedTick == 0 || v.byte0 != t.bytes[0] || v.byte1 != t.bytes[1] || v.byte2 != t.bytes[2]) continue;
                found = true;
                EXPECT_NEAR(v.rawDistance, t.distanceEighths, 1.0);
                EXPECT_NEAR(std::fabs(std::remainder(v.bearing - t.bearingDeg, 360.0)), 0.0, 3.0);
                if (t.altitudeHundreds == -32768) {
                    EXPECT_EQ(v.altitudeValid, 0u);
                } else {
                    EXPECT_NEAR(v.relativeAltitude, t.altitudeHundreds * 100, 200.0);
                }
            }
            EXPECT_TRUE(found) << t.bytes[2];
        }
        EXPECT_EQ(gGtx330Operating.load(), 1);

        // Faults raise exactly their counters.
        EXPECT_EQ(gGdl90FramingErrors.load(), 0u);
        EXPECT_EQ(gGdl90CrcErrors.load(), 0u);
        EXPECT_EQ(gAdsbShortMessages.load(), 0u);
        EXPECT_EQ(gGtx330BadChecksums.load(), 0u);
        receiver.injectFault(sim::Gdl90SimFault::BadCrc);
        receiver.injectFault(sim::Gdl90SimFault::FlagAfterEscape);
        receiver.injectFault(sim::Gdl90SimFault::OverlongFrame);
        receiver.injectFault(sim::Gdl90SimFault::ShortMessage, 20);
        transponder.injectFault(sim::Gtx330SimFault::BadSum);
        transponder.injectFault(sim::Gtx330SimFault::CountOf31);
        transponder.injectFault(sim::Gtx330SimFault::BytesBeforeDle);
        transponder.injectFault(sim::Gtx330SimFault::OtherId);
        const std::uint32_t seconds = receiver.secondsSent();
        const std::uint32_t messages = transponder.messagesSent();
        ASSERT_TRUE(sceneWait(adsb, [&] { return receiver.secondsSent() > seconds + 2 && transponder.messagesSent() > messages + 2; }));
        EXPECT_EQ(gGdl90CrcErrors.load(), 1u);
        EXPECT_EQ(gGdl90FramingErrors.load(), 2u);
        EXPECT_EQ(gAdsbShortMessages.load(), 1u);
        EXPECT_EQ(gGtx330BadChecksums.load(), 2u);

        // Silence; unbinding; 12 s later nothing is valid.
        receiver.setSilent(true);
        transponder.setSilent(true);
        adsbRow->detachInput(41);
        gtxRow->detachInput(36);
        EXPECT_FALSE(adsb.hasInputPort());
        gAdsb = nullptr;
        gGtx330Link = nullptr;
        host::clock::useManual(host::tick() + 12001);
        EXPECT_FALSE(hasCurrentTraffic());
        TrafficSnapshot none;
        adsb.snapshotTraffic(none, 0);
        EXPECT_EQ(none.count, 0u);
        host::clock::useReal();
    }
    gAhrsCurrent = 0;
    gPositionValid = 0;
    gAdsbGpsAssignment = 0;
    gModeSAddress = 0;
    shutdownGps();
    clearTrafficStore();
    host::setOptions(saved);
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TrafficEndToEnd,
                         ::testing::Values(TrafficE2eLine{"InProcess", false}, TrafficE2eLine{"PseudoTerminals", true}),
                         [](const ::testing::TestParamInfo<TrafficE2eLine>& info) { return std::string(info.param.name); });

}  // namespace
