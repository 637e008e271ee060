// test-label: threads
// The altitude encoder end to end: the simulated AHRS on device code 1 and altitude encoder #1 on
// code 14 (Magellan format), both bound through the router's driver table to in-process lines,
// with the simulated transponder at the encoder's far end and the simulated co-processor on the
// multiplexer link. The transponder reads the AHRS pressure altitude, and the co-processor's 'D'
// bytes carry the Gray code of the same 100-ft row.
#include "base/frame_flags.h"
#include "io/alt_enc_writer.h"
#include "io/internal_serial_port.h"
#include "io/peripheral_drivers.h"
#include "io/pic_controller.h"
#include "io/serial_device_drivers.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sim/ahrs_sim.h"
#include "sim/transponder_sim.h"

#include "host/options.h"
#include "host/serial.h"

#include "support/coprocessor_link_support.h"
#include "support/gillham_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Kind = sim::TransponderReading::Kind;

// The 100-ft row nearest to an altitude (a half goes up), as an encoder that starts afresh picks it.
int nearestRow(int altitude) { return static_cast<int>(std::floor((altitude + 50) / 100.0)) * 100; }

TEST(AltitudeEncoderEndToEnd, TransponderAndGrayLinesCarryTheAhrsPressureAltitude)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    o.com[2] = "virtual";
    host::setOptions(o);
    gAltEncSerialFormat[0] = 3;
    gAhrsSource = 0;
    gAhrsData.publish(AhrsData{});
    gPicDiscreteBlock.clear();
    {
        CoprocessorLink link;  // "COM2:" with the multiplexer and the simulated co-processor
        createPicController();
        gPicController.load()->attachReader(&link.channel(6));
        gPicController.load()->attachWriter(&link.channel(6));
        struct PicBound {
            ~PicBound() { destroyPicController(); }  // before the link's channels go
        } picBound;
        createAhrsUnits();
        createAltEncOutputs();

        sim::AhrsSimConfig ahrsConfig;
        ahrsConfig.packetsPerSecond = 20;
        ahrsConfig.alignSeconds = 0.2;
        ahrsConfig.startSeconds = 450;  // level cruise
        sim::AhrsSim ahrs(sim::endpointLink(host::serialFarEnd(L"COM1:")), ahrsConfig);
        sim::TransponderSim transponder(sim::endpointLink(host::serialFarEnd(L"COM3:")));
        InternalSerialPort ahrsPort(L"COM1:");
        InternalSerialPort encoderPort(L"COM3:");
        SerialDeviceDrivers& drivers = serialDeviceDrivers();
        drivers.attachInput(1, &ahrsPort);
        drivers.attachOutput(14, &encoderPort);
        struct Detach {
            SerialDeviceDrivers& d;
            ~Detach()
            {
                d.detachOutput(14);
                d.detachInput(1);
            }
        } detach{drivers};
        ASSERT_TRUE(gAltEncWriters[0].load()->hasWritePort());
        gAhrsCurrent = 1;  // as the frame sets it while attitude packets arrive

        // Well-formed Magellan sentences with a real altitude.
        auto good = [](const sim::TransponderReading& r) {
            return r.valid && r.kind == Kind::Magellan && r.altitude > -9000;
        };
        ASSERT_TRUE(transponder.log().waitUntil(
            [&](const std::vector<sim::TransponderReading>& all) {
                int n = 0;
                for (const auto& r : all) n += good(r) ? 1 : 0;
                return n >= 3;
            },
            60000));
        sim::TransponderReading last;
        for (const auto& r : transponder.log().records()) {
            EXPECT_TRUE(r.valid || r.altitude <= -9980) << r.text;
            if (good(r)) last = r;
        }
        const int pressureAltitude = gAhrsData.snapshot().pressureAltitude;
        EXPECT_NEAR(last.altitude, pressureAltitude, 30);
        EXPECT_NEAR(last.altitude, ahrs.lastFlightState().altitudeFt, 30);
        const double oatC = (ahrs.lastFlightState().outsideAirTempF - 32) * 5 / 9;
        EXPECT_NEAR(last.temperature, oatC, 1.5);

        // The 'D' command of the "PIC" thread carries the Gray code of the same row.
        int grayAltitude = -99999;
        ASSERT_TRUE(link.coprocessor->waitUntil(
            [&](const sim::CoprocessorRecord& r) {
                if (r.discrete.empty()) return false;
                const auto& bytes = r.discrete.back();
                return decodeGillhamLines(gillhamLinesOfDiscreteBytes(bytes[0], bytes[1]), grayAltitude);
            },
            60000));
        EXPECT_EQ(grayAltitude, nearestRow(last.altitude));

        // The AHRS stops: the frame's one signal gives one no-data sentence and clears the lines.
        drivers.detachInput(1);
        gAhrsCurrent = 0;
        const std::size_t before = transponder.log().size();
        signalAltEncOutputs();
        ASSERT_TRUE(transponder.log().waitUntil(
            [&](const std::vector<sim::TransponderReading>& all) {
                return all.size() > before && all.back().altitude == -9980;
            },
            60000));
        EXPECT_TRUE(link.coprocessor->waitUntil(
            [](const sim::CoprocessorRecord& r) {
                return !r.discrete.empty() && (r.discrete.back()[0] & 0x39) == 0 && (r.discrete.back()[1] & 0x3F) == 0;
            },
            60000));
    }
    destroyAltEncOutputs();
    destroyAhrsUnits();
    gAhrsData.publish(AhrsData{});
    gPicDiscreteBlock.clear();
    gAltEncSerialFormat[0] = 1;
    host::setOptions(saved);
}

}  // namespace
