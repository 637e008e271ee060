#pragma once
// A simulated engine monitor of the OKU family.
//
// It sends frames of bytes: the sync FE FF FE (FE FE FE for model 0 with software version 56),
// the fields big-endian, and a check byte, the bitwise NOT of the 8-bit sum of the bytes between
// the sync and the check byte. Model 1 frames are 48 bytes, models 0 and 2 73 bytes (77 with
// version 56, the second speed repeated at the end). Temperatures go out in degrees C where the
// chosen temperature units say the display converts them, flow and remaining fuel in the chosen
// fuel units (litres for units 1 and 2), the baro in inches (hundredths) or millibars (tenths).
//
// The engine follows its flight (the scripted sim::FlightPath, or the simulated aircraft it is
// given): idle on the taxi, take-off and climb power, cruise power, less in the descent, and stops
// when told. EGTs and CHTs follow the power with a lag and a
// spread between cylinders; fuel flow follows the power and the remaining fuel falls with it.
// The six auxiliary channels carry raw values: manifold pressure (following the power), fuel
// pressure, the alternator's output current (tenths of an ampere: the aircraft's electrical load
// while the engine turns, nothing once it stops), a tank level, flap position, one spare.
//
// Every periodMs it sends one frame. On demand: a bad check byte, garbage between frames, a sync
// pattern inside a frame's data, frames cut into random chunks, silence, an engine stop, a raw
// fuel remaining of 0 or 65500, a change of only the low byte of CHT 1, one value past a limit.
#include "sim/flight_path.h"
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

struct EngineMonitorSimConfig {
    int model = 0;               // 0, 1 or 2
    bool version56 = false;
    int temperatureUnits = 0;    // 0..4, as the display's "OKU Temperature Units"
    int fuelUnits = 0;           // 0 gallons, 1 litres, 2 litres with the extra conversion
    int baroUnits = 0;           // 0 inches, 1 millibars
    std::uint32_t periodMs = 1000;  // 0: nothing by itself (tests call sendFrame)
    std::uint32_t seed = 34;
    double startSeconds = 0.0;   // where in the flight the sender starts
    std::shared_ptr<FlightSource> flight;  // the aircraft it is in; null: the scripted flight
};

// What the next frames carry out of the ordinary (each stays until changed).
struct EngineMonitorSimFaults {
    bool badCheckByte = false;
    bool garbageBetweenFrames = false;
    bool syncInsideData = false;
    bool randomChunks = false;
    bool silent = false;
    bool engineStopped = false;
    int fuelRemainingRaw = -1;   // 0 or 65500 (or any raw value); -1 the engine's own
    bool chtLowByteOnly = false; // CHT 1 keeps its high byte and steps only its low byte
    bool oilTempPastLimit = false;  // the oil heats towards 320 F (260 F two frames on)
};

// The engine's values in the display's units (degrees F, US gallons, psi).
struct EngineMonitorSimValues {
    int rpm = 0;
    double fuelFlowGph = 0.0;
    double fuelRemainingGal = 40.0;
    double egtF[6] = {};
    double chtF[6] = {};
    double oilTempF = 60.0;
    int oilPressurePsi = 0;
    double volts = 12.4;
    double oatF = 59.0;
    double hours = 1234.5;
    int flightSeconds = 0;
    // MAP x10, fuel psi x10, alternator amperes x10, tank x10, flaps, spare.
    std::int16_t aux[6] = {250, 55, 185, 175, 0, 0};
};

class EngineMonitorSim {
public:
    explicit EngineMonitorSim(std::unique_ptr<SimLink> link, EngineMonitorSimConfig config = {});
    ~EngineMonitorSim();
    EngineMonitorSim(const EngineMonitorSim&) = delete;
    EngineMonitorSim& operator=(const EngineMonitorSim&) = delete;

    void setFaults(const EngineMonitorSimFaults& faults);
    EngineMonitorSimFaults faults() const;
    // Moves the engine on to `seconds` of the flight and sends its frame (the sender's path).
    void advanceAndSend(double seconds);
    // Sends the current values' frame now.
    void sendFrame();
    EngineMonitorSimValues values() const;
    std::uint32_t framesSent() const { return sent_.load(); }

    // The monitor's own encoder.
    static std::vector<std::uint8_t> encodeFrame(const EngineMonitorSimConfig& config, const EngineMonitorSimValues& v,
                                                 const EngineMonitorSimFaults& faults, std::uint8_t lowByteStep);

private:
    void senderLoop();
    void step(double seconds);
    void write(const std::vector<std::uint8_t>& bytes, bool chunks);

    std::unique_ptr<SimLink> link_;
    const EngineMonitorSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<std::uint32_t> sent_{0};
    mutable std::mutex mutex_;
    FlightPath flight_;
    double lastSeconds_ = 0.0;
    bool settled_ = false;
    EngineMonitorSimValues values_;
    EngineMonitorSimFaults faults_;
    std::uint8_t lowByteStep_ = 0;
    std::uint32_t random_;
    host::Thread sender_;
};

}  // namespace sim
