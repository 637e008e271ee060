/*
 * runOutputReceiver parses the arguments after PATH, lends host port COM1 to the line and passes
 * its device link to runReceiver. runReceiver builds the chosen simulator, sends each record its
 * log decodes to the printRecord overload for that record's type, and waits out the run time.
 * Every overload prints one line and flushes standard output.
 */
#pragma once
// The sim tool's modes for the receivers of the display's air-data outputs: each opens the line,
// runs its simulator and prints every record it decodes on standard output.
#include "sim/fuel_air_sim.h"
#include "sim/transponder_sim.h"
#include "sim/vspeed_sim.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

inline bool isOutputReceiver(const std::string& device)
{
    return device == "transponder" || device == "fuelair" || device == "vspeed";
}

inline void printRecord(const sim::TransponderReading& r)
{
    // The reading's kind indexes this table, so kind 0 prints "?" and kinds 1 to 3 print their
    // record names.
    static const char* const kinds[] = {"?", "ALT", "#AL", "$MGL"};
    std::printf("%s %s altitude %d", kinds[static_cast<int>(r.kind)], r.valid ? "ok " : "BAD", r.altitude);
    if (r.hasTemperature) std::printf(" temperature %d", r.temperature);
    std::printf("\n");
    std::fflush(stdout);
}

inline void printRecord(const sim::FuelAirBlock& b)
{
    std::printf("%c %s", b.format, b.valid ? "ok " : "BAD");
    // Format 'D' blocks carry numbered fields, printed from 1. Other formats print their lines by
    // letter in lineOrder's order, then the checksum received against the one computed.
    if (b.format == 'D') {
        for (std::size_t i = 0; i < b.fields.size(); ++i) std::printf(" %zu=%s", i + 1, b.fields[i].c_str());
    } else {
        for (char letter : b.lineOrder) std::printf(" %c=%s", letter, b.lines.at(letter).c_str());
        std::printf(" sum %d/%d", b.checksum, b.computedSum);
    }
    std::printf("\n");
    std::fflush(stdout);
}

inline void printRecord(const sim::VSpeedRecord& r)
{
    std::printf("%s %02d:%02d:%02d+%02d/64 airspeed %d dm/s altitude %d m vs %d fpm load %d aoa %d toggle %u\n",
                r.valid ? "ok " : "BAD", r.hour, r.minute, r.second, r.sixtyFourths, r.airspeedDecimetres,
                r.altitudeMetres, r.verticalSpeed, r.loadFactor, r.aoa, r.toggle);
    std::fflush(stdout);
}

template <class Sim>
int runReceiver(std::unique_ptr<sim::SimLink> link, double seconds)
{
    Sim receiver(std::move(link));
    receiver.log().setListener([](const auto& record) { printRecord(record); });
    const host::Tick start = host::tick();
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) host::sleep(200);
    receiver.log().setListener(nullptr);
    return 0;
}

inline int runOutputReceiver(const std::string& device, const std::string& path, int argc, char** argv)
{
    double seconds = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every argument must be --seconds=T, and 10 is that prefix's length; when it is given
        // more than once, the last one wins.
        if (arg.rfind("--seconds=", 0) != 0) {
            std::fprintf(stderr, "usage: sim %s PATH [--seconds=T]\n", device.c_str());
            return 2;
        }
        seconds = std::strtod(arg.c_str() + 10, nullptr);
    }
    host::HostOptions options = host::options();
    // The host layer opens serial lines by port name, so COM1 is pointed at the path.
    options.com[0] = "tty:" + path;
    host::setOptions(options);
    auto line = host::SerialDevice::open(L"COM1:");
    if (!line) {
        std::fprintf(stderr, "sim: cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("sim: %s on %s\n", device.c_str(), path.c_str());
    std::fflush(stdout);
    auto link = sim::deviceLink(std::move(line));
    if (device == "transponder") return runReceiver<sim::TransponderSim>(std::move(link), seconds);
    if (device == "fuelair") return runReceiver<sim::FuelAirSim>(std::move(link), seconds);
    // Any device other than the two above gets the vertical-speed receiver, so callers check
    // isOutputReceiver first.
    return runReceiver<sim::VSpeedSim>(std::move(link), seconds);
}
