// sim: runs a simulated device on a serial line, for a display started with a pseudo-terminal
// port (--host-com1=pty writes the path of its other side to <root>/host/COM1.pty).
//
//   sim ahrs PATH [--version=MAJOR.MINOR] [--rate=PACKETS_PER_SECOND] [--time-scale=X]
//                 [--start=SECONDS] [--seconds=RUN_TIME]
//
//   sim arinc PATH [--loop-back] [--invalid-version] [--aux=ahrs] [--navigator] [--seconds=RUN_TIME]
//
// PATH is the line's device (/dev/pts/N). The AHRS flies the scripted flight from its start (or
// from --start seconds into it) until --seconds have passed (0: until killed). "arinc" is the
// ARINC 429 module: it answers version requests (with an invalid report when asked), logs what
// the display sends, returns transmitted words on both receivers with --loop-back, and with
// --aux=ahrs carries a simulated AHRS on its auxiliary port; --navigator puts the scripted GPS
// navigator and VOR/ILS receiver on its receivers.

#include "sim/ahrs_sim.h"
#include "sim/arinc_module_sim.h"
#include "sim/arinc_navigator_sim.h"
#include "sim/sim_link_pair.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: sim ahrs|ahrs2 PATH [--version=M.mm] [--rate=N] [--time-scale=X] [--start=S] "
                 "[--seconds=T]\n"
                 "       sim arinc PATH [--loop-back] [--invalid-version] [--aux=ahrs] [--navigator] [--seconds=T]\n");
    return 2;
}

bool option(const std::string& arg, const char* name, std::string& value)
{
    const std::string prefix = std::string("--") + name + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

std::unique_ptr<host::SerialDevice> openLine(const std::string& path)
{
    // The host layer opens serial lines by port name: lend COM1 to the path.
    host::HostOptions options = host::options();
    options.com[0] = "tty:" + path;
    host::setOptions(options);
    auto line = host::SerialDevice::open(L"COM1:");
    if (!line) std::fprintf(stderr, "sim: cannot open %s\n", path.c_str());
    return line;
}

void runFor(double seconds)
{
    const host::Tick start = host::tick();
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) host::sleep(200);
}

int runArinc(const std::string& path, int argc, char** argv)
{
    sim::ArincModuleSimConfig config;
    bool auxAhrs = false;
    bool navigator = false;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (arg == "--loop-back") {
            config.loopBack = true;
        } else if (arg == "--invalid-version") {
            config.version = 0;
        } else if (arg == "--navigator") {
            navigator = true;
        } else if (option(arg, "aux", v) && v == "ahrs") {
            auxAhrs = true;
        } else if (option(arg, "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else {
            return usage();
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: arinc on %s\n", path.c_str());
    std::fflush(stdout);
    std::unique_ptr<sim::SimLink> moduleSide;
    std::unique_ptr<sim::AhrsSim> ahrs;
    if (auxAhrs) {
        auto [a, b] = sim::simLinkPair();
        moduleSide = std::move(a);
        ahrs = std::make_unique<sim::AhrsSim>(std::move(b));
    }
    sim::ArincModuleSim module(sim::deviceLink(std::move(line)), config, std::move(moduleSide));
    std::unique_ptr<sim::ArincNavigatorSim> scripted;
    if (navigator) scripted = std::make_unique<sim::ArincNavigatorSim>(module);
    runFor(seconds);
    scripted.reset();
    const sim::ArincModuleSimLog log = module.log();
    std::printf("sim: %zu words transmitted, %u version requests, %zu configurations\n", log.transmittedWords.size(),
                log.versionRequests, log.configurationFlags.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string device = argv[1];
    const std::string path = argv[2];
    if (device == "arinc") return runArinc(path, argc, argv);
    if (device != "ahrs" && device != "ahrs2") return usage();

    sim::AhrsSimConfig config;
    if (device == "ahrs2") {
        config.unitIdentification = 0x2A18;
        config.magnetometerIdentification = 0x0B56;
        config.headingBiasDeg = 1.5;
    }
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (option(arg, "version", v)) {
            unsigned major = 0, minor = 0;
            if (std::sscanf(v.c_str(), "%u.%u", &major, &minor) != 2 || major > 255 || minor > 255) return usage();
            config.versionMajor = static_cast<std::uint8_t>(major);
            config.versionMinor = static_cast<std::uint8_t>(minor);
        } else if (option(arg, "rate", v)) {
            config.packetsPerSecond = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            if (config.packetsPerSecond == 0 || config.packetsPerSecond > 200) return usage();
        } else if (option(arg, "time-scale", v)) {
            config.timeScale = std::strtod(v.c_str(), nullptr);
        } else if (option(arg, "start", v)) {
            config.startSeconds = std::strtod(v.c_str(), nullptr);
        } else if (option(arg, "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else {
            return usage();
        }
    }

    // The host layer opens serial lines by port name: lend COM1 to the path.
    host::HostOptions options = host::options();
    options.com[0] = "tty:" + path;
    host::setOptions(options);
    auto line = host::SerialDevice::open(L"COM1:");
    if (!line) {
        std::fprintf(stderr, "sim: cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("sim: %s on %s\n", device.c_str(), path.c_str());
    std::fflush(stdout);
    sim::AhrsSim ahrs(sim::deviceLink(std::move(line)), config);
    const host::Tick start = host::tick();
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) host::sleep(200);
    return 0;
}
