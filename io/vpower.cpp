#include "io/vpower.h"

#include "io/serial_port.h"

#include <cstring>

VPower* gVPower = nullptr;

std::uint8_t vpxFrameCheck(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < count; ++i) x ^= bytes[i];
    return static_cast<std::uint8_t>(~x);
}

std::size_t buildVpxFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source,
                          const std::uint8_t* payload, std::uint8_t length, std::uint8_t (&out)[265]) {
    out[0] = 0xE7;
    out[1] = 0x7E;
    out[2] = cls;
    out[3] = id;
    out[4] = 0;
    out[5] = 1;
    out[6] = source;
    out[7] = length;
    if (length != 0 && payload != nullptr) std::memcpy(out + 8, payload, length);
    out[8 + length] = vpxFrameCheck(out, 8u + length);
    return 9u + length;
}

VPower::VPower() = default;

VPower::~VPower() {
    detachReader();
    detachWriter();
}

// Not built yet: the reader and writer threads.
void VPower::attachReader(SerialPort*) {}
void VPower::detachReader() {}
void VPower::attachWriter(SerialPort*) {}
void VPower::detachWriter() {}

bool VPower::writeFrameLocked(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                              std::uint8_t length, std::uint8_t source) {
    SerialPort* port = writerPort_.load(std::memory_order_acquire);
    if (port == nullptr) return false;
    std::uint8_t frame[265];
    const std::size_t n = buildVpxFrame(cls, id, source, payload, length, frame);
    std::uint32_t written = 0;
    return port->write(frame, static_cast<std::uint32_t>(n), written) && written == n;
}

bool VPower::sendFrame(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                       std::uint8_t length) {
    std::lock_guard<std::mutex> lock(writeLock_);
    return writeFrameLocked(cls, id, payload, length);
}

bool VPower::setFirmwareJob(std::unique_ptr<VPowerFirmwareJob> job) {
    if (!job) return false;
    std::lock_guard<std::mutex> lock(jobMutex_);
    if (firmwareJob_) return false;
    firmwareJob_ = std::move(job);
    firmwareJobPending_.store(true, std::memory_order_release);
    return true;
}

void VPower::clearIdentityAnswer() { answerStamps_[1].store(0, std::memory_order_release); }
