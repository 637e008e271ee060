/*
 * Builds the host options from three sources and stores them in one global that options() returns.
 * The sources, in order: the root given by the flags, the name = value lines of
 * <root>/host/host.ini, then every --host- flag. Each name is checked against a table of name,
 * help text and setter. A setter validates its value and writes it into a HostOptions only when it
 * is good. parseOptions works on a local copy and publishes it through setOptions only when
 * everything parsed. optionArguments turns the published options back into --host- flags for a
 * child program.
 */
#include "host/options.h"

#include "host/time.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

namespace host {
namespace {

// Taken only by setOptions, around replacing gOptions and setting the clock's real start.
std::mutex gMutex;
HostOptions gOptions;

// from_chars for an unsigned type rejects a sign, and a too-large value fails with an error code;
// the end check rejects trailing text, so "12x" is refused.
bool parseU64(const std::string& s, std::uint64_t& out)
{
    if (s.empty()) return false;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// The range check is done on the unsigned value, so with 1..8 the input "9" fails and out keeps
// its old value.
bool parseInt(const std::string& s, int& out, int lo, int hi)
{
    std::uint64_t v = 0;
    if (!parseU64(s, v) || v < static_cast<std::uint64_t>(lo) || v > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<int>(v);
    return true;
}

// An empty value counts as true, so a bare "--host-snapshot-exit" with no '=' turns the snapshot
// on.
bool parseBool(const std::string& s, bool& out)
{
    if (s == "1" || s == "yes" || s == "true" || s == "on" || s.empty()) return out = true, true;
    if (s == "0" || s == "no" || s == "false" || s == "off") return out = false, true;
    return false;
}

// Seconds as a plain decimal number (digits, at most one point), 0 to a day.
bool parseSeconds(const std::string& s, double& out)
{
    // The character filter keeps out signs, exponents, spaces, "inf" and "nan", which from_chars
    // would take. A second point stops from_chars early, so "1.5.2" fails the end check.
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    double v = 0;
    const auto* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || v > 86400.0) return false;
    out = v;
    return true;
}

bool validCom(const std::string& v)
{
    // The tty: and sim: forms need text after the prefix, so "tty:" alone is refused.
    return v == "none" || v == "pty" || v == "virtual" || v == "loopback" ||
           (v.rfind("tty:", 0) == 0 && v.size() > 4) || (v.rfind("sim:", 0) == 0 && v.size() > 4);
}

struct Option {
    const char* name;
    const char* help;
    std::function<bool(HostOptions&, const std::string&)> set;
};

const std::vector<Option>& table()
{
    // Built on first use and kept. The order of the entries is the order optionsHelp prints them
    // in.
    static const std::vector<Option> kOptions = {
        {"root", "DIR  the unit root (fs/ is the unit's \\, host/ this layer's files)",
         [](HostOptions& o, const std::string& v) { return !v.empty() && (o.unitRoot = v, true); }},
        {"flash", "DIR  folder standing for \"\\FlashFX Disk\"",
         [](HostOptions& o, const std::string& v) { return o.flashDir = v, true; }},
        {"card", "DIR  folder standing for \"\\Storage Card\"",
         [](HostOptions& o, const std::string& v) { return o.cardDir = v, true; }},
        {"usb", "DIR  folder standing for \"\\Hard Disk\"",
         [](HostOptions& o, const std::string& v) { return o.usbDir = v, true; }},
        {"com1", "SPEC  none | tty:/dev/PATH | pty | virtual | loopback | sim:NAME",
         [](HostOptions& o, const std::string& v) { return validCom(v) && (o.com[0] = v, true); }},
        {"com2", "SPEC  as com1 (default sim:coprocessor)",
         [](HostOptions& o, const std::string& v) { return validCom(v) && (o.com[1] = v, true); }},
        {"com3", "SPEC  as com1",
         [](HostOptions& o, const std::string& v) { return validCom(v) && (o.com[2] = v, true); }},
        {"sim-start", "S  seconds into the scripted flight at which the simulated devices start (default 0)",
         [](HostOptions& o, const std::string& v) { return parseSeconds(v, o.simStartSeconds); }},
        {"display", "MODE  auto | window | headless",
         [](HostOptions& o, const std::string& v) {
             // The assignment runs only after the check succeeds; the comma expression then yields
             // true.
             return (v == "auto" || v == "window" || v == "headless") && (o.display = v, true);
         }},
        {"scale", "N  window scale, 1..8 (default 2)",
         [](HostOptions& o, const std::string& v) { return parseInt(v, o.scale, 1, 8); }},
        {"fps", "N  frames a second, 0 = as fast as possible (default 30)",
         [](HostOptions& o, const std::string& v) { return parseInt(v, o.fps, 0, 1000); }},
        {"frames", "N  end after N frames", [](HostOptions& o, const std::string& v) { return parseU64(v, o.frames); }},
        {"run-ms", "T  end after T milliseconds (later by as long as the input script's waits held it, up to T more)", [](HostOptions& o, const std::string& v) { return parseU64(v, o.runMs); }},
        {"snapshot-every", "N  write a PNG snapshot every N frames",
         [](HostOptions& o, const std::string& v) { return parseU64(v, o.snapshotEvery); }},
        {"snapshot-at", "N,N,...  write PNG snapshots at these frames",
         [](HostOptions& o, const std::string& v) {
             // Empty items fail, so "1,,2" is refused. getline yields no item after a trailing
             // comma, so "1,2," gives {1, 2}, and an empty value clears the list.
             std::vector<std::uint64_t> list;
             std::stringstream ss(v);
             std::string item;
             while (std::getline(ss, item, ',')) {
                 std::uint64_t n = 0;
                 if (!parseU64(item, n)) return false;
                 list.push_back(n);
             }
             o.snapshotAt = std::move(list);
             return true;
         }},
        {"snapshot-exit", "[yes|no]  write a PNG snapshot when the program ends",
         [](HostOptions& o, const std::string& v) { return parseBool(v, o.snapshotAtExit); }},
        {"input", "FILE  bezel input script (in host.ini: relative to the unit root)",
         [](HostOptions& o, const std::string& v) { return o.inputScript = v, true; }},
        {"bezel", "TO  where bezel key bytes go: coprocessor | hook",
         [](HostOptions& o, const std::string& v) {
             return (v == "coprocessor" || v == "hook") && (o.bezel = v, true);
         }},
        {"tick-start", "N  value of the millisecond tick at start (default 60000, one minute after boot; near 4294967295 tests the wrap)",
         [](HostOptions& o, const std::string& v) {
             // Parsed as 64 bits first, so 4294967296 is refused instead of wrapping to 0.
             std::uint64_t n = 0;
             if (!parseU64(v, n) || n > 0xFFFFFFFFull) return false;
             o.tickStart = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"restart", "ACTION  the restart program: record | exit:CODE | run:COMMAND",
         [](HostOptions& o, const std::string& v) {
             // exit:CODE must be 0..255, the range _exit can report, and "exit:" with no code
             // fails parseInt. run: needs a command after the prefix.
             int code = 0;
             if (v == "record" || (v.rfind("exit:", 0) == 0 && parseInt(v.substr(5), code, 0, 255)) ||
                 (v.rfind("run:", 0) == 0 && v.size() > 4))
                 return o.restart = v, true;
             return false;
         }},
        {"store-free", "BYTES  free store space to report",
         [](HostOptions& o, const std::string& v) {
             // Even 0 is stored, which makes the option set, so optionArguments passes
             // "--host-store-free=0" on.
             std::uint64_t n = 0;
             if (!parseU64(v, n)) return false;
             o.storeFreeBytes = n;
             return true;
         }},
        {"registry", "FILE  registry seed (default <root>/host/registry.ini)",
         [](HostOptions& o, const std::string& v) { return o.registryFile = v, true; }},
    };
    return kOptions;
}

// A linear, case-sensitive search for an exact name; "Scale" is not "scale".
const Option* find(const std::string& name)
{
    for (const auto& o : table())
        if (name == o.name) return &o;
    return nullptr;
}

std::string trim(const std::string& s)
{
    // Strips spaces, tabs, CR and LF from both ends; a line of only these becomes empty.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// name=value pairs in the order given.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Stops at the first unknown name or bad value and returns the message; pairs before it have
// already been written into o. A later pair for the same name overrides an earlier one.
std::string apply(HostOptions& o, const Pairs& pairs, const std::string& where)
{
    for (const auto& [name, value] : pairs) {
        const Option* opt = find(name);
        if (!opt) return where + ": unknown host option '" + name + "'";
        if (!opt->set(o, value)) return where + ": bad value '" + value + "' for host option '" + name + "'";
    }
    return {};
}

}  // namespace

// Plain concatenation with '/': unitRoot is not normalised here, so "unit/" gives "unit//fs".
std::string HostOptions::fsRoot() const { return unitRoot + "/fs"; }
std::string HostOptions::hostDir() const { return unitRoot + "/host"; }
std::string HostOptions::snapshotDir() const { return hostDir() + "/snapshots"; }

const HostOptions& options()
{
    // Options are set once at start (or by a test before it starts its threads).
    return gOptions;
}

// Also sets the clock's real start from tickStart, so tick() begins at that value from here on.
void setOptions(const HostOptions& opts)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gOptions = opts;
    clock::setRealStart(opts.tickStart);
}

std::string optionsHelp()
{
    std::string s = "host options (flags, or name = value lines in <root>/host/host.ini):\n";
    for (const auto& o : table()) s += std::string("  --host-") + o.name + "=" + o.help + "\n";
    return s;
}

std::string parseOptions(int argc, const char* const* argv)
{
    Pairs flags;
    for (int i = 1; i < argc; ++i) {
        // A null argv entry becomes "", which fails the prefix check below.
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg.rfind("--host-", 0) != 0)
            return "this program takes no arguments; '" + arg + "' is not a host option\n" + optionsHelp();
        // 7 is the length of "--host-". Without '=' the value is empty: "--host-root" is then
        // refused by its setter, while "--host-snapshot-exit" means yes.
        const std::string body = arg.substr(7);
        const auto eq = body.find('=');
        flags.emplace_back(body.substr(0, eq), eq == std::string::npos ? std::string() : body.substr(eq + 1));
    }
    HostOptions o;
    // The unit root first, so that its host.ini can be read; then the ini, then the flags.
    for (const auto& [name, value] : flags)
        if (name == "root" && !value.empty()) o.unitRoot = value;
    Pairs ini;
    // A missing or unreadable host.ini gives no lines and no error.
    std::ifstream in(o.unitRoot + "/host/host.ini");
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        line = trim(line);
        // Lines starting with '#' or ';' are comments. '[' section headers are skipped, so every
        // name in the file is read as a host option whatever section it sits in.
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return "host.ini line " + std::to_string(lineNo) + ": expected name = value\n" + optionsHelp();
        // Split at the first '=' only, so a value may itself contain '='. "scale = 3" becomes
        // ("scale", "3").
        ini.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    // A root line in host.ini replaces the unit root, and relative paths below are then joined to
    // that new root.
    if (auto err = apply(o, ini, "host.ini"); !err.empty()) return err + "\n" + optionsHelp();
    // Files a unit root's host.ini names are relative to that unit root.
    for (std::string* path : {&o.inputScript, &o.registryFile})
        if (!path->empty() && (*path)[0] != '/') *path = o.unitRoot + "/" + *path;
    // Flags come after the path fix-up, so a relative --host-input stays relative to the current
    // directory. A flag overrides the same name set in host.ini.
    if (auto err = apply(o, flags, "command line"); !err.empty()) return err + "\n" + optionsHelp();
    // Reached only when every line and flag was accepted; any error returns above and leaves the
    // published options unchanged.
    setOptions(o);
    return {};
}

std::vector<std::string> optionArguments()
{
    const HostOptions& o = options();
    // The root, the three ports, display, scale, fps and restart are always passed. A child
    // applies flags after its own host.ini, so these values win there.
    std::vector<std::string> args = {"--host-root=" + o.unitRoot};
    if (!o.flashDir.empty()) args.push_back("--host-flash=" + o.flashDir);
    if (!o.cardDir.empty()) args.push_back("--host-card=" + o.cardDir);
    if (!o.usbDir.empty()) args.push_back("--host-usb=" + o.usbDir);
    for (int i = 0; i < 3; ++i) args.push_back("--host-com" + std::to_string(i + 1) + "=" + o.com[i]);
    // Passed only when above 0, with three decimals: 12.3456 becomes "12.346", which parseSeconds
    // accepts.
    if (o.simStartSeconds > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", o.simStartSeconds);
        args.push_back(std::string("--host-sim-start=") + seconds);
    }
    args.push_back("--host-display=" + o.display);
    args.push_back("--host-scale=" + std::to_string(o.scale));
    args.push_back("--host-fps=" + std::to_string(o.fps));
    args.push_back("--host-restart=" + o.restart);
    // A headless child shows what its parent's run asks for: the run limit, the snapshots and the
    // input script (not the frame limit: a parent that paints only on change counts no frames).
    if (o.runMs != 0) args.push_back("--host-run-ms=" + std::to_string(o.runMs));
    if (o.snapshotEvery != 0) args.push_back("--host-snapshot-every=" + std::to_string(o.snapshotEvery));
    if (!o.snapshotAt.empty()) {
        std::string list;
        // Joined with commas, the form the snapshot-at setter splits again.
        for (std::uint64_t n : o.snapshotAt) {
            if (!list.empty()) list += ',';
            list += std::to_string(n);
        }
        args.push_back("--host-snapshot-at=" + list);
    }
    if (o.snapshotAtExit) args.push_back("--host-snapshot-exit=yes");
    if (!o.inputScript.empty()) args.push_back("--host-input=" + o.inputScript);
    // Tests whether the optional is set, not whether it is nonzero.
    if (o.storeFreeBytes) args.push_back("--host-store-free=" + std::to_string(*o.storeFreeBytes));
    if (!o.registryFile.empty()) args.push_back("--host-registry=" + o.registryFile);
    return args;
}

}  // namespace host
