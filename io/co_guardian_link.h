#pragma once
// The carbon-monoxide detector (device code 35). Not built yet: an object with no port and no
// thread.
#include <atomic>

class SerialPort;

class CoGuardianLink {
public:
    CoGuardianLink() = default;
    virtual ~CoGuardianLink() = default;
    CoGuardianLink(const CoGuardianLink&) = delete;
    CoGuardianLink& operator=(const CoGuardianLink&) = delete;

    bool hasReader() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriter() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }

protected:
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<SerialPort*> writerPort_{nullptr};
};

extern CoGuardianLink* gCoGuardianLink;
