#include "io/arinc.h"

#include <cstdio>
#include <mutex>

// Not built yet: the object exists, binds nothing and sends nothing.

std::atomic<ARINC*> gArinc{nullptr};
std::atomic<std::uint32_t> gArincBadChecksums[2] = {};
std::atomic<std::uint32_t> gArincStatusFlagCounts[2][8] = {};
std::atomic<int> gArincFirmwareState{0};

bool isArincFirmwareLoadRunning()
{
    const int s = gArincFirmwareState.load(std::memory_order_relaxed);
    return s == 3 || s == 11 || s == 13 || s == 14;
}

ARINC::ARINC() = default;
ARINC::~ARINC() = default;

void ARINC::attachReader(SerialPort*) {}
void ARINC::detachReader() {}
void ARINC::attachWriter(SerialPort*) {}
void ARINC::detachWriter() {}
bool ARINC::sendConfig() { return false; }
bool ARINC::requestVersion() { return false; }
bool ARINC::requestStatusType3() { return false; }
bool ARINC::sendResync() { return false; }
void ARINC::requestVersionIfBound() {}
bool ARINC::getVersion(std::uint16_t&) const { return false; }
bool ARINC::formatDate(char*, std::size_t) const { return false; }
bool ARINC::sendWord(std::uint32_t) { return false; }
bool ARINC::loadFirmwareImage() { return false; }
std::uint32_t ARINC::goodWordCount(int) const { return 0; }
host::Tick ARINC::lastWordTick(int) const { return 0; }
void ARINC::lastWordBytes(int, std::uint8_t out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }

void ARINC::storeTransmitBlock(const ArincTransmitBlock& block)
{
    std::lock_guard lock(transmitBlockLock_);
    transmitBlock_ = block;
}

ArincTransmitBlock ARINC::copyTransmitBlock() const
{
    std::lock_guard lock(transmitBlockLock_);
    return transmitBlock_;
}

void ARINC::setBaud(std::uint32_t rate) { baud.store(rate); }
bool ARINC::startInput() { return false; }
bool ARINC::stopInput() { return true; }
bool ARINC::startOutput() { return false; }
bool ARINC::stopOutput() { return true; }
bool ARINC::read(std::uint8_t*, std::uint32_t, std::uint32_t& count)
{
    count = 0;
    return false;
}
bool ARINC::write(const std::uint8_t*, std::uint32_t, std::uint32_t& written)
{
    written = 0;
    return false;
}
std::uint32_t ARINC::receivedCount() { return 0; }
void ARINC::resetReceivedCount() {}
void ARINC::flush() {}
void ARINC::setReadTimeout(std::uint32_t) {}
std::uint32_t ARINC::overflowCount() { return 0; }
std::uint32_t ARINC::readTimeout() const { return 1000; }

void createArinc() {}
void destroyArinc() {}
void sendArincConfig() {}
