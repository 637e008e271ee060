#include "sim/ahrs_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr std::uint8_t kAttitude = 254;
constexpr std::uint8_t kStatus = 253;
constexpr std::uint8_t kCalibration = 252;
constexpr std::uint8_t kWriteByte = 251;
constexpr std::uint8_t kParameter = 250;
constexpr std::uint8_t kAoa = 246;

void put16(std::vector<std::uint8_t>& v, long value)
{
    const auto u = static_cast<std::uint16_t>(value);
    v.push_back(static_cast<std::uint8_t>(u >> 8));
    v.push_back(static_cast<std::uint8_t>(u));
}

void put24(std::vector<std::uint8_t>& v, long value)
{
    const auto u = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    v.push_back(static_cast<std::uint8_t>(u >> 16));
    v.push_back(static_cast<std::uint8_t>(u >> 8));
    v.push_back(static_cast<std::uint8_t>(u));
}

long clampLong(double v, long lo, long hi) { return static_cast<long>(std::clamp(std::lround(v), lo, hi)); }

// Degrees to the wire's angle word (32768 = 180 degrees), folded to -180..180.
long angleWord(double deg)
{
    const double folded = std::remainder(deg, 360.0);
    return clampLong(folded * 32768.0 / 180.0, -32768, 32767);
}

std::uint8_t notSum(const std::uint8_t* p, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint8_t>(~sum);
}

// Checked length (type and data) of what the display sends; 0 when unknown.
std::size_t sentLength(std::uint8_t type)
{
    switch (type) {
    case kParameter: return 4;
    case kWriteByte: return 4;
    case kCalibration: return 22;
    case kStatus: return 8;
    default: return 0;
    }
}

constexpr double kKtToFps = 6076.115 / 3600.0;

}  // namespace

AhrsSim::AhrsSim(std::unique_ptr<SimLink> link, AhrsSimConfig config)
    : link_(std::move(link)), config_(config), versionMajor_(config.versionMajor), versionMinor_(config.versionMinor)
{
    auto put = [&](std::uint16_t address, std::uint16_t word) {
        memory_[address] = static_cast<std::uint8_t>(word >> 8);
        memory_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(word);
    };
    put(1993, config_.unitIdentification);
    put(0xFFF9, config_.magnetometerIdentification);
    put(0xFFF7, config_.calibrationStamp);
    memory_[443] = config_.calibrationValid;
    receiver_.start("AhrsSim::receiver", [this] { receiverLoop(); });
    sender_.start("AhrsSim::sender", [this] { senderLoop(); });
}

AhrsSim::~AhrsSim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
    receiver_.wait(host::kInfinite);
}

void AhrsSim::setVersion(std::uint8_t major, std::uint8_t minor)
{
    versionMajor_.store(major);
    versionMinor_.store(minor);
}

AhrsSimStateReport AhrsSim::lastStateReport() const
{
    std::lock_guard lock(mutex_);
    return report_;
}

FlightState AhrsSim::lastFlightState() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

void AhrsSim::writeBytes(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(writeMutex_);
    link_->write(bytes);
}

std::vector<std::uint8_t> AhrsSim::packet(std::uint8_t type, const std::vector<std::uint8_t>& data,
                                          const std::vector<std::uint8_t>& extension)
{
    std::vector<std::uint8_t> p{0x7F, 0xFF, type};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(notSum(p.data() + 2, data.size() + 1));
    if (!extension.empty()) {
        // The second checksum covers the type, the data and the extension, not the first checksum.
        unsigned sum = type;
        for (std::uint8_t b : data) sum += b;
        for (std::uint8_t b : extension) sum += b;
        p.insert(p.end(), extension.begin(), extension.end());
        p.push_back(static_cast<std::uint8_t>(~sum));
    }
    return p;
}

void AhrsSim::sendPacket(std::uint8_t type, const std::vector<std::uint8_t>& data,
                         const std::vector<std::uint8_t>& extension)
{
    writeBytes(packet(type, data, extension));
}

void AhrsSim::senderLoop()
{
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    const std::uint32_t period = std::max<std::uint32_t>(1, 1000 / std::max<std::uint32_t>(1, config_.packetsPerSecond));
    std::uint64_t n = 0;
    host::Tick alignStart = start;
    bool aligning = config_.alignSeconds > 0;
    while (running_.load() && !link_->stopped()) {
        const host::Tick due = start + static_cast<host::Tick>(n * period);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        ++n;
        const double elapsed = host::ageMs(now, start) / 1000.0;
        const FlightState s = flight->advanceTo(config_.startSeconds + elapsed * config_.timeScale);
        {
            std::lock_guard lock(mutex_);
            last_ = s;
        }
        // A restart request from the display starts a new alignment.
        if ((requestFlags_.load() & 0x01) && !aligning) {
            aligning = true;
            alignStart = now;
        }
        if (aligning && host::ageMs(now, alignStart) >= config_.alignSeconds * 1000) aligning = false;

        if (silent_.load()) continue;
        if (garbage_.load()) {
            std::vector<std::uint8_t> junk(24);
            for (std::uint8_t& b : junk) {
                garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
                const auto r = static_cast<std::uint8_t>(garbageSeed_ >> 16);
                b = (r % 5 == 0) ? 0x7F : (r % 5 == 1) ? 0xFF : r;
            }
            writeBytes(junk);
            continue;
        }
        sendAttitude(s, aligning);
        if (n % 4 == 0) sendAoa(s);
        if (n % std::max<std::uint32_t>(1, config_.packetsPerSecond) == 1) sendStatus(s);
        if (reportCalibration_.exchange(0)) {
            std::vector<std::uint8_t> c;
            {
                std::lock_guard lock(mutex_);
                c.assign(calibration_.begin(), calibration_.end());
            }
            sendPacket(kCalibration, c);
        }
    }
}

void AhrsSim::sendAttitude(const FlightState& s, bool aligning)
{
    AhrsSimConfig config = config_;
    config.versionMajor = versionMajor_.load();
    config.versionMinor = versionMinor_.load();
    writeBytes(attitudePacket(s, config, aligning, (requestFlags_.load() & 0x04) != 0));
    attitudeSent_.fetch_add(1);
}

std::vector<std::uint8_t> AhrsSim::attitudePacket(const FlightState& s, const AhrsSimConfig& config, bool aligning,
                                                  bool maintenanceEcho)
{
    std::uint8_t flags = 0;
    if (aligning) flags |= 0x01;
    if (maintenanceEcho) flags |= 0x04;  // echo of the maintenance-output request
    std::vector<std::uint8_t> d{flags};
    const double roll = s.rollDeg + config.rollBiasDeg;
    const double pitch = s.pitchDeg + config.pitchBiasDeg;
    const double heading = s.magneticHeadingDeg() + config.headingBiasDeg;
    put16(d, angleWord(roll));
    put16(d, angleWord(pitch));
    put16(d, angleWord(heading));
    put16(d, clampLong(s.altitudeFt + 5000.0, 1, 65535));
    put16(d, clampLong(s.verticalSpeedFpm, -32768, 32767));
    put16(d, clampLong(s.indicatedKt * kKtToFps * 10.0, 0, 32767));
    put16(d, clampLong(s.airspeedTrendKtps * kKtToFps / 0.02, -32768, 32767));
    put16(d, 0);  // coordinated: the ball in the middle
    put16(d, clampLong(s.normalG * 1000.0, -32768, 32767));
    std::vector<std::uint8_t> ext;
    if (config.versionMajor != 0 || config.versionMinor >= 64) {
        put16(ext, angleWord(heading));
        ext.push_back(0);
        ext.push_back(0);
    }
    return packet(kAttitude, d, ext);
}

void AhrsSim::sendStatus(const FlightState& s)
{
    AhrsSimConfig config = config_;
    config.versionMajor = versionMajor_.load();
    config.versionMinor = versionMinor_.load();
    writeBytes(statusPacket(s, config));
}

std::vector<std::uint8_t> AhrsSim::statusPacket(const FlightState& s, const AhrsSimConfig& config)
{
    std::vector<std::uint8_t> d;
    d.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(clampLong(s.outsideAirTempF, -128, 127))));
    put16(d, 1380);  // 13.80 V
    put16(d, 500);
    put16(d, 330);
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    d.push_back(100 + 50);  // internal temperature 100 F
    d.push_back(config.versionMajor);
    d.push_back(config.versionMinor);
    d.push_back(0);
    d.push_back(0);
    d.push_back(0x09);  // magnetic heading, internal magnetometer
    d.push_back(0);
    return packet(kStatus, d);
}

void AhrsSim::sendAoa(const FlightState& s)
{
    // Dynamic pressure from the indicated airspeed (kPa), and a second port reading that falls as
    // the angle of attack falls.
    const double v = s.indicatedKt * 0.514444;
    const double q = 0.5 * 1.225 * v * v / 1000.0;
    const double ratio = 0.25 + 0.02 * std::max(0.0, s.pitchDeg);
    std::vector<std::uint8_t> d{0x01};
    put24(d, std::lround(q / 4.1095955e-6));
    put24(d, std::lround(q * ratio / 4.1095955e-6));
    d.insert(d.end(), 4, 0);
    sendPacket(kAoa, d);
}

std::uint8_t AhrsSim::memoryByte(std::uint16_t address) const { return memory_[address]; }

void AhrsSim::receiverLoop()
{
    std::vector<std::uint8_t> held;
    std::uint8_t buffer[128];
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 100);
        held.insert(held.end(), buffer, buffer + n);
        std::size_t i = 0;
        while (held.size() - i >= 3) {
            if (held[i] != 0x7F || held[i + 1] != 0xFF) {
                ++i;
                continue;
            }
            const std::size_t len = sentLength(held[i + 2]);
            if (len == 0) {
                ++i;
                continue;
            }
            if (held.size() - i < len + 3) break;
            if (held[i + 2 + len] != notSum(&held[i + 2], len)) {
                ++i;
                continue;
            }
            handle(&held[i + 2], len);
            i += len + 3;
        }
        held.erase(held.begin(), held.begin() + static_cast<long>(i));
        if (held.size() > 256) held.clear();
    }
}

void AhrsSim::handle(const std::uint8_t* p, std::size_t length)
{
    (void)length;
    const std::uint8_t type = p[0];
    if (type == kStatus) {
        std::lock_guard lock(mutex_);
        ++report_.count;
        report_.flags = p[1];
        report_.gpsBits = p[2];
        report_.groundSpeedTenthsFps = static_cast<std::uint16_t>((p[3] << 8) | p[4]);
        report_.magneticTrackWord = static_cast<std::int16_t>((p[5] << 8) | p[6]);
        report_.sequence = p[7];
        requestFlags_.store(p[1]);
        if (p[1] & 0x40) reportCalibration_.store(1);
        return;
    }
    if (silent_.load()) return;
    const auto address = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
    if (type == kParameter) {
        const std::uint8_t count = std::min<std::uint8_t>(p[3], 30);
        std::vector<std::uint8_t> d;
        put16(d, address);
        d.push_back(count);
        {
            std::lock_guard lock(mutex_);
            for (std::uint8_t k = 0; k < count; ++k) d.push_back(memoryByte(static_cast<std::uint16_t>(address + k)));
        }
        sendPacket(kParameter, d);
        readsAnswered_.fetch_add(1);
    } else if (type == kWriteByte) {
        {
            std::lock_guard lock(mutex_);
            memory_[address] = p[3];
        }
        std::vector<std::uint8_t> d;
        put16(d, address);
        d.push_back(1);
        d.push_back(p[3]);
        sendPacket(kParameter, d);
    } else if (type == kCalibration) {
        {
            std::lock_guard lock(mutex_);
            std::copy(p + 1, p + 22, calibration_.begin());
        }
        reportCalibration_.store(1);
    }
}

}  // namespace sim
