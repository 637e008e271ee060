/*
 * Simulates an analog board whose frames of channel counts reach the co-processor on its
 * multiplexed channel. A thread, started only when periodMs is positive, advances the scripted
 * counts under mutex_ each period. It then calls sendFrame, which adds any garbage bytes, encodes
 * noisy counts and hands the bytes to the co-processor outside the lock. setCount pins a channel
 * so the script no longer overwrites it. The destructor clears running_ and waits for the thread.
 */
#include "sim/analog_board_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr int kAnalogChannel = 5;  // the co-processor's multiplexed channel of the board
constexpr double kTwoPi = 6.283185307179586;

std::uint16_t clampCount(double v)
{
    // The value is rounded, then held in 0..65535; -3.2 becomes 0.
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

}  // namespace

AnalogBoardSim::AnalogBoardSim(CoprocessorSim& coprocessor, AnalogBoardSimConfig config)
    : coprocessor_(coprocessor), config_(config), base_(config.counts), counts_(config.counts)
{
    // With periodMs 0, no thread runs and no frames are sent by this class.
    if (config_.periodMs > 0) thread_.start("sim analog board", [this] { run(); });
}

AnalogBoardSim::~AnalogBoardSim()
{
    running_.store(false);
    if (thread_.started()) thread_.wait(host::kInfinite);
}

std::vector<std::uint8_t> AnalogBoardSim::encodeFrame(const std::array<std::uint16_t, kAnalogSimChannels>& counts,
                                                      bool breakChecksum)
{
    // After the FE FF FE sync, each count goes out big-endian, followed by the 16-bit wrapping sum
    // of the counts, also big-endian.
    std::vector<std::uint8_t> frame{0xFE, 0xFF, 0xFE};
    std::uint16_t sum = 0;
    for (std::uint16_t c : counts) {
        frame.push_back(static_cast<std::uint8_t>(c >> 8));
        frame.push_back(static_cast<std::uint8_t>(c & 0xFF));
        sum = static_cast<std::uint16_t>(sum + c);
    }
    // One more than the true sum makes the receiver's check fail.
    if (breakChecksum) sum = static_cast<std::uint16_t>(sum + 1);
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return frame;
}

void AnalogBoardSim::setCount(int channel, std::uint16_t count)
{
    if (channel < 0 || channel >= kAnalogSimChannels) return;
    std::lock_guard lock(mutex_);
    counts_[channel] = count;
    // A pinned channel stays pinned: the script's set lambda skips it from then on.
    pinned_[channel] = true;
}

void AnalogBoardSim::setInput(int input, bool high)
{
    if (input < 0 || input >= kAnalogSimInputs) return;
    std::uint16_t count;
    {
        std::lock_guard lock(mutex_);
        // The count is read under the lock, which is released before setCount takes the
        // non-recursive mutex again.
        count = high ? config_.inputHighCount : config_.inputLowCount;
    }
    // The inputs occupy channels 8 onward.
    setCount(8 + input, count);
}

void AnalogBoardSim::setNoise(std::uint16_t amplitude)
{
    std::lock_guard lock(mutex_);
    config_.noise = amplitude;
}

void AnalogBoardSim::setBadChecksums(bool on)
{
    std::lock_guard lock(mutex_);
    config_.badChecksums = on;
}

void AnalogBoardSim::setGarbageBytes(std::uint32_t count)
{
    std::lock_guard lock(mutex_);
    config_.garbageBytes = count;
}

std::uint16_t AnalogBoardSim::noisy(std::uint16_t count)
{
    // Callers must hold mutex_, since this advances random_. With noise 4 the span is 9 and the
    // offsets are -4..4.
    if (config_.noise == 0) return count;
    random_ = random_ * 1664525u + 1013904223u;
    const int span = 2 * config_.noise + 1;
    const int offset = static_cast<int>((random_ >> 8) % static_cast<std::uint32_t>(span)) - config_.noise;
    return clampCount(static_cast<double>(count) + offset);
}

void AnalogBoardSim::advanceScript(std::uint32_t elapsedMs)
{
    if (!config_.scripted) return;
    const double t = elapsedMs;
    auto set = [&](int channel, double value) {
        if (!pinned_[channel]) counts_[channel] = clampCount(value);
    };
    // Buses: a ripple of a few counts over 7 s.
    for (int bus = 0; bus < 3; ++bus) set(bus, base_[bus] + 3.0 * std::sin(kTwoPi * (t / 7000.0 + bus / 3.0)));
    // Channel 5 swings half as far as channel 3 and a quarter cycle out of phase with it.
    if (config_.deviationPeriodMs > 0) {
        const double phase = kTwoPi * t / config_.deviationPeriodMs;
        set(3, base_[3] + config_.deviationSwing * std::sin(phase));
        set(5, base_[5] + config_.deviationSwing * 0.5 * std::cos(phase));
    }
    for (int i = 0; i < kAnalogSimInputs; ++i) {
        const std::uint32_t period = config_.togglePeriodMs[i];
        if (period == 0) continue;
        // A period of 500 ms gives low from 0 to 499 ms, high from 500 to 999 ms, and so on.
        const bool high = (elapsedMs / period) % 2 == 1;
        set(8 + i, high ? config_.inputHighCount : config_.inputLowCount);
    }
}

void AnalogBoardSim::sendFrame()
{
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard lock(mutex_);
        for (std::uint32_t i = 0; i < config_.garbageBytes; ++i) {
            random_ = random_ * 1664525u + 1013904223u;
            const std::uint8_t b = static_cast<std::uint8_t>(random_ >> 24);
            // Replacing 0xFE keeps garbage from starting a false sync.
            bytes.push_back(b == 0xFE ? 0x00 : b);  // garbage, never a sync start
        }
        std::array<std::uint16_t, kAnalogSimChannels> counts;
        for (int c = 0; c < kAnalogSimChannels; ++c) counts[c] = noisy(counts_[c]);
        const std::vector<std::uint8_t> frame = encodeFrame(counts, config_.badChecksums);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    coprocessor_.sendOnChannel(kAnalogChannel, bytes);
    framesSent_.fetch_add(1);
}

void AnalogBoardSim::run()
{
    const host::Tick start = host::tick();
    host::Tick due = start;
    while (running_.load()) {
        const host::Tick now = host::tick();
        // The signed difference stays correct across tick wraparound.
        if (static_cast<std::int32_t>(due - now) > 0) {
            // Sleeps of at most 50 ms let a stop request be noticed quickly.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            advanceScript(now - start);
        }
        sendFrame();
        // due advances from itself, not from now, so a late frame is followed back-to-back by the
        // missed ones. Beyond one second behind, the missed frames are dropped instead.
        due += config_.periodMs;
        if (static_cast<std::int32_t>(now - due) > 1000) due = now;  // fell far behind: catch up once
    }
}

}  // namespace sim
