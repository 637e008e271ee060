/*
 * Adapts one channel of the SerialMux to the SerialPort interface, forwarding each call to the mux
 * with this port's channel number. The port keeps a started flag for each side, and whichever side
 * starts first sets the channel's baud on the mux.
 */
#include "io/mux_channel_port.h"

#include "io/serial_mux.h"

#include "host/time.h"

#include <algorithm>

MuxChannelPort::MuxChannelPort(SerialMux& mux, std::uint32_t channel) : mux_(mux), channel_(channel) {}

MuxChannelPort::~MuxChannelPort()
{
    stopInput();
    stopOutput();
}

bool MuxChannelPort::startInput()
{
    // A second start of the same side fails without touching the mux, and a failed mux start
    // leaves the side stopped.
    if (readerStarted_.load()) return false;
    if (!writerStarted_.load()) mux_.setChannelBaud(channel_, baud.load(std::memory_order_relaxed));
    const bool ok = mux_.startChannelInput(channel_);
    readerStarted_.store(ok);
    return ok;
}

bool MuxChannelPort::startOutput()
{
    if (writerStarted_.load()) return false;
    if (!readerStarted_.load()) mux_.setChannelBaud(channel_, baud.load(std::memory_order_relaxed));
    const bool ok = mux_.startChannelOutput(channel_);
    writerStarted_.store(ok);
    return ok;
}

bool MuxChannelPort::stopInput()
{
    if (!readerStarted_.load()) return true;
    // Stopping input clears the data time-out and the last-data tick, so neither carries over to a
    // later start.
    dataTimeoutMs.store(0, std::memory_order_relaxed);
    lastDataTick.store(0, std::memory_order_relaxed);
    mux_.stopChannelInput(channel_);
    readerStarted_.store(false);
    return true;
}

bool MuxChannelPort::stopOutput()
{
    if (!writerStarted_.load()) return true;
    mux_.stopChannelOutput(channel_);
    writerStarted_.store(false);
    return true;
}

bool MuxChannelPort::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    return mux_.readChannel(channel_, buffer, maximum, count);
}

void MuxChannelPort::cancelRead() { mux_.cancelChannelRead(channel_); }

bool MuxChannelPort::write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    if (count == 0) return true;
    std::uint32_t offset = 0;
    while (offset < count) {
        const std::uint32_t chunk = std::min<std::uint32_t>(32, count - offset);
        std::uint32_t sent = 0;
        const bool ok = mux_.writeChannel(channel_, bytes + offset, chunk, sent);
        written += sent;
        // Example, starting with sincePause_ at 0: a 40-byte write pauses once after the first 32
        // bytes and leaves 8. A following 30-byte write brings the count to 38, pauses and leaves
        // 6.
        sincePause_ += sent;
        if (!ok) return false;  // what it reported sent still counts
        if (sincePause_ >= 32) {
            const std::uint32_t rate = baud.load(std::memory_order_relaxed);
            // At 9600 baud the pause is 320000 / 9600 = 33 ms. A rate of 0 skips the pause but
            // still takes 32 off the count.
            if (rate > 0) host::sleep(320000 / rate);
            sincePause_ -= 32;
        }
        offset += chunk;
    }
    return true;
}

std::uint32_t MuxChannelPort::receivedCount() { return mux_.channelReceivedCount(channel_); }
void MuxChannelPort::resetReceivedCount() { mux_.resetChannelReceivedCount(channel_); }
void MuxChannelPort::flush() { mux_.flushChannel(channel_); }
void MuxChannelPort::setReadTimeout(std::uint32_t ms) { mux_.setChannelReadTimeout(channel_, ms); }
std::uint32_t MuxChannelPort::overflowCount() { return mux_.channelOverflowCount(channel_); }
std::uint32_t MuxChannelPort::readTimeout() const { return mux_.channelReadTimeout(channel_); }
