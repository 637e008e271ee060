// sim: runs a simulated device on a serial line, for a display started with a pseudo-terminal
// port (--host-com1=pty writes the path of its other side to <root>/host/COM1.pty).
//
//   sim ahrs PATH [--version=MAJOR.MINOR] [--rate=PACKETS_PER_SECOND] [--time-scale=X]
//                 [--start=SECONDS] [--seconds=RUN_TIME]
//
//   sim autopilot PATH [--seconds=RUN_TIME]
//
// PATH is the line's device (/dev/pts/N). The AHRS flies the scripted flight from its start (or
// from --start seconds into it) until --seconds have passed (0: until killed). The autopilot
// listens: it prints every sentence or block it decodes, and why it refused a bad one.

#include "sim/ahrs_sim.h"
#include "sim/autopilot_sim.h"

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
                 "       sim autopilot PATH [--seconds=T]\n");
    return 2;
}

bool option(const std::string& arg, const char* name, std::string& value)
{
    const std::string prefix = std::string("--") + name + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

int runAutopilot(const std::string& path, int argc, char** argv)
{
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        std::string v;
        if (!option(argv[i], "seconds", v)) return usage();
        seconds = std::strtod(v.c_str(), nullptr);
    }
    host::HostOptions options = host::options();
    options.com[0] = "tty:" + path;
    host::setOptions(options);
    auto line = host::SerialDevice::open(L"COM1:");
    if (!line) {
        std::fprintf(stderr, "sim: cannot open %s\n", path.c_str());
        return 1;
    }
    std::printf("sim: autopilot on %s\n", path.c_str());
    std::fflush(stdout);
    sim::AutopilotSimConfig config;
    config.print = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    sim::AutopilotSim autopilot(sim::deviceLink(std::move(line)), config);
    const host::Tick start = host::tick();
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) host::sleep(200);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string device = argv[1];
    const std::string path = argv[2];
    if (device == "autopilot") return runAutopilot(path, argc, argv);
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
