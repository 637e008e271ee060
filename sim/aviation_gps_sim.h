#pragma once
// A simulated panel GPS navigator speaking the lettered aviation data format for moving maps: once
// per period one block, STX, records of a letter, fixed fields and CR, ETX, from the scripted
// flight: altitude 'z', position 'A' and 'B', magnetic track 'C', ground speed 'D', variation
// 'Q', the status records 'S' and 'T', the annunciators 'a' and the deviations 'c' and 'v'; with
// a route, the active leg ('E' range, 'G' cross-track error, 'I' desired track, 'K' identifier,
// 'L' bearing, 'l' distance to the route's end), one 'w' record per route waypoint with its
// packed position and a 't' record of their kinds; without one, the short 'w' record.
//
// On demand: the navigator's self-test pattern in place of the flight, the navigator warning,
// blocks without the position records, malformed records, LF after every record.

#include "sim/flight_path.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct AviationGpsSimConfig {
    std::uint32_t blockPeriodMs = 1000;
    double timeScale = 1.0;     // seconds of the script per second of the clock
    double startSeconds = 0.0;  // the script's start
};

struct AviationGpsSimWaypoint {
    std::string name;  // at most 5 characters are sent
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    char kind = 'a';  // 't' record letter: 'a' airport, 'v' or 'n' navaid, 'I', 'F', 'M'
};

class AviationGpsSim {
public:
    explicit AviationGpsSim(std::unique_ptr<SimLink> link, AviationGpsSimConfig config = {});
    ~AviationGpsSim();
    AviationGpsSim(const AviationGpsSim&) = delete;
    AviationGpsSim& operator=(const AviationGpsSim&) = delete;

    // A route whose active waypoint is `active` (the leg from active - 1).
    void setRoute(std::vector<AviationGpsSimWaypoint> route, std::size_t active);
    void clearRoute();
    void setSelfTest(bool on) { selfTest_.store(on); }
    void setWarning(bool on) { warning_.store(on); }
    void setWithoutPosition(bool on) { withoutPosition_.store(on); }
    void setMalformedRecords(bool on) { malformed_.store(on); }
    void setLineFeeds(bool on) { lineFeeds_.store(on); }
    void setSilent(bool on) { silent_.store(on); }

    std::uint32_t blocksSent() const { return blocks_.load(); }
    FlightState lastFlightState() const;
    // The malformed records one block carries when they are asked for.
    static constexpr int kMalformedPerBlock = 4;

    // One block at the given state (for tests and the benchmark).
    std::string blockFor(const FlightState& state);
    // The 17 bytes of a 'w' record between its letter and its CR.
    static std::string encodeWaypoint(int position, bool active, bool last, const std::string& name,
                                      double latitudeDeg, double longitudeDeg);

private:
    void senderLoop();

    std::unique_ptr<SimLink> link_;
    AviationGpsSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> selfTest_{false};
    std::atomic<bool> warning_{false};
    std::atomic<bool> withoutPosition_{false};
    std::atomic<bool> malformed_{false};
    std::atomic<bool> lineFeeds_{false};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> blocks_{0};
    mutable std::mutex mutex_;
    std::vector<AviationGpsSimWaypoint> route_;
    std::size_t active_ = 0;
    FlightState last_;
    host::Thread sender_;
};

}  // namespace sim
