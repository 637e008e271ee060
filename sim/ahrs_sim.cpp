/*
 * Simulates an attitude unit at the far end of a serial link. A sender thread paces attitude, AoA,
 * magnetometer, status and calibration packets from a flight source, and a receiver thread frames
 * the display's 0x7F 0xFF packets to answer memory reads and writes, status requests and
 * calibration writes. A restart request can switch both threads into a letter or packet boot
 * loader that collects an image. State shared with tests and between the threads lives under
 * mutex_ or in atomics, and writeMutex_ keeps each write to the link whole. The destructor clears
 * running_ and waits for both threads.
 */
#include "sim/ahrs_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Type bytes, the third byte of a frame after 0x7F 0xFF; the display's packets use the same
// values.
constexpr std::uint8_t kAttitude = 254;
constexpr std::uint8_t kStatus = 253;
constexpr std::uint8_t kCalibration = 252;
// Inbound this writes one memory byte; outbound the same type carries the magnetometer packet.
constexpr std::uint8_t kWriteByte = 251;
constexpr std::uint8_t kParameter = 250;
constexpr std::uint8_t kAoa = 246;
// Boot packets take their length from their fourth byte, not from sentLength.
constexpr std::uint8_t kBoot = 0;
// The shortest gap between two boot prompts in bootTurn.
constexpr std::uint32_t kBootPromptMs = 200;
// sendBootIdentification copies its 12 characters, without the terminator.
constexpr char kBootName[] = "TOVIAHRSBOOT";

// Big-endian low 16 bits; negative values wrap, so -1 gives FF FF.
void put16(std::vector<std::uint8_t>& v, long value)
{
    const auto u = static_cast<std::uint16_t>(value);
    v.push_back(static_cast<std::uint8_t>(u >> 8));
    v.push_back(static_cast<std::uint8_t>(u));
}

// Big-endian low 24 bits: 0x123456 gives 12 34 56, and higher bits are dropped.
void put24(std::vector<std::uint8_t>& v, long value)
{
    const auto u = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    v.push_back(static_cast<std::uint8_t>(u >> 16));
    v.push_back(static_cast<std::uint8_t>(u >> 8));
    v.push_back(static_cast<std::uint8_t>(u));
}

// Rounds half away from zero, then clamps: 70000.4 within 1..65535 gives 65535.
long clampLong(double v, long lo, long hi) { return static_cast<long>(std::clamp(std::lround(v), lo, hi)); }

// Degrees to the wire's angle word (32768 = 180 degrees), folded to -180..180.
long angleWord(double deg)
{
    // remainder folds into -180..180: 270 gives -90, which becomes -16384; 180 stays 180, and its
    // 32768 is clamped to 32767.
    const double folded = std::remainder(deg, 360.0);
    return clampLong(folded * 32768.0 / 180.0, -32768, 32767);
}

// The complement of the low byte of the sum: 0xFE and 0x01 sum to 0xFF, giving 0x00.
std::uint8_t notSum(const std::uint8_t* p, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint8_t>(~sum);
}

// Checked length (type and data) of what the display sends; 0 when unknown.
std::size_t sentLength(std::uint8_t type)
{
    // The count covers the type byte and the data, not the checksum: status is type plus 7 bytes,
    // matching p[1]..p[7] in handle; calibration is type plus the 21 bytes copied. Types not
    // listed here, attitude and AoA among them, are skipped inbound.
    switch (type) {
    case kParameter: return 4;
    case kWriteByte: return 4;
    case kCalibration: return 22;
    case kStatus: return 8;
    default: return 0;
    }
}

// Feet per nautical mile over seconds per hour.
constexpr double kKtToFps = 6076.115 / 3600.0;

}  // namespace

AhrsSim::AhrsSim(std::unique_ptr<SimLink> link, AhrsSimConfig config)
    : link_(std::move(link)), config_(config), versionMajor_(config.versionMajor), versionMinor_(config.versionMinor)
{
    // Big-endian; the second address wraps at 16 bits, so 0xFFFF writes its low byte to 0.
    auto put = [&](std::uint16_t address, std::uint16_t word) {
        memory_[address] = static_cast<std::uint8_t>(word >> 8);
        memory_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(word);
    };
    put(1993, config_.unitIdentification);
    memory_[453] = config_.orientationCode;
    memory_[454] = static_cast<std::uint8_t>(~config_.orientationCode);
    // Tenths of a degree on the angle word's scale, 32768 / 1800 ≈ 18.204445: 50 tenths gives 910.
    put(433, static_cast<std::uint16_t>(std::lround(config_.magPitchTenths * 18.204445)));
    put(0xFFF9, config_.magnetometerIdentification);
    put(0xFFF7, config_.calibrationStamp);
    memory_[443] = config_.calibrationValid;
    // Bytes 3..362 hold seed + 7k modulo 256, so seed 0 gives 0, 7, 14 and so on; serviceMagCal
    // later changes some of them and byte 363.
    for (int k = 0; k < 360; ++k) memory_[3 + k] = static_cast<std::uint8_t>(config_.calibrationSeed + k * 7);
    memory_[363] = 0x11;
    memory_[364] = 0x22;
    for (int k = 0; k < 3; ++k) magRaw_[k] = config_.magnetometerRaw[k];
    // Started last, so every member the loops read is set before either thread runs.
    receiver_.start("AhrsSim::receiver", [this] { receiverLoop(); });
    sender_.start("AhrsSim::sender", [this] { senderLoop(); });
}

AhrsSim::~AhrsSim()
{
    // Each loop ends at its next check of running_, which the waits below rely on.
    running_.store(false);
    sender_.wait(host::kInfinite);
    receiver_.wait(host::kInfinite);
}

// Atomics read on every attitude and status packet, so a change shows in the next packets without
// taking mutex_.
void AhrsSim::setVersion(std::uint8_t major, std::uint8_t minor)
{
    versionMajor_.store(major);
    versionMinor_.store(minor);
}

void AhrsSim::setMagnetometerRaw(std::int16_t x, std::int16_t y, std::int16_t z)
{
    // Under mutex_ because sendMagnetometer reads these on the sender thread.
    std::lock_guard lock(mutex_);
    magRaw_[0] = x;
    magRaw_[1] = y;
    magRaw_[2] = z;
}

void AhrsSim::setFailureBytes(std::uint8_t d7, std::uint8_t d8, std::uint8_t d9)
{
    std::lock_guard lock(mutex_);
    failureBytes_[0] = d7;
    failureBytes_[1] = d8;
    failureBytes_[2] = d9;
}

// The getters return copies taken under mutex_, so a test sees a whole record while the threads
// update it.
AhrsSimBootRecord AhrsSim::bootRecord() const
{
    std::lock_guard lock(mutex_);
    return boot_;
}

std::uint8_t AhrsSim::memory(std::uint16_t address) const
{
    std::lock_guard lock(mutex_);
    return memory_[address];
}

void AhrsSim::setMemory(std::uint16_t address, std::uint8_t value)
{
    std::lock_guard lock(mutex_);
    memory_[address] = value;
}

// Each address written by an inbound write packet, in arrival order, repeats included.
std::vector<std::uint16_t> AhrsSim::writtenAddresses() const
{
    std::lock_guard lock(mutex_);
    return written_;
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
    // A separate lock from mutex_, so both threads can write whole packets without interleaving;
    // callers build their bytes under mutex_ and write after releasing it.
    std::lock_guard lock(writeMutex_);
    link_->write(bytes);
}

std::vector<std::uint8_t> AhrsSim::packet(std::uint8_t type, const std::vector<std::uint8_t>& data,
                                          const std::vector<std::uint8_t>& extension)
{
    // Frame: sync 7F FF, type, data, checksum, then optionally the extension and a second
    // checksum.
    std::vector<std::uint8_t> p{0x7F, 0xFF, type};
    p.reserve(p.size() + data.size() + 1);
    p.insert(p.end(), data.begin(), data.end());
    // Covers the type and the data: type 0xFD with data 0x01 sums to 0xFE, giving checksum 0x01.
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
    // Falls back to a scripted flight when none is configured.
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    // Ticks from the packet count rather than sleeping a period each turn, so lateness doesn't add
    // up, and late turns run back to back. 50 per second gives 20 ms; 0 counts as 1; above 1000
    // the period is still 1 ms.
    const std::uint32_t period = std::max<std::uint32_t>(1, 1000 / std::max<std::uint32_t>(1, config_.packetsPerSecond));
    std::uint64_t n = 0;
    host::Tick alignStart = start;
    bool aligning = config_.alignSeconds > 0;
    while (running_.load() && !link_->stopped()) {
        const host::Tick due = start + static_cast<host::Tick>(n * period);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            // Sleeps at most 50 ms, so running_ is checked again at least that often.
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        ++n;
        const double elapsed = host::ageMs(now, start) / 1000.0;
        // Flight time runs timeScale times faster than real time: scale 2 after 10 real seconds
        // gives startSeconds + 20.
        const FlightState s = flight->advanceTo(config_.startSeconds + elapsed * config_.timeScale);
        {
            std::lock_guard lock(mutex_);
            last_ = s;
        }
        // A restart request from the display enters the boot loader (when the unit has one) or
        // starts a new alignment.
        if ((requestFlags_.load() & 0x01) && config_.bootLoader != AhrsSimConfig::BootLoader::none &&
            bootMode_.load() == 0) {
            std::lock_guard lock(mutex_);
            ++boot_.entered;
            boot_.image.clear();
            boot_.blocks = 0;
            boot_.finished = false;
            letterStage_ = 0;
            breakIns_ = 0;
            bootState_ = 0;
            leaveBoot_ = false;
            // Backdated by the prompt interval, so the first bootTurn prompts at once.
            lastPrompt_ = now - kBootPromptMs;
            // The letter loader is mode 1, where the receiver passes single bytes to bootByte; the
            // packet loader is mode 2.
            bootMode_.store(config_.bootLoader == AhrsSimConfig::BootLoader::letter ? 1 : 2);
        }
        // In the boot loader the turn sends no flight packets.
        if (bootMode_.load() != 0) {
            bootTurn(now);
            continue;
        }
        if ((requestFlags_.load() & 0x01) && !aligning) {
            // While the display keeps bit 0x01 set, a new alignment starts on the turn after one
            // ends; with alignSeconds 0 the alignment begins and ends in the same turn.
            aligning = true;
            alignStart = now;
        }
        if (aligning && host::ageMs(now, alignStart) >= config_.alignSeconds * 1000) aligning = false;

        // Silent turns still advance the flight and the alignment.
        if (silent_.load()) continue;
        if (garbage_.load()) {
            std::vector<std::uint8_t> junk(24);
            for (std::uint8_t& b : junk) {
                garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
                const auto r = static_cast<std::uint8_t>(garbageSeed_ >> 16);
                // About two bytes in five are sync bytes, so the display keeps meeting false frame
                // starts.
                b = (r % 5 == 0) ? 0x7F : (r % 5 == 1) ? 0xFF : r;
            }
            writeBytes(junk);
            continue;
        }
        // Serviced before sending, so a finished auto-set or calibration shows in this turn's
        // packets.
        serviceMagCal(now);
        serviceAutoSet(now);
        sendAttitude(s, aligning);
        if (n % 4 == 0) sendAoa(s);
        if (n % 2 == 0 && config_.magnetometerPackets &&
            (config_.magnetometerUnrequested || (requestFlags_.load() & 0x04)))
            sendMagnetometer(s);
        // Once per packetsPerSecond turns: at 50 per second, on n = 1, 51, 101.
        if (n % std::max<std::uint32_t>(1, config_.packetsPerSecond) == 1) sendStatus(s);
        // exchange clears the request, so each request gives one report.
        if (reportCalibration_.exchange(0)) {
            std::vector<std::uint8_t> c;
            {
                std::lock_guard lock(mutex_);
                c.assign(calibration_.begin(), calibration_.end());
            }
            // The reported copy's second byte is one above the stored one.
            if (reportDiffers_.load()) c[1] = static_cast<std::uint8_t>(c[1] + 1);
            sendPacket(kCalibration, c);
        }
    }
}

void AhrsSim::sendAttitude(const FlightState& s, bool aligning)
{
    // A copy, with the current version atomics put in it.
    AhrsSimConfig config = config_;
    config.versionMajor = versionMajor_.load();
    config.versionMinor = versionMinor_.load();
    bool magCalRunning;
    {
        std::lock_guard lock(mutex_);
        magCalRunning = magCalRunning_;
    }
    writeBytes(attitudePacket(s, config, aligning, (requestFlags_.load() & 0x04) != 0, magCalRunning));
    attitudeSent_.fetch_add(1);
}

std::vector<std::uint8_t> AhrsSim::attitudePacket(const FlightState& s, const AhrsSimConfig& config, bool aligning,
                                                  bool maintenanceEcho, bool magCalRunning)
{
    // Bit 0x01 marks alignment.
    std::uint8_t flags = 0;
    if (aligning) flags |= 0x01;
    if (maintenanceEcho) flags |= 0x04;  // echo of the maintenance-output request
    if (magCalRunning) flags |= 0x20;    // a magnetometer calibration is running
    std::vector<std::uint8_t> d{flags};
    const double roll = s.rollDeg + config.rollBiasDeg;
    const double pitch = s.pitchDeg + config.pitchBiasDeg;
    const double heading = s.magneticHeadingDeg() + config.headingBiasDeg;
    put16(d, angleWord(roll));
    put16(d, angleWord(pitch));
    put16(d, angleWord(heading));
    // Offset by 5000 ft: -1000 ft gives 4000, and anything below -4999 ft gives 1.
    put16(d, clampLong(s.altitudeFt + 5000.0, 1, 65535));
    put16(d, clampLong(s.verticalSpeedFpm, -32768, 32767));
    // Tenths of ft/s: 100 kt is 168.78 ft/s, giving 1688.
    put16(d, clampLong(s.indicatedKt * kKtToFps * 10.0, 0, 32767));
    // Units of 0.02 ft/s per second: 1 kt/s gives 84.
    put16(d, clampLong(s.airspeedTrendKtps * kKtToFps / 0.02, -32768, 32767));
    put16(d, 0);  // coordinated: the ball in the middle
    put16(d, clampLong(s.normalG * 1000.0, -32768, 32767));
    std::vector<std::uint8_t> ext;
    // Only versions from 0.64 up, or with a major version above 0, get the extension, which
    // repeats the heading and adds two zero bytes under a second checksum; 0.63 gets none.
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
    std::uint8_t failures[3];
    {
        std::lock_guard lock(mutex_);
        std::copy(failureBytes_, failureBytes_ + 3, failures);
    }
    writeBytes(statusPacket(s, config, failures));
}

std::vector<std::uint8_t> AhrsSim::statusPacket(const FlightState& s, const AhrsSimConfig& config,
                                                const std::uint8_t* failureBytes)
{
    std::vector<std::uint8_t> d;
    // Signed byte, so the outside air temperature is clamped to -128..127 F first.
    d.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(clampLong(s.outsideAirTempF, -128, 127))));
    put16(d, 1380);  // 13.80 V
    put16(d, 500);
    put16(d, 330);
    // Zeros when no failure bytes are given.
    for (int i = 0; i < 3; ++i) d.push_back(failureBytes ? failureBytes[i] : 0);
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
    // Dynamic pressure ½ρv² with ρ = 1.225 kg/m³, in kPa: 100 kt is 51.44 m/s, giving about 1.62
    // kPa.
    const double q = 0.5 * 1.225 * v * v / 1000.0;
    // Pitch 5 degrees gives 0.35; a negative pitch counts as 0, giving 0.25.
    const double ratio = 0.25 + 0.02 * std::max(0.0, s.pitchDeg);
    std::vector<std::uint8_t> d{0x01};
    put24(d, std::lround(q / 4.1095955e-6));
    put24(d, std::lround(q * ratio / 4.1095955e-6));
    d.insert(d.end(), 4, 0);
    sendPacket(kAoa, d);
}

// Takes no lock; callers hold mutex_, as handle does.
std::uint8_t AhrsSim::memoryByte(std::uint16_t address) const { return memory_[address]; }

void AhrsSim::sendMagnetometer(const FlightState& s)
{
    std::vector<std::uint8_t> d;
    {
        std::lock_guard lock(mutex_);
        for (std::int16_t r : magRaw_) put16(d, r);
    }
    put16(d, angleWord(s.magneticHeadingDeg() + config_.headingBiasDeg + 1.0));  // one degree off
    for (int k = 0; k < 3; ++k) put16(d, 10);     // biases
    put16(d, 0);
    put16(d, 0);
    put16(d, 2048);                                // 1 g down
    for (int k = 0; k < 3; ++k) put16(d, 0);      // rates
    for (int k = 0; k < 3; ++k) put16(d, 100);    // stability values (still)
    // Outside the raw block's lock, because magnetometerStatus takes mutex_ itself.
    d.push_back(magnetometerStatus());
    d.insert(d.end(), 2, 0);
    d.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(-2)));  // stored correction
    sendPacket(kWriteByte, d);
}

std::uint8_t AhrsSim::magnetometerStatus() const
{
    std::lock_guard lock(mutex_);
    return magStatus_;
}

void AhrsSim::setBadOrientation(bool on)
{
    std::lock_guard lock(mutex_);
    // Bit 0x40 of the third failure byte.
    if (on)
        failureBytes_[2] |= 0x40;
    else
        failureBytes_[2] &= static_cast<std::uint8_t>(~0x40);
}

void AhrsSim::serviceAutoSet(host::Tick now)
{
    std::lock_guard lock(mutex_);
    // Acts once bit 0x02 is set and autoSetEnd_ has been reached; the whole status then becomes
    // 0x01.
    if (!(magStatus_ & 0x02) || host::isAhead(now, autoSetEnd_)) return;
    magStatus_ = 0x01;
    // The same tenths-to-word scale as the constructor, written big-endian at 433 and 434.
    const auto word = static_cast<std::uint16_t>(std::lround(config_.magPitchAfterAutoSetTenths * 18.204445));
    memory_[433] = static_cast<std::uint8_t>(word >> 8);
    memory_[434] = static_cast<std::uint8_t>(word);
}

void AhrsSim::serviceMagCal(host::Tick now)
{
    std::lock_guard lock(mutex_);
    if (!magCalRunning_ || host::isAhead(now, magCalEnd_)) return;
    magCalRunning_ = false;
    magCalRuns_.fetch_add(1);
    // exchange makes one failure per arming; a failed run sets bit 0x04 and leaves the memory
    // image unchanged.
    if (magCalFails_.exchange(false)) {
        failureBytes_[0] |= 0x04;  // fine calibration failed
        return;
    }
    failureBytes_[0] &= static_cast<std::uint8_t>(~0x06);
    // A new calibration: some bytes of the block change, 363 with them, and a new stamp.
    for (int k = 0; k < 5; ++k) ++memory_[3 + k * 71];
    ++memory_[363];
    // The stamp at 0xFFF7 and 0xFFF8 counts up big-endian and wraps from 0xFFFF to 0.
    const auto stamp = static_cast<std::uint16_t>(((memory_[0xFFF7] << 8) | memory_[0xFFF8]) + 1);
    memory_[0xFFF7] = static_cast<std::uint8_t>(stamp >> 8);
    memory_[0xFFF8] = static_cast<std::uint8_t>(stamp);
    memory_[443] = 128;
}

void AhrsSim::leaveBootLoader()
{
    // The restart request that brought it here is forgotten with the boot loader.
    requestFlags_.fetch_and(static_cast<std::uint8_t>(~0x01));
    bootMode_.store(0);
}

void AhrsSim::sendBootIdentification(std::uint8_t state)
{
    // The first byte is the length counted from the type: 1 + 16 data bytes = 17, the same rule
    // the receiver applies to inbound boot packets.
    std::vector<std::uint8_t> d{17, 0, state};
    d.reserve(d.size() + 12 + 1);
    d.insert(d.end(), kBootName, kBootName + 12);
    d.push_back(config_.bootVariant);
    sendPacket(kBoot, d);
}

void AhrsSim::bootTurn(host::Tick now)
{
    bool leave;
    std::uint8_t state;
    bool prompt;
    {
        std::lock_guard lock(mutex_);
        leave = leaveBoot_;
        state = bootState_;
        // At most one prompt per 200 ms, and lastPrompt_ moves only when one is due.
        prompt = host::ageMs(now, lastPrompt_) >= kBootPromptMs;
        if (prompt) lastPrompt_ = now;
    }
    if (leave) return leaveBootLoader();
    if (bootSilent_.load() || !prompt) return;
    if (bootMode_.load() == 1) {
        bool prompting;
        {
            std::lock_guard lock(mutex_);
            prompting = letterStage_ == 0;
        }
        // The letter loader prompts only until the break-in is seen.
        if (prompting) writeBytes({static_cast<std::uint8_t>(config_.bootLetter)});
    } else {
        // Carries bootState_: 0 on entry, 2 after command 1.
        sendBootIdentification(state);
    }
}

void AhrsSim::bootByte(std::uint8_t b)
{
    if (bootSilent_.load()) return;
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard lock(mutex_);
        if (leaveBoot_) return;
        if (letterStage_ < 2) {
            // Counts every 'b', even ones that aren't in a row: the tenth moves to stage 1 and
            // answers 'W' unless bootNoPrompt_ is set; then 'L' starts the image.
            if (b == 'b' && ++breakIns_ >= 10 && letterStage_ == 0) {
                letterStage_ = 1;
                if (!bootNoPrompt_.load()) reply.push_back('W');
            } else if (b == 'L' && letterStage_ == 1) {
                letterStage_ = 2;
            }
        } else if (b == 'G') {
            boot_.finished = true;
            reply.push_back('F');
            reply.push_back(bootChecksumFails_.load() ? 'X' : 'G');
            leaveBoot_ = true;
        } else {
            boot_.image.push_back(b);
            // The count is 1-based after the push: with bootWrongEchoAt_ 3, the third byte is
            // echoed with its lowest bit flipped.
            const bool wrong = bootWrongEchoAt_.load() == boot_.image.size();
            reply.push_back(wrong ? static_cast<std::uint8_t>(b ^ 0x01) : b);
        }
    }
    if (!reply.empty()) writeBytes(reply);
}

void AhrsSim::bootPacket(const std::uint8_t* p, std::size_t length)
{
    if (bootSilent_.load() || length < 3) return;
    // p[1] is the length and p[2] the command.
    const std::uint8_t command = p[2];
    if (command == 1) {
        std::lock_guard lock(mutex_);
        bootState_ = 2;
    } else if (command == 2 && length >= 5) {
        std::size_t acknowledged;
        {
            std::lock_guard lock(mutex_);
            // The offset is little-endian; a block is appended only at the current image size, so
            // a resent block is dropped but still acknowledged: with a 256-byte image, offset 0
            // again gets ack 256.
            const std::size_t offset = p[3] | (p[4] << 8);
            if (offset == boot_.image.size()) {
                // length counts from the type, so the block is length - 5 bytes.
                boot_.image.insert(boot_.image.end(), p + 5, p + length);
                ++boot_.blocks;
            }
            acknowledged = boot_.image.size();
        }
        // One wrong acknowledgement per arming.
        if (bootWrongAck_.exchange(false)) ++acknowledged;
        sendPacket(kBoot, {5, 3, static_cast<std::uint8_t>(acknowledged), static_cast<std::uint8_t>(acknowledged >> 8)});
    } else if (command == 4) {
        // On a checksum failure the loader stays and reports state 1 instead of finishing.
        if (bootChecksumFails_.load()) {
            sendBootIdentification(1);
            return;
        }
        std::lock_guard lock(mutex_);
        boot_.finished = true;
        leaveBoot_ = true;
    }
}

void AhrsSim::receiverLoop()
{
    std::vector<std::uint8_t> held;
    std::uint8_t buffer[128];
    while (running_.load() && !link_->stopped()) {
        // Reads at most 100 bytes into the 128-byte buffer.
        const std::size_t n = link_->read(buffer, 100);
        if (bootMode_.load() == 1) {
            // The letter boot loader takes single characters.
            held.clear();
            for (std::size_t k = 0; k < n; ++k) bootByte(buffer[k]);
            continue;
        }
        held.insert(held.end(), buffer, buffer + n);
        std::size_t i = 0;
        while (held.size() - i >= 3) {
            if (held[i] != 0x7F || held[i + 1] != 0xFF) {
                ++i;
                continue;
            }
            std::size_t len = sentLength(held[i + 2]);
            if (held[i + 2] == kBoot) {
                // A boot frame needs its fourth byte before its length is known; lengths below 3
                // are skipped.
                if (held.size() - i < 4) break;
                len = held[i + 3] >= 3 ? held[i + 3] : 0;
            }
            if (len == 0) {
                ++i;
                continue;
            }
            // A whole frame is the 2 sync bytes, len bytes and the checksum: a status frame is 8 +
            // 3 = 11 bytes.
            if (held.size() - i < len + 3) break;
            if (held[i + 2 + len] != notSum(&held[i + 2], len)) {
                // Moves on one byte, so a sync pair inside a bad frame is tried again.
                ++i;
                continue;
            }
            handle(&held[i + 2], len);
            i += len + 3;
        }
        held.erase(held.begin(), held.begin() + static_cast<long>(i));
        // More than 256 bytes left without a frame are dropped.
        if (held.size() > 256) held.clear();
    }
}

void AhrsSim::handle(const std::uint8_t* p, std::size_t length)
{
    (void)length;
    const std::uint8_t type = p[0];
    if (type == kBoot) {
        if (bootMode_.load() == 2) bootPacket(p, length);
        return;
    }
    if (type == kStatus) {
        std::lock_guard lock(mutex_);
        ++report_.count;
        report_.flags = p[1];
        report_.gpsBits = p[2];
        report_.groundSpeedTenthsFps = static_cast<std::uint16_t>((p[3] << 8) | p[4]);
        report_.magneticTrackWord = static_cast<std::int16_t>((p[5] << 8) | p[6]);
        report_.sequence = p[7];
        // The whole flag byte is replaced: bit 0x01 asks for a restart, 0x04 for maintenance
        // output, 0x40 for a calibration report and 0x20 for a magnetometer calibration.
        requestFlags_.store(p[1]);
        if (p[1] & 0x01) restartRequestsSeen_.fetch_add(1);
        if (p[1] & 0x40) reportCalibration_.store(1);
        if ((p[1] & 0x20) && !magCalRunning_) {
            magCalRunning_ = true;
            magCalEnd_ = host::tick() + config_.magCalMs;
        }
        return;
    }
    // Status packets are handled even when silent; every other type is ignored.
    if (silent_.load()) return;
    const auto address = static_cast<std::uint16_t>((p[1] << 8) | p[2]);
    if (type == kParameter) {
        // At most 30 bytes; while wrongCountReplies_ is above 0, a read of more than one byte gets
        // one byte too few, using one count.
        std::uint8_t count = std::min<std::uint8_t>(p[3], 30);
        if (count > 1 && wrongCountReplies_.load() > 0) {
            wrongCountReplies_.fetch_sub(1);
            --count;
        }
        std::vector<std::uint8_t> d;
        put16(d, address);
        d.push_back(count);
        {
            std::lock_guard lock(mutex_);
            // Addresses wrap at 0xFFFF.
            for (std::uint8_t k = 0; k < count; ++k) d.push_back(memoryByte(static_cast<std::uint16_t>(address + k)));
        }
        sendPacket(kParameter, d);
        readsAnswered_.fetch_add(1);
    } else if (type == kWriteByte) {
        {
            std::lock_guard lock(mutex_);
            memory_[address] = p[3];
            written_.push_back(address);
            // Writing 1 to 0xFFFB starts an auto-set that serviceAutoSet finishes after
            // magAutoSetMs.
            if (address == 0xFFFB && p[3] == 1 && !autoSetNeverStarts_.load()) {
                magStatus_ |= 0x02;
                autoSetEnd_ = host::tick() + config_.magAutoSetMs;
                autoSetRuns_.fetch_add(1);
            }
        }
        std::vector<std::uint8_t> d;
        put16(d, address);
        // The reply is normally address, 1, value; a wrong-count reply is address, 2, value,
        // value.
        if (wrongCountReplies_.load() > 0) {
            wrongCountReplies_.fetch_sub(1);
            d.push_back(2);
            d.push_back(p[3]);
        } else {
            d.push_back(1);
        }
        d.push_back(p[3]);
        sendPacket(kParameter, d);
    } else if (type == kCalibration) {
        {
            std::lock_guard lock(mutex_);
            std::copy(p + 1, p + 22, calibration_.begin());
        }
        calibrationWrites_.fetch_add(1);
        // The sender answers on its next turn with the stored bytes, unless the echo is withheld.
        if (!withholdCalibrationEcho_.load()) reportCalibration_.store(1);
    }
}

}  // namespace sim
