#pragma once
// New software for the satellite weather receiver, sent from "\Hard Disk\WUpgrade.dat" in
// 4096-byte blocks as type 1 frames, one writer step per second.
//
// States: 0 idle, 1 start requested, 2 waiting for the receiver's upgrade mode, 3 sending, 4
// waiting for the upgrade status (resending blocks on request), 5 cancelling. The state is one
// word written by three threads (the UI starts and cancels, the reader applies the receiver's
// answers, the writer makes its own steps); every transition is a compare-and-exchange from the
// state it expects, so a cancel made while the writer opens the file or sends the blocks stands
// (the writer then sends neither the start frame of that turn nor its end-of-data frame).
//
// The receiver's resend lists keep every block number whole (the wire carries u32), at most the
// first 32 of a list, and the writer skips numbers at or past the block count.

#include "host/file.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class WeatherFrameBuilder;

// Where the writer's frames go (the receiver's serial port).
class WeatherFrameSink {
public:
    virtual ~WeatherFrameSink() = default;
    virtual void sendFrame(const std::uint8_t* bytes, std::size_t count) = 0;
};

// Texts of the "Software Upgrade" item for a status code ("" for 0, "Unknown" above 7).
const char* weatherUploadStatusText(std::uint8_t code);

class WeatherUpload {
public:
    enum State : std::uint32_t {
        kIdle = 0,
        kStartRequested = 1,
        kWaitingForMode = 2,
        kSending = 3,
        kWaitingForStatus = 4,
        kCancelling = 5,
    };
    static constexpr std::uint32_t kBlockSize = 4096;
    static constexpr std::size_t kMaxResend = 32;
    static constexpr const wchar_t* kFilePath = L"\\Hard Disk\\WUpgrade.dat";

    // UI thread: start (0 -> 1; nothing in any other state) and cancel (any state from 1 -> 5).
    bool start();
    bool cancel();

    std::uint32_t state() const { return state_.load(std::memory_order_acquire); }
    std::uint8_t statusCode() const { return status_.load(std::memory_order_relaxed); }
    std::uint32_t nextBlock() const { return nextBlock_.load(std::memory_order_relaxed); }
    std::uint32_t blockCount() const { return blockCount_.load(std::memory_order_relaxed); }
    std::uint32_t fileSize() const { return fileSize_.load(std::memory_order_relaxed); }

    // Type 1 parser on the reader thread. end takes the request mutex for a resend list.
    void begin();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void end(std::mutex& requestMutex);

    // One writer step (the writer thread, before the status frame).
    void step(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::mutex& requestMutex);

    // Test hook: called by the writer after it opened the file (state 1) and after it sent the
    // blocks (state 3), each before its compare-and-exchange.
    std::function<void(std::uint32_t state)> midStepHook;

    // The resend list in use (tests; read under the request mutex).
    std::size_t resendCount() const { return resendCount_; }
    std::uint32_t resendEntry(std::size_t i) const { return resend_[i]; }

private:
    void sendSmall(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::uint8_t subtype, bool withSize);
    // Reads block n and sends it; false when the read failed or gave a short block that is not
    // the file's last.
    bool sendBlock(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::uint32_t n);
    void closeFile();

    std::atomic<std::uint32_t> state_{kIdle};
    std::atomic<std::uint8_t> status_{0};
    std::atomic<std::uint32_t> fileSize_{0};
    std::atomic<std::uint32_t> blockCount_{0};
    std::atomic<std::uint32_t> nextBlock_{0};
    host::File file_;  // writer thread only
    std::uint8_t block_[kBlockSize] = {};

    // Resend list in use (request mutex).
    std::uint32_t resend_[kMaxResend] = {};
    std::size_t resendCount_ = 0;

    // Type 1 parse (reader thread).
    std::size_t parsed_ = 0;  // payload bytes seen
    std::uint8_t subtype_ = 0;
    std::uint8_t count_ = 0;
    std::uint32_t receiving_[kMaxResend] = {};
    std::size_t entriesIn_ = 0;  // complete block numbers received
    std::uint32_t entryValue_ = 0;
};
