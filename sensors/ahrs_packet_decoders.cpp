// The decoders of the AHRS unit's received packets (reader thread).

#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"

#include "host/memory_order.h"
#include "settings/ahrs_settings.h"
#include "settings/g_meter_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Dead-band widths in radians.
constexpr float kRollBand = 0.0017453293f;     // 0.1 degree
constexpr float kHeadingBand = 0.0034906587f;  // 0.2 degree
constexpr double kWordsPerDegree = 182.04445;  // 32768 / 180
constexpr double kAoaPressureUnit = 4.1095955e-6;

// Raises the program-wide g extremes: the maximum when n is above it, else the minimum when below.
void noteNormalAcceleration(float n)
{
    if (n > gMaxG.load(kRelaxed)) {
        gMaxG.store(n, kRelaxed);
    } else if (n < gMinG.load(kRelaxed)) {
        gMinG.store(n, kRelaxed);
    }
}
}  // namespace

// d points at the data bytes after the type; e is the extension length. The packet is decoded into
// the private data_, published whole to shared_, then combineAhrsData reads it. The publish must
// come first or the combination would use the previous packet.
void AhrsUnit::decodeAttitudePacket(const std::uint8_t* d, std::size_t e)
{
    AhrsData& a = data_;
    const host::Tick now = host::tick();
    // Only the first attitude packet seeds the smoothed altitude and airspeed directly.
    const bool first = !haveAttitude_;
    haveAttitude_ = true;
    a.packetTick = now;

    // Alignment.
    const std::uint8_t flags = d[0];
    a.aligning = (flags & 0x01) != 0;
    const bool previousAirAlign = a.airAlign;
    a.airAlign = (flags & 0x02) != 0;
    if (a.aligning) {
        if (restartRequest.load(kRelaxed) && restartAfterChange.load(kRelaxed)) restartRequest.store(0, kRelaxed);
        // The alignment clock restarts only on entering alignment from phase 0 or 2; packets of a
        // continuing alignment keep the start tick.
        if (a.alignPhase == 0 || a.alignPhase == 2) {
            a.alignStartTick = now;
            a.alignDurationSec = 50;
        }
        a.lastAlignPacketTick = now;
        if (a.alignPhase == 0) a.alignPhase = 1;
        else if (a.alignPhase == 2) a.alignPhase = 3;
        // Each rising edge of the air-align bit adds 90 once while below 140: 50 becomes 140, and
        // a later edge at 140 adds nothing.
        if (!previousAirAlign && a.airAlign && a.alignDurationSec < 140) a.alignDurationSec += 90;
    } else {
        // Any non-aligning packet gives phase 2, even straight from phase 0.
        a.alignPhase = 2;
    }
    const bool previousFineMagCal = a.fineMagCalInProgress;
    a.maintenanceOutputEcho = (flags & 0x04) != 0;
    a.factoryCalibrationMode = (flags & 0x08) != 0;
    a.gyroBiasAveraging = (flags & 0x10) != 0;
    a.fineMagCalInProgress = (flags & 0x20) != 0;
    a.attitudeValid = (flags & 0x40) == 0;

    // Roll through its dead band.
    a.rollRaw = ahrsAngle(d + 1);
    a.roll = followWithDeadBand(a.roll, a.rollRaw, kRollBand);
    a.rollFilterState = a.roll;

    // Pitch and heading, with the pitch-ladder offset turned by the roll.
    const int offset = gPitchLadderOffset.load(kRelaxed);
    const float pitchWord = ahrsAngle(d + 3);
    const float headingWordAngle = ahrsAngle(d + 5);
    std::uint16_t headingWord = readU16(d + 5);
    if (offset != 0) {
        // The offset in degrees becomes radians and is split by the roll: at roll 0 all of it goes
        // to pitch, at roll 90 degrees all of it goes to heading.
        const double o = offset * std::numbers::pi / 180.0;
        const double r = a.roll;
        const double pitchTerm = o * std::cos(r);
        const double headingTerm = o * std::sin(r);
        a.pitchRaw = wrapAngle(pitchWord + pitchTerm);
        // The dead band follows the received angle, and the offset term is added afterwards, so an
        // offset change is never held back by the band.
        a.pitch = wrapAngle(followWithDeadBand(a.pitch, pitchWord, kRollBand) + pitchTerm);
        a.headingRaw = wrapAngle(headingWordAngle + headingTerm);
        a.heading = wrapAngle(followWithDeadBand(a.heading, headingWordAngle, kHeadingBand) + headingTerm);
        // The heading word takes the same heading term in words, truncated and wrapped as 16 bits:
        // offset 2 at roll 30 degrees gives 2 x 0.5 x 182.04445 = 182.04, so 182.
        headingWord = static_cast<std::uint16_t>(
            headingWord + static_cast<std::int32_t>(std::trunc(offset * std::sin(r) * kWordsPerDegree)));
    } else {
        a.pitchRaw = wrapAngle(pitchWord);
        a.pitch = wrapAngle(followWithDeadBand(a.pitch, pitchWord, kRollBand));
        a.headingRaw = wrapAngle(headingWordAngle);
        a.heading = wrapAngle(followWithDeadBand(a.heading, headingWordAngle, kHeadingBand));
    }

    // Pressure altitude: a word of 0 marks it invalid and keeps the last value.
    const std::uint16_t altitudeWord = readU16(d + 7);
    a.altitudeValid = altitudeWord != 0;
    // The word carries 5000 added: 5000 reads as 0 ft and 15000 as 10000 ft. A word of 0 leaves
    // the raw value unchanged.
    if (a.altitudeValid) a.pressureAltitudeRaw = static_cast<std::int32_t>(altitudeWord) - 5000;
    if (first) {
        a.pressureAltitude = a.pressureAltitudeRaw;
    } else if (std::abs(a.pressureAltitude - a.pressureAltitudeRaw) > 2) {
        a.pressureAltitude = a.pressureAltitudeRaw + (a.pressureAltitude - a.pressureAltitudeRaw) * 95 / 100;
    }

    a.verticalSpeed = readI16(d + 9);
    const std::uint16_t airspeedWord = readU16(d + 11);
    // Airspeed: 5 % of each new reading, started from the first reading itself (a unit restarted
    // in the air would otherwise show a false stall for seconds while the average climbed from 0).
    const double airspeedReading = readI16(d + 11) * 0.1;
    // Each count is 0.1 ft/s, read as signed.
    a.airspeed = static_cast<float>(first ? airspeedReading : airspeedReading * 0.05 + a.airspeed * 0.95);
    a.airspeedTrend = static_cast<float>(readI16(d + 13) * 0.02);
    a.accelRoll = ahrsAngle(d + 15);
    a.normalAcceleration = static_cast<float>(readI16(d + 17) * 0.001);
    noteNormalAcceleration(a.normalAcceleration);

    // Yaw from the extension; below software 0.64 from the heading.
    if (e >= 3) {
        const float y = ahrsAngle(d + 20);  // after the 19 data bytes and the first checksum
        a.yawRate = wrapAngle(static_cast<double>(y) - a.yawAngle) * 15.0f;
        a.yawAngle = y;
    } else if (!versionAtLeast(64)) {
        a.yawRate = wrapAngle(static_cast<double>(a.headingRaw) - a.yawAngle) * 15.0f;
        a.yawAngle = a.headingRaw;
    }

    // Heading rate over at least 250 ms.
    const std::uint32_t elapsed = host::ageMs(now, a.rateTick);
    // Over at least 250 ms, with wrapAngle taking the short way across pi: 0.1 rad over 500 ms
    // gives 0.2 rad/s.
    if (elapsed >= 250) {
        a.headingRate = static_cast<float>(wrapAngle(static_cast<double>(a.headingRaw) - a.headingAtRate) /
                                           static_cast<double>(elapsed) * 1000.0);
        a.headingAtRate = a.headingRaw;
        a.rateTick = now;
    }

    shared_.publish(a);
    // The shared copy now matches data_. The status and angle-of-attack decoders only set
    // dataChanged_, so their fields reach shared_ with the next attitude packet.
    dataChanged_ = false;
    packetTick.store(now, kRelaxed);
    combineAhrsData(index_);

    // Magnetometer calibration.
    if (a.fineMagCalInProgress) {
        magCalCommand.store(0, kRelaxed);
        magCalPhase.store(1, kRelaxed);
    } else if (previousFineMagCal && magCalPhase.load(kRelaxed) == 1) {
        calibrationValidByte.store(-1, kRelaxed);
        calibrationStamp.store(-1, kRelaxed);
        magCalPhase.store(2, kRelaxed);
        calibrationCount.fetch_add(1, kRelaxed);
    }

    // The pitch sum uses the received signed word without the offset term, while the heading word
    // includes the offset shift.
    updateAveragingSums(airspeedWord, headingWord, readI16(d + 3));
    serviceLink();
}

void AhrsUnit::updateAveragingSums(std::uint16_t airspeedWord, std::uint16_t headingWord, std::int16_t pitchWord)
{
    std::lock_guard lock(averagingMutex_);
    AhrsAveragingSums& s = averaging_;
    // exchange reads and clears the request in one step, so a restart asked by another thread
    // takes effect exactly once. It starts the heading unwrap at this packet's word.
    if (averagingRestart_.exchange(0, kRelaxed)) {
        s = AhrsAveragingSums{};
        s.startHeadingWord = headingWord;
        s.previousHeadingWord = headingWord;
    }
    ++s.count;
    // The unsigned airspeed word is summed as signed.
    s.airspeedSum += static_cast<std::int16_t>(airspeedWord);
    // The raw altitude is summed, including the held value while the word is 0.
    s.altitudeSum += data_.pressureAltitudeRaw;
    s.verticalSpeedSum += data_.verticalSpeed;
    s.pitchWordSum += pitchWord;
    // A 16-bit signed difference unwraps across 0: a previous word of 65500 and a new word of 36
    // add 72, not -65464.
    s.unwrappedHeading += static_cast<std::int16_t>(headingWord - s.previousHeadingWord);
    s.previousHeadingWord = headingWord;
    s.unwrappedHeadingSum += s.unwrappedHeading;
}

void AhrsUnit::decodeStatusPacket(const std::uint8_t* d)
{
    AhrsData& a = data_;
    a.outsideAirTemp = static_cast<std::int8_t>(d[0]);
    // Each voltage count is 0.01.
    for (int i = 0; i < 3; ++i) a.supplyVoltage[i] = static_cast<float>(readI16(d + 1 + 2 * i) * 0.01);
    for (int bit = 0; bit < 8; ++bit) a.setFailureFlag(bit, (d[7] >> bit) & 1);
    for (int bit = 0; bit < 7; ++bit) a.setFailureFlag(8 + bit, (d[8] >> bit) & 1);
    for (int bit = 0; bit < 7; ++bit) a.setFailureFlag(15 + bit, (d[9] >> bit) & 1);
    // The loop above stored d9 bit 4 raw at index 19; this replaces it with its inverse, so
    // airspeedValid is set when the bit is clear.
    a.airspeedValid = (d[9] & 0x10) == 0;
    // The byte is promoted before subtracting: 0 gives -50 and 255 gives 205.
    a.internalTemperature = static_cast<std::int16_t>(d[10] - 50);
    a.softwareMajor = d[11];
    a.softwareMinor = d[12];
    if (versionAtLeast(43)) {
        a.statusByte13 = d[13];
        a.statusByte14 = d[14];
    }
    // Below 0.43, bytes 13 and 14 keep their previous values. The heading status is fixed at 21
    // below 0.45.
    a.headingStatus = versionAtLeast(45) ? d[15] : 21;
    a.statusTick = host::tick();
    versionBytes[0].store(a.softwareMajor, kRelaxed);
    versionBytes[1].store(a.softwareMinor, kRelaxed);
    dataChanged_ = true;
}

void AhrsUnit::decodeCalibrationReport(const std::uint8_t* d)
{
    AltimeterCalibration c;
    c.bias = readI16(d);
    c.scaleFactor = static_cast<std::int8_t>(d[2]);
    for (int i = 0; i < 7; ++i) c.corrections[i] = readI16(d + 3 + 2 * i);
    c.airspeedBias = static_cast<std::int8_t>(d[17]);
    {
        std::lock_guard lock(auxMutex_);
        calibrationReport_ = c;
    }
    // The report is stored under auxMutex_ before the semaphore is released, so the waiter in
    // writeSensorCalibration compares against this report.
    calibrationReportTick_.store(host::tick(), kRelaxed);
    calibrationReportReceived_.store(1, kRelaxed);
    calibrationReplySemaphore_.release();
}

void AhrsUnit::decodeMagnetometerPacket(const std::uint8_t* d)
{
    MagnetometerData m;
    for (int i = 0; i < 3; ++i) {
        m.raw[i] = readI16(d + 2 * i);
        m.bias[i] = readI16(d + 8 + 2 * i);
        // A count of 32768 scales to 16 for acceleration and to 400 for rate and stability scales
        // like acceleration.
        m.acceleration[i] = static_cast<float>(readI16(d + 14 + 2 * i) * 16.0 / 32768.0);
        m.rate[i] = static_cast<float>(readI16(d + 20 + 2 * i) * 400.0 / 32768.0);
        m.stabilityRaw[i] = readI16(d + 26 + 2 * i);
        m.stability[i] = static_cast<float>(m.stabilityRaw[i] * 16.0 / 32768.0);
        m.extra[i] = d[32 + i];
    }
    // The heading sits in bytes 6-7, between the raw words (0-5) and the bias words (8-13).
    m.heading = ahrsAngle(d + 6);
    m.headingCorrection = static_cast<std::int8_t>(d[35]);
    {
        std::lock_guard lock(auxMutex_);
        magnetometer_ = m;
    }
    secondTick.store(host::tick(), kRelaxed);
    // It runs on the local copy, outside auxMutex_.
    checkFieldStrength(m);
}

void AhrsUnit::decodeAoaPacket(const std::uint8_t* d)
{
    AhrsData& a = data_;
    a.aoaStatus = d[0];
    a.aoaPressure1 = static_cast<float>(readI24(d + 1) * kAoaPressureUnit);
    // A 15 % filter started from 0: the first packet's filtered value is 0.15 of its reading.
    a.aoaPressure1Filtered = 0.85f * a.aoaPressure1Filtered + 0.15f * a.aoaPressure1;
    a.aoaPressure2 = static_cast<float>(readI24(d + 4) * kAoaPressureUnit);
    a.aoaPressure2Filtered = 0.85f * a.aoaPressure2Filtered + 0.15f * a.aoaPressure2;
    // Below 0.01 the ratio is 0, so there is no division by a near-zero pressure.
    a.aoaRatio = a.aoaPressure1Filtered >= 0.01f ? a.aoaPressure2Filtered / a.aoaPressure1Filtered : 0.0f;
    {
        // These sums share averaging_ with the attitude sums, so an averaging restart on the next
        // attitude packet clears them too.
        std::lock_guard lock(averagingMutex_);
        ++averaging_.aoaSampleCount;
        averaging_.aoaSum += a.aoaRatio;
    }
    a.aoaTick = host::tick();
    dataChanged_ = true;
}

void AhrsUnit::decodeParameterReply(const std::uint8_t* d)
{
    // The framing took at most 30 of the reply's bytes: store no more than that.
    const std::uint8_t received = d[2];
    // countReceived keeps the unit's own count, which the address-and-count rule compares with the
    // request. Only the capped count is copied.
    const std::uint8_t count = static_cast<std::uint8_t>(std::min<std::uint32_t>(received, kAhrsMaxParameterBytes));
    const std::uint16_t address = readU16(d);
    {
        std::lock_guard lock(auxMutex_);
        reply_.tick = host::tick();
        reply_.address = address;
        reply_.countReceived = received;
        reply_.count = count;
        std::copy(d + 3, d + 3 + count, reply_.bytes);
    }
    const std::uint8_t* b = d + 3;
    // A reply at one of these four addresses with enough bytes also updates its program-wide
    // value.
    if (address == 0xFFF9 && count >= 2) {
        magnetometerIdentification.store(readU16(b), kRelaxed);
    } else if (address == 0xFFF7 && count >= 2) {
        calibrationStamp.store(readU16(b), kRelaxed);
    } else if (address == 443 && count >= 1) {
        calibrationValidByte.store(b[0], kRelaxed);
    } else if (address == 1993 && count >= 2) {
        unitIdentification.store(readU16(b), kRelaxed);
    }
    parameterReplySemaphore_.release();
    // Only a set pendingRequest_ releases parameterMutex_. Clearing it by exchange lets each
    // request release the mutex at most once.
    if (pendingRequest_.exchange(0, kRelaxed)) parameterMutex_.release();
}
