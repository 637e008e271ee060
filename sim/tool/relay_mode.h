#pragma once
// The sim tool's link relay mode: joins the display-unit link lines of two or more running
// displays in a ring (sim/link_relay.h).
//
//   sim relay PATH1 PATH2 [PATH3 ...] [--log=FILE] [--phantom=N] [--phantom-hop=H]
//                 [--control=FILE] [--print] [--seconds=RUN_TIME]
//
// Each PATH is a display's link line (the pseudo-terminal peer of its port, as written to
// <root>/host/COMn.pty): display k's output goes to display k + 1's input, the last one's to the
// first one's. --log writes every frame to FILE (sim/relay_log.h); --print also prints them.
// --phantom=N puts a phantom unit numbered N on hop H (1). Commands come from standard input, and
// with --control from FILE as lines are appended to it; besides the relay's commands, "wait MS"
// pauses the command stream.
#include "sim/link_relay.h"

#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace relay_mode {

inline void runCommand(sim::LinkRelay& relay, const std::string& line)
{
    const std::string trimmed = line.substr(0, line.find('#'));
    if (trimmed.rfind("wait ", 0) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(trimmed.c_str() + 5, nullptr, 10)));
        return;
    }
    std::string error;
    if (!relay.command(line, &error)) std::fprintf(stderr, "sim: relay: %s\n", error.c_str());
}

// Follows a control file: runs the lines appended to it since the last look.
inline void followControlFile(sim::LinkRelay& relay, const std::string& path, const std::atomic<bool>& stop)
{
    std::streamoff done = 0;
    std::string partial;
    while (!stop.load()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            in.seekg(done);
            std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            done += static_cast<std::streamoff>(chunk.size());
            partial += chunk;
            for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
                runCommand(relay, partial.substr(0, nl));
                partial.erase(0, nl + 1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace relay_mode

inline int runRelayMode(int argc, char** argv, int (*usage)())
{
    std::vector<std::string> paths;
    sim::LinkRelayConfig config;
    std::string control;
    bool print = false;
    double seconds = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name, std::string& v) {
            const std::string prefix = std::string("--") + name + "=";
            if (arg.rfind(prefix, 0) != 0) return false;
            v = arg.substr(prefix.size());
            return true;
        };
        std::string v;
        if (value("log", v)) {
            config.logPath = v;
        } else if (value("phantom", v)) {
            const unsigned long n = std::strtoul(v.c_str(), nullptr, 10);
            if (n < 1 || n > 254) return usage();
            config.phantomUnit = static_cast<std::uint8_t>(n);
        } else if (value("phantom-hop", v)) {
            config.phantomHop = std::atoi(v.c_str());
        } else if (value("control", v)) {
            control = v;
        } else if (arg == "--print") {
            print = true;
        } else if (value("seconds", v)) {
            seconds = std::strtod(v.c_str(), nullptr);
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() < 2 || config.phantomHop < 1 || config.phantomHop > static_cast<int>(paths.size())) return usage();
    config.keepRecords = false;
    if (print)
        config.onRecord = [](const sim::RelayLogRecord& r) {
            std::printf("%s\n", sim::formatRelayLogLine(r).c_str());
            std::fflush(stdout);
        };
    auto lines = sim::LinkRelay::openLines(paths);
    if (lines.empty()) {
        std::fprintf(stderr, "sim: relay: cannot open every line\n");
        return 1;
    }
    sim::LinkRelay relay(std::move(lines), config);
    relay.start();
    std::printf("sim: relay joining %zu displays in a ring\n", paths.size());
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    // Standard input: runs on its own thread, left to the end of the process when it blocks.
    host::Thread input("relay commands", [&relay] {
        for (std::string line; std::getline(std::cin, line);) relay_mode::runCommand(relay, line);
    });
    host::Thread follower;
    if (!control.empty())
        follower.start("relay control", [&relay, &control, &stop] { relay_mode::followControlFile(relay, control, stop); });

    const host::Tick start = host::tick();
    while (seconds <= 0 || host::ageMs(host::tick(), start) < seconds * 1000) host::sleep(100);
    stop.store(true);
    if (follower.started()) follower.wait(host::kInfinite);
    relay.stop();
    std::printf("sim: relay saw %zu frames\n", relay.frameCount());
    std::fflush(stdout);
    std::_Exit(0);  // the input thread may still wait on standard input
}
