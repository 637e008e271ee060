#pragma once
// A simulated AHRS unit with its air-data sensors, on a serial wire.
//
// It sends attitude packets (with the 5-byte extension from software 0.64 on) at the unit's rate,
// angle-of-attack pressure packets at a quarter of it and a status packet once a second, all from a
// FlightPath. It answers parameter-memory reads and writes, echoes the maintenance-output request of
// the display's state packets, and reports its altimeter calibration when asked. It can go silent
// or send garbage on demand.
//
// Maintenance: its parameter memory holds a consistent calibration (the block at 3..362, the bytes
// at 363, 364 and 443, the stamp at 0xFFF7); it sends magnetometer packets with chosen raw readings
// while the maintenance output is requested; the calibration command bit runs a fine magnetometer
// calibration (in progress for a while, then a new stamp and block, or failed on demand). On the
// restart request it enters the boot loader it was given: one that prompts with a letter and takes
// Intel-HEX text with echo, or the "TOVIAHRSBOOT" one that takes binary blocks of 64 bytes; either
// keeps what it received.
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
    // First byte of the calibration block's pattern (two units with the same seed hold the same block).
    std::uint8_t calibrationSeed = 0x40;
    // Magnetometer packets while the maintenance output is requested, and their raw readings.
    bool magnetometerPackets = true;
    // Magnetometer packets also while nothing requests them (a unit that always reports them).
    bool magnetometerUnrequested = false;
    std::int16_t magnetometerRaw[3] = {1500, 1500, 1500};  // strength 2598
    // Milliseconds a fine magnetometer calibration runs.
    std::uint32_t magCalMs = 1000;
    // The mounting orientation code at 453 (its complement at 454).
    std::uint8_t orientationCode = 0;
    // The magnetometer roll/pitch auto-set (started by writing 1 at 0xFFFB): how long it runs and
    // the magnetometer pitch (tenths of a degree, the angle word at 433) it leaves.
    std::uint32_t magAutoSetMs = 1000;
    std::int16_t magPitchTenths = 0;
    std::int16_t magPitchAfterAutoSetTenths = 25;
    // The boot loader entered on the restart request.
    enum class BootLoader { none, letter, binary } bootLoader = BootLoader::none;
    char bootLetter = 'B';            // the letter boot loader's prompt
    std::uint8_t bootVariant = 0;     // the binary boot loader's variant (0 compatible)
};

// What the simulated boot loader received.
struct AhrsSimBootRecord {
    std::uint32_t entered = 0;        // times the boot loader was entered
    std::vector<std::uint8_t> image;  // the Intel-HEX text or the binary image
    std::uint32_t blocks = 0;         // binary blocks taken
    bool finished = false;            // 'G' or the finish command arrived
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

    // Maintenance faults and settings on demand.
    // The next n parameter replies carry a count one below the request's.
    void setWrongCountReplies(int n) { wrongCountReplies_.store(n); }
    // Calibration reports differ from what was written (bias + 1).
    void setCalibrationReportDiffers(bool on) { reportDiffers_.store(on); }
    // The next magnetometer calibration fails.
    void setMagCalFails(bool on) { magCalFails_.store(on); }
    void setMagnetometerRaw(std::int16_t x, std::int16_t y, std::int16_t z);
    // Sends a status packet with these failure bytes (d7, d8, d9) from now on.
    void setFailureBytes(std::uint8_t d7, std::uint8_t d8, std::uint8_t d9);
    // In the boot loader: answer nothing at all.
    void setBootSilent(bool on) { bootSilent_.store(on); }
    // The letter boot loader: no 'W' to the break-in; a wrong echo (of the nth character, 1-based);
    // 'X' (checksum failure) after the image.
    void setBootNoPrompt(bool on) { bootNoPrompt_.store(on); }
    void setBootWrongEchoAt(std::uint32_t n) { bootWrongEchoAt_.store(n); }
    void setBootChecksumFails(bool on) { bootChecksumFails_.store(on); }
    // The binary boot loader acknowledges with a wrong offset (once).
    void setBootWrongAck(bool on) { bootWrongAck_.store(on); }
    AhrsSimBootRecord bootRecord() const;
    // The status packets report bad orientation data (the last failure flag).
    void setBadOrientation(bool on);
    // Writing 1 at 0xFFFB starts no auto-set run.
    void setAutoSetNeverStarts(bool on) { autoSetNeverStarts_.store(on); }
    // Calibration writes are taken but not reported back.
    void setWithholdCalibrationEcho(bool on) { withholdCalibrationEcho_.store(on); }
    // The magnetometer status byte (the first spare byte of the magnetometer packet): bit 0
    // roll/pitch set, bit 1 auto-set running.
    std::uint8_t magnetometerStatus() const;
    std::uint32_t autoSetRuns() const { return autoSetRuns_.load(); }
    // State packets from the display that carried the restart request.
    std::uint32_t restartRequestsSeen() const { return restartRequestsSeen_.load(); }
    // Calibration writes received.
    std::uint32_t calibrationWrites() const { return calibrationWrites_.load(); }
    bool inBootLoader() const { return bootMode_.load() != 0; }
    // The parameter memory, and the addresses written since the start (in order).
    std::uint8_t memory(std::uint16_t address) const;
    void setMemory(std::uint16_t address, std::uint8_t value);
    std::vector<std::uint16_t> writtenAddresses() const;
    std::uint32_t magCalRuns() const { return magCalRuns_.load(); }
    std::uint32_t attitudePacketsSent() const { return attitudeSent_.load(); }
    std::uint32_t parameterReadsAnswered() const { return readsAnswered_.load(); }
    // The flight state of the last attitude packet.
    FlightState lastFlightState() const;

    // The bytes of one packet for a state, as a unit of this configuration (version, biases)
    // sends them, for tests that run the display step by step: an attitude packet (aligning sets
    // its alignment flag, maintenanceEcho its echo of the display's request, magCalRunning the flag
    // of a magnetometer calibration under way) and a status packet (with the three failure bytes,
    // none when null).
    static std::vector<std::uint8_t> attitudePacket(const FlightState& state, const AhrsSimConfig& config,
                                                    bool aligning = false, bool maintenanceEcho = false,
                                                    bool magCalRunning = false);
    static std::vector<std::uint8_t> statusPacket(const FlightState& state, const AhrsSimConfig& config,
                                                  const std::uint8_t* failureBytes = nullptr);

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
    void sendMagnetometer(const FlightState& s);
    void serviceMagCal(host::Tick now);
    void serviceAutoSet(host::Tick now);
    void bootTurn(host::Tick now);
    void bootByte(std::uint8_t b);
    void bootPacket(const std::uint8_t* p, std::size_t length);
    void sendBootIdentification(std::uint8_t state);
    void leaveBootLoader();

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

    std::atomic<int> wrongCountReplies_{0};
    std::atomic<bool> reportDiffers_{false};
    std::atomic<bool> magCalFails_{false};
    std::atomic<std::uint32_t> magCalRuns_{0};
    std::atomic<bool> bootSilent_{false};
    std::atomic<bool> bootNoPrompt_{false};
    std::atomic<std::uint32_t> bootWrongEchoAt_{0};
    std::atomic<bool> bootChecksumFails_{false};
    std::atomic<bool> bootWrongAck_{false};
    std::atomic<bool> autoSetNeverStarts_{false};
    std::atomic<bool> withholdCalibrationEcho_{false};
    std::atomic<std::uint32_t> autoSetRuns_{0};
    std::atomic<std::uint32_t> restartRequestsSeen_{0};
    std::atomic<std::uint32_t> calibrationWrites_{0};
    // 0 normal, 1 letter boot loader, 2 binary boot loader.
    std::atomic<int> bootMode_{0};
    // Under mutex_: the magnetometer readings, failure bytes, calibration run, boot loader state.
    std::int16_t magRaw_[3] = {};
    std::uint8_t failureBytes_[3] = {};
    bool magCalRunning_ = false;
    std::uint8_t magStatus_ = 0;
    host::Tick autoSetEnd_ = 0;
    host::Tick magCalEnd_ = 0;
    std::vector<std::uint16_t> written_;
    AhrsSimBootRecord boot_;
    int letterStage_ = 0;     // 0 prompting, 1 broken in ('W' sent), 2 loading
    int breakIns_ = 0;
    std::uint8_t bootState_ = 0;  // binary: 0 idle, 2 ready
    host::Tick lastPrompt_ = 0;
    bool leaveBoot_ = false;
    host::Thread sender_;
    host::Thread receiver_;
};

}  // namespace sim
