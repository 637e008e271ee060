#pragma once
// A simulated GPS receiver speaking NMEA-0183: once per fix period GPRMC and GPGGA (position,
// ground speed, track and UTC time from the scripted flight), GPGSA, GPGSV and PGRME; with an
// active waypoint set, GPRMB, GPRTE and GPWPL for the route as well. Checksums are the XOR of the
// characters between '$' and '*'. A multi-constellation receiver ("GN" talker) names its fix
// sentences GNRMC, GNGGA and GNGSA; the satellites in view and the navigation sentences (GPRMB,
// GPRTE, GPWPL) keep the "GP" talker, as such receivers send them.

#include "sim/flight_path.h"
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct GpsSimConfig {
    std::uint32_t fixPeriodMs = 1000;
    double timeScale = 1.0;     // seconds of the script per second of the clock
    double startSeconds = 0.0;  // the script's start
    bool valid = true;          // status 'A' (else 'V')
    std::string fixTalker = "GP";  // "GN" for a multi-constellation receiver
    // The flight reported: null for the receiver's own scripted flight; an AircraftModel shared
    // with the other simulators of the aircraft.
    std::shared_ptr<FlightSource> flight;
};

struct GpsSimWaypoint {
    std::string name;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
};

class GpsSim {
public:
    explicit GpsSim(std::unique_ptr<SimLink> link, GpsSimConfig config = {});
    ~GpsSim();
    GpsSim(const GpsSim&) = delete;
    GpsSim& operator=(const GpsSim&) = delete;

    // A route flown from the first waypoint to the last; the active leg ends at `active`.
    void setRoute(std::vector<GpsSimWaypoint> route, std::size_t active);
    void clearRoute();
    void setValid(bool valid) { valid_.store(valid); }
    void setSilent(bool silent) { silent_.store(silent); }
    std::uint32_t fixesSent() const { return fixes_.load(); }
    FlightState lastFlightState() const;

    // The sentences of one fix at the given state (for tests).
    std::string sentencesFor(const FlightState& state);
    // The fix sentences (RMC, GGA, GSA, GSV, PGRME) of a receiver of this configuration at a
    // state, without a route, for tests that run the display step by step.
    static std::string fixSentencesFor(const FlightState& state, const GpsSimConfig& config);
    // "$" + body + "*hh\r\n".
    static std::string sentence(const std::string& body);

private:
    void senderLoop();

    std::unique_ptr<SimLink> link_;
    GpsSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> valid_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> fixes_{0};
    mutable std::mutex mutex_;
    std::vector<GpsSimWaypoint> route_;
    std::size_t active_ = 0;
    FlightState last_;
    host::Thread sender_;
};

}  // namespace sim
