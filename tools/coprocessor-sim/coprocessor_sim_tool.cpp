// Runs the simulated I/O co-processor on a serial line, for a display running with its COM2 on a
// pseudo-terminal:
//   coprocessor-sim /dev/pts/N
// (the display writes the path to <unit root>/host/COM2.pty). Lines typed on the standard input
// are key-panel bytes (numbers 0..31) sent on the panel channel; the commands the display sends
// are printed.
#include "sim/coprocessor_sim.h"

#include "host/options.h"
#include "host/serial.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <serial line, e.g. /dev/pts/3>\n", argv[0]);
        return 2;
    }
    host::HostOptions opts = host::options();
    opts.com[0] = std::string("tty:") + argv[1];
    host::setOptions(opts);
    auto device = host::SerialDevice::open(L"COM1:");
    if (!device) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    sim::CoprocessorSim sim(sim::deviceLink(std::move(device)));
    std::printf("co-processor simulated on %s; type panel bytes (0..31), one a line; EOF ends\n", argv[1]);
    std::size_t shownBacklight = 0;
    std::size_t shownDiscrete = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty()) {
            const int value = std::atoi(line.c_str());
            if (value >= 0 && value <= 31) sim.sendPanelByte(static_cast<std::uint8_t>(value));
        }
        const sim::CoprocessorRecord r = sim.record();
        for (; shownBacklight < r.backlight.size(); ++shownBacklight) std::printf("backlight %u\n", r.backlight[shownBacklight]);
        for (; shownDiscrete < r.discrete.size(); ++shownDiscrete)
            std::printf("discrete %02X %02X\n", r.discrete[shownDiscrete][0], r.discrete[shownDiscrete][1]);
        std::printf("queries: V %d, R %d, U %d\n", r.versionQueries, r.recordQueries, r.uartSetups);
    }
    return 0;
}
