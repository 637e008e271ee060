#pragma once
// AHRS units against simulated AHRS on in-process lines: a temporary unit root with every COM port
// unbound and the units created; startAhrsSim binds unit k (COM1 for unit 0, COM3 for unit 1) to a
// simulator of its own.

#include "io/internal_serial_port.h"
#include "sensors/ahrs_units.h"
#include "sim/ahrs_sim.h"

#include "host/options.h"
#include "host/serial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

class AhrsSimLinesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (std::filesystem::temp_directory_path() / "ahrs_sim_XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root_ = t;
        std::filesystem::create_directories(root_ + "/host");
        options_.unitRoot = root_;
        options_.com[0] = options_.com[1] = options_.com[2] = "none";
        host::setOptions(options_);
        createAhrsUnits();
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        for (auto& p : ports_) p.reset();
        host::registerSimulatedDevice(deviceName(0), nullptr);
        host::registerSimulatedDevice(deviceName(1), nullptr);
        host::setOptions(host::HostOptions{});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Unit k on a line to a simulator with this configuration; the simulator, null when the line
    // did not open.
    sim::AhrsSim* startAhrsSim(int k, sim::AhrsSimConfig config)
    {
        const std::string name = deviceName(k);
        sims_[k] = nullptr;
        host::registerSimulatedDevice(name, [this, k, config](std::shared_ptr<host::SerialEndpoint> end) {
            struct Device : host::SimulatedDevice {
                Device(std::shared_ptr<host::SerialEndpoint> e, sim::AhrsSimConfig c) : sim(sim::endpointLink(std::move(e)), c) {}
                sim::AhrsSim sim;
            };
            auto d = std::make_unique<Device>(std::move(end), config);
            sims_[k] = &d->sim;
            return d;
        });
        options_.com[k == 0 ? 0 : 2] = "sim:" + name;
        host::setOptions(options_);
        ports_[k] = std::make_unique<InternalSerialPort>(k == 0 ? L"COM1:" : L"COM3:");
        EXPECT_TRUE(bindAhrsInputCode(k == 0 ? 1 : 33, ports_[k].get()));
        EXPECT_TRUE(bindAhrsOutputCode(k == 0 ? 6 : 33, ports_[k].get()));
        return sims_[k].load();
    }

    // A simulator sending 50 packets a second, aligned, 450 s after its start.
    static sim::AhrsSimConfig baseConfig()
    {
        sim::AhrsSimConfig c;
        c.packetsPerSecond = 50;
        c.alignSeconds = 0.0;
        c.startSeconds = 450;
        return c;
    }

    std::string root_;
    host::HostOptions options_;
    std::unique_ptr<InternalSerialPort> ports_[2];
    std::atomic<sim::AhrsSim*> sims_[2] = {nullptr, nullptr};

private:
    static std::string deviceName(int k) { return "ahrs-sim" + std::to_string(k); }
};
