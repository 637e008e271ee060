// The UBX message handlers of a GpsReceiver (called on its reader thread by the UbxParser): they
// fill the receiver's own records under its record mutex, publish position, fix and time, keep
// the configuration reports for the configuration thread and the monitor figures for the GPS
// status page.

#include "sensors/gps_receiver.h"

#include "base/clock/utc_clock.h"
#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/mag_var_calculator.h"
#include "sensors/wind_estimate.h"

#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t kHAccWarnMm = 229648;
constexpr host::Tick kValidForMs = 10000;

void markGps(unsigned groups)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markGpsDirty(groups);
}

}  // namespace

void GpsReceiver::onUbxFrameResult(unsigned errors, unsigned declaredLength)
{
    (void)declaredLength;
    if (errors & ubx::kLengthError) gUbxLengthErrors.fetch_add(1, kRelaxed);
    if (errors & ubx::kChecksumError) gUbxChecksumErrors.fetch_add(1, kRelaxed);
}

// NAV-TIMEUTC: year u16 @12, month @14, day @15, hour @16, min @17, sec @18, valid flags @19.
void GpsReceiver::onNavTimeUtc(const UbxRecord& r)
{
    const int year = r.u16(12);
    const int month = r.u8(14), day = r.u8(15), hour = r.u8(16), minute = r.u8(17), second = r.u8(18);
    if (r.u8(19) & 4) {  // UTC valid
        {
            std::lock_guard lock(recordMutex);
            nav.hour = static_cast<std::uint8_t>(hour);
            nav.minute = static_cast<std::uint8_t>(minute);
            nav.second = static_cast<std::uint8_t>(second);
            nav.day = static_cast<std::uint8_t>(day);
            nav.month = static_cast<std::uint8_t>(month);
            nav.year = static_cast<std::uint8_t>(year % 100);
            fix.hour = nav.hour;
            fix.minute = nav.minute;
            fix.second = nav.second;
        }
        gUtcClock.offerTime(side_ == 0 ? 0u : 1u, year, month, day, hour, minute, second);
        markGps(side_ == 0 ? 8u : 16u);
        // The model's year by the same rule as the sentence receivers': a day of 0 or a year
        // outside 2010-2069 gives way to the clock (which may hold a better source's time or
        // the pilot's), then to the model's epoch.
        if (magVar_)
            magVar_->decimalYear =
                decimalYearForDate(year, month, day, hour, minute, second, magVar_->epochYear());
    }
    if (feedsSelection()) {
        if (AutopilotGpsWriter* writer = gAutopilotGpsWriter.load(std::memory_order_acquire)) {
            writer->buildRmc();
            writer->buildGga();
        }
    }
}

// NAV-POSLLH: lon i32 @4, lat @8 (1e-7 degrees), height @12, hMSL @16 (mm), hAcc @20, vAcc @24.
void GpsReceiver::onNavPosLlh(const UbxRecord& r)
{
    const host::Tick now = host::tick();
    if (SerialPort* port = readPort()) port->lastDataTick.store(now, kRelaxed);
    const float longitude = static_cast<float>(r.i32(4) * 1e-7);
    const float latitude = static_cast<float>(r.i32(8) * 1e-7);
    const double height = r.i32(12) * 0.001;
    const double msl = r.i32(16) * 0.001;
    const std::uint32_t hAcc = r.u32(20);
    const std::uint32_t vAcc = r.u32(24);
    float variation = 0.0f;
    bool haveVariation = false;
    if (magVar_) {
        // The fix record's altitude flag and unit are this thread's own writes.
        const bool altitudePresent = fix.antennaAltitudePresent != 0;
        magVar_->latitude = latitude * 0.017453292519943295;
        magVar_->longitude = longitude * 0.017453292519943295;
        magVar_->altitude = altitudePresent ? msl * 0.001 : 0.0;
        magVar_->step();
        variation = static_cast<float>(magVar_->variation() * 57.29577951308232);
        haveVariation = true;
    }
    {
        std::lock_guard lock(recordMutex);
        nav.latitude = latitude;
        nav.longitude = longitude;
        fix.antennaAltitude = static_cast<float>(msl);
        fix.altitudeUnit = 'M';
        fix.geoidSeparationPresent = 1;
        fix.geoidSeparation = static_cast<float>(height - msl);
        fix.geoidUnit = 'M';
        if (hAcc >= kHAccWarnMm)
            nav.integrityFlags = static_cast<std::uint8_t>(nav.integrityFlags | 2);
        else
            nav.integrityFlags = static_cast<std::uint8_t>(nav.integrityFlags & ~2);
        error.horizontalError = static_cast<float>(hAcc * 0.001);
        error.horizontalUnit = 'M';
        error.verticalError = static_cast<float>(vAcc * 0.001);
        error.verticalUnit = 'M';
        error.tick = now;
        nav.tick = now;
        fix.tick = now;
        if (haveVariation) nav.magneticVariation = variation;
    }
    positionReportTick_.store(now, kRelaxed);
}

// NAV-STATUS: gpsFix @4, flags @5 (bit 0 gpsFixOk, bit 1 diffSoln).
void GpsReceiver::onNavStatus(const UbxRecord& r)
{
    const host::Tick now = host::tick();
    const std::uint8_t gpsFix = r.u8(4);
    const bool fixOk = (r.u8(5) & 1) != 0;
    const bool diff = (r.u8(5) & 2) != 0;
    host::Tick validUntil = 0;
    if ((gpsFix == 2 || gpsFix == 3) && fixOk) {
        validUntil = now + kValidForMs;
        if (validUntil == 0) validUntil = 1;  // 0 means "not valid"
    }
    {
        std::lock_guard lock(recordMutex);
        nav.validUntil = validUntil;
        fix.antennaAltitudePresent = gpsFix == 3 && fixOk;
        fix.fixQuality = static_cast<std::int8_t>(validUntil == 0 ? 0 : diff ? 2 : 1);
        dop.fixType = static_cast<std::uint8_t>(gpsFix == 3 ? 3 : gpsFix == 2 ? 2 : 1);
        sbas.beaconFrequency = 0.0f;
        sbas.bitRate = 0;
        sbas.signalToNoise = 0;
        sbas.signalQuality = 0;
        sbas.beaconDistance = 0.0f;
        sbas.distanceUnit = 'K';
        sbas.beaconStatus = diff ? 3 : 4;
        sbas.correctionMode = 'A';
        sbas.tick = now;
        if (!diff)
            sbas.correctionSource = 'N';
        else if (sbas.correctionSource == 'N' || sbas.correctionSource == 0)
            sbas.correctionSource = '?';
    }
    publishGpsFix(&nav, &fix);
    if (feedsSelection()) markGps(32);
}

// NAV-VELNED: speed (3-D) u32 @16, gSpeed @20 (cm/s), heading i32 @24 (1e-5 degrees), sAcc @28,
// cAcc @32 (1e-5 degrees).
void GpsReceiver::onNavVelNed(const UbxRecord& r)
{
    const host::Tick now = host::tick();
    const std::uint32_t speed3d = r.u32(16);
    const std::uint32_t groundSpeed = r.u32(20);
    const std::int32_t heading = r.i32(24);
    const std::uint32_t sAcc = r.u32(28);
    const std::uint32_t cAcc = r.u32(32);
    const bool slow = speed3d < sAcc;
    {
        std::lock_guard lock(recordMutex);
        if (!(cAcc > 9000000 && slow)) nav.track = static_cast<float>(heading * 1e-5);
        nav.groundSpeed = slow ? 0.0f : static_cast<float>(groundSpeed * 0.01 * 3.28084 * 3600 * 0.00016457884);
        nav.valid = nav.validUntil != 0 && host::isAhead(now, nav.validUntil);
    }
    velocityReportTick_.store(now, kRelaxed);
    publishGpsNav(&nav, &waypoint, 1);
    updateWindFromGps(&nav);
    if (feedsSelection()) markGps(1);
}

// NAV-DOP: pDOP u16 @6, vDOP @10, hDOP @12 (0.01).
void GpsReceiver::onNavDop(const UbxRecord& r)
{
    std::lock_guard lock(recordMutex);
    dop.automaticMode = 1;
    dop.pdop = r.u16(6) * 0.01f;
    dop.hdop = r.u16(12) * 0.01f;
    dop.vdop = r.u16(10) * 0.01f;
    dop.tick = host::tick();
    fix.hdop = dop.hdop;
}

// NAV-SOL: pAcc u32 @24 (cm), numSV at record offset 46.
void GpsReceiver::onNavSol(const UbxRecord& r)
{
    const std::uint8_t numSv = r.u8(46);
    std::lock_guard lock(recordMutex);
    if (numSv < 5)
        nav.integrityFlags = static_cast<std::uint8_t>(nav.integrityFlags | 1);
    else
        nav.integrityFlags = static_cast<std::uint8_t>(nav.integrityFlags & ~1);
    fix.satellites = numSv;
    dop.satellitesUsed = numSv;
    error.estimatedError = static_cast<float>(r.u32(24) * 0.01);
    error.estimatedUnit = 'M';
}

// NAV-SVINFO: numCh @4; per channel at 8 + 12 n: svid @1, flags @2, quality @3, cno @4, elev i8
// @5, azim i16 @6.
void GpsReceiver::onNavSvInfo(const UbxRecord& r)
{
    GpsSatelliteTable table{};
    int filled = 0;
    const std::size_t channels = r.u8(4);
    for (std::size_t n = 0; n < channels && filled < kGpsSatelliteSlots; ++n) {
        const std::size_t at = ubx::kSvInfoHeader + ubx::kSvInfoChannel * n;
        if (at + ubx::kSvInfoChannel > r.size()) break;
        const std::uint8_t quality = r.u8(at + 3);
        if (quality < 3 && (r.u8(at + 2) & 4) == 0) continue;
        table.ids[filled] = r.u8(at + 1);
        table.snr[filled] = r.u8(at + 4);
        table.tracked[filled] = quality >= 3;
        const std::int8_t elevation = r.i8(at + 5);
        table.elevations[filled] = static_cast<std::uint8_t>(elevation < 0 ? 0 : elevation);
        const std::int16_t azimuth = r.i16(at + 6);
        table.azimuths[filled] = static_cast<std::uint16_t>(azimuth < 0 ? 0 : azimuth);
        ++filled;
    }
    table.inView = static_cast<std::uint8_t>(filled);
    table.tick = host::tick();
    std::lock_guard lock(recordMutex);
    satellites = table;
}

// NAV-SBAS: sys i8 @6.
void GpsReceiver::onNavSbas(const UbxRecord& r)
{
    const std::int8_t system = r.i8(6);
    std::lock_guard lock(recordMutex);
    if (sbas.correctionSource == 'N') return;
    sbas.correctionSource = system == 0 ? 'W' : system == 1 ? 'E' : system == 2 ? 'M' : '?';
}

void GpsReceiver::onCfgPrt(const UbxRecord& r)
{
    std::lock_guard lock(ubxMutex_);
    for (std::size_t i = 0; i < sizeof portSettings_; ++i) portSettings_[i] = r.u8(i);
}

// CFG-RATE: measRate u16 @0, navRate @2, timeRef @4.
void GpsReceiver::onCfgRate(const UbxRecord& r)
{
    {
        std::lock_guard lock(ubxMutex_);
        for (std::size_t i = 0; i < sizeof rateSettings_; ++i) rateSettings_[i] = r.u8(i);
    }
    if (!(r.u16(0) == 250 && r.u16(2) == 1 && r.u16(4) == 0)) markConfigurationNeeded(kUbxNeedRate);
}

// The kept 28 bytes: record 0 = payload 0, record 4 = payload 7, record 17 = payload 17.
void GpsReceiver::onCfgNav2(const UbxRecord& r)
{
    {
        std::lock_guard lock(ubxMutex_);
        for (std::size_t i = 0; i < sizeof navEngineSettings_; ++i) navEngineSettings_[i] = r.u8(i);
    }
    if (!(r.u8(0) == 6 && r.u8(4) == 2 && (r.u8(17) & 1) != 0)) markConfigurationNeeded(kUbxNeedNavEngine);
}

// CFG-SBAS: mode @0, usage @1, maxSBAS @2.
void GpsReceiver::onCfgSbas(const UbxRecord& r)
{
    {
        std::lock_guard lock(ubxMutex_);
        for (std::size_t i = 0; i < sizeof sbasSettings_; ++i) sbasSettings_[i] = r.u8(i);
    }
    const std::uint8_t maxChannels = r.u8(2);
    if (!(r.u8(0) == 1 && r.u8(1) == 7 && maxChannels >= 1 && maxChannels <= 3))
        markConfigurationNeeded(kUbxNeedSbas);
}

// CFG-MSG: class @0, id @1, one rate per port @2.
void GpsReceiver::onCfgMsg(const UbxRecord& r)
{
    const int port = ubxPortIndex();
    for (const ubx::MessageRate& entry : ubx::kMessageRates) {
        if (entry.messageClass == r.u8(0) && entry.id == r.u8(1)) {
            if (r.u8(2 + static_cast<std::size_t>(port)) != entry.rate) markConfigurationNeeded(kUbxNeedMessageRates);
            return;
        }
    }
}

// The ACK record: u32 flag, class @4, id @5.
void GpsReceiver::onAck(const UbxRecord& r)
{
    const std::uint32_t flag = r.u32(0);
    const std::uint8_t messageClass = r.u8(4), id = r.u8(5);
    {
        std::lock_guard lock(ubxMutex_);
        lastAck_.flag = flag;
        lastAck_.messageClass = messageClass;
        lastAck_.id = id;
    }
    // Only the answer to the message the configuration thread waits for counts: a late ACK or one
    // for another message never stands in for it.
    const std::uint32_t key = 0x10000u | static_cast<std::uint32_t>(messageClass) << 8 | id;
    if (expectedAck_.load(std::memory_order_acquire) == key) ackResult_.store(flag == 1 ? 1 : 2, std::memory_order_release);
    ackEvent_.set();
}

void GpsReceiver::expectUbxAck(std::uint8_t messageClass, std::uint8_t id)
{
    ackResult_.store(0, std::memory_order_release);
    expectedAck_.store(0x10000u | static_cast<std::uint32_t>(messageClass) << 8 | id, std::memory_order_release);
    ackEvent_.reset();
}

// MON-SCHD: CPU idle u16 @20.
void GpsReceiver::onMonSchd(const UbxRecord& r)
{
    std::lock_guard lock(status.mutex);
    monitor_.processorLoad = 1000 - static_cast<std::int32_t>(r.u16(20));
    monitor_.processorLoadTick = host::tick();
}

// MON-IO: one 20-byte block per port, the received byte count first.
void GpsReceiver::onMonIo(const UbxRecord& r)
{
    const std::size_t block = 20u * static_cast<std::size_t>(ubxPortIndex());
    std::lock_guard lock(status.mutex);
    monitor_.receivedBytes = r.u32(block);
    monitor_.receivedBytesTick = host::tick();
}

// MON-TXBUF: pending u16[4], usage u8[4] @8, peak usage u8[4] @12, total usage @16, total peak @17,
// errors @18 (bits 0-5 limit reached per port, bit 7 allocation error).
void GpsReceiver::onMonTxBuf(const UbxRecord& r)
{
    const int port = ubxPortIndex();
    const std::uint8_t errors = r.u8(18);
    std::lock_guard lock(status.mutex);
    monitor_.txUsage = r.u8(8 + static_cast<std::size_t>(port));
    monitor_.txPeakUsage = r.u8(12 + static_cast<std::size_t>(port));
    monitor_.txLimit = static_cast<std::uint8_t>(errors & (1u << port));
    monitor_.txAllocationError = static_cast<std::uint8_t>(errors >> 7);
    monitor_.txTick = host::tick();
}

// MON-VER: software version text @0 (NUL at 29), hardware version @30 (NUL at 39).
void GpsReceiver::onMonVer(const UbxRecord& r)
{
    char text[ubx::kVersionSize] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < 29; ++i) {
        const char c = static_cast<char>(r.u8(i));
        if (c == '\0' || c == ' ') break;
        text[n++] = c;
    }
    text[n++] = '/';
    for (std::size_t i = 30; i < 39 && n < sizeof text - 1; ++i) {
        const char c = static_cast<char>(r.u8(i));
        if (c == '\0' || c == ' ') break;
        text[n++] = c;
    }
    text[n] = '\0';
    std::lock_guard lock(status.mutex);
    std::memcpy(monitor_.version, text, sizeof text);
    monitor_.versionTick = host::tick();
}

UbxAck GpsReceiver::lastAck() const
{
    std::lock_guard lock(ubxMutex_);
    return lastAck_;
}

void GpsReceiver::copyPortSettings(std::uint8_t* out) const
{
    std::lock_guard lock(ubxMutex_);
    std::memcpy(out, portSettings_, sizeof portSettings_);
}

void GpsReceiver::copyRateSettings(std::uint8_t* out) const
{
    std::lock_guard lock(ubxMutex_);
    std::memcpy(out, rateSettings_, sizeof rateSettings_);
}

void GpsReceiver::copyNavEngineSettings(std::uint8_t* out) const
{
    std::lock_guard lock(ubxMutex_);
    std::memcpy(out, navEngineSettings_, sizeof navEngineSettings_);
}

void GpsReceiver::copySbasSettings(std::uint8_t* out) const
{
    std::lock_guard lock(ubxMutex_);
    std::memcpy(out, sbasSettings_, sizeof sbasSettings_);
}

int GpsReceiver::ubxPortIndex() const
{
    std::lock_guard lock(ubxMutex_);
    const int port = portSettings_[0];
    return port > ubx::kPorts - 1 ? ubx::kPorts - 1 : port;
}

UbxMonitor GpsReceiver::ubxMonitor() const
{
    std::lock_guard lock(status.mutex);
    return monitor_;
}
