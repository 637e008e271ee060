#pragma once
// A simulated AHRS unit with its air-data sensors, on a serial wire.
//
// It sends attitude packets (with the 5-byte extension from software 0.64 on) at the unit's rate,
// angle-of-attack pressure packets at a quarter of it and a status packet once a second, all from a
// FlightPath. It answers parameter-memory reads and writes, echoes the maintenance-output request of
// the display's state packets, and reports its altimeter calibration when asked. It can go silent
// or send garbage on demand.
//
// The protocol is written here from the wire layout alone: 7F FF type data... NOT(sum), numbers
// big-endian, angles as i16 with 32768 = pi.
#include "sim/flight_path.h"
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

struct AhrsSimConfig {
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 70;
    std::uint32_t packetsPerSecond = 20;  // attitude packets
    std::uint16_t unitIdentification = 0x2A17;
    std::uint16_t magnetometerIdentification = 0x0B55;
    std::uint16_t calibrationStamp = 0x1F03;
    std::uint8_t calibrationValid = 128;
    // Seconds of alignment at start (attitude flagged as aligning).
    double alignSeconds = 2.0;
    // Flight-script speed-up: seconds of the script per second of the clock.
    double timeScale = 1.0;
    // Added to the attitude this unit reports (degrees), to make two units disagree.
    double rollBiasDeg = 0.0;
    double pitchBiasDeg = 0.0;
    double headingBiasDeg = 0.0;
    // Starts the script this many seconds in.
    double startSeconds = 0.0;
    // The flight reported: null for the unit's own scripted flight; an AircraftModel shared with
    // the other simulators of the aircraft.
    std::shared_ptr<FlightSource> flight;
};

// What the display last told the unit in its state packet.
struct AhrsSimStateReport {
    std::uint32_t count = 0;
    std::uint8_t flags = 0;
    std::uint8_t gpsBits = 0;
    std::uint16_t groundSpeedTenthsFps = 0;
    std::int16_t magneticTrackWord = 0;
    std::uint8_t sequence = 0;
};

class AhrsSim {
public:
    AhrsSim(std::unique_ptr<SimLink> link, AhrsSimConfig config = {});
    // Stops both threads.
    ~AhrsSim();
    AhrsSim(const AhrsSim&) = delete;
    AhrsSim& operator=(const AhrsSim&) = delete;

    // Silent: sends nothing (still reads). Garbage: sends random bytes instead of packets.
    void setSilent(bool silent) { silent_.store(silent); }
    void setGarbage(bool garbage) { garbage_.store(garbage); }
    // Changes the version reported (and with it the extension).
    void setVersion(std::uint8_t major, std::uint8_t minor);

    AhrsSimStateReport lastStateReport() const;
    std::uint32_t attitudePacketsSent() const { return attitudeSent_.load(); }
    std::uint32_t parameterReadsAnswered() const { return readsAnswered_.load(); }
    // The flight state of the last attitude packet.
    FlightState lastFlightState() const;

    // The bytes of one packet for a state, as a unit of this configuration (version, biases)
    // sends them, for tests that run the display step by step: an attitude packet (aligning sets
    // its alignment flag, maintenanceEcho its echo of the display's request) and a status packet.
    static std::vector<std::uint8_t> attitudePacket(const FlightState& state, const AhrsSimConfig& config,
                                                    bool aligning = false, bool maintenanceEcho = false);
    static std::vector<std::uint8_t> statusPacket(const FlightState& state, const AhrsSimConfig& config);

private:
    void senderLoop();
    void receiverLoop();
    void handle(const std::uint8_t* packet, std::size_t length);
    void sendPacket(std::uint8_t type, const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& extension = {});
    static std::vector<std::uint8_t> packet(std::uint8_t type, const std::vector<std::uint8_t>& data,
                                            const std::vector<std::uint8_t>& extension = {});
    void writeBytes(const std::vector<std::uint8_t>& bytes);
    void sendAttitude(const FlightState& s, bool aligning);
    void sendStatus(const FlightState& s);
    void sendAoa(const FlightState& s);
    std::uint8_t memoryByte(std::uint16_t address) const;

    std::unique_ptr<SimLink> link_;
    AhrsSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<bool> garbage_{false};
    std::atomic<std::uint32_t> attitudeSent_{0};
    std::atomic<std::uint32_t> readsAnswered_{0};
    std::atomic<std::uint8_t> versionMajor_;
    std::atomic<std::uint8_t> versionMinor_;
    std::atomic<std::uint8_t> requestFlags_{0};
    std::atomic<int> reportCalibration_{0};

    mutable std::mutex mutex_;  // the state report, the memory, the last state, writes
    AhrsSimStateReport report_;
    std::array<std::uint8_t, 65536> memory_{};
    std::array<std::uint8_t, 21> calibration_{};
    FlightState last_;
    std::mutex writeMutex_;
    std::uint32_t garbageSeed_ = 0x1234567;

    host::Thread sender_;
    host::Thread receiver_;
};

}  // namespace sim
