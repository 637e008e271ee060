#pragma once
// The sim tool's power-unit modes:
//
//   sim vp200 PATH [--period=MS] [--bad-checksums=EVERY_N] [--seconds=RUN_TIME]
//   sim vpx PATH [--period=MS] [--silent] [--boot-fault=identity|corrupt] [--seconds=RUN_TIME]
//
// "vp200" sends the status text block every --period ms (1000), every Nth with a wrong CS.
// "vpx" answers the display's configuration download, sends its status blocks every --period ms,
// prints every air-data frame and command it decodes, and runs its boot loader when asked (with
// a wrong identification or a changed byte on read back when asked); --silent answers nothing.
#include "sim/vpower_sim.h"

#include "host/serial.h"
#include "host/time.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

inline int runVPowerMode(const std::string& device, std::unique_ptr<host::SerialDevice> (*openLine)(const std::string&),
                         const std::string& path, int argc, char** argv)
{
    sim::VPowerSimConfig config;
    config.protocol = device == "vp200" ? sim::VPowerSimProtocol::vp200 : sim::VPowerSimProtocol::vpx;
    double seconds = 0;
    unsigned long badEvery = 0;
    bool silent = false;
    sim::VpxBootFault fault = sim::VpxBootFault::none;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name, std::string& v) {
            const std::string prefix = std::string("--") + name + "=";
            if (arg.rfind(prefix, 0) != 0) return false;
            v = arg.substr(prefix.size());
            return true;
        };
        std::string v;
        if (value("period", v)) {
            config.periodMs = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (value("bad-checksums", v)) {
            badEvery = std::strtoul(v.c_str(), nullptr, 10);
        } else if (value("seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else if (arg == "--silent") {
            silent = true;
        } else if (value("boot-fault", v) && (v == "identity" || v == "corrupt")) {
            fault = v == "identity" ? sim::VpxBootFault::wrongIdentity : sim::VpxBootFault::corruptRead;
        } else {
            std::fprintf(stderr, "usage: sim vp200|vpx PATH [--period=MS] [--bad-checksums=N] [--silent] "
                                 "[--boot-fault=identity|corrupt] [--seconds=T]\n");
            return 2;
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: %s on %s\n", device.c_str(), path.c_str());
    std::fflush(stdout);
    sim::VPowerSim unit(sim::deviceLink(std::move(line)), config);
    unit.setSilent(silent);
    unit.setBootFault(fault, 0);
    unit.airData().setListener([](const sim::VpxSimAirData& a) {
        std::printf("air data: IAS %u GS %u ALT %d FP %d RPM %u flags 0x%02X\n", a.airspeed, a.groundSpeed,
                    a.altitude, a.fuelPressure, a.rpm, a.flags);
        std::fflush(stdout);
    });
    unit.commands().setListener([](const sim::VpxSimCommand& c) {
        std::printf("command 0x%02X/0x%02X:", c.cls, c.id);
        for (std::uint8_t b : c.payload) std::printf(" %02X", b);
        std::printf("\n");
        std::fflush(stdout);
    });
    const host::Tick start = host::tick();
    std::uint32_t lastBroken = 0;
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) {
        host::sleep(100);
        if (badEvery > 0 && unit.blocksSent() - lastBroken >= badEvery) {
            unit.breakNextChecksum();
            lastBroken = unit.blocksSent();
        }
    }
    std::printf("sim: %zu frames received, %u bad, %zu pages programmed\n", unit.frames().size(), unit.badFrames(),
                unit.bootPages().size());
    return 0;
}
