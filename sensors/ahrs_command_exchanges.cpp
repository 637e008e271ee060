// The blocking command exchanges with an AHRS unit (other threads than the reader): parameter
// memory reads and writes and the altimeter calibration. Each sends a command packet and waits for
// the reply that the reader thread decodes and signals.
//
// Every wait is bounded by the exchange's own time, the mutexes included: a unit that is silent
// (or in its boot loader) makes every exchange fail with false within that time, and releases what
// it took, so the next thread's exchange proceeds.

#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"

#include "host/memory_order.h"

namespace {
constexpr std::uint32_t kAttemptMs = 2000;
constexpr int kParameterAttempts = 5;
constexpr std::uint32_t kCalibrationMs = 3000;
constexpr std::uint32_t kCalibrationReplyMs = 500;

// Milliseconds left of a budget started at `start`.
std::uint32_t left(host::Tick start, std::uint32_t budget)
{
    const std::uint32_t used = host::ageMs(host::tick(), start);
    return used >= budget ? 0 : budget - used;
}

// Takes m within the time left; true when taken.
bool take(host::Mutex& m, host::Tick start, std::uint32_t budget)
{
    const host::WaitResult r = m.wait(left(start, budget));
    return r == host::WaitResult::Signalled || r == host::WaitResult::Abandoned;
}

void drain(host::Semaphore& s)
{
    while (s.wait(0) == host::WaitResult::Signalled) {
    }
}

bool sameCalibration(const AltimeterCalibration& a, const AltimeterCalibration& b)
{
    if (a.bias != b.bias || a.scaleFactor != b.scaleFactor || a.airspeedBias != b.airspeedBias) return false;
    for (int i = 0; i < 7; ++i) {
        if (a.corrections[i] != b.corrections[i]) return false;
    }
    return true;
}

void putI16(std::uint8_t* p, std::int16_t v)
{
    p[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
}  // namespace

void AhrsUnit::sendCommand(const std::uint8_t* bytes, std::size_t count, bool& written)
{
    recordRaw(bytes, count, true);
    written = writeLocked(bytes, count);
}

bool AhrsUnit::parameterExchange(const std::uint8_t (&command)[7], std::uint16_t address, std::uint8_t count,
                                 ReplyRule rule, int attempts, std::uint8_t* dest)
{
    const host::Tick start = host::tick();
    const std::uint32_t budget = static_cast<std::uint32_t>(attempts) * kAttemptMs;
    if (!take(portMutex_, start, budget)) return false;
    struct Port {
        host::Mutex& m;
        ~Port() { m.release(); }
    } port{portMutex_};
    if (!hasWritePort()) return false;
    if (!take(parameterMutex_, start, budget)) return false;
    struct Parameter {
        host::Mutex& m;
        ~Parameter() { m.release(); }
    } parameter{parameterMutex_};
    drain(parameterReplySemaphore_);

    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (copyStopping_.load(kRelaxed)) return false;
        bool written = false;
        sendCommand(command, sizeof command, written);
        if (!written) continue;
        if (parameterReplySemaphore_.wait(kAttemptMs) != host::WaitResult::Signalled) continue;
        const ParameterReply r = parameterReply();
        if (r.address != address) continue;
        if (rule == ReplyRule::addressAndCount && r.countReceived != count) continue;
        if (dest) std::copy(r.bytes, r.bytes + std::min<std::uint8_t>(count, r.count), dest);
        return true;
    }
    return false;
}

bool AhrsUnit::readParameterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t* dest)
{
    // A reply carries at most 30 bytes: a longer read can never be answered.
    if (count == 0 || count > kAhrsMaxParameterBytes || !dest) return false;
    std::uint8_t p[7] = {kAhrsSync0, kAhrsSync1, kAhrsParameter, static_cast<std::uint8_t>(address >> 8),
                         static_cast<std::uint8_t>(address), count, 0};
    p[6] = ahrsChecksum(p + 2, 4);
    return parameterExchange(p, address, count, ReplyRule::addressAndCount, kParameterAttempts, dest);
}

bool AhrsUnit::writeParameterByte(std::uint16_t address, std::uint8_t value)
{
    std::uint8_t p[7] = {kAhrsSync0, kAhrsSync1, kAhrsMagnetometer, static_cast<std::uint8_t>(address >> 8),
                         static_cast<std::uint8_t>(address), value, 0};
    p[6] = ahrsChecksum(p + 2, 4);
    return parameterExchange(p, address, 1, ReplyRule::addressAndCount, kParameterAttempts, nullptr);
}

bool AhrsUnit::writeParameterByteOnce(std::uint16_t address, std::uint8_t value)
{
    std::uint8_t p[7] = {kAhrsSync0, kAhrsSync1, kAhrsMagnetometer, static_cast<std::uint8_t>(address >> 8),
                         static_cast<std::uint8_t>(address), value, 0};
    p[6] = ahrsChecksum(p + 2, 4);
    return parameterExchange(p, address, 1, ReplyRule::addressOnly, 1, nullptr);
}

bool AhrsUnit::writeSensorCalibration(SensorCalibrationRequest& request)
{
    const host::Tick start = host::tick();
    if (!take(portMutex_, start, kCalibrationMs)) return false;
    struct Port {
        host::Mutex& m;
        ~Port() { m.release(); }
    } port{portMutex_};
    if (!hasWritePort()) return false;
    if (!take(calibrationMutex_, start, kCalibrationMs)) return false;
    struct Calibration {
        host::Mutex& m;
        ~Calibration() { m.release(); }
    } calibration{calibrationMutex_};

    AltimeterCalibration c;
    {
        std::lock_guard lock(request.mutex);
        c = request.calibration;
        request.sent.store(1, kRelaxed);
    }
    std::uint8_t p[25] = {kAhrsSync0, kAhrsSync1, kAhrsCalibration};
    putI16(p + 3, c.bias);
    p[5] = static_cast<std::uint8_t>(c.scaleFactor);
    for (int i = 0; i < 7; ++i) putI16(p + 6 + 2 * i, c.corrections[i]);
    p[20] = static_cast<std::uint8_t>(c.airspeedBias);
    p[24] = ahrsChecksum(p + 2, 22);

    drain(calibrationReplySemaphore_);
    calibrationReportRequest.store(1, kRelaxed);
    // The time runs from the start of the exchange: the wait for the mutexes counts.
    for (std::uint32_t remaining = left(start, kCalibrationMs); remaining > 0; remaining = left(start, kCalibrationMs)) {
        bool written = false;
        sendCommand(p, sizeof p, written);
        if (!written) continue;
        if (calibrationReplySemaphore_.wait(std::min(kCalibrationReplyMs, remaining)) != host::WaitResult::Signalled)
            continue;
        if (sameCalibration(calibrationReport(), c)) return true;
    }
    return false;
}

bool AhrsUnit::requestSensorData()
{
    drain(calibrationReplySemaphore_);
    calibrationReportRequest.store(1, kRelaxed);
    return calibrationReplySemaphore_.wait(kCalibrationMs) == host::WaitResult::Signalled;
}
