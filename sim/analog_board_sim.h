#pragma once
// A simulated analog input board behind the simulated co-processor: it measures sixteen channels
// and sends them as 37-byte frames on multiplexed channel 5.
//
// Written from the wire layout alone: the sync bytes FE FF FE, sixteen 16-bit big-endian words
// (channel 0 power bus 3, 1 power bus 2, 2 power bus 1, 3 localizer deviation, 4 localizer valid,
// 5 glideslope deviation, 6 glideslope valid, 7 case temperature, 8..15 analog inputs 1..8), then
// the 16-bit big-endian sum of the words.
//
// The counts follow a script (steady buses with a slow ripple, a localizer and glideslope that
// swing slowly about their centres, inputs that toggle at their own periods) or are set by a test.
// Faults on demand: noise on every count, a wrong checksum, garbage before a frame. With a period
// of 0 nothing is sent until a test calls sendFrame.
#include "sim/coprocessor_sim.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

inline constexpr int kAnalogSimChannels = 16;
inline constexpr int kAnalogSimInputs = 8;

struct AnalogBoardSimConfig {
    // Milliseconds between frames; 0: only sendFrame sends.
    std::uint32_t periodMs = 100;
    // Counts at the start (the script moves them from there).
    std::array<std::uint16_t, kAnalogSimChannels> counts{840, 927, 940, 512, 30, 498, 30, 600,
                                                         50, 50, 50, 50, 50, 50, 50, 50};
    // Follow the script: bus ripple, a swinging localizer and glideslope, toggling inputs.
    bool scripted = true;
    // Swing of the localizer and glideslope counts about their start values, and its period.
    std::uint16_t deviationSwing = 300;
    std::uint32_t deviationPeriodMs = 60000;
    // Per input, how long it stays in each state (0: never toggles), and its two counts.
    std::array<std::uint32_t, kAnalogSimInputs> togglePeriodMs{5000, 0, 0, 0, 0, 0, 0, 0};
    std::uint16_t inputLowCount = 50;
    std::uint16_t inputHighCount = 400;
    // Faults: every count moved by up to +-noise; a checksum one too high; garbage bytes before
    // each frame.
    std::uint16_t noise = 0;
    bool badChecksums = false;
    std::uint32_t garbageBytes = 0;
};

class AnalogBoardSim {
public:
    AnalogBoardSim(CoprocessorSim& coprocessor, AnalogBoardSimConfig config = {});
    ~AnalogBoardSim();
    AnalogBoardSim(const AnalogBoardSim&) = delete;
    AnalogBoardSim& operator=(const AnalogBoardSim&) = delete;

    // The 37 bytes of a frame with these counts (the checksum one too high when broken).
    static std::vector<std::uint8_t> encodeFrame(const std::array<std::uint16_t, kAnalogSimChannels>& counts,
                                                 bool breakChecksum = false);

    // A test sets a channel's count, or an input (0..7) to its high or low count; the script
    // leaves a set channel alone from then on.
    void setCount(int channel, std::uint16_t count);
    void setInput(int input, bool high);
    void setNoise(std::uint16_t amplitude);
    void setBadChecksums(bool on);
    void setGarbageBytes(std::uint32_t count);

    // Sends one frame now with the current counts (and the faults asked for).
    void sendFrame();
    std::uint64_t framesSent() const { return framesSent_.load(); }

private:
    void run();
    void advanceScript(std::uint32_t elapsedMs);
    std::uint16_t noisy(std::uint16_t count);

    CoprocessorSim& coprocessor_;
    mutable std::mutex mutex_;
    AnalogBoardSimConfig config_;
    std::array<std::uint16_t, kAnalogSimChannels> base_;
    std::array<std::uint16_t, kAnalogSimChannels> counts_;
    std::array<bool, kAnalogSimChannels> pinned_{};
    std::uint32_t random_ = 0x2545F491u;
    std::atomic<std::uint64_t> framesSent_{0};
    std::atomic<bool> running_{true};
    host::Thread thread_;
};

}  // namespace sim
