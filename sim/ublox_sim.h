#pragma once
// A simulated u-blox receiver of the four-port generation flying the scripted flight. It speaks
// UBX (0xB5 0x62, class, id, u16 length, payload, 8-bit Fletcher CK_A CK_B over class..payload)
// with its own encoder and decoder, and NMEA-0183.
//
// Output, once per navigation solution (measurement period x navigation rate): each UBX message
// whose rate at the receiver's own port is n goes out every n-th solution (NAV-POSLLH, NAV-STATUS,
// NAV-VELNED, NAV-DOP, NAV-SOL, NAV-TIMEUTC, NAV-SVINFO, NAV-SBAS, MON-SCHD, MON-IO, MON-TXBUF),
// and the standard NMEA sentences (class 0xF0: GGA 0, GLL 1, GSA 2, GSV 3, RMC 4, VTG 5) while
// their rate there is not 0.
//
// Input: polls of CFG-PRT, CFG-MSG, CFG-RATE, CFG-NAV5-style navigation engine settings (0x06
// 0x1A), CFG-SBAS are answered with the report and ACK-ACK, MON-VER with its report; sets are
// applied and answered with ACK-ACK, or ACK-NAK when refused (a wrong length, a period below 50 ms,
// an unknown message). "$PGRMO,,4" puts every setting back to the start: 1000 ms period, the NMEA
// sentences on, no UBX output, navigation engine and SBAS values the display does not want.
//
// On demand: PGRMT status sentences each second; NAKs for every set; acknowledgements shifted by
// one (each message answered with the ACK of the message before it); ACKs for another message;
// silence; corrupted checksums; frames split across writes; its own port number. Every UBX frame
// and NMEA sentence received is recorded whole.

#include "sim/flight_path.h"
#include "sim/flight_source.h"
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct UbloxSimConfig {
    double timeScale = 1.0;     // seconds of the script per second of the clock
    double startSeconds = 0.0;  // the script's start
    std::uint8_t portNumber = 1;  // the receiver's port the line is on (CFG-PRT's first byte)
    // The flight reported: null for the receiver's own scripted flight; an AircraftModel shared
    // with the other simulators of the aircraft.
    std::shared_ptr<FlightSource> flight;
};

// The receiver's settings.
struct UbloxSimSettings {
    std::uint16_t measurementPeriodMs = 1000;
    std::uint16_t navigationRate = 1;
    std::uint16_t timeReference = 0;
    std::array<std::uint8_t, 40> navEngine{};
    std::array<std::uint8_t, 8> sbas{};
    // Rates per port, by class << 8 | id (absent: 0 on every port).
    std::map<std::uint16_t, std::array<std::uint8_t, 4>> rates;

    std::array<std::uint8_t, 4> ratesOf(std::uint8_t messageClass, std::uint8_t id) const;
};

class UbloxSim {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit UbloxSim(std::unique_ptr<SimLink> link, UbloxSimConfig config = {});
    ~UbloxSim();
    UbloxSim(const UbloxSim&) = delete;
    UbloxSim& operator=(const UbloxSim&) = delete;

    // The settings a receiver starts with (and returns to on "$PGRMO,,4").
    static UbloxSimSettings startSettings();
    UbloxSimSettings settings() const;
    // The same reset as "$PGRMO,,4".
    void factoryReset();
    // Other settings of its own (a test's starting point).
    void setSettings(const UbloxSimSettings& settings);

    void setPgrmt(bool on) { pgrmt_.store(on); }
    void setNakSets(bool on) { nakSets_.store(on); }
    void setLateAcks(bool on) { lateAcks_.store(on); }
    void setWrongAcks(bool on) { wrongAcks_.store(on); }
    void setSilent(bool on) { silent_.store(on); }
    void setCorruptChecksums(bool on) { corrupt_.store(on); }
    void setSplitFrames(bool on) { split_.store(on); }
    void setPortNumber(std::uint8_t port) { portNumber_.store(port); }

    // Every UBX frame received (whole, sync to CK_B) and every NMEA sentence ("$...\r\n").
    RecordLog<Bytes>& receivedFrames() { return frames_; }
    RecordLog<std::string>& receivedSentences() { return sentences_; }
    std::uint32_t solutionsSent() const { return solutions_.load(); }
    std::uint32_t resets() const { return resets_.load(); }
    FlightState lastFlightState() const;

    // Its encoder: a whole frame.
    static Bytes frame(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload);
    // The UBX messages of one solution at the given state, for a solution number (every message
    // whose rate divides it), as the receiver would send them with `settings` (for the benchmark).
    static Bytes solutionFor(const FlightState& state, std::uint32_t solution, const UbloxSimSettings& settings,
                             int portIndex);

private:
    void run();
    void onBytes(const std::uint8_t* bytes, std::size_t count);
    void onFrame(const Bytes& frame);
    void onSentence(const std::string& sentence);
    void answer(std::uint8_t messageClass, std::uint8_t id, bool ack);
    void send(const Bytes& bytes);
    void sendFrame(std::uint8_t messageClass, std::uint8_t id, const Bytes& payload);
    void sendSolution(const FlightState& state, std::uint32_t solution);
    int portIndex() const;

    std::unique_ptr<SimLink> link_;
    UbloxSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> pgrmt_{false};
    std::atomic<bool> nakSets_{false};
    std::atomic<bool> lateAcks_{false};
    std::atomic<bool> wrongAcks_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> corrupt_{false};
    std::atomic<bool> split_{false};
    std::atomic<std::uint8_t> portNumber_;
    std::atomic<std::uint32_t> solutions_{0};
    std::atomic<std::uint32_t> resets_{0};
    mutable std::mutex mutex_;  // settings_, last_
    UbloxSimSettings settings_;
    FlightState last_;
    // The receiving side (the sim's thread only).
    Bytes pending_;            // a UBX frame being received
    std::string sentence_;     // an NMEA sentence being received
    std::uint16_t previousAck_ = 0;  // class << 8 | id of the message received before (acks shifted)
    bool havePrevious_ = false;
    RecordLog<Bytes> frames_;
    RecordLog<std::string> sentences_;
    host::Thread thread_;
};

}  // namespace sim
