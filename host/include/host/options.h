#pragma once
// Host options: how this Linux build stands in for the unit. They come from `--host-...` flags
// or from <root>/host/host.ini (the same names without the `--host-` prefix, as `name = value`
// lines; flags win). They are read here and nowhere else: the system's own code never sees the
// command line or the environment.

#include "host/time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct HostOptions {
    // Folders. unitRoot holds fs/ (the unit's "\") and host/ (this layer's files).
    std::string unitRoot = ".";
    std::string flashDir;  // "\FlashFX Disk"; empty: <root>/fs/FlashFX Disk
    std::string cardDir;   // "\Storage Card"
    std::string usbDir;    // "\Hard Disk"

    // Serial ports "COM1:".."COM3:": none | tty:/dev/PATH | pty | virtual | loopback | sim:NAME
    std::string com[3] = {"none", "sim:coprocessor", "none"};
    // Seconds into their scripted flight at which the simulated devices (sim:...) start.
    double simStartSeconds = 0.0;

    // Display.
    std::string display = "auto";  // auto | window | headless
    int scale = 2;                 // window scale (nearest)
    int fps = 30;                  // paint pacing; 0 = as fast as possible
    std::uint64_t frames = 0;      // end after N frames (0 = no limit)
    std::uint64_t runMs = 0;       // end after T ms (0 = no limit; headless default set by the display)
    std::uint64_t snapshotEvery = 0;           // write a PNG every N frames (0 = never)
    std::vector<std::uint64_t> snapshotAt;     // ... and at these frames
    bool snapshotAtExit = false;               // ... and when the program ends
    std::string inputScript;                   // headless bezel input script
    std::string bezel = "coprocessor";         // where bezel bytes go: coprocessor | hook

    // Clock and machine.
    std::uint32_t tickStart = kDefaultTickStart;  // the tick at start (0 is allowed, to test it)
    std::string restart = "record";  // record | exit:CODE | run:COMMAND
    std::optional<std::uint64_t> storeFreeBytes;  // free store bytes to report; unset: statvfs
    std::string registryFile;        // registry seed; empty: <root>/host/registry.ini when present
    // Whether File::sync, syncFolder and copyFile put data on the medium (fsync). Off only for
    // throw-away unit roots (the fuzz targets): the calls then check their arguments as ever and
    // return at once, so that a save costs no disk flush.
    bool syncToMedium = true;

    // Derived paths.
    std::string fsRoot() const;          // <root>/fs
    std::string hostDir() const;         // <root>/host
    std::string snapshotDir() const;     // <root>/host/snapshots
};

// The options in force. Before parseOptions has run, the defaults.
const HostOptions& options();

// Reads flags (argv[1..]) and the unit root's host.ini; applies the tick start. Returns an empty
// string on success, else a message naming the bad argument followed by the list of options.
std::string parseOptions(int argc, const char* const* argv);

// Puts options in force directly (tests, tools).
void setOptions(const HostOptions& opts);

// The arguments that hand these options on to a started child program.
std::vector<std::string> optionArguments();

// The list of options, one a line, for messages.
std::string optionsHelp();

}  // namespace host
