#pragma once
// The scripted traffic around the own aircraft that the simulated ADS-B receiver and the
// simulated GTX 330 report: straight, turning, climbing and descending targets, a crossing one and
// a close one, a taxiing target on the ground, a TIS-B ghost of the own aircraft (address type 3
// at its position), one target with the own Mode S address, and targets that appear and fall
// silent. The targets start at offsets from where the own aircraft is when the scene starts and
// then fly on their own.
#include "sim/flight_path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// How a target reaches the display through the GDL 90 receiver.
enum class TrafficRoute { TrafficReport, UatBasic, UatLong, Es1090, VendorTraffic };

struct SceneTarget {
    std::uint32_t address = 0;
    std::uint32_t addressType = 0;  // GDL 90: 0 ADS-B ICAO, 2 TIS-B ICAO, 3 TIS-B other
    TrafficRoute route = TrafficRoute::TrafficReport;
    std::string callsign;  // up to 8 characters
    // Start, relative to the own aircraft when the scene starts.
    double northNm = 0.0;
    double eastNm = 0.0;
    double altitudeOffsetFt = 0.0;
    double trackDeg = 0.0;
    double speedKt = 0.0;
    double turnRateDps = 0.0;  // positive right
    double verticalSpeedFpm = 0.0;
    bool onGround = false;
    bool ghost = false;  // sits on the own aircraft
    double appearSeconds = 0.0;
    double silentSeconds = 1e9;  // falls silent from then on
};

// One target's state at a time.
struct SceneTargetState {
    const SceneTarget* target = nullptr;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double altitudeFt = 0.0;
    double trackDeg = 0.0;
    double speedKt = 0.0;
    double verticalSpeedFpm = 0.0;
    bool onGround = false;
};

class TrafficScene {
public:
    // The scene's targets; `ownModeS` is the own aircraft's Mode S address (one target uses it).
    explicit TrafficScene(std::uint32_t ownModeS = 0xACE123);
    const std::vector<SceneTarget>& targets() const { return targets_; }
    // The targets heard at `seconds` since the scene started, the own aircraft being `own`. The
    // first call anchors the scene at `own`.
    std::vector<SceneTargetState> at(double seconds, const FlightState& own);

private:
    std::vector<SceneTarget> targets_;
    bool anchored_ = false;
    double anchorLat_ = 0.0;
    double anchorLon_ = 0.0;
    double anchorAltitude_ = 0.0;
    double groundAltitude_ = 430.0;
};

// Distance (nm) and true bearing (degrees) from point 1 to point 2, the simulator's own sums.
double sceneDistanceNm(double lat1, double lon1, double lat2, double lon2);
double sceneBearingDeg(double lat1, double lon1, double lat2, double lon2);

}  // namespace sim
