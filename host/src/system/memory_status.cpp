/*
 * Builds a MemoryStatus from /proc/meminfo and /proc/self/status. Every figure is clamped to 32
 * bits, and the virtual space is a fixed 2 GiB less the process's resident size. Recording is
 * throttled through shared state that timeToRecord keeps under its own mutex.
 */
#include "host/record.h"
#include "host/system.h"
#include "host/time.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>

namespace host {
namespace {

// A program's virtual space on the unit.
constexpr std::uint64_t kVirtualSpace = 2ull << 30;

// Pages read the status every time they draw, so it is recorded once and then at most once a
// minute on the layer clock.
constexpr std::uint32_t kRecordEveryMs = 60000;
std::mutex gRecordMutex;
bool gRecorded = false;
Tick gLastRecord = 0;

bool timeToRecord()
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    const Tick now = tick();
    // The first call always records; after that, only once 60000 ms have passed since the last
    // record.
    if (gRecorded && ageMs(now, gLastRecord) < kRecordEveryMs) return false;
    gRecorded = true;
    gLastRecord = now;
    return true;
}

// The value of "Name:   1234 kB" lines, in bytes; absent lines leave out unchanged.
void readKbFields(const char* path, std::initializer_list<std::pair<const char*, std::uint64_t*>> fields)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& [name, out] : fields) {
            const std::string key = std::string(name) + ":";
            // The colon is part of the key, so "MemTotal" matches only a line whose name is
            // exactly that.
            if (line.compare(0, key.size(), key) != 0) continue;
            try {
                *out = std::stoull(line.substr(key.size())) * 1024;
            } catch (const std::exception&) {
            }
        }
    }
}

// Values above 32 bits saturate: 8 GiB reports 4294967295.
std::uint32_t clamp32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

MemoryStatus memoryStatus()
{
    // A sentinel is needed because 0 is a valid reading.
    constexpr std::uint64_t kMissing = ~0ull;
    std::uint64_t total = 0, available = kMissing, free = 0, swapTotal = 0, swapFree = 0, resident = 0;
    readKbFields("/proc/meminfo", {{"MemTotal", &total}, {"MemAvailable", &available}, {"MemFree", &free},
                                   {"SwapTotal", &swapTotal}, {"SwapFree", &swapFree}});
    if (available == kMissing) available = free;  // kernels before 3.14
    readKbFields("/proc/self/status", {{"VmRSS", &resident}});

    MemoryStatus s;
    s.totalPhysical = clamp32(total);
    s.availablePhysical = clamp32(std::min(available, total));
    // With total 1000 and available 250 this gives 75; the min keeps a larger available from going
    // negative.
    s.loadPercent = total == 0 ? 0 : static_cast<std::uint32_t>((total - std::min(available, total)) * 100 / total);
    s.totalPageFile = clamp32(swapTotal);
    s.availablePageFile = clamp32(std::min(swapFree, swapTotal));
    s.totalVirtual = clamp32(kVirtualSpace);
    // A resident size larger than the space gives 0 available.
    s.availableVirtual = clamp32(kVirtualSpace - std::min(resident, kVirtualSpace));

    if (timeToRecord()) {
        record("memory", "status: physical available " + std::to_string(s.availablePhysical) + " of " +
                             std::to_string(s.totalPhysical) + ", virtual available " +
                             std::to_string(s.availableVirtual) + " of " + std::to_string(s.totalVirtual));
    }
    return s;
}

}  // namespace host
