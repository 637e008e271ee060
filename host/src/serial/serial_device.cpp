/*
 * Opens COM1..COM3 through the backend named by the port's option, or a tty by path, and wraps it
 * in a SerialDevice that turns backend results into the last-error code. The backend is a real
 * tty, a pseudo-terminal, the shared virtual line, a loopback or a simulated device. open claims
 * the port first and releases it on every failure path. The destructor destroys the backend before
 * releasing, so a new open of the index never meets the old backend still holding its line.
 */
#include "host/serial.h"

#include "fd_backend.h"
#include "host/last_error.h"
#include "host/options.h"
#include "port_table.h"
#include "queue_backend.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace host {
namespace {

// Tells the outside world where the pseudo-terminal of a port is.
void announcePty(int index, const std::string& path)
{
    // The directory is made if missing; a failing mkdir, including one for a directory that
    // exists, is ignored.
    const std::string hostDir = options().hostDir();
    ::mkdir(hostDir.c_str(), 0777);
    // e.g. index 1 writes COM2.pty holding the peer path, for an outside program to find the other
    // side.
    const std::string file = hostDir + "/COM" + std::to_string(index + 1) + ".pty";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << path << "\n";
    std::printf("COM%d: pseudo-terminal %s\n", index + 1, path.c_str());
    std::fflush(stdout);
}

std::unique_ptr<detail::SerialBackend> makeBackend(int index, const std::string& spec)
{
    using detail::QueueBackend;
    // A bare "tty:" is not taken here and falls through to the unknown-spec failure.
    if (spec.rfind("tty:", 0) == 0 && spec.size() > 4) return detail::FdBackend::openTty(spec.substr(4));
    if (spec == "pty") {
        auto backend = detail::FdBackend::openPty();
        if (backend) announcePty(index, backend->peerPath());
        return backend;
    }
    if (spec == "virtual") return std::make_unique<QueueBackend>(detail::virtualLine(index), QueueBackend::Kind::line);
    if (spec == "loopback")
        return std::make_unique<QueueBackend>(std::make_shared<detail::VirtualLine>(), QueueBackend::Kind::loopback);
    if (spec.rfind("sim:", 0) == 0 && spec.size() > 4) {
        // "sim:NAME" or "sim:NAME,OPTS": the options go to the device through its endpoint.
        const std::string nameAndOptions = spec.substr(4);
        const std::size_t comma = nameAndOptions.find(',');
        const std::string deviceName = nameAndOptions.substr(0, comma);
        // e.g. "sim:modem,fast" gives device "modem" with options "fast"; without a comma, find
        // returns npos, substr keeps the whole name, and the options are empty.
        const std::string deviceOptions = comma == std::string::npos ? std::string() : nameAndOptions.substr(comma + 1);
        auto factory = detail::simulatedDeviceFactory(deviceName);
        if (!factory) {
            setLastError(err::fileNotFound);
            return nullptr;
        }
        auto line = std::make_shared<detail::VirtualLine>();
        auto backend = std::make_unique<QueueBackend>(line, QueueBackend::Kind::line);
        // Set before the factory runs, so that when no device is made and backend is destroyed on
        // return, its line is stopped as well.
        backend->stopLineOnClose();
        auto device = factory(std::make_shared<SerialEndpoint>(line, deviceOptions));
        if (!device) {
            setLastError(err::generalFailure);
            return nullptr;
        }
        backend->attach(std::move(device));
        return backend;
    }
    setLastError(err::fileNotFound);  // "none" or nothing we know
    return nullptr;
}

}  // namespace

std::uint64_t serialWriteTimeoutMs(std::uint32_t baud, std::size_t n)
{
    // Milliseconds per byte are 10000 / baud rounded down plus one, and 10001 for baud 0; e.g.
    // 9600 baud and 100 bytes give 2 * 100 + 1000 = 1200 ms.
    const std::uint64_t perByte = baud == 0 ? 10001 : 10000 / baud + 1;
    return perByte * n + 1000;
}

std::unique_ptr<SerialDevice> SerialDevice::open(std::wstring_view name)
{
    const int index = detail::portIndex(name);
    if (index < 0) {
        setLastError(err::fileNotFound);
        return nullptr;
    }
    if (!detail::claimPort(index)) {
        setLastError(err::accessDenied);
        return nullptr;
    }
    const std::string spec = options().com[index];
    auto backend = makeBackend(index, spec);
    if (!backend) {
        detail::releasePort(index);
        return nullptr;
    }
    // Every port starts at 115200 baud; a backend that refuses it is closed and the port released.
    if (!backend->configure(115200)) {
        backend.reset();
        detail::releasePort(index);
        setLastError(err::generalFailure);
        return nullptr;
    }
    std::wstring portName = L"COM";
    portName += static_cast<wchar_t>(L'1' + index);
    portName += L':';
    setLastError(err::none);
    return std::unique_ptr<SerialDevice>(new SerialDevice(index, std::move(portName), spec, std::move(backend)));
}

std::unique_ptr<SerialDevice> SerialDevice::openPath(const std::string& path)
{
    if (path.empty()) {
        setLastError(err::fileNotFound);
        return nullptr;
    }
    auto backend = detail::FdBackend::openTty(path);
    if (!backend) return nullptr;
    if (!backend->configure(115200)) {
        setLastError(err::generalFailure);
        return nullptr;
    }
    setLastError(err::none);
    // Index -1 keeps this device out of the port table, so its destructor releases nothing.
    return std::unique_ptr<SerialDevice>(new SerialDevice(-1, std::wstring(), "tty:" + path, std::move(backend)));
}

SerialDevice::SerialDevice(int index, std::wstring name, std::string spec, std::unique_ptr<detail::SerialBackend> backend)
    : index_(index), name_(std::move(name)), spec_(std::move(spec)), backend_(std::move(backend))
{
}

SerialDevice::~SerialDevice()
{
    backend_.reset();
    if (index_ >= 0) detail::releasePort(index_);
}

bool SerialDevice::setBaud(std::uint32_t baud)
{
    // A rate outside the limits and one the backend refuses both report invalidParameter, and
    // baud() keeps the previous rate.
    if (baud < kSerialMinBaud || baud > kSerialMaxBaud || !backend_->configure(baud)) {
        setLastError(err::invalidParameter);
        return false;
    }
    baud_.store(baud, std::memory_order_relaxed);
    setLastError(err::none);
    return true;
}

std::uint32_t SerialDevice::baud() const { return baud_.load(std::memory_order_relaxed); }

void SerialDevice::setReadProfile(SerialReadProfile profile)
{
    profile_.store(profile, std::memory_order_relaxed);
}

SerialReadProfile SerialDevice::readProfile() const { return profile_.load(std::memory_order_relaxed); }

bool SerialDevice::read(std::span<std::uint8_t> buffer, std::size_t& count)
{
    // Only the normal profile waits for a first byte; any other profile returns at once with what
    // has arrived.
    const std::uint32_t wait = readProfile() == SerialReadProfile::normal ? kSerialFirstByteWaitMs : 0;
    if (!backend_->read(buffer, count, wait)) {
        setLastError(err::readFault);
        return false;
    }
    setLastError(err::none);
    return true;
}

bool SerialDevice::write(std::span<const std::uint8_t> bytes, std::size_t& written)
{
    const bool ok = backend_->write(bytes, written, serialWriteTimeoutMs(baud(), bytes.size()));
    // A short write within the time-out counts as a failure, though written still tells how many
    // bytes went out.
    if (!ok || written < bytes.size()) {
        setLastError(err::writeFault);
        return false;
    }
    setLastError(err::none);
    return true;
}

void SerialDevice::purge() { backend_->purge(); }

void SerialDevice::cancelRead() { backend_->cancelRead(); }

std::string SerialDevice::peerPath() const { return backend_->peerPath(); }

}  // namespace host
