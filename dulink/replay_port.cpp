/*
 * Implements the replay port over its byte FIFO and maps device input codes to recording channels.
 * The playback pushes bytes in through feed, which waits for room only while input is started; the
 * bound reader pulls them out through read under the FIFO's time-out, and writes are discarded.
 * stopInput also clears dataTimeoutMs and lastDataTick.
 */
#include "dulink/replay_port.h"

#include "host/memory_order.h"

ReplayPort::~ReplayPort() = default;

void ReplayPort::setBaud(std::uint32_t rate) { baud.store(rate, kRelaxed); }

bool ReplayPort::startInput()
{
    if (inputStarted_.load(kRelaxed)) return false;
    // A new start reads with a 1000 ms time-out and calls dropCancel before the started flag is
    // raised.
    fifo_.setReadTimeout(1000);
    fifo_.dropCancel();
    inputStarted_.store(1, kRelaxed);
    return true;
}

bool ReplayPort::stopInput()
{
    inputStarted_.store(0, kRelaxed);
    dataTimeoutMs.store(0, kRelaxed);
    lastDataTick.store(0, kRelaxed);
    return true;
}

bool ReplayPort::startOutput()
{
    if (outputStarted_.load(kRelaxed)) return false;
    outputStarted_.store(1, kRelaxed);
    return true;
}

bool ReplayPort::stopOutput()
{
    outputStarted_.store(0, kRelaxed);
    return true;
}

bool ReplayPort::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    return fifo_.read(buffer, maximum, count);
}

void ReplayPort::cancelRead() { fifo_.cancelRead(); }

bool ReplayPort::write(const std::uint8_t*, std::uint32_t count, std::uint32_t& written)
{
    written = count;
    return true;
}

void ReplayPort::flush()
{
    // Drains without waiting: the time-out is set to 0, full blocks are read until one fails or
    // comes back short, and then the saved time-out returns. Example: 90 queued bytes come back in
    // one short read, so lastFlushCount is 90.
    const std::uint32_t saved = fifo_.readTimeout();
    fifo_.setReadTimeout(0);
    std::uint8_t block[ByteFifo::kSize];
    std::uint32_t count = 0;
    for (;;) {
        if (!fifo_.read(block, sizeof block, count) || count < sizeof block) break;
    }
    lastFlushCount_ = count;
    fifo_.setReadTimeout(saved);
}

void ReplayPort::feed(std::uint8_t byte)
{
    // Counted before the wait, so receivedCount includes bytes later lost to overflow.
    fifo_.addReceived(1);
    if (!fifo_.waitForSpace(inputStarted() ? kFeedWaitMs : 0)) {
        overflow_.fetch_add(1, kRelaxed);
        return;
    }
    fifo_.writableRun()[0] = byte;
    fifo_.commitWritten(1);
}

// Several codes share a channel (3 and 11, 24 and 26, 39, 42, 44 and 45); channels 7 and 8 are
// never returned.
int replayChannelOfInputCode(std::uint32_t code)
{
    switch (code) {
    case 1: return 1;    // AHRS-1
    case 2: return 2;    // engine monitor
    case 3:
    case 11: return 3;   // GPS1, NMEA or aviation format
    case 8: return 4;    // analog inputs
    case 15: return 5;   // SL30-1
    case 18: return 6;   // SL30-2
    case 20: return 9;   // ARINC module
    case 23: return 10;  // weather receiver
    case 24:
    case 26: return 11;  // GPS2
    case 29: return 12;  // SL40
    case 33: return 13;  // AHRS-2
    case 34: return 14;  // Zaon detector
    case 35: return 15;  // carbon-monoxide detector
    case 36: return 16;  // GTX 330
    case 39:
    case 42:
    case 44:
    case 45: return 17;  // power-distribution unit
    case 40: return 18;  // WX-500
    case 41: return 19;  // ADS-B receiver
    default: return 0;
    }
}

