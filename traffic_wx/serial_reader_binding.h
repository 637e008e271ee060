#pragma once
// The serial sides of a traffic device's driver: the read port with its reader thread, and a write
// port that is held while bound. The GTX 330 and the Zaon links bind through one of these.

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>

class SerialPort;

class SerialReaderBinding {
public:
    SerialReaderBinding() = default;
    SerialReaderBinding(const SerialReaderBinding&) = delete;
    SerialReaderBinding& operator=(const SerialReaderBinding&) = delete;

    // Detaches a bound reader first; when the port's input starts: data time-out dataTimeoutMs,
    // last data now, and the thread `name` (highest priority) runs body. Nothing stays bound when
    // the thread cannot start.
    void attachReader(SerialPort* port, std::uint32_t dataTimeoutMs, const char* name, std::function<void()> body);
    // Asks the thread to end, cancels its read, waits for it, then stops the input.
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();

    SerialPort* readPort() const { return readPort_.load(std::memory_order_acquire); }
    SerialPort* writePort() const { return writePort_.load(std::memory_order_acquire); }
    // True from attachReader until detachReader: the reader thread's loop condition.
    bool running() const { return running_.load(std::memory_order_acquire); }

private:
    std::atomic<SerialPort*> readPort_{nullptr};
    std::atomic<SerialPort*> writePort_{nullptr};
    std::atomic<bool> running_{false};
    host::Thread reader_;
};
