// test-label: threads
// The power-up status page's lines for devices bound to ports: the AHRS software versions, their
// communication and orientation lines with the unit suffixes, the display-unit link states, the
// engine monitor's line, the ARINC module's update advice and the autopilot warnings. The AHRS readers and the servo link run on
// ports the test feeds; the link's and the engine monitor's readers run on silent ports.

#include "setup_pages/maintenance_pages.h"

#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "engine/engine_monitor_reader.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/arinc.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/engine_data.h"
#include "settings/ahrs_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "support/counting_port.h"
#include "support/feed_port.h"
#include "support/power_up_page_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An AHRS status packet (7F FF FD, 17 data bytes, NOT of their sum with the type) with failure byte d9 and the
// software version bytes.
std::vector<std::uint8_t> powerUpAhrsStatusPacket(std::uint8_t d9, std::uint8_t major, std::uint8_t minor)
{
    const std::vector<std::uint8_t> data = {59, 0x04, 0xB0, 0x01, 0xF4, 0x01, 0x4A, 0, 0, d9, 150, major, minor,
                                            0,  0,    1,    0};
    std::vector<std::uint8_t> packet = {0x7F, 0xFF, 253};
    unsigned sum = 253;
    for (std::uint8_t b : data) {
        packet.push_back(b);
        sum += b;
    }
    packet.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return packet;
}

bool powerUpEventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class PowerUpDeviceLines : public PowerUpPageFixture {
protected:
    void SetUp() override
    {
        PowerUpPageFixture::SetUp();
        createAhrsUnits();
    }
    void TearDown() override
    {
        gDULink.store(nullptr);
        link_.reset();
        for (FeedPort& port : ahrsPorts_) port.hold.store(false);
        destroyAhrsUnits();
        gInterDisplayLinkId.store(0);
        PowerUpPageFixture::TearDown();
    }

    std::vector<std::wstring> linesWith(const std::wstring& part)
    {
        std::vector<std::wstring> found;
        for (const std::wstring& l : drawLines())
            if (l.find(part) != std::wstring::npos) found.push_back(l);
        return found;
    }

    FeedPort ahrsPorts_[2];
    std::unique_ptr<DULink> link_;
};

}  // namespace

TEST_F(PowerUpDeviceLines, AhrsVersionsCommunicationAndOrientationOfASingleUnit)
{
    AhrsUnit& unit = *gAhrsUnits[0];
    ASSERT_TRUE(unit.attachReader(&ahrsPorts_[0]));
    EXPECT_EQ(linesWith(L"AHRS"),
              (std::vector<std::wstring>{L"AHRS software version: unknown", L"AHRS Communication: FAIL"}));

    // Communicating, but no status packet with the version yet (an airborne start): unknown,
    // never "0 SOFTWARE IS OLD".
    unit.packetTick.store(host::tick());
    EXPECT_EQ(linesWith(L"AHRS"), (std::vector<std::wstring>{L"AHRS software version: unknown", L"AHRS Communication: OK"}));

    struct Case {
        std::uint8_t major, minor;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0, 16, L"AHRS software version: 16 SOFTWARE IS OLD"},
        {0, 17, L"AHRS software version: 17"},
        {1, 0, L"AHRS software version: 1.0"},  // 256 is not below 17
        {0, 0, L"AHRS software version: 0 SOFTWARE IS OLD"},  // as the unit reported it
    };
    for (const Case& c : cases) {
        ahrsPorts_[0].feed(powerUpAhrsStatusPacket(0, c.major, c.minor));
        ASSERT_TRUE(powerUpEventually([&] {
            const AhrsData d = unit.snapshot();
            return d.statusTick != 0 && d.softwareMajor == c.major && d.softwareMinor == c.minor;
        }));
        unit.packetTick.store(host::tick());
        EXPECT_EQ(linesWith(L"AHRS"), (std::vector<std::wstring>{c.line, L"AHRS Communication: OK"}));
    }

    // The unit reports that no orientation is set: a red line below its communication line.
    ahrsPorts_[0].feed(powerUpAhrsStatusPacket(0x40, 0, 70));
    ASSERT_TRUE(powerUpEventually([&] { return unit.snapshot().badOrientationData; }));
    unit.packetTick.store(host::tick());
    EXPECT_EQ(linesWith(L"AHRS"), (std::vector<std::wstring>{L"AHRS software version: 70", L"AHRS Communication: OK",
                                                              L"AHRS ORIENTATION NOT SET"}));
    EXPECT_EQ(colourOf(L"AHRS ORIENTATION NOT SET"), host::rgb(255, 0, 0));
    EXPECT_EQ(colourOf(L"AHRS Communication: OK"), host::rgb(255, 255, 255));
    ahrsPorts_[0].feed(powerUpAhrsStatusPacket(0, 0, 70));
    ASSERT_TRUE(powerUpEventually([&] { return !unit.snapshot().badOrientationData; }));
    EXPECT_TRUE(linesWith(L"ORIENTATION").empty());

    // No packet for 2000 ms: not communicating.
    unit.packetTick.store(host::tick() - 2000);
    EXPECT_EQ(linesWith(L"AHRS"),
              (std::vector<std::wstring>{L"AHRS software version: unknown", L"AHRS Communication: FAIL"}));
}

TEST_F(PowerUpDeviceLines, TwoUnitsCarryTheirNumbers)
{
    for (int u = 0; u < 2; ++u) ASSERT_TRUE(gAhrsUnits[u]->attachReader(&ahrsPorts_[u]));
    ahrsPorts_[0].feed(powerUpAhrsStatusPacket(0, 1, 2));
    ASSERT_TRUE(powerUpEventually([&] { return gAhrsUnits[0]->snapshot().softwareMinor == 2; }));
    gAhrsUnits[0]->packetTick.store(host::tick());
    ahrsPorts_[1].feed(powerUpAhrsStatusPacket(0x40, 0, 70));
    ASSERT_TRUE(powerUpEventually([&] { return gAhrsUnits[1]->snapshot().badOrientationData; }));
    EXPECT_EQ(linesWith(L"AHRS"),
              (std::vector<std::wstring>{L"AHRS1 software version: 1.2", L"AHRS2 software version: unknown",
                                         L"AHRS1 Communication: OK", L"AHRS2 Communication: FAIL",
                                         L"AHRS2 ORIENTATION NOT SET"}));
}

TEST_F(PowerUpDeviceLines, InterDisplayLinkStates)
{
    struct Case {
        int linkId;
        int helloFrom;  // -1: nothing heard
        const wchar_t* line;
    };
    const Case cases[] = {
        {2, -1, L"Inter-Display Communication: FAIL"},
        {2, 3, L"Inter-Display Communication: NO PRIMARY"},
        {2, 1, L"Inter-Display Communication: OK (2)"},
        {7, 1, L"Inter-Display Communication: OK (7)"},
        {1, 3, L"Inter-Display Communication: OK (Primary)"},
        {0, 1, L"Inter-Display Communication: NO LINK ID (Auto)"},
    };
    for (const Case& c : cases) {
        gDULink.store(nullptr);
        link_.reset();
        gInterDisplayLinkId.store(c.linkId);
        link_ = std::make_unique<DULink>();
        CountingPort readPort, writePort;
        EXPECT_TRUE(linesWith(L"Inter-Display").empty());  // not on the page: no link object
        gDULink.store(link_.get());
        EXPECT_TRUE(linesWith(L"Inter-Display").empty());  // no ports bound
        ASSERT_TRUE(link_->attachReader(&readPort));
        EXPECT_TRUE(linesWith(L"Inter-Display").empty());  // one port only
        ASSERT_TRUE(link_->bindWritePort(&writePort));
        if (c.helloFrom >= 0) {
            std::uint8_t hello[] = {static_cast<std::uint8_t>(c.helloFrom), 0xFF, 10, 0x00, 0x01, 0x00, 0x07};
            link_->handleMessage(hello, sizeof hello);
        }
        EXPECT_EQ(linesWith(L"Inter-Display"), (std::vector<std::wstring>{c.line})) << c.linkId << " " << c.helloFrom;
        gDULink.store(nullptr);
        link_.reset();  // unbinds both ports before they go
    }
}

TEST_F(PowerUpDeviceLines, EngineMonitorLineWhileItsReaderIsAttached)
{
    EngineMonitorReader reader;
    CountingPort port;
    EngineMonitorReader* const saved = gEngineMonitorReader;
    gEngineMonitorReader = &reader;
    EXPECT_TRUE(linesWith(L"OKU").empty());  // not attached
    reader.attachReader(&port);
    ASSERT_TRUE(reader.isAttached());
    struct Case {
        std::int64_t age;  // -1: never received
        const wchar_t* line;
    };
    const Case cases[] = {
        {-1, L"OKU Communication: FAIL"},
        {0, L"OKU Communication: OK"},
        {4900, L"OKU Communication: OK"},  // real time: a margin for the frame
        {5000, L"OKU Communication: FAIL"},
    };
    for (const Case& c : cases) {
        EngineData data;
        data.receiveTick = c.age < 0 ? 0 : static_cast<host::Tick>(static_cast<std::int64_t>(host::tick()) - c.age);
        gEngineData.publish(data);
        EXPECT_EQ(linesWith(L"OKU"), (std::vector<std::wstring>{c.line})) << c.age;
    }
    reader.detachReader();
    gEngineMonitorReader = saved;
    gEngineData.publish(EngineData{});
}

TEST_F(PowerUpDeviceLines, AutopilotWarningsByServoDirectionsAnswersAndTrimCalibration)
{
    const int savedDirection[4] = {gServoDirection[0].load(), gServoDirection[1].load(), gServoDirection[2].load(),
                                   gServoDirection[3].load()};
    const int savedMin = gPitchTrimCalMin.load(), savedMax = gPitchTrimCalMax.load();
    FeedPort servoPort;
    auto servos = std::make_unique<ServoLink>();
    gServoLink.store(servos.get());
    const std::wstring disabled = L"A/P Disabled -- Servo Direction Not Set";
    const std::wstring trim = L"Pitch Servo Trim Not Calibrated";
    const std::wstring see = L"See SET MENU, A/P Maintenance";
    auto autopilotLines = [&] {
        std::vector<std::wstring> found;
        for (const std::wstring& l : drawLines())
            if (l == disabled || l == trim || l == see) found.push_back(l);
        return found;
    };
    struct Case {
        int roll, pitch;  // directions, 0 not set
        int trimMin, trimMax;
        std::vector<std::wstring> lines;
    };
    // The pitch servo silent.
    const Case silent[] = {
        {0, 1, 0, 100, {disabled, see}},  // the roll direction alone decides
        {1, 0, 0, 100, {}},               // pitch direction unset, but the servo does not answer
        {1, 1, 0, 0, {}},                 // trim not calibrated, but the servo does not answer
    };
    // The pitch servo answering.
    const Case answering[] = {
        {0, 1, 0, 100, {disabled, see}},
        {1, 0, 0, 100, {disabled, see}},
        {1, 1, 0, 0, {trim, see}},    // maximum not above minimum: a fresh unit
        {1, 1, 50, 40, {trim, see}},
        {1, 1, 40, 50, {}},
        {0, 0, 0, 0, {disabled, see}},  // the direction warning comes first
    };
    auto check = [&](const Case& c) {
        gServoDirection[3].store(c.roll);
        gServoDirection[2].store(c.pitch);
        gPitchTrimCalMin.store(c.trimMin);
        gPitchTrimCalMax.store(c.trimMax);
        EXPECT_EQ(autopilotLines(), c.lines) << c.roll << " " << c.pitch << " " << c.trimMin << " " << c.trimMax;
    };
    // One side bound: no autopilot lines whatever the state.
    ASSERT_TRUE(servos->attachReader(&servoPort));
    gServoDirection[3].store(0);
    EXPECT_TRUE(autopilotLines().empty());
    ASSERT_TRUE(servos->attachWriter(&servoPort));
    for (const Case& c : silent) check(c);

    servoPort.feed({0xC0});  // a status byte from servo 2, the pitch servo
    ASSERT_TRUE(powerUpEventually([&] { return servos->heardRecently(2); }));
    for (const Case& c : answering) check(c);
    gServoDirection[3].store(0);
    drawLines();
    EXPECT_EQ(colourOf(disabled), host::rgb(255, 0, 0));
    EXPECT_EQ(colourOf(see), host::rgb(255, 255, 255));
    gServoDirection[3].store(1);
    gServoDirection[2].store(1);
    gPitchTrimCalMin.store(0);
    gPitchTrimCalMax.store(0);
    drawLines();
    EXPECT_EQ(colourOf(trim), host::rgb(255, 255, 0));

    gServoLink.store(nullptr);
    servos.reset();
    for (int i = 0; i < 4; ++i) gServoDirection[i].store(savedDirection[i]);
    gPitchTrimCalMin.store(savedMin);
    gPitchTrimCalMax.store(savedMax);
}

TEST_F(PowerUpDeviceLines, MagnetometerCalibrationOutOfStepBetweenTheUnits)
{
    // Held readers: the identification words the test sets stay as set.
    for (int u = 0; u < 2; ++u) {
        ahrsPorts_[u].hold.store(true);
        ASSERT_TRUE(gAhrsUnits[u]->attachReader(&ahrsPorts_[u]));
    }
    auto identify = [](int u, std::int32_t unitId, std::uint32_t count, std::int32_t stamp) {
        AhrsUnit& unit = *gAhrsUnits[u];
        unit.unitIdentification.store(unitId);
        unit.magnetometerIdentification.store(0x2222);  // the same magnetometer's data in both
        unit.calibrationValidByte.store(128);
        unit.calibrationCount.store(count);
        unit.calibrationStamp.store(stamp);
    };
    const std::wstring line1 = L"AHRS1 Magnetometer cal data not synchronized.";
    const std::wstring line2 = L"AHRS2 Magnetometer cal data not synchronized.";

    identify(0, 0x1111, 1, 5);
    identify(1, 0x3333, 1, 5);
    EXPECT_TRUE(linesWith(L"Magnetometer").empty());  // in step
    identify(1, 0x3333, 2, 5);
    EXPECT_EQ(getMagCalSyncState(0), kMagCalNewerElsewhere);
    EXPECT_EQ(linesWith(L"Magnetometer"), (std::vector<std::wstring>{line1}));  // newer data in AHRS 2
    EXPECT_EQ(colourOf(line1), host::rgb(255, 0, 0));
    identify(1, 0x3333, 1, 6);
    EXPECT_EQ(getMagCalSyncState(1), kMagCalConflict);
    EXPECT_EQ(linesWith(L"Magnetometer"), (std::vector<std::wstring>{line1, line2}));  // same count, other data
}

TEST_F(PowerUpDeviceLines, ArincUpdateAdviceForAReportedVersionBelow19WhileBound)
{
    ARINC* const saved = gArinc.exchange(nullptr);
    auto arinc = std::make_unique<ARINC>();
    gArinc.store(arinc.get());
    FeedPort port;
    // A version report: E0, the version (high, low), month, day and year (two bytes) in BCD.
    auto report = [&port](unsigned version) {
        port.feed({0xE0, static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version), 0x06, 0x15,
                   0x20, 0x17});
    };
    auto known = [&arinc](unsigned version) {
        return powerUpEventually([&] {
            std::uint16_t v = 0;
            return arinc->getVersion(v) && v == version;
        });
    };
    arinc->attachReader(&port);
    ASSERT_TRUE(arinc->isReaderBound());
    EXPECT_TRUE(linesWith(L"ARINC").empty());  // no version yet
    report(18);
    ASSERT_TRUE(known(18));
    EXPECT_EQ(linesWith(L"ARINC"), (std::vector<std::wstring>{L"ARINC software version: 18 -- UPDATE RECOMMENDED"}));
    report(19);
    ASSERT_TRUE(known(19));
    EXPECT_TRUE(linesWith(L"ARINC").empty());
    report(1);
    ASSERT_TRUE(known(1));
    EXPECT_EQ(linesWith(L"ARINC"), (std::vector<std::wstring>{L"ARINC software version: 1 -- UPDATE RECOMMENDED"}));
    // The port unbound: the version it reported stays known, the line goes.
    arinc->detachReader();
    std::uint16_t v = 0;
    EXPECT_TRUE(arinc->getVersion(v));
    EXPECT_TRUE(linesWith(L"ARINC").empty());
    gArinc.store(saved);
}
