/*
 * Presents a host serial device as a SerialPort that is open while at least one reader or writer
 * is registered. The first registration opens the device: open drains old input, sets the timeouts
 * and starts a time-critical receive thread that fills the ring buffer. The last registration to
 * leave closes it. read() takes bytes from the ring, while write() goes straight to the device.
 * deviceMutex_ guards the registration flags, open and close; open_ and running_ are atomics, so
 * the receive thread can read them. close() clears running_, cancels the pending device read and
 * joins the thread before the device is released.
 */
#include "io/internal_serial_port.h"

#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"

namespace {

// The guarded region of the receive thread, as its fault records name it.
constexpr int kReceiveRegionFirst = 31010;
constexpr int kReceiveRegionLast = 31069;

std::string narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // Only the low byte of each wide character is kept; the result serves only as thread and
    // watchdog names.
    for (wchar_t c : text) out.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
    return out;
}

}  // namespace

InternalSerialPort::InternalSerialPort(std::wstring deviceName) : deviceName_(std::move(deviceName)) {}

InternalSerialPort::~InternalSerialPort()
{
    std::lock_guard lock(deviceMutex_);
    if (open_.load(std::memory_order_acquire)) close();
}

void InternalSerialPort::setBaud(std::uint32_t rate)
{
    // The base class keeps the rate, which a later open reads; an open device gets it at once.
    SerialPort::setBaud(rate);
    std::lock_guard lock(deviceMutex_);
    if (device_) device_->setBaud(rate);
}

bool InternalSerialPort::startInput()
{
    std::lock_guard lock(deviceMutex_);
    // Only one reader may be registered; a second start returns false.
    if (readerRegistered_) return false;
    ring_.setReadTimeout(1000);
    ring_.dropCancel();
    if (open_.load(std::memory_order_acquire)) {
        readerRegistered_ = true;
        return true;
    }
    // A failed open leaves no reader registered.
    readerRegistered_ = open();
    return readerRegistered_;
}

bool InternalSerialPort::startOutput()
{
    std::lock_guard lock(deviceMutex_);
    if (writerRegistered_) return false;
    if (open_.load(std::memory_order_acquire)) {
        writerRegistered_ = true;
        return true;
    }
    writerRegistered_ = open();
    return writerRegistered_;
}

bool InternalSerialPort::stopInput()
{
    std::lock_guard lock(deviceMutex_);
    readerRegistered_ = false;
    dataTimeoutMs.store(0, std::memory_order_relaxed);
    lastDataTick.store(0, std::memory_order_relaxed);
    // The device closes only when neither a reader nor a writer remains.
    if (open_.load(std::memory_order_acquire) && !writerRegistered_) return close();
    return true;
}

bool InternalSerialPort::stopOutput()
{
    std::lock_guard lock(deviceMutex_);
    writerRegistered_ = false;
    if (open_.load(std::memory_order_acquire) && !readerRegistered_) return close();
    return true;
}

void InternalSerialPort::applyTimeouts()
{
    if (device_) device_->setReadProfile(host::SerialReadProfile::normal);
}

bool InternalSerialPort::open()
{
    std::unique_ptr<host::SerialDevice> device;
    {
        // A hanging open is reported under this name.
        const std::string clientName = "InternalSerialPort::open(" + narrow(deviceName_) + ")";
        // The watchdog client lives only around the open, so an open that blocks past 15000 ms is
        // reported under the port's name.
        WatchdogClient client(clientName.c_str(), host::currentThreadId(), host::kCurrentThreadPseudoHandle);
        client.kick(15000, 0);
        device = host::SerialDevice::open(deviceName_);
    }
    if (!device) return false;
    device_ = std::move(device);
    // open_ is set before the receive thread starts.
    open_.store(true, std::memory_order_release);

    const std::uint32_t rate = baud.load(std::memory_order_relaxed);
    device_->setBaud(rate);

    // Drain what the device held before we opened it.
    device_->setReadProfile(host::SerialReadProfile::drain);
    std::uint8_t scratch[128];
    for (;;) {
        std::size_t n = 0;
        // The drain stops on a read error or on the first read that does not fill all 128 bytes.
        if (!device_->read(scratch, n) || n != sizeof scratch) break;
    }
    applyTimeouts();

    // running_ must be set before the start, because readerThread returns at once while it is
    // false.
    running_.store(true, std::memory_order_release);
    const std::string threadName = "InternalSerialPort(" + narrow(deviceName_) + ")";
    const bool started = threadStartAllowed(threadName) &&
                         receiveThread_.start(threadName, [this] { runReaderThread(); }, host::kPriorityTimeCritical);
    if (!started) {
        // A port without its receive thread would take registrations and never receive: close it
        // again so that the failure is reported and a later start opens it afresh.
        running_.store(false, std::memory_order_release);
        device_.reset();
        open_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool InternalSerialPort::close()
{
    running_.store(false, std::memory_order_release);
    if (receiveThread_.started()) {
        // Wake the receive thread from its device read rather than wait out the first-byte wait.
        if (device_) device_->cancelRead();
        receiveThread_.wait(host::kInfinite);
        receiveThread_.close();
    }
    device_.reset();
    open_.store(false, std::memory_order_release);
    return true;
}

bool InternalSerialPort::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    // Blocks for up to the read timeout set in startInput.
    return ring_.read(buffer, maximum, count);
}

bool InternalSerialPort::write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    host::SerialDevice* device = device_.get();
    if (!device) {
        writeErrors_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::size_t sent = 0;
    const bool ok = device->write({bytes, count}, sent);
    written = static_cast<std::uint32_t>(sent);
    // A short write counts as an error but still returns true; the caller learns the shortfall
    // from written.
    if (!ok || sent < count) writeErrors_.fetch_add(1, std::memory_order_relaxed);
    return ok;
}

std::uint32_t InternalSerialPort::runReaderThread()
{
    // The client lives outside the guarded region, so that a fault that ends the loop still
    // unregisters it.
    const std::string clientName = "InternalSerialPort(" + narrow(deviceName_) + ")";
    WatchdogClient client(clientName.c_str(), host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    std::uint32_t result = 0;
    runGuardedRegion(kReceiveRegionFirst, kReceiveRegionLast, [&] { result = readerThread(client); });
    return result;
}

std::uint32_t InternalSerialPort::readerThread(WatchdogClient& client)
{
    if (!running_.load(std::memory_order_acquire)) return 0;
    // The pointer is taken once; close joins this thread before device_ is reset.
    host::SerialDevice* device = device_.get();
    while (running_.load(std::memory_order_acquire)) {
        client.kick(15000, 0);
        // A full ring is waited on in 1000 ms steps, so the watchdog keeps being kicked.
        if (!ring_.waitForSpace(1000)) continue;
        auto run = ring_.writableRun();
        std::size_t n = 0;
        if (!device->read(run, n)) {
            ring_.releaseSpace();  // the device failed: receive nothing more until reopened
            break;
        }
        if (n > 0) {
            ring_.addReceived(static_cast<std::uint32_t>(n));
            // addReceived counts every byte read, while a failed commit is counted separately in
            // ringFull_.
            if (!ring_.commitWritten(static_cast<std::uint32_t>(n))) ringFull_.fetch_add(1, std::memory_order_relaxed);
        } else {
            // A read that returned nothing gives back the reserved space.
            ring_.releaseSpace();
        }
    }
    return 0;
}
