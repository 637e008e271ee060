// sim: runs a simulated device on a serial line, for a display started with a pseudo-terminal
// port (--host-com1=pty writes the path of its other side to <root>/host/COM1.pty).
//
//   sim ahrs PATH [--version=MAJOR.MINOR] [--rate=PACKETS_PER_SECOND] [--time-scale=X]
//                 [--start=SECONDS] [--seconds=RUN_TIME]
//
//   sim sl30|sl40 PATH [--bad-checksums=EVERY_N] [--start=SECONDS] [--seconds=RUN_TIME]
//
//   sim arinc PATH [--loop-back] [--invalid-version] [--aux=ahrs] [--navigator] [--boot-loader]
//                  [--seconds=RUN_TIME]
//
//   sim analog PATH [--period=MS] [--noise=N] [--bad-checksums] [--garbage=N] [--seconds=RUN_TIME]
//
//   sim autopilot PATH [--seconds=RUN_TIME]
//
//   sim codetector PATH [--ppm=N] [--units=0|1|2] [--split] [--period=MS] [--seconds=RUN_TIME]
//   sim engine-monitor PATH [--model=0|1|2] [--v56] [--temp=0..4] [--fuel=0|1|2] [--baro=0|1]
//                           [--period=MS] [--start=S] [--fault=NAME]... [--seconds=RUN_TIME]
//   sim vp200|vpx PATH [--period=MS] [--bad-checksums=N] [--silent] [--boot-fault=identity|corrupt]
//                      [--seconds=RUN_TIME]     (see sim/tool/vpower_mode.h)
//
// PATH is the line's device (/dev/pts/N). The AHRS flies the scripted flight from its start (or
// from --start seconds into it) until --seconds have passed (0: until killed). "arinc" is the
// ARINC 429 module: it answers version requests (with an invalid report when asked), logs what
// the display sends, returns transmitted words on both receivers with --loop-back, and with
// --aux=ahrs carries a simulated AHRS on its auxiliary port; --navigator puts the scripted GPS
// navigator and VOR/ILS receiver on its receivers; --boot-loader answers the command "load" with
// its boot loader, which takes the display's firmware image line by line. "analog" is the co-processor on the display's
// "COM2:" line with the analog input board sending its scripted frames on multiplexed channel 5
// every --period ms, with the faults asked for.
//
//   sim transponder|fuelair|vspeed PATH [--seconds=RUN_TIME]
//
// "codetector" is the carbon-monoxide detector reporting --ppm with --units pulse-oximeter units,
// each sentence in two writes with --split; it prints every command the display sends.
//   sim aviation-gps PATH [--self-test] [--warning] [--no-position] [--malformed] [--line-feeds]
//                         [--time-scale=X] [--start=SECONDS] [--seconds=RUN_TIME]
//
// "aviation-gps" is a panel navigator sending one aviation-format block a second from the
// scripted flight with a short route, and the faults asked for.
//
//   sim gdl90|gtx330|zaon|satwx|wx500 PATH [--start=SECONDS] [--seconds=RUN_TIME]
//
// "gdl90" is an ADS-B receiver on the GDL 90 interface, "gtx330" a GTX 330's traffic output and
// "zaon" a Zaon PCAS XRX detector, all reporting the scripted traffic scene around the scripted
// flight once a second. "satwx" is a satellite weather receiver sending its version, radio
// status, inventory, winds aloft around the flight and its TFR set once a second. "wx500" is a
// WX-500 lightning detector reporting its status, the heading it is sent and the strikes of a storm
// cell ahead of the flight once a second, and obeying mode, antenna and data page commands.
//
//   sim ublox PATH [--port=N] [--pgrmt] [--nak] [--late-acks] [--wrong-acks] [--bad-checksums]
//                  [--split] [--time-scale=X] [--start=SECONDS] [--seconds=RUN_TIME]
//
// "ublox" is a u-blox receiver on the scripted flight, starting with NMEA sentences at 1 Hz; it
// answers the display's configuration and prints every UBX frame it received when it ends.
//
//   sim relay PATH1 PATH2 [PATH3 ...] [--log=FILE] [--phantom=N] [--phantom-hop=H] [--control=FILE]
//             [--print] [--seconds=RUN_TIME]
//
// "relay" joins the display-unit link lines of two or more displays in a ring, logs every frame
// and takes fault commands on standard input or a control file (sim/tool/relay_mode.h).
//
// The receivers of the display's air-data outputs print every decoded record on standard output.
// The autopilot listens: it prints every sentence or block it decodes, and why it refused a bad one.

#include "sim/ahrs_sim.h"
#include "sim/analog_board_sim.h"
#include "sim/aviation_gps_sim.h"
#include "sim/gdl90_sim.h"
#include "sim/sat_weather_sim.h"
#include "sim/gtx330_sim.h"
#include "sim/wx500_sim.h"
#include "sim/zaon_sim.h"
#include "sim/arinc_module_sim.h"
#include "sim/co_detector_sim.h"
#include "sim/coprocessor_sim.h"
#include "sim/engine_monitor_sim.h"
#include "sim/radio_sim.h"
#include "sim/arinc_navigator_sim.h"
#include "sim/autopilot_sim.h"
#include "sim/sim_link_pair.h"
#include "sim/ublox_sim.h"
#include "sim/tool/output_receivers.h"
#include "sim/tool/relay_mode.h"
#include "sim/tool/vpower_mode.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: sim ahrs|ahrs2 PATH [--version=M.mm] [--rate=N] [--time-scale=X] [--start=S] "
                 "[--seconds=T]\n"
                 "       sim arinc PATH [--loop-back] [--invalid-version] [--aux=ahrs] [--navigator] [--boot-loader]\n"
                 "                      [--seconds=T]\n"
                 "       sim sl30|sl40 PATH [--bad-checksums=N] [--start=S] [--seconds=T]\n"
                 "       sim analog PATH [--period=MS] [--noise=N] [--bad-checksums] [--garbage=N] [--seconds=T]\n"
                 "       sim transponder|fuelair|vspeed PATH [--seconds=T]\n"
                 "       sim autopilot PATH [--seconds=T]\n"
                 "       sim codetector PATH [--ppm=N] [--units=0|1|2] [--split] [--period=MS] [--seconds=T]\n"
                 "       sim engine-monitor PATH [--model=0|1|2] [--v56] [--temp=0..4] [--fuel=0|1|2] [--baro=0|1]\n"
                 "                      [--period=MS] [--start=S] [--fault=bad-check|garbage|sync-inside|chunks|silent|\n"
                 "                      stop|remaining-0|remaining-65500|low-byte|oil-hot]... [--seconds=T]\n"
                 "       sim vp200|vpx PATH [--period=MS] [--bad-checksums=N] [--silent] [--boot-fault=identity|corrupt] "
                 "[--seconds=T]\n"
                 "       sim aviation-gps PATH [--self-test] [--warning] [--no-position] [--malformed] [--line-feeds]\n"
                 "                        [--time-scale=X] [--start=S] [--seconds=T]\n"
                 "       sim gdl90|gtx330|zaon|satwx|wx500 PATH [--start=SECONDS] [--seconds=RUN_TIME]\n"
                 "       sim ublox PATH [--port=N] [--pgrmt] [--nak] [--late-acks] [--wrong-acks] [--bad-checksums]\n"
                 "                      [--split] [--time-scale=X] [--start=S] [--seconds=T]\n"
                 "       sim relay PATH1 PATH2 [PATH...] [--log=FILE] [--phantom=N] [--phantom-hop=H] [--control=FILE]\n"
                 "                 [--print] [--seconds=T]   (commands on stdin: see sim/link_relay.h)\n");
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

// A radio on the line; with --bad-checksums=N every Nth report carries a wrong checksum. An SL30's
// radials are those of the stations it is tuned to, seen from the scripted flight from --start
// seconds on. What the display sends is printed as it arrives.
int runRadio(const std::string& device, const std::string& path, int argc, char** argv)
{
    double seconds = 0;
    double startSeconds = 0;
    unsigned long badEvery = 0;
    for (int i = 3; i < argc; ++i) {
        std::string v;
        if (option(argv[i], "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else if (option(argv[i], "start", v)) {
            startSeconds = std::strtod(v.c_str(), nullptr);
        } else if (option(argv[i], "bad-checksums", v)) {
            badEvery = std::strtoul(v.c_str(), nullptr, 10);
        } else {
            return usage();
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: %s on %s\n", device.c_str(), path.c_str());
    std::fflush(stdout);
    sim::RadioSim radio(sim::deviceLink(std::move(line)),
                        sim::RadioSimConfig{.sl40 = device == "sl40", .stationRadials = true, .startSeconds = startSeconds});
    const host::Tick start = host::tick();
    std::size_t printed = 0;
    std::uint32_t lastBroken = 0;
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) {
        host::sleep(200);
        if (badEvery > 0 && radio.sentencesSent() - lastBroken >= badEvery) {
            radio.breakNextChecksum();
            lastBroken = radio.sentencesSent();
        }
        const std::vector<sim::RadioSimSentence> got = radio.received();
        for (; printed < got.size(); ++printed) {
            const sim::RadioSimSentence& s = got[printed];
            std::printf("%c%02d %s%s\n", s.letter, s.number, s.payload.c_str(), s.checksumOk ? "" : " (bad checksum)");
        }
        std::fflush(stdout);
    }
    return 0;
}

int runAnalog(const std::string& path, int argc, char** argv)
{
    sim::AnalogBoardSimConfig config;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (option(arg, "period", v)) {
            config.periodMs = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            if (config.periodMs == 0) return usage();
        } else if (option(arg, "noise", v)) {
            config.noise = static_cast<std::uint16_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (option(arg, "garbage", v)) {
            config.garbageBytes = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (arg == "--bad-checksums") {
            config.badChecksums = true;
        } else if (option(arg, "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else {
            return usage();
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: analog board behind the co-processor on %s\n", path.c_str());
    std::fflush(stdout);
    sim::CoprocessorSim coprocessor(sim::deviceLink(std::move(line)));
    sim::AnalogBoardSim board(coprocessor, config);
    runFor(seconds);
    return 0;
}

int runAutopilot(const std::string& path, int argc, char** argv)
{
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        std::string v;
        if (!option(argv[i], "seconds", v)) return usage();
        seconds = std::strtod(v.c_str(), nullptr);
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: autopilot on %s\n", path.c_str());
    std::fflush(stdout);
    sim::AutopilotSimConfig config;
    config.print = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    };
    sim::AutopilotSim autopilot(sim::deviceLink(std::move(line)), config);
    runFor(seconds);
    return 0;
}

// The carbon-monoxide detector; what the display sends is printed as it arrives.
int runCoDetector(const std::string& path, int argc, char** argv)
{
    sim::CoDetectorSimConfig config;
    sim::CoDetectorState& state = config.state;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (option(arg, "ppm", v)) {
            state.ppm = std::atoi(v.c_str());
        } else if (option(arg, "units", v) && (v == "0" || v == "1" || v == "2")) {
            state.units[0].present = v != "0";
            state.units[1].present = v == "2";
        } else if (arg == "--split") {
            config.splitWrites = true;
        } else if (option(arg, "period", v)) {
            config.periodMs = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            if (config.periodMs == 0) return usage();
        } else if (option(arg, "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else {
            return usage();
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: codetector on %s\n", path.c_str());
    std::fflush(stdout);
    sim::CoDetectorSim detector(sim::deviceLink(std::move(line)), config);
    detector.commands().setListener([](const sim::CoDetectorCommand& c) {
        std::string text = c.raw;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        std::printf("%s%s\n", text.c_str(), c.reset ? " (reset)" : "");
        std::fflush(stdout);
    });
    runFor(seconds);
    detector.commands().setListener(nullptr);
    return 0;
}

int runEngineMonitor(const std::string& path, int argc, char** argv)
{
    sim::EngineMonitorSimConfig config;
    sim::EngineMonitorSimFaults faults;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        auto digit = [&v](int last) { return v.size() == 1 && v[0] >= '0' && v[0] <= '0' + last ? v[0] - '0' : -1; };
        if (option(arg, "model", v) && digit(2) >= 0) {
            config.model = digit(2);
        } else if (arg == "--v56") {
            config.version56 = true;
        } else if (option(arg, "temp", v) && digit(4) >= 0) {
            config.temperatureUnits = digit(4);
        } else if (option(arg, "fuel", v) && digit(2) >= 0) {
            config.fuelUnits = digit(2);
        } else if (option(arg, "baro", v) && digit(1) >= 0) {
            config.baroUnits = digit(1);
        } else if (option(arg, "period", v)) {
            config.periodMs = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            if (config.periodMs == 0) return usage();
        } else if (option(arg, "start", v)) {
            config.startSeconds = std::strtod(v.c_str(), nullptr);
        } else if (option(arg, "fault", v)) {
            if (v == "bad-check") faults.badCheckByte = true;
            else if (v == "garbage") faults.garbageBetweenFrames = true;
            else if (v == "sync-inside") faults.syncInsideData = true;
            else if (v == "chunks") faults.randomChunks = true;
            else if (v == "silent") faults.silent = true;
            else if (v == "stop") faults.engineStopped = true;
            else if (v == "remaining-0") faults.fuelRemainingRaw = 0;
            else if (v == "remaining-65500") faults.fuelRemainingRaw = 65500;
            else if (v == "low-byte") faults.chtLowByteOnly = true;
            else if (v == "oil-hot") faults.oilTempPastLimit = true;
            else return usage();
        } else if (option(arg, "seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else {
            return usage();
        }
    }
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: engine-monitor model %d on %s\n", config.model, path.c_str());
    std::fflush(stdout);
    sim::EngineMonitorSim monitor(sim::deviceLink(std::move(line)), config);
    monitor.setFaults(faults);
    runFor(seconds);
    std::printf("sim: %u frames sent\n", monitor.framesSent());
    return 0;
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
        } else if (arg == "--boot-loader") {
            config.bootLoader.present = true;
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
    if (config.bootLoader.present)
        std::printf("sim: %u load commands, %zu boot-loader lines, %u images completed\n", log.loadCommands,
                    log.bootLines.size(), log.bootCompleted);
    return 0;
}

int runAviationGps(const std::string& path, int argc, char** argv)
{
    sim::AviationGpsSimConfig config;
    bool selfTest = false, warning = false, noPosition = false, malformed = false, lineFeeds = false;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (arg == "--self-test") {
            selfTest = true;
        } else if (arg == "--warning") {
            warning = true;
        } else if (arg == "--no-position") {
            noPosition = true;
        } else if (arg == "--malformed") {
            malformed = true;
        } else if (arg == "--line-feeds") {
            lineFeeds = true;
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
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: aviation-format GPS on %s\n", path.c_str());
    std::fflush(stdout);
    sim::AviationGpsSim gps(sim::deviceLink(std::move(line)), config);
    gps.setRoute({{"KSEA", 47.45, -122.31, 'a'}, {"SEA", 47.435, -122.31, 'v'}, {"KPAE", 47.91, -122.28, 'a'}}, 2);
    gps.setSelfTest(selfTest);
    gps.setWarning(warning);
    gps.setWithoutPosition(noPosition);
    gps.setMalformedRecords(malformed);
    gps.setLineFeeds(lineFeeds);
    runFor(seconds);
    std::printf("sim: %u blocks sent\n", gps.blocksSent());
    return 0;
}

template <class Sim, class Config>
int runTraffic(const char* what, const std::string& path, int argc, char** argv)
{
    Config config;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (option(arg, "start", v)) config.startSeconds = std::strtod(v.c_str(), nullptr);
        else if (option(arg, "seconds", v)) seconds = std::strtod(v.c_str(), nullptr);
        else return usage();
    }
    if constexpr (std::is_same_v<Config, sim::SatWeatherSimConfig>) config.followFlightClock();
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: %s on %s\n", what, path.c_str());
    std::fflush(stdout);
    Sim sim(sim::deviceLink(std::move(line)), config);
    runFor(seconds);
    return 0;
}

int runUblox(const std::string& path, int argc, char** argv)
{
    sim::UbloxSimConfig config;
    bool pgrmt = false, nak = false, late = false, wrong = false, corrupt = false, split = false;
    double seconds = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (arg == "--pgrmt") {
            pgrmt = true;
        } else if (arg == "--nak") {
            nak = true;
        } else if (arg == "--late-acks") {
            late = true;
        } else if (arg == "--wrong-acks") {
            wrong = true;
        } else if (arg == "--bad-checksums") {
            corrupt = true;
        } else if (arg == "--split") {
            split = true;
        } else if (option(arg, "port", v)) {
            config.portNumber = static_cast<std::uint8_t>(std::strtoul(v.c_str(), nullptr, 10));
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
    auto line = openLine(path);
    if (!line) return 1;
    std::printf("sim: u-blox receiver on %s\n", path.c_str());
    std::fflush(stdout);
    sim::UbloxSim gps(sim::deviceLink(std::move(line)), config);
    gps.setPgrmt(pgrmt);
    gps.setNakSets(nak);
    gps.setLateAcks(late);
    gps.setWrongAcks(wrong);
    gps.setCorruptChecksums(corrupt);
    gps.setSplitFrames(split);
    runFor(seconds);
    for (const auto& frame : gps.receivedFrames().records()) {
        for (std::uint8_t b : frame) std::printf("%02X ", b);
        std::printf("\n");
    }
    const sim::UbloxSimSettings s = gps.settings();
    std::printf("sim: %u solutions sent, period %u ms, %u resets\n", gps.solutionsSent(), s.measurementPeriodMs,
                gps.resets());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    if (std::string(argv[1]) == "relay") return runRelayMode(argc, argv, usage);
    const std::string device = argv[1];
    const std::string path = argv[2];
    if (device == "arinc") return runArinc(path, argc, argv);
    if (device == "autopilot") return runAutopilot(path, argc, argv);
    if (device == "codetector") return runCoDetector(path, argc, argv);
    if (device == "engine-monitor") return runEngineMonitor(path, argc, argv);
    if (device == "vp200" || device == "vpx") return runVPowerMode(device, openLine, path, argc, argv);
    if (device == "aviation-gps") return runAviationGps(path, argc, argv);
    if (device == "ublox") return runUblox(path, argc, argv);
    if (device == "gdl90") return runTraffic<sim::Gdl90Sim, sim::Gdl90SimConfig>("GDL 90 ADS-B receiver", path, argc, argv);
    if (device == "satwx") return runTraffic<sim::SatWeatherSim, sim::SatWeatherSimConfig>("satellite weather receiver", path, argc, argv);
    if (device == "gtx330") return runTraffic<sim::Gtx330Sim, sim::Gtx330SimConfig>("GTX 330 traffic", path, argc, argv);
    if (device == "wx500") return runTraffic<sim::Wx500Sim, sim::Wx500SimConfig>("WX-500 lightning detector", path, argc, argv);
    if (device == "zaon") return runTraffic<sim::ZaonSim, sim::ZaonSimConfig>("Zaon traffic detector", path, argc, argv);
    if (device == "analog") return runAnalog(path, argc, argv);
    if (device == "sl30" || device == "sl40") return runRadio(device, path, argc, argv);
    if (isOutputReceiver(device)) return runOutputReceiver(device, path, argc - 3, argv + 3);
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
