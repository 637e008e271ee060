#pragma once
// A simulated power-distribution unit on one serial line, speaking one of its two protocols.
//
// VP-200 (text): blocks STX, lines "NAME value" ended by CR LF, "CS" and the decimal bitwise NOT
// of the 8-bit sum of every byte from the first name through the line end before "CS", CR LF,
// ETX. The values come from Vp200SimValues; on demand the next block carries the plain sum.
//
// VP-X (binary): frames 0xE7 0x7E class id 0 destination source length payload check, the check
// being the NOT of the XOR of every byte before it. The unit sends with destination 0 and source
// 1. It answers the display's configuration download (hello, identity, general, channel, extra
// items, channel flags and names), acknowledges uploaded items and grants upload requests, sends
// its status blocks (0x12/0x00 to 0x12/0x03) every period, and logs every good frame it gets,
// with the air-data frames (0x15/0x00) and commands (0x13/.., 0x14/..) decoded.
//
// Boot loader: a 0x10/0x02 frame from source 0xFE starts it. Commands are 0x69 0x96, code, count
// of parameter words, 0, count x 2 bytes; nothing is answered before an entry command (0x21) with
// the right key. Then: 'Q' identifies, 'S' gives the signature, 'E' erases, 'P' programs a page,
// 'R' reads memory back, 'X' leaves the boot loader. Faults on demand: no entry answer, a wrong
// identification or signature, no erase answer, a refused page, a changed byte on read.
//
// Without a line (link nullptr) no thread runs: a test feeds bytes with received() and takes what
// the unit would send with takeSent(), on its own thread.
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class VPowerSimProtocol { vp200, vpx };

struct VPowerSimConfig {
    VPowerSimProtocol protocol = VPowerSimProtocol::vpx;
    // The status text (VP-200) or status frames (VP-X) every period; 0: only when asked.
    std::uint32_t periodMs = 1000;
    // A switch command (0x13/0x03) sets the switch state the status block reports.
    bool followSwitchRequests = true;
};

// What a VP-200 block reports. Volts and amps in tenths (non-negative).
struct Vp200SimValues {
    std::string message = "SYSTEM OK";
    std::int32_t voltA = 138, ampA = 125, voltB = 137, ampB = 21, voltAux = 124;
    std::uint32_t flags = 0;  // "T" for bit 0 "MW", 1 "PA", 2 "PF", 3 "RA", 4 "RF", 5 "YA", 6 "YF", 7 "FA", 8 "FF"
    std::array<std::uint8_t, 5> pitch{10, 20, 30, 40, 50};  // "PU", "PN", "PP", "PD", "P%"
    std::array<std::uint8_t, 4> roll{11, 21, 31, 41};       // "RU", "RD", "RN", "RP"
    std::array<std::uint8_t, 4> yaw{12, 22, 32, 42};        // "YU", "YD", "YN", "YP"
    std::array<std::uint8_t, 5> flap{0, 100, 33, 66, 50};   // "FU", "FD", "F1", "F2", "FP"
};

// The unit's configuration as it answers the download (and as uploads change it).
struct VpxSimUnitConfiguration {
    std::array<std::uint8_t, 3> identity{3, 1, 7};
    std::array<std::uint8_t, 2> general{1, 5};
    std::array<std::uint8_t, 4> extra{1, 2, 3, 4};
    std::array<std::uint8_t, 11> mainItem{0x80, 1, 2, 3, 4, 5, 6, 0x01, 0x2C, 0x00, 0x5A};  // item 0
    std::array<std::uint8_t, 7> trim29{0x80, 1, 2, 3, 4, 0x01, 0x2C};                        // item 29
    std::array<std::uint8_t, 7> trim30{0x00, 5, 6, 7, 8, 0x00, 0x64};                        // item 30
    std::array<std::array<std::uint8_t, 3>, 31> channels{};  // items 1 to 28 (0, 29, 30 unused)
    std::uint32_t channelFlags = 0;
    std::array<std::string, 31> names{};
};

struct VpxSimFrame {
    std::uint8_t cls = 0, id = 0, destination = 0, source = 0;
    std::vector<std::uint8_t> payload;
};

// An air-data frame 0x15/0x00 as decoded.
struct VpxSimAirData {
    std::uint16_t airspeed = 0, groundSpeed = 0;
    std::int32_t altitude = 0;
    std::int16_t fuelPressure = 0;
    std::uint16_t rpm = 0;
    std::uint8_t flags = 0;
};

// A command frame (0x13/.., 0x14/..) from the display.
struct VpxSimCommand {
    std::uint8_t cls = 0, id = 0;
    std::vector<std::uint8_t> payload;
};

// A page given to the boot loader's program command.
struct VpxSimBootPage {
    std::uint16_t wordAddress = 0;
    std::uint8_t countByte = 0;
    std::vector<std::uint8_t> data;  // every byte after the address, a pad byte included
};

enum class VpxBootFault { none, noEntryAnswer, wrongIdentity, wrongSignature, noEraseAnswer, pageRefused, corruptRead };

class VPowerSim {
public:
    // The key the boot loader takes in its entry command.
    static constexpr std::uint16_t kBootKey[3] = {0x5AA5, 0xC33C, 0x0FF0};
    static constexpr std::uint32_t kMemoryBytes = 0x20000;

    explicit VPowerSim(std::unique_ptr<SimLink> link, VPowerSimConfig config = {});
    ~VPowerSim();
    VPowerSim(const VPowerSim&) = delete;
    VPowerSim& operator=(const VPowerSim&) = delete;

    // ---- VP-200 ----
    void setVp200Values(const Vp200SimValues& values);
    // One block from the values now.
    void sendStatusText();
    // One block of these lines ("VA13.7", ...) with their checksum.
    void sendStatusLines(const std::vector<std::string>& lines);
    // The next block's CS is the plain sum instead of its complement.
    void breakNextChecksum() { breakChecksum_.store(true); }
    std::uint32_t blocksSent() const { return blocksSent_.load(); }

    // ---- VP-X ----
    void setUnitConfiguration(const VpxSimUnitConfiguration& configuration);
    VpxSimUnitConfiguration unitConfiguration() const;
    // Bit 6 of the status block's byte 9.
    void setSwitchState(bool on);
    // Channel values (mask bit set) and states, channels 0..30.
    void setChannelValue(int channel, std::uint16_t value);
    void setChannelState(int channel, std::uint8_t state);
    void setStatusBytes(const std::array<std::uint8_t, 12>& bytes);
    void setPositions(const std::array<std::uint8_t, 18>& bytes);
    // The four status blocks now.
    void sendStatusBlocks();
    void sendFrame(std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload);
    void sendRaw(const std::vector<std::uint8_t>& bytes);
    // Silent: reads and logs, answers and sends nothing.
    void setSilent(bool silent) { silent_.store(silent); }
    // Off: uploaded items are stored but not acknowledged.
    void setUploadAcknowledgements(bool on) { acknowledgeUploads_.store(on); }

    const RecordLog<VpxSimFrame>& frames() const { return frames_; }
    const RecordLog<VpxSimAirData>& airData() const { return airData_; }
    const RecordLog<VpxSimCommand>& commands() const { return commands_; }
    // For a listener.
    RecordLog<VpxSimFrame>& frames() { return frames_; }
    RecordLog<VpxSimAirData>& airData() { return airData_; }
    RecordLog<VpxSimCommand>& commands() { return commands_; }
    std::uint32_t badFrames() const { return badFrames_.load(); }

    // ---- Boot loader ----
    // corruptByteAddress: the byte that a read returns changed (VpxBootFault::corruptRead).
    void setBootFault(VpxBootFault fault, std::uint32_t corruptByteAddress = 0);
    bool inBootLoader() const { return boot_.load(); }
    std::uint32_t bootRequests() const { return bootRequests_.load(); }
    // The codes of the boot-loader commands taken, in order.
    std::vector<std::uint8_t> bootCommands() const;
    std::vector<VpxSimBootPage> bootPages() const;
    std::vector<std::uint8_t> memory(std::uint32_t byteAddress, std::uint32_t count) const;

    // ---- Line ----
    // Bytes from the display (the reader thread calls this for the line).
    void received(const std::uint8_t* bytes, std::size_t count);
    // Without a line: takes at most maximum bytes of what the unit sent.
    std::size_t takeSent(std::uint8_t* buffer, std::size_t maximum);

private:
    void loop();
    void send(const std::vector<std::uint8_t>& bytes);
    void sendUnitFrame(std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload);
    void frameByte(std::uint8_t b);
    void handleFrame(const VpxSimFrame& frame);
    void answerItem(int item);
    void bootByte(std::uint8_t b);
    void bootCommand();

    std::unique_ptr<SimLink> link_;
    const VPowerSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<bool> acknowledgeUploads_{true};
    std::atomic<bool> breakChecksum_{false};
    std::atomic<std::uint32_t> blocksSent_{0};
    std::atomic<std::uint32_t> badFrames_{0};
    std::atomic<bool> boot_{false};
    std::atomic<std::uint32_t> bootRequests_{0};

    mutable std::mutex mutex_;  // values, configuration, boot-loader memory and records
    Vp200SimValues vp200_;
    VpxSimUnitConfiguration unit_;
    std::array<std::uint8_t, 12> status_{};
    std::array<std::uint8_t, 66> channelValues_{};
    std::array<std::uint8_t, 35> channelStates_{};
    std::array<std::uint8_t, 18> positions_{};
    VpxBootFault bootFault_ = VpxBootFault::none;
    std::uint32_t corruptByte_ = 0;
    std::vector<std::uint8_t> memory_;
    std::vector<std::uint8_t> bootCommands_;
    std::vector<VpxSimBootPage> bootPages_;

    RecordLog<VpxSimFrame> frames_;
    RecordLog<VpxSimAirData> airData_;
    RecordLog<VpxSimCommand> commands_;

    // Frame and boot-loader parsers (one feeding thread at a time).
    int frameState_ = 0;
    std::uint8_t header_[8] = {};
    std::vector<std::uint8_t> payload_;
    std::uint8_t check_ = 0;
    std::vector<std::uint8_t> bootBuffer_;
    bool bootEntered_ = false;

    std::mutex sendMutex_;
    std::deque<std::uint8_t> outbox_;  // without a line
    host::Thread thread_;
};

}  // namespace sim
