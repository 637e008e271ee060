/*
 * Splits one physical co-processor link into up to eight logical channels. writeChannel tags each
 * byte and, on channels above 0, splits it into nibbles under the output lock. A time-critical
 * demultiplexer thread reads the attached input port and routes each byte by its top three bits
 * into a per-channel ByteFifo, which readChannel drains. Reader and writer counts gate the
 * physical port: the first started channel starts that side (and, for input, the thread), and the
 * last stopped one stops it. The thread frees the input lock between reads so the firmware loader
 * can take the raw link.
 */
#include "io/serial_mux.h"

#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "io/mux_channel_port.h"
#include "io/pic_controller.h"

#include <algorithm>
#include <thread>

// Set by createSerialPorts and cleared right after the delete in destroySerialPorts.
SerialMux* gSerialMux = nullptr;

namespace {

// The guarded region of the demultiplexer thread, as its fault records name it.
constexpr int kDemultiplexerRegionFirst = 31110;
constexpr int kDemultiplexerRegionLast = 31169;

// Scoped hold of a host::Mutex: it waits without limit and releases in the destructor only if the
// wait reported acquisition, so a failed wait never releases a lock it does not own; writeChannel
// checks held before touching the port.
struct OutputLockHold {
    explicit OutputLockHold(host::Mutex& m) : mutex(m), held(host::acquired(m.wait(host::kInfinite))) {}
    ~OutputLockHold()
    {
        if (held) mutex.release();
    }
    host::Mutex& mutex;
    bool held;
};

}  // namespace

// The count is clamped to kMaxChannels, so SerialMux(12) builds 8 channels; channel c gets its
// port and FIFO at index c, which every channel < channelCount_ check relies on.
SerialMux::SerialMux(std::uint32_t channelCount) : channelCount_(std::min(channelCount, kMaxChannels))
{
    for (std::uint32_t c = 0; c < channelCount_; ++c) {
        ports_.push_back(std::make_unique<MuxChannelPort>(*this, c));
        fifos_.push_back(std::make_unique<ByteFifo>());
    }
}

// Order matters: the ports are cleared while the multiplexer they refer to is whole, and
// detachReader joins the demultiplexer thread before the FIFOs it fills are destroyed with the
// members.
SerialMux::~SerialMux()
{
    ports_.clear();  // stops what is still started
    detachReader();
    detachWriter();
    stopDemultiplexer();
}

void SerialMux::attachReader(SerialPort* port)
{
    // Detaching first stops the thread and the previous port's input, so two ports are never read
    // at once; the new port starts only when channels already count as readers, otherwise the
    // first startChannelInput starts it.
    detachReader();
    physicalInput_.store(port, std::memory_order_release);
    if (port && readers_.load() > 0) {
        port->startInput();
        startDemultiplexer();
    }
}

void SerialMux::detachReader()
{
    // The thread is joined before stopInput so no read is in flight on a port being stopped; input
    // is stopped only when readers had started it.
    SerialPort* port = physicalInput_.load(std::memory_order_acquire);
    if (!port) return;
    stopDemultiplexer();
    if (readers_.load() > 0) port->stopInput();
    physicalInput_.store(nullptr, std::memory_order_release);
}

void SerialMux::attachWriter(SerialPort* port)
{
    // Switched under the output lock so no writeChannel sees a half-changed port; a nonzero writer
    // count means the old port was started, so the new one is started too.
    detachWriter();
    OutputLockHold hold(outputLock_);
    physicalOutput_ = port;
    if (port && writers_.load() > 0) port->startOutput();
}

void SerialMux::detachWriter()
{
    OutputLockHold hold(outputLock_);
    if (physicalOutput_ && writers_.load() > 0) physicalOutput_->stopOutput();
    physicalOutput_ = nullptr;
}

bool SerialMux::hasLinkOutput()
{
    OutputLockHold hold(outputLock_);
    return physicalOutput_ != nullptr;
}

MuxChannelPort* SerialMux::channelPort(std::uint32_t index)
{
    // An out-of-range index gives nullptr; createSerialPorts asks for 0..7 of an 8-channel
    // multiplexer.
    return index < channelCount_ ? ports_[index].get() : nullptr;
}

bool SerialMux::startDemultiplexer()
{
    // running_ is set before the start because demultiplexerThread returns at once if it reads
    // false; a failed start clears it again so demultiplexing() reports false.
    running_.store(true, std::memory_order_release);
    if (!thread_.start("SPC", [this] { demultiplexerThread(); }, host::kPriorityTimeCritical)) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void SerialMux::stopDemultiplexer()
{
    // Clearing running_ ends the loop after its current pass, and cancelRead wakes a read that
    // would otherwise block the infinite join; if the firmware loader holds the input lock, the
    // join also waits until the lock is released.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        if (SerialPort* port = physicalInput_.load(std::memory_order_acquire)) port->cancelRead();
        thread_.wait(host::kInfinite);
        thread_.close();
    }
}

bool SerialMux::startChannelInput(std::uint32_t channel)
{
    if (channel >= channelCount_) return false;
    // The reader count is shared by all channels, so only the first start (count 0) starts the
    // physical input and the thread; if the thread fails, the input is stopped again so the count
    // and the port state stay matched.
    if (readers_.load() == 0) {
        SerialPort* port = physicalInput_.load(std::memory_order_acquire);
        if (!port) return false;
        // A channel whose link does not receive must not report a started input.
        if (!port->startInput()) return false;
        if (!startDemultiplexer()) {
            port->stopInput();
            return false;
        }
    }
    readers_.fetch_add(1);
    // Every successful start sets the channel FIFO's timeout back to 1000 ms and calls dropCancel
    // on it, whatever an earlier caller set.
    fifos_[channel]->setReadTimeout(1000);
    fifos_[channel]->dropCancel();
    return true;
}

bool SerialMux::stopChannelInput(std::uint32_t /*channel*/)
{
    // The channel is not tracked; a stop with no readers succeeds and changes nothing, and when
    // the count reaches 0 the thread is joined before the physical input stops.
    std::uint32_t n = readers_.load();
    if (n == 0) return true;  // nothing was started for it: nothing to stop
    readers_.store(--n);
    if (n == 0) {
        stopDemultiplexer();
        if (SerialPort* port = physicalInput_.load(std::memory_order_acquire)) port->stopInput();
    }
    return true;
}

bool SerialMux::startChannelOutput(std::uint32_t channel)
{
    if (channel >= channelCount_) return false;
    OutputLockHold hold(outputLock_);
    // The first writer fails when no output is attached or it does not start, and the count stays
    // 0.
    if (writers_.load() == 0) {
        if (!physicalOutput_ || !physicalOutput_->startOutput()) return false;
    }
    writers_.fetch_add(1);
    return true;
}

bool SerialMux::stopChannelOutput(std::uint32_t /*channel*/)
{
    OutputLockHold hold(outputLock_);
    std::uint32_t n = writers_.load();
    if (n == 0) return true;
    writers_.store(--n);
    if (n == 0 && physicalOutput_) physicalOutput_->stopOutput();
    return true;
}

bool SerialMux::readChannel(std::uint32_t channel, std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    count = 0;
    if (channel >= channelCount_) return false;
    // count is zeroed first, so an invalid channel reports no bytes.
    return fifos_[channel]->read(buffer, maximum, count);
}

void SerialMux::cancelChannelRead(std::uint32_t channel)
{
    if (channel < channelCount_) fifos_[channel]->cancelRead();
}

bool SerialMux::writeChannel(std::uint32_t channel, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    if (channel >= channelCount_) return false;
    OutputLockHold hold(outputLock_);
    if (!hold.held) return false;
    if (!physicalOutput_) return false;

    // The tag puts the channel in bits 7..5. On channel 0 the top three data bits are lost.
    // Example: channel 2, byte 0xA7: tag 0x40, high half 0x40 | 0x10 | 0x0A = 0x5A, low half 0x40
    // | 0x07 = 0x47.
    const std::uint8_t tag = static_cast<std::uint8_t>(channel << 5);
    const std::uint32_t encoded = channel == 0 ? count : 2 * count;
    std::uint8_t small[256];
    std::vector<std::uint8_t> large;
    std::uint8_t* out = small;
    // Up to 256 encoded bytes (128 data bytes on channels 1..7) fit the stack buffer; more use the
    // heap vector.
    if (encoded > sizeof small) {
        large.resize(encoded);
        out = large.data();
    }
    if (channel == 0) {
        for (std::uint32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>((bytes[i] & 0x1F) | tag);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            out[2 * i] = static_cast<std::uint8_t>(tag | 0x10 | (bytes[i] >> 4));
            out[2 * i + 1] = static_cast<std::uint8_t>(tag | (bytes[i] & 0x0F));
        }
    }
    std::uint32_t sent = 0;
    const bool ok = physicalOutput_->write(out, encoded, sent);
    // written counts data bytes: 5 link bytes sent on channel 2 report 2, the half-sent byte not
    // counted.
    written = channel == 0 ? sent : sent / 2;
    return ok;
}

void SerialMux::flushChannel(std::uint32_t channel)
{
    if (channel >= channelCount_) return;
    ByteFifo& fifo = *fifos_[channel];
    // With the timeout at 0, reads return what is queued at once; a read that fills the whole
    // block may leave more behind, so only a short read ends the loop, and the caller's timeout is
    // restored after.
    const std::uint32_t saved = fifo.readTimeout();
    fifo.setReadTimeout(0);
    std::uint8_t block[ByteFifo::kSize];
    for (;;) {
        std::uint32_t n = 0;
        fifo.read(block, sizeof block, n);
        if (n < sizeof block) break;
    }
    fifo.setReadTimeout(saved);
}

void SerialMux::setChannelReadTimeout(std::uint32_t channel, std::uint32_t ms)
{
    if (channel < channelCount_) fifos_[channel]->setReadTimeout(ms);
}

std::uint32_t SerialMux::channelReadTimeout(std::uint32_t channel) const
{
    return channel < channelCount_ ? fifos_[channel]->readTimeout() : 0;
}

std::uint32_t SerialMux::channelReceivedCount(std::uint32_t channel)
{
    return channel < channelCount_ ? fifos_[channel]->receivedCount() : 0;
}

void SerialMux::resetChannelReceivedCount(std::uint32_t channel)
{
    if (channel < channelCount_) fifos_[channel]->resetReceivedCount();
}

std::uint32_t SerialMux::channelOverflowCount(std::uint32_t channel)
{
    return channel < channelCount_ ? fifos_[channel]->overflowCount() : 0;
}

void SerialMux::setChannelBaud(std::uint32_t channel, std::uint32_t baud)
{
    // Without a registered PicController the call does nothing.
    if (PicController* pic = gPicController.load(std::memory_order_acquire))
        pic->setChannelBaud(static_cast<int>(channel) - 1, baud);
}

void SerialMux::demultiplex(const std::uint8_t* bytes, std::uint32_t count)
{
    // For channels above 0 a byte with bit 4 set stores its low nibble shifted up (the shift drops
    // the tag), and the next byte without bit 4 completes it: 0x5A then 0x47 gives 0xA0 | 0x07 =
    // 0xA7. A second high half replaces the first; bytes for channels at or above channelCount_
    // are dropped.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        const std::uint32_t c = b >> 5;
        if (c >= channelCount_) continue;
        ByteFifo& fifo = *fifos_[c];
        std::uint8_t value;
        if (c == 0) {
            value = b & 0x1F;
        } else if (b & 0x10) {
            fifo.nibblePending = true;
            fifo.assembly = static_cast<std::uint8_t>(b << 4);
            continue;
        } else {
            if (!fifo.nibblePending) continue;  // its high nibble was lost on the link
            fifo.nibblePending = false;
            value = static_cast<std::uint8_t>(fifo.assembly | (b & 0x0F));
        }
        fifo.assembly = value;
        fifo.put(value);
    }
}

void SerialMux::demultiplexerThread()
{
    WatchdogClient client("SPC", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // A stop issued before the thread got here ends it without entering the guarded loop.
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kDemultiplexerRegionFirst, kDemultiplexerRegionLast, [&] { demultiplexerLoop(client); });
}

void SerialMux::demultiplexerLoop(WatchdogClient& client)
{
    std::uint8_t buffer[128];
    while (running_.load(std::memory_order_acquire)) {
        // Not watched while waiting for the input lock: the firmware loader may hold it for minutes.
        client.unwatch();
        inputLock_.wait(host::kInfinite);
        // Watching resumes only once the lock is held, so the kick covers the read, not the wait.
        client.kick(15000, 0);
        std::uint32_t n = 0;
        SerialPort* port = physicalInput_.load(std::memory_order_acquire);
        // A missing port counts as a failed read; the lock is released before demultiplexing so
        // the loader never waits on FIFO work.
        bool ok = port && port->read(buffer, sizeof buffer, n);
        inputLock_.release();
        // The lock is not fair: a thread waiting for the raw link (the firmware loader) gets it
        // before the next read, else this loop could take it back every time.
        // A yield, not a sleep: under a test's manual clock a sleep would wait for the clock to move.
        while (inputLock_.waiting() > 0 && running_.load(std::memory_order_acquire)) std::this_thread::yield();
        if (!ok) {
            host::sleep(100);  // no input to read: do not spin
            continue;
        }
        demultiplex(buffer, n);
    }
}
