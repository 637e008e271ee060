#pragma once
// A simulated ADS-B receiver speaking the GDL 90 data interface, written from the public interface
// description: frames between 0x7E flags, 0x7D escapes (byte XOR 0x20), a CRC-CCITT (polynomial
// 0x1021, start 0) sent low byte first. Each second it sends the heartbeat (UTC seconds, the
// GPS-valid and UTC-OK bits, the message counts), the ownship report and geometric altitude from
// the flight, and each target of the traffic scene by its route: traffic report (20), UAT basic
// and long reports (30, 31), raw 1090ES frames (106: identification, velocity, status, airborne
// and surface positions CPR-encoded, even and odd alternating) and vendor traffic (127). Messages
// 83, 101 and 204 and faults are sent on demand. With fisbUplinks it also sends the FIS-B
// uplinks of sim/fisb_sim.h each second.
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

struct Gdl90SimConfig {
    std::uint32_t periodMs = 1000;
    double startSeconds = 0.0;  // the flight script's start
    double timeScale = 1.0;
    std::uint32_t ownModeS = 0xACE123;
    std::uint32_t ownshipAddress = 0xACE123;
    std::shared_ptr<FlightSource> flight;  // null: the receiver's own scripted flight
    bool fisbUplinks = false;  // each second also the FIS-B uplinks of sim/fisb_sim.h (message 7)
};

enum class Gdl90SimFault {
    BadCrc,            // one heartbeat with a wrong CRC
    FlagAfterEscape,   // 7D 7E inside a frame
    OverlongFrame,     // 440 bytes between flags
    ShortMessage,      // the message id given, one byte shorter than its layout (good CRC)
    Garbage,           // bytes between frames, outside any flag
    ShortUplink,       // a message 7 with a 431-byte payload
    UnusableSegment,   // uplink segments that are never reassembled
    ShortNotamRecord,  // a NOTAM text record of length 3 before a good one
};

class Gdl90Sim {
public:
    explicit Gdl90Sim(std::unique_ptr<SimLink> link, Gdl90SimConfig config = {});
    ~Gdl90Sim();
    Gdl90Sim(const Gdl90Sim&) = delete;
    Gdl90Sim& operator=(const Gdl90Sim&) = delete;

    void setSilent(bool silent) { silent_.store(silent); }
    // Queued for the next second.
    void injectFault(Gdl90SimFault fault, std::uint8_t id = 0);
    void sendVendorStatus();
    void sendDeviceStatus(bool gpsFix);
    void sendStatus204(std::uint8_t status);

    std::uint32_t secondsSent() const { return seconds_.load(); }
    // What the last second reported.
    std::vector<SceneTargetState> lastTargets() const;
    FlightState lastOwn() const;

    // The builders (static, for tests): a whole frame with flags, CRC and escapes.
    static std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& message);
    static std::uint16_t crc(const std::uint8_t* bytes, std::size_t count);
    static std::vector<std::uint8_t> trafficReport(std::uint8_t id, std::uint32_t addressType, std::uint32_t address,
                                                   double lat, double lon, double altitudeFt, double speedKt,
                                                   double verticalFpm, double trackDeg, bool airborne,
                                                   const std::string& callsign);
    // One second's messages (without framing).
    std::vector<std::vector<std::uint8_t>> messagesFor(double seconds, const FlightState& own);

private:
    void senderLoop();
    void send(const std::vector<std::uint8_t>& bytes);

    std::unique_ptr<SimLink> link_;
    Gdl90SimConfig config_;
    TrafficScene scene_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> seconds_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> pending_;  // raw bytes (already framed or garbage)
    std::vector<SceneTargetState> last_;
    FlightState lastOwn_;
    std::uint32_t parity_ = 0;
    host::Thread sender_;
};

// The published CPR encoding of a position (17 bits; airborne zones of 360 degrees, surface 90).
void cprEncode(double lat, double lon, int format, bool surface, std::uint32_t& encodedLat, std::uint32_t& encodedLon,
               int bits = 17);

}  // namespace sim
