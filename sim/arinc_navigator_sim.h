#pragma once
// A scripted navigator wired to a simulated ARINC module's receivers: a GPS navigator on one
// receiver (cross-track 116, vertical deviation 117, roll steering 121, scales 326 and 327, mode
// 100, its identification 275, time 125 and date 260) and a VOR/ILS receiver on the other
// (frequency 034, localizer 173, glideslope 174, omnibearing 222). The values come from the
// scripted flight: an ILS and a VOR at the flight's start point, the localizer course and the GPS
// leg along the take-off heading, a 3-degree glide path. Its own label encoder (sim/arinc_sim_word.h);
// nothing is shared with the display's code.

#include "sim/arinc_sim_word.h"
#include "sim/flight_path.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace sim {

struct ArincNavigatorConfig {
    int gpsReceiver = 0;          // receiver index of the GPS labels
    int navReceiver = 1;          // receiver index of the VOR/ILS labels
    std::uint32_t periodMs = 100; // one round of labels; 0: no thread (rounds on request only)
    double timeScale = 1.0;       // seconds of the script per second of the clock
    double startSeconds = 0.0;
    std::uint32_t ilsFrequencyKhz = 110300;
    int navMode = 1;              // label 100: 1 GPS, 2 VOR/ILS/RNAV
    // UTC of the script's start: 2021-06-15 10:20:00.
    int year = 2021, month = 6, day = 15, hours = 10, minutes = 20, seconds = 0;
};

// The guidance values of one moment, before encoding (for tests).
struct ArincNavigatorValues {
    double localizerDdm = 0.0;   // positive: fly left (the aircraft is right of course)
    double glideslopeDdm = 0.0;  // positive: fly down (the aircraft is above the path)
    double bearingFromStationDeg = 0.0;
    double crossTrackNm = 0.0;   // positive right of the leg
    std::int32_t verticalDeviationFt = 0;
    double rollSteeringRad = 0.0;
};

class ArincNavigatorSim {
public:
    ArincNavigatorSim(ArincWordSink& sink, ArincNavigatorConfig config = {});
    ~ArincNavigatorSim();
    ArincNavigatorSim(const ArincNavigatorSim&) = delete;
    ArincNavigatorSim& operator=(const ArincNavigatorSim&) = delete;

    // The values and the words (ARINC order, receiver in `receivers`) of one round at a state.
    static ArincNavigatorValues valuesFor(const FlightState& state, const ArincNavigatorConfig& config);
    static void wordsFor(const FlightState& state, const ArincNavigatorConfig& config,
                         std::vector<std::uint32_t>& words, std::vector<int>& receivers);
    // Sends one round for a state through the sink.
    void sendRound(const FlightState& state);

    void setSilent(bool silent) { silent_.store(silent); }
    std::uint32_t roundsSent() const { return rounds_.load(); }

private:
    void senderLoop();

    ArincWordSink& sink_;
    ArincNavigatorConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> rounds_{0};
    host::Thread sender_;
};

// The display's transmitted labels as the simulated module reads them (tests compare them with
// the attitude the display was given).
struct DisplayArincReadings {
    bool heading = false, roll = false, pitch = false, rollSteering = false, course = false;
    bool baroAltitude = false, pressureAltitude = false, airspeed = false, altimeter = false;
    double headingDeg = 0.0;        // 320, 0..360
    double rollDeg = 0.0;           // 325
    double pitchDeg = 0.0;          // 324
    double rollSteeringDeg = 0.0;   // 121
    double courseDeg = 0.0;         // 100, 0..360
    std::int32_t baroAltitudeFt = 0;      // 204
    std::int32_t pressureAltitudeFt = 0;  // 203
    double indicatedKt = 0.0;       // 206
    double altimeterInHg = 0.0;     // 235
    unsigned ssm320 = 0, ssm325 = 0, ssm324 = 0, ssm121 = 0;
};

// Reads one transmitted word into the readings; false for a label it does not know.
bool readDisplayArincWord(std::uint32_t arincWord, DisplayArincReadings& out);

}  // namespace sim
