#pragma once
// Simulated autopilot servos, pitch (address 2) and roll (address 3), sharing one serial line as
// the real ones do. Each answers every command with a status byte: bit 0 set while its engage
// button is not pressed, bit 1 a hardware fault, bit 3 when a reply follows, bit 4 a
// communication fault. Queries get version-dependent replies (version 8 and later: reply flags,
// data, 7-bit sum; older servos the shorter forms, and a bare version byte to a version query).
// A servo engages itself when its button is clicked (pressed, then released) or when it is moved
// or held, and releases on a Release command; its reply flags carry bit 6 while engaged. The roll servo's data word falls
// below 64 while the disengage button is pushed. With an aircraft model, every Move, Hold and
// Release a servo accepts (and the engage of a button click) is handed to the model, whose servo
// positions fly it.
//
// Boot loader: a boot request (command 0x17) is answered with a status byte whose low bits are 14
// for hardware kind 2 and up, 15 below; the software start (0x1C) that follows makes the servo
// take the image from its start offset (2048 for kinds 0 and 1, 4096 above) to the end of its image
// (4096 or 8192 bytes) as two line bytes per image byte (0x90 + address*32 + high nibble, then
// 0x80 + address*32 + low nibble), acknowledging each 64-byte block with a status byte. The image
// received is kept for tests; afterwards the servo answers commands again.

#include "sim/aircraft_model.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

struct ServoSimConfig {
    std::uint8_t version = 8;  // both servos
    std::uint8_t modelBits = 2;
    std::uint16_t dataWord = 500;
    // The boot loader's hardware kind (both servos).
    std::uint8_t hardwareKind = 1;
    // The aircraft the servos fly (null: they fly nothing).
    std::shared_ptr<AircraftModel> aircraft;
};

class ServoSim {
public:
    // A null link makes a servo set without a line (no thread): it is driven by respond().
    explicit ServoSim(std::unique_ptr<SimLink> link, ServoSimConfig config = {});
    ~ServoSim();
    ServoSim(const ServoSim&) = delete;
    ServoSim& operator=(const ServoSim&) = delete;

    // servo: 2 pitch, 3 roll.
    void setButton(int servo, bool pressed);
    void setFault(int servo, bool fault);
    void setCommFault(int servo, bool fault);
    void setDisengageButton(bool pushed) { disengageButton_.store(pushed); }
    // Silent servos read but never answer; a servo in its boot loader answers 0x1F statuses.
    void setSilent(int servo, bool silent);
    void setBootLoader(int servo, bool boot);

    // The boot loader never answers a boot request; the acknowledgement of block `block` (from 0)
    // is left out (-1 none).
    void setBootSilent(int servo, bool silent);
    void dropBlockAcknowledgement(int servo, int block);
    // The image the boot loader holds (0xFF where nothing was sent; empty before any software
    // start), the blocks taken and the boot requests seen.
    std::vector<std::uint8_t> receivedImage(int servo) const;
    int blocksReceived(int servo) const;
    int bootRequests(int servo) const;

    bool engaged(int servo) const;
    int torque(int servo) const;            // the last Set Torque value (-1 none)
    int movesReceived(int servo) const;
    int lastMoveSteps(int servo) const;
    int holdsReceived(int servo) const;
    int releasesReceived(int servo) const;
    int queriesReceived(int servo) const;
    std::uint32_t badChecksums() const { return badChecksums_.load(); }

    // Feeds received bytes directly (the reader thread does this for the line).
    void received(const std::uint8_t* bytes, std::size_t count);
    // For a servo set without a line: takes the display's bytes and returns what the servos
    // answer, for tests that run the display step by step.
    std::vector<std::uint8_t> respond(const std::uint8_t* bytes, std::size_t count);

private:
    struct Unit {
        std::atomic<bool> button{false};
        std::atomic<bool> wasPressed{false};
        std::atomic<bool> fault{false};
        std::atomic<bool> commFault{false};
        std::atomic<bool> silent{false};
        std::atomic<bool> boot{false};
        std::atomic<bool> engaged{false};
        std::atomic<int> torque{-1};
        std::atomic<int> moves{0};
        std::atomic<int> lastMove{0};
        std::atomic<int> holds{0};
        std::atomic<int> releases{0};
        std::atomic<int> queries{0};
        std::atomic<bool> bootSilent{false};
        std::atomic<int> dropBlock{-1};
        std::atomic<int> bootRequests{0};
        std::atomic<int> blocks{0};
        // Boot loader (reader thread; the image also under imageMutex_): 0 off, 1 awaiting the
        // software start, 2 taking blocks.
        int bootStage = 0;
        int highNibble = -1;
        std::uint32_t offset = 0;
        std::vector<std::uint8_t> block;
        std::vector<std::uint8_t> image;
    };

    void readerLoop();
    void command(std::uint8_t first);
    void argument(std::uint8_t b);
    void answer(int address, std::uint8_t code, int argument);
    std::uint8_t status(int address, bool replyFollows);
    void send(const std::uint8_t* bytes, std::size_t count);
    void bootRequest(int address);
    void softwareStart(int address);
    void bootByte(int address, std::uint8_t b);
    std::uint8_t bootAnswer(int address) const;

    std::unique_ptr<SimLink> link_;
    ServoSimConfig config_;
    Unit units_[4];
    std::atomic<bool> running_{true};
    std::atomic<bool> disengageButton_{false};
    std::atomic<std::uint32_t> badChecksums_{0};
    // The message being received (reader thread only).
    int address_ = -1;
    std::uint8_t code_ = 0;
    std::uint8_t args_[2] = {};
    int argCount_ = 0;
    std::mutex writeMutex_;
    mutable std::mutex imageMutex_;
    std::vector<std::uint8_t>* capture_ = nullptr;  // respond()'s answer, under writeMutex_
    host::Thread reader_;
};

}  // namespace sim
