/*
 * Binds a traffic driver to serial ports. attachReader starts a port's input and a
 * highest-priority reader thread whose loop runs while running() is true, and detachReader undoes
 * this in reverse order. The writer side only starts and stops a port's output. Both attach calls
 * detach first, so a later attach replaces the earlier port of that side.
 */
#include "traffic_wx/serial_reader_binding.h"

#include "base/serial_port.h"

#include "host/time.h"

#include <utility>

void SerialReaderBinding::attachReader(SerialPort* port, std::uint32_t dataTimeoutMs, const char* name,
                                       std::function<void()> body)
{
    detachReader();
    // With no port, or when its input will not start, the call returns with the earlier reader
    // already detached and nothing bound.
    if (!port || !port->startInput()) return;
    port->dataTimeoutMs.store(dataTimeoutMs, std::memory_order_relaxed);
    port->lastDataTick.store(host::tick(), std::memory_order_relaxed);
    readPort_.store(port, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    // If the thread fails to start, the steps above are undone in reverse, so the port is left
    // neither bound nor with its input started.
    if (!reader_.start(name, std::move(body), host::kPriorityHighest)) {
        running_.store(false, std::memory_order_release);
        readPort_.store(nullptr, std::memory_order_release);
        port->stopInput();
    }
}

void SerialReaderBinding::detachReader()
{
    SerialPort* port = readPort_.load(std::memory_order_acquire);
    running_.store(false, std::memory_order_release);
    if (reader_.started()) {
        // cancelRead lets a thread blocked in a read see running_ false; without it the infinite
        // wait below could block.
        if (port) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    if (!port) return;
    port->stopInput();
    readPort_.store(nullptr, std::memory_order_release);
}

void SerialReaderBinding::attachWriter(SerialPort* port)
{
    detachWriter();
    if (port && port->startOutput()) writePort_.store(port, std::memory_order_release);
}

void SerialReaderBinding::detachWriter()
{
    if (SerialPort* port = writePort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}
