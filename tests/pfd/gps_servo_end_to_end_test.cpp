// test-label: threads
// The GPS and the servos bound through the port router's driver table (codes 3 and 43) to
// in-process lines with the simulators at the far ends, the servo directions loaded through their
// set-up items as Settings.dat loads them: the position follows the simulated flight, and the
// pilot's clicks on the servos' engage buttons engage roll and pitch; then a software file loaded
// for the pitch servo goes to its boot loader.

#include "base/geo/own_position.h"
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "pfd/servo_link.h"
#include "pfd/servo_link_upgrade_file.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/item_list.h"
#include "settings/setup_build_context.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"
#include "sim/gps_sim.h"
#include "sim/servo_sim.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

bool waitFor(const std::function<bool()>& condition, std::uint32_t limitMs)
{
    for (std::uint32_t t = 0; t < limitMs; t += 50) {
        if (condition()) return true;
        host::sleep(50);
    }
    return condition();
}

TEST(GpsServoEndToEnd, PositionFollowsTheFlightAndTheButtonsEngage)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    o.com[2] = "virtual";
    host::setOptions(o);
    gPositionSource = 0;
    initGps();
    gServoLink.store(new ServoLink);
    {
        // The directions as the settings store hands the Settings.dat lines to the items.
        SetupBuildContext context;
        ItemList* list = new ItemList(true);
        context.lists[29] = list;
        context.keepList(list);
        buildServoDirectionItems(context);
        list->at(0)->parseValue("2");  // 975 roll: Reverse
        list->at(1)->parseValue("1");  // 976 pitch: Forward
    }
    ASSERT_EQ(gServoDirection[3].load(), 2);
    ASSERT_EQ(gServoDirection[2].load(), 1);
    {
        sim::GpsSimConfig gpsConfig;
        gpsConfig.fixPeriodMs = 200;
        gpsConfig.timeScale = 10.0;
        gpsConfig.startSeconds = 120.0;
        sim::GpsSim gps(sim::endpointLink(host::serialFarEnd(L"COM1:")), gpsConfig);
        sim::ServoSim servos(sim::endpointLink(host::serialFarEnd(L"COM3:")));
        InternalSerialPort gpsPort(L"COM1:");
        InternalSerialPort servoPort(L"COM3:");
        SerialDeviceDrivers& drivers = serialDeviceDrivers();
        drivers.attachInput(3, &gpsPort);
        drivers.attachInput(43, &servoPort);
        drivers.attachOutput(43, &servoPort);
        // Detached before the ports go, also when an assertion ends the test early.
        struct Detach {
            SerialDeviceDrivers& d;
            ~Detach()
            {
                d.detachOutput(43);
                d.detachInput(43);
                d.detachInput(3);
            }
        } detach{drivers};
        ASSERT_TRUE(gServoLink.load()->isPresent());

        // The position: valid, and moving with the flight.
        ASSERT_TRUE(waitFor([] { return gpsNavSnapshot().valid; }, 60000));
        const float lat0 = gOwnLat.load();
        const float lon0 = gOwnLon.load();
        ASSERT_TRUE(waitFor([&] { return std::fabs(gOwnLat.load() - lat0) + std::fabs(gOwnLon.load() - lon0) > 0.0005; },
                            60000));
        // The simulator runs ten times faster than the clock: the position read is the one of a fix
        // a moment old, so it is compared until it has caught up, not at one instant.
        sim::FlightState s{};
        EXPECT_TRUE(waitFor(
            [&] {
                s = gps.lastFlightState();
                return std::fabs(gOwnLat.load() - s.latitudeDeg) < 0.02 && std::fabs(gOwnLon.load() - s.longitudeDeg) < 0.02;
            },
            60000))
            << gOwnLat.load() << " " << gOwnLon.load() << " against " << s.latitudeDeg << " " << s.longitudeDeg;

        // The servos answer, then a click on each engage button engages its axis.
        ServoLink* link = gServoLink.load();
        ASSERT_TRUE(
            waitFor([link] { return link->version(kServoRoll) == 8 && link->version(kServoPitch) == 8; }, 60000));
        for (int servo : {kServoRoll, kServoPitch}) {
            servos.setButton(servo, true);
            ASSERT_TRUE(waitFor([servo] { return gServoLink.load()->isEngaged(servo); }, 60000)) << servo;
            servos.setButton(servo, false);
            ASSERT_TRUE(waitFor([&servos, servo] { return servos.engaged(servo); }, 60000)) << servo;
        }
        // A dozen more status replies from each (ten that do not report engaged would release it):
        // both stay engaged.
        const int rollQueries = servos.queriesReceived(kServoRoll), pitchQueries = servos.queriesReceived(kServoPitch);
        ASSERT_TRUE(waitFor(
            [&] {
                return servos.queriesReceived(kServoRoll) >= rollQueries + 12 &&
                       servos.queriesReceived(kServoPitch) >= pitchQueries + 12;
            },
            60000));
        EXPECT_TRUE(gServoLink.load()->isEngaged(kServoRoll));
        EXPECT_TRUE(gServoLink.load()->isEngaged(kServoPitch));
        updateAutopilotEngageState(gServoLink.load());
        EXPECT_EQ(gAutopilotEngaged.load(), 3);
        EXPECT_EQ(gAutopilotEngageState.load(), 1) << "engaged by a servo button";

        // A software file for the pitch servo: the link thread uploads it on the servo's next status
        // byte, disengaging it first.
        {
            std::vector<std::uint8_t> raw(2048);
            for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 13 + 1);
            uLongf packed = compressBound(static_cast<uLong>(raw.size()));
            std::vector<std::uint8_t> stream(packed);
            ASSERT_EQ(compress(stream.data(), &packed, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
            std::string file = "ZUVSERVOUPGRADE";
            file += std::string("\x01\x00\x00\x00", 4);
            const std::uint32_t header[3] = {2048, 4096, static_cast<std::uint32_t>(packed)};
            file += std::string("\x01\x01\x09", 3);
            file.append(reinterpret_cast<const char*>(header), sizeof header);  // little-endian host
            file.append(reinterpret_cast<const char*>(stream.data()), packed);
            ServoFirmwareImage* images = nullptr;
            ASSERT_TRUE(parseServoUpgradeFile(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &images,
                                              false));
            link->setFirmwareImages(kServoPitch, images);
            ASSERT_TRUE(waitFor([link] { return link->uploadState(kServoPitch) == kServoUploadDone; }, 60000))
                << link->uploadState(kServoPitch);
            EXPECT_FALSE(link->isEngaged(kServoPitch));
            EXPECT_EQ(link->disengageReason(kServoPitch), kDisengageBootload);
            EXPECT_EQ(servos.blocksReceived(kServoPitch), 32);
            const std::vector<std::uint8_t> image = servos.receivedImage(kServoPitch);
            ASSERT_EQ(image.size(), 4096u);
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), image.begin() + 2048));
            EXPECT_TRUE(waitFor([link] { return link->version(kServoPitch) == 8; }, 60000)) << "asked for again";
        }

        drivers.detachOutput(43);
        drivers.detachInput(43);
        drivers.detachInput(3);
        EXPECT_FALSE(gServoLink.load()->isPresent());
    }
    delete gServoLink.exchange(nullptr);
    shutdownGps();
    for (auto& d : gServoDirection) d = 0;
    host::setOptions(saved);
}

}  // namespace
