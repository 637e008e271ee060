#pragma once
// A simulated GTX 330 transponder's traffic output: once a second message 140 with a status and
// an age byte and up to 30 targets of the traffic scene relative to the own heading (distance in
// eighths of a nautical mile, bearing from the nose in degrees, relative altitude in hundreds of
// feet, -32768 when a target has no altitude), framed DLE id ... sum DLE ETX with every DLE in
// the data doubled and a last data byte that makes the 8-bit sum of id and data zero. The data
// fields are low byte first. A target's three leading bytes: the threat level (1, a traffic
// advisory, within 2 nm and 1000 ft, else 0), the low byte of its address and its vertical trend
// (1 climbing, 2 descending, 0 level), as the map reads them. Faults on demand.
#include "sim/flight_source.h"
#include "sim/sim_link.h"
#include "sim/traffic_scene.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

struct Gtx330SimConfig {
    std::uint32_t periodMs = 1000;
    double startSeconds = 0.0;
    double timeScale = 1.0;
    std::uint32_t ownModeS = 0xACE123;
    std::uint8_t status = 4;  // 0 standby, 3 show age, 4 operating
    std::shared_ptr<FlightSource> flight;
};

enum class Gtx330SimFault { BadSum, CountOf31, BytesBeforeDle, OtherId };

// One target as message 140 carries it.
struct Gtx330SimTarget {
    std::uint8_t bytes[3] = {};
    std::uint8_t distanceEighths = 0;
    std::uint16_t bearingDeg = 0;
    std::int16_t altitudeHundreds = 0;
};

class Gtx330Sim {
public:
    explicit Gtx330Sim(std::unique_ptr<SimLink> link, Gtx330SimConfig config = {});
    ~Gtx330Sim();
    Gtx330Sim(const Gtx330Sim&) = delete;
    Gtx330Sim& operator=(const Gtx330Sim&) = delete;

    void setSilent(bool silent) { silent_.store(silent); }
    void injectFault(Gtx330SimFault fault);
    std::uint32_t messagesSent() const { return sent_.load(); }
    std::vector<Gtx330SimTarget> lastTargets() const;

    // A whole stuffed frame of an id and its data (the sum byte added).
    static std::vector<std::uint8_t> frame(std::uint8_t id, const std::vector<std::uint8_t>& data);
    // Message 140's data for targets.
    static std::vector<std::uint8_t> trafficData(std::uint8_t status, std::uint8_t age,
                                                 const std::vector<Gtx330SimTarget>& targets);
    // The scene's targets relative to the own aircraft (at most 30, nearest first).
    static std::vector<Gtx330SimTarget> relativeTargets(const std::vector<SceneTargetState>& scene,
                                                        const FlightState& own, std::uint32_t ownModeS);

private:
    void senderLoop();

    std::unique_ptr<SimLink> link_;
    Gtx330SimConfig config_;
    TrafficScene scene_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> sent_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> pending_;
    std::vector<Gtx330SimTarget> last_;
    host::Thread sender_;
};

}  // namespace sim
