/*
 * Turns received ARINC 429 words into the shared records gArincData and gArincTargets and answers
 * questions about them on other threads. ARINC::decodeWord reads the label and SSM and hands the
 * word to a per-label decoder. Each decoder stores its values first and the group's tick last,
 * with release order, then marks the DU link's dirty bits. updateArincFreshness turns those ticks
 * into per-group fresh flags once per frame. resetArincData restores every start value.
 * getArincNavSource and isArincNavSourceSelected combine label 100's navigation mode with the
 * analog input view.
 */
#include "io/arinc_labels.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/du_link.h"
#include "dulink/received_nav_data.h"
#include "host/memory_order.h"
#include "io/arinc.h"
#include "io/arinc_word.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"

#include <cmath>

// Receive side: ARINC::decodeWord and the values it keeps. The transmit schedule and the
// roll-steering choice are in io/arinc_transmit.cpp.

ArincData gArincData;
std::atomic<int> gArincBearingSelect{0};
RelativeTarget gArincTargets[kArincTargetCount];
// Stays -1 until a label 275 word arrives from receiver 0 or 1; until then label 100 is accepted
// from no receiver.
std::atomic<int> gArincGpsChannel{-1};

namespace {

// Label numbers (octal, as the table names them).
enum : unsigned {
    kLabel034 = 034, kLabel035 = 035, kLabel075 = 075, kLabel100 = 0100, kLabel116 = 0116, kLabel117 = 0117,
    kLabel121 = 0121, kLabel122 = 0122, kLabel125 = 0125, kLabel130 = 0130, kLabel131 = 0131, kLabel132 = 0132,
    kLabel173 = 0173, kLabel174 = 0174, kLabel202 = 0202, kLabel222 = 0222, kLabel260 = 0260, kLabel274 = 0274,
    kLabel275 = 0275, kLabel326 = 0326, kLabel327 = 0327,
};

// u(a-b): the unsigned field of ARINC bits a to b.
constexpr std::uint32_t field(std::uint32_t w, int a, int b)
{
    // ARINC bits are numbered from 1, so bit a sits at shift a-1; for bits 11 to 15 the width is
    // 5, the shift 10 and the mask 0x1F.
    const int width = b - a + 1;
    return (w >> (a - 1)) & ((1u << width) - 1u);
}

// s(a-b): the two's-complement field of ARINC bits a to b (b holds the sign).
constexpr std::int32_t signedField(std::uint32_t w, int a, int b)
{
    // Sign extension without a branch: XOR flips the top bit, and subtracting that bit's weight
    // restores the sign. For width 13, u = 0x1FFF gives 4095 - 4096 = -1, and u = 1 gives 4097 -
    // 4096 = 1.
    const int width = b - a + 1;
    const std::uint32_t u = field(w, a, b);
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<std::int32_t>(u ^ sign) - static_cast<std::int32_t>(sign);
}

constexpr bool bit(std::uint32_t w, int n) { return ((w >> (n - 1)) & 1u) != 0; }

// Does nothing while no link is published. The bits used here are 1 localizer, 2 glideslope, 4 VOR
// bearing, 8 nav frequency, 0x10 traffic status, 0x20 GPS guidance and 0x40 time or label 075.
void markArinc(unsigned bits)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markArincDirty(bits);
}

void markArincLabel(unsigned index)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markArincLabelDirty(index);
}

bool gpsInputSet() { return gArincGpsInput.load(kRelaxed) != 0; }

// The DME channel rule of labels 202 and 222: a word just after the DME changed to a channel above
// 1 (within 2000 ms) belongs to another station and is dropped.
bool droppedByDmeChannel(host::Tick now)
{
    // dmeMultiChannel is 1 only after the label 035 word on which the channel changed, and the
    // next 035 word with the same channel clears it. A 202 or 222 word is dropped only in that
    // state, and only within 2000 ms of that word.
    ArincData& d = gArincData;
    return d.dmeMultiChannel.load(kRelaxed) == 1 && d.dmeChannelField.load(kRelaxed) > 1 &&
           host::isWithin(now, d.dmeChannelTick.load(kRelaxed), 2000);
}

void decodeNavFrequency(std::uint32_t w, unsigned ssm, host::Tick now)
{
    ArincData& d = gArincData;
    if (ssm == kSsmNormal || ssm == kSsmPlus) {
        // Digits from tens of MHz down to hundredths. For example 1, 0, 8, 5 gives 100000 + 10000
        // + 0 + 800 + 50 = 110850 kHz.
        const std::uint32_t khz = 100000 + 10000 * field(w, 27, 29) + 1000 * field(w, 23, 26) +
                                  100 * field(w, 19, 22) + 10 * field(w, 15, 18);
        d.navFrequencyKhz.store(khz, kRelaxed);
        d.navFrequencyIsIls.store(bit(w, 14) ? 1 : 0, kRelaxed);
        d.navFrequencyValid.store(1, kRelaxed);
        d.navFrequencyTick.store(now, kRelease);
    } else {
        d.navFrequencyValid.store(0, kRelaxed);
    }
    // Marked in both branches, so the link also learns when the frequency turns invalid.
    markArinc(8);
}

void decodeDmeFrequency(std::uint32_t w, unsigned ssm, host::Tick now)
{
    ArincData& d = gArincData;
    const auto channel = static_cast<std::uint8_t>(field(w, 11, 13));
    // Compared before the store. The channel and tick are kept even for words that are dropped or
    // invalid, so the next word sees this one's channel.
    const bool changed = channel != d.dmeChannelField.load(kRelaxed);
    d.dmeChannelField.store(channel, kRelaxed);
    d.dmeMultiChannel.store(changed ? 1 : 0, kRelaxed);
    d.dmeChannelTick.store(now, kRelease);
    // A change to a channel above 1 belongs to another station: no frequency and no validity are
    // stored from this word.
    if (changed && channel > 1) return;
    if (ssm != kSsmNormal && ssm != kSsmPlus) {
        d.dmeFrequencyValid.store(0, kRelaxed);
        d.dmeFrequencyTick.store(now, kRelease);
        return;
    }
    // Bit 14 takes precedence: 1 for ILS, otherwise 2 when bit 15 is set, otherwise 0. Bit 15 also
    // moves the base from 100000 to 5000000 kHz, and bit 18 adds 50 kHz.
    const std::uint8_t kind = bit(w, 14) ? 1 : bit(w, 15) ? 2 : 0;
    const std::uint32_t khz = (bit(w, 15) ? 5000000u : 100000u) + 10000 * field(w, 27, 29) +
                              1000 * field(w, 23, 26) + 100 * field(w, 19, 22) + (bit(w, 18) ? 50u : 0u);
    d.dmeKind.store(kind, kRelaxed);
    d.dmeFrequencyKhz.store(khz, kRelaxed);
    d.dmeFrequencyValid.store(1, kRelaxed);
    d.dmeFrequencyTick.store(now, kRelease);
}

// A GPS guidance value without a valid flag: a normal word stores value and tick, any other word
// clears the tick. Marked for the link (normal words only) when a GPS input is configured.
void storeGuidance(std::atomic<float>& value, std::atomic<host::Tick>& tick, double v, unsigned ssm, host::Tick now)
{
    // A tick of 0 means "no value"; arincTickFresh rejects it whatever the stored value is.
    if (ssm == kSsmNormal) {
        value.store(static_cast<float>(v), kRelaxed);
        tick.store(now, kRelease);
        if (gpsInputSet()) markArinc(0x20);
    } else {
        tick.store(0, kRelease);
    }
}

// True when the date and time are a real calendar moment (the BCD digits come as they are sent).
bool plausibleTime(int year, int month, int day, int hours, int minutes, int seconds)
{
    // Only ranges are checked: day 31 passes in every month.
    return year >= 1970 && year <= 2105 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hours >= 0 &&
           hours < 24 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60;
}

void decodeTime(std::uint32_t w, unsigned ssm, host::Tick now)
{
    if (ssm != kSsmNormal && ssm != kSsmPlus) return;
    ArincData& d = gArincData;
    const int hours = static_cast<int>(10 * field(w, 27, 29) + field(w, 23, 26));
    const int minutes = static_cast<int>(10 * field(w, 19, 22) + field(w, 15, 18));
    // The field gives 0 to 15 steps of 6 s, so 0 to 90 s; plausibleTime rejects anything from 60
    // up.
    const int seconds = static_cast<int>(6 * field(w, 11, 14));
    d.timeHours.store(static_cast<std::uint8_t>(hours), kRelaxed);
    d.timeMinutes.store(static_cast<std::uint8_t>(minutes), kRelaxed);
    d.timeSeconds.store(static_cast<std::uint8_t>(seconds), kRelaxed);

    // The seconds come in steps of 6: the word in which they step is the moment to offer.
    const host::Tick previous = d.timeTick.load(kRelaxed);
    // An offer needs the previous time word within 1500 ms and a different seconds value. For
    // example 12:34:06 following 12:34:00 offers 12:34:06, while a second 12:34:06 does not.
    if (previous != 0 && host::ageMs(now, previous) < 1500 && seconds != d.timeLastSeconds.load(kRelaxed)) {
        int year = 2000, month = 1, day = 1;
        // The navigator's date only while it is current: a stale date would put the clock a day
        // off after midnight.
        const int dateYear = d.dateYear.load(kRelaxed);
        const host::Tick dateTick = d.dateTick.load(std::memory_order_acquire);
        // Only a date at year 2009 or later whose word arrived within 2000 ms is used.
        if (dateYear >= 2009 && dateTick != 0 && host::isWithin(now, dateTick, 2000)) {
            year = dateYear;
            month = d.dateMonth.load(kRelaxed);
            day = d.dateDay.load(kRelaxed);
        } else {
            // Otherwise the date comes from the UTC clock, but only when its year is 2000 or
            // later; failing both, the date stays at 2000-01-01. c.month is counted from 0, hence
            // the +1.
            std::uint32_t utc = 0;
            gUtcClock.now(utc);
            CalendarTime c;
            secondsToCalendar(utc, c);
            if (c.yearsSince1900 + 1900 >= 2000) {
                year = c.yearsSince1900 + 1900;
                month = c.month + 1;
                day = c.dayOfMonth;
            }
        }
        if (plausibleTime(year, month, day, hours, minutes, seconds)) {
            gUtcClock.offerTime(3, year, month, day, hours, minutes, seconds);
            if (gpsInputSet()) markArinc(0x40);
        }
    }
    // Kept on every accepted word, offered or not, so the next word compares against this one.
    d.timeLastSeconds.store(static_cast<std::uint8_t>(seconds), kRelaxed);
    d.timeTick.store(now, kRelease);
}

void decodeDate(std::uint32_t w, unsigned ssm, host::Tick now)
{
    if (ssm != kSsmNormal && ssm != kSsmPlus) return;
    ArincData& d = gArincData;
    // Two BCD digits: 70 and above map into the 1900s, below 70 into the 2000s.
    std::uint32_t year = 10 * field(w, 15, 18) + field(w, 11, 14);
    year += year >= 70 ? 1900 : 2000;
    d.dateYear.store(static_cast<std::uint16_t>(year), kRelaxed);
    // The month's tens digit is the single bit 23, so it can only be 0 or 1; the day's tens digit
    // comes from bits 28 and 29.
    d.dateMonth.store(static_cast<std::uint8_t>(10 * field(w, 23, 23) + field(w, 19, 22)), kRelaxed);
    d.dateDay.store(static_cast<std::uint8_t>(10 * field(w, 28, 29) + field(w, 24, 27)), kRelaxed);
    d.dateTick.store(now, kRelease);
}

// Stamps both the target and the whole table, then marks this target's index for the link.
void touchTarget(RelativeTarget& t, unsigned index, host::Tick now)
{
    t.updateTick.store(now, kRelease);
    gArincData.targetsTick.store(now, kRelease);
    markArincLabel(index);
}

void decodeTraffic(unsigned label, std::uint32_t w, unsigned ssm, host::Tick now)
{
    // Five bits give 0 to 31, which always indexes within the 32 entries of gArincTargets.
    const unsigned index = field(w, 11, 15);
    RelativeTarget& t = gArincTargets[index];
    const bool normal = ssm == kSsmNormal;
    if (label == kLabel130) {
        if (normal) {
            const std::uint32_t raw = field(w, 19, 29);
            // Raw 160 gives a range of 10.0.
            t.range.store(static_cast<float>(raw) / 16.0f, kRelaxed);
            t.rawRange.store(raw, kRelaxed);
        }
        t.rangeValid.store(normal ? 1 : 0, kRelaxed);
        t.threatLevel.store(field(w, 16, 18), kRelaxed);
    } else if (label == kLabel131) {
        // The 8-bit signed field in hundreds gives -12800 to 12700.
        if (normal) t.relativeAltitude.store(100 * signedField(w, 22, 29), kRelaxed);
        t.altitudeValid.store(normal ? 1 : 0, kRelaxed);
        t.status2.store(field(w, 20, 21), kRelaxed);
    } else {
        if (normal) {
            // An 11-bit signed half-turn scale: raw -512 gives -90, which becomes 270.
            float bearing = static_cast<float>(signedField(w, 19, 29)) * 180.0f / 1024.0f;
            if (bearing < 0.0f) bearing += 360.0f;
            t.rawBearing.store(field(w, 19, 29), kRelaxed);
            t.bearing.store(bearing, kRelaxed);
            // Range and altitude are whatever the last 130 and 131 words left, so changeTick only
            // moves when a 132 word finds one of the three values different from the last recorded
            // ones.
            const float range = t.range.load(kRelaxed);
            const std::int32_t altitude = t.relativeAltitude.load(kRelaxed);
            if (bearing != t.changeBearing.load(kRelaxed) || range != t.changeRange.load(kRelaxed) ||
                altitude != t.changeAltitude.load(kRelaxed)) {
                t.changeBearing.store(bearing, kRelaxed);
                t.changeRange.store(range, kRelaxed);
                t.changeAltitude.store(altitude, kRelaxed);
                t.changeTick.store(now, kRelaxed);
            }
        }
        t.bearingValid.store(normal ? 1 : 0, kRelaxed);
        t.verticalTrend.store(field(w, 16, 18), kRelaxed);
    }
    // Touched on every traffic word, invalid ones included, so targetsTick tracks arrival rather
    // than validity.
    touchTarget(t, index, now);
}

void decodeLocalizer(std::uint32_t w, unsigned ssm, host::Tick now)
{
    ArincData& d = gArincData;
    if (ssm == kSsmNormal) {
        // A 1-in-8 filter. Raw 1024 gives a DDM of 0.1 and a sample of 129.03; starting from 0 the
        // filtered value is 16.13, which is stored as 16.
        const float ddm = static_cast<float>(signedField(w, 17, 29)) / 10240.0f;
        const float sample = ddm * 1290.3225f;
        const float filtered = (sample + 7.0f * d.locDeviationFiltered.load(kRelaxed)) / 8.0f;
        d.locDeviationFiltered.store(filtered, kRelaxed);
        d.locDeviation.store(roundArincDeviation(filtered), kRelaxed);
        d.locValid.store(1, kRelaxed);
        d.locTick.store(now, kRelease);
    } else {
        d.locValid.store(0, kRelaxed);
    }
    markArinc(1);
}

void decodeGlideslope(std::uint32_t w, unsigned ssm, host::Tick now)
{
    ArincData& d = gArincData;
    if (ssm == kSsmNormal) {
        const float ddm = static_cast<float>(signedField(w, 17, 29)) / 5120.0f;
        const float sample = ddm * 1142.8572f;
        // The receiver's sense is the reverse of the display's.
        const float filtered = (7.0f * d.gsDeviationFiltered.load(kRelaxed) - sample) / 8.0f;
        d.gsDeviationFiltered.store(filtered, kRelaxed);
        d.gsDeviation.store(roundArincDeviation(filtered), kRelaxed);
        d.gsValid.store(1, kRelaxed);
        d.gsTick.store(now, kRelease);
    } else {
        d.gsValid.store(0, kRelaxed);
    }
    markArinc(2);
}

void decodeDmeDistance(std::uint32_t w, unsigned ssm, host::Tick now)
{
    if (droppedByDmeChannel(now)) return;
    ArincData& d = gArincData;
    // Raw 1280 gives 10.0 nm. The tick moves for invalid words too, so freshness tracks arrival.
    if (ssm == kSsmNormal) d.dmeDistance.store(static_cast<float>(signedField(w, 13, 29)) / 128.0f, kRelaxed);
    d.dmeDistanceValid.store(ssm == kSsmNormal ? 1 : 0, kRelaxed);
    d.dmeDistanceTick.store(now, kRelease);
}

void decodeOmnibearing(std::uint32_t w, unsigned ssm, host::Tick now)
{
    if (droppedByDmeChannel(now)) return;
    ArincData& d = gArincData;
    if (ssm == kSsmNormal) {
        double bearing = static_cast<double>(signedField(w, 17, 29)) * 180.0 / 4096.0;
        if (bearing < 0.0) bearing += 360.0;
        double stored = d.vorBearing.load(kRelaxed);
        // A non-finite or out-of-range stored value restarts the filter at the new sample.
        if (!std::isfinite(stored) || stored < 0.0 || stored >= 360.0) stored = bearing;
        // Smooth across north: bring the smaller side up by a turn when they lie more than 180 apart.
        if (bearing - stored > 180.0) stored += 360.0;
        else if (stored - bearing > 180.0) bearing += 360.0;
        // Stored 350 with a new 10: 10 is raised to 370, giving (2450 + 370) / 8 = 352.5. Stored 5
        // with a new 355: 5 is raised to 365, giving 363.75, which wraps to 3.75.
        double filtered = (7.0 * stored + bearing) / 8.0;
        if (filtered >= 360.0) filtered -= 360.0;
        float out = static_cast<float>(filtered);
        if (out >= 360.0f) out -= 360.0f;  // a hair below 360 rounds up to it as a float
        d.vorBearing.store(out, kRelaxed);
        d.vorBearingValid.store(1, kRelaxed);
        d.vorBearingTick.store(now, kRelease);
    } else {
        d.vorBearingValid.store(0, kRelaxed);
    }
    markArinc(4);
}

void decodeTrafficStatus(std::uint32_t w, unsigned ssm, host::Tick now)
{
    ArincData& d = gArincData;
    // Only the SSM kSsmPlus is accepted here, unlike the other groups, which accept kSsmNormal.
    if (ssm == kSsmPlus) {
        d.trafficStatusWord.store(field(w, 9, 29), kRelaxed);
        d.trafficDataAge.store(static_cast<std::uint8_t>(field(w, 9, 14)), kRelaxed);
        // 1u << 24 is ARINC bit 25, so these flags hold 0 or the bit's value, not 0 or 1.
        d.trafficStandby.store(w & (1u << 24), kRelaxed);
        d.trafficDataAged.store(w & (1u << 25), kRelaxed);
        d.trafficOperating.store(w & (1u << 27), kRelaxed);
        d.trafficStatusValid.store(1, kRelaxed);
        d.trafficStatusTick.store(now, kRelease);
    } else {
        d.trafficStatusValid.store(0, kRelaxed);
    }
    markArinc(0x10);
}

}  // namespace

std::int32_t roundArincDeviation(float filtered)
{
    if (!std::isfinite(filtered)) return 0;
    // The clamp keeps the conversion to int32 within range. Non-finite input returns 0 before the
    // clamp.
    const double v = std::fmax(std::fmin(static_cast<double>(filtered), 1.0e6), -1.0e6);
    return v >= 0.0 ? static_cast<std::int32_t>(v + 0.5) : static_cast<std::int32_t>(v - 0.4);
}

void ARINC::decodeWord(std::uint32_t w, int receiver)
{
    // One tick is taken per word, so every store made from this word carries the same time.
    const host::Tick now = host::tick();
    const unsigned label = arincLabelOf(w);
    const unsigned ssm = arincSsm(w);
    ArincData& d = gArincData;
    switch (label) {
    case kLabel034: decodeNavFrequency(w, ssm, now); break;
    case kLabel035: decodeDmeFrequency(w, ssm, now); break;
    case kLabel075:
        if (ssm == kSsmNormal) {
            d.label075Flag.store(bit(w, 9) ? 1 : 0, kRelaxed);
            d.label075Tick.store(now, kRelease);
            if (gpsInputSet()) markArinc(0x40);
        } else {
            // A tick of 0 makes label075Fresh 0 on the next freshness update.
            d.label075Tick.store(0, kRelease);
        }
        break;
    case kLabel100: {
        // Accepted only from the receiver label 275 named; while that is -1, every label 100 word
        // is ignored.
        if (receiver != gArincGpsChannel.load(kRelaxed)) break;
        const auto mode = static_cast<std::uint8_t>(field(w, 12, 13));
        const bool known = mode == 1 || mode == 2;
        d.gpsNavMode.store(known ? mode : 0, kRelaxed);
        // A mode other than 1 or 2 is stored as 0 with tick 0, so getArincNavSource skips it.
        d.gpsNavModeTick.store(known ? now : 0, kRelease);
        break;
    }
    // Raw 2048 gives 1.0 nm.
    case kLabel116: storeGuidance(d.crossTrack, d.crossTrackTick, signedField(w, 11, 29) / 2048.0, ssm, now); break;
    case kLabel117:
        // Set whatever the SSM, so the mask records that the label was seen, not that it was
        // valid.
        d.gpsLabelMask.fetch_or(2, kRelaxed);
        if (ssm == kSsmNormal) {
            d.verticalDeviation.store(signedField(w, 15, 29), kRelaxed);
            d.verticalDeviationTick.store(now, kRelease);
            if (gpsInputSet()) markArinc(0x20);
        } else {
            d.verticalDeviationTick.store(0, kRelease);
        }
        break;
    case kLabel121:
        d.gpsLabelMask.fetch_or(4, kRelaxed);
        // A 15-bit signed half-turn: raw -16384 gives -pi.
        storeGuidance(d.rollSteering, d.rollSteeringTick, signedField(w, 15, 29) * kPi / 16384.0, ssm, now);
        break;
    case kLabel122:
        storeGuidance(d.label122Command, d.label122Tick, signedField(w, 17, 29) * kPi / 4096.0, ssm, now);
        break;
    case kLabel125: decodeTime(w, ssm, now); break;
    case kLabel130:
    case kLabel131:
    case kLabel132: decodeTraffic(label, w, ssm, now); break;
    case kLabel173: decodeLocalizer(w, ssm, now); break;
    case kLabel174: decodeGlideslope(w, ssm, now); break;
    case kLabel202: decodeDmeDistance(w, ssm, now); break;
    case kLabel222: decodeOmnibearing(w, ssm, now); break;
    case kLabel260: decodeDate(w, ssm, now); break;
    case kLabel274: decodeTrafficStatus(w, ssm, now); break;
    case kLabel275:
        // Only SSM 1 or 3 from receiver 0 or 1 chooses the GPS receiver, and a later word can move
        // it.
        if ((ssm == 1 || ssm == 3) && (receiver == 0 || receiver == 1)) gArincGpsChannel.store(receiver, kRelaxed);
        d.gpsLabelMask.fetch_or(1, kRelaxed);
        break;
    case kLabel326: storeGuidance(d.lateralScale, d.lateralScaleTick, signedField(w, 14, 29) / 256.0, ssm, now); break;
    case kLabel327: storeGuidance(d.verticalScale, d.verticalScaleTick, signedField(w, 14, 29) / 16.0, ssm, now); break;
    default: break;
    }
}

namespace {
std::uint32_t freshFlag(host::Tick now, host::Tick stamp, std::uint32_t limitMs)
{
    return host::isWithin(now, stamp, limitMs) ? 1u : 0u;
}
}  // namespace

// Limits: 2000 ms for the radio-navigation groups and 15000 ms for traffic. Label 075 uses 10000
// ms, and a tick of 0 gives 0 without asking isWithin.
void updateArincFreshness()
{
    const host::Tick now = host::tick();
    ArincData& d = gArincData;
    constexpr auto acquire = std::memory_order_acquire;
    d.locFresh.store(freshFlag(now, d.locTick.load(acquire), 2000), kRelaxed);
    d.gsFresh.store(freshFlag(now, d.gsTick.load(acquire), 2000), kRelaxed);
    d.vorBearingFresh.store(freshFlag(now, d.vorBearingTick.load(acquire), 2000), kRelaxed);
    d.navFrequencyFresh.store(freshFlag(now, d.navFrequencyTick.load(acquire), 2000), kRelaxed);
    d.dmeFrequencyFresh.store(freshFlag(now, d.dmeFrequencyTick.load(acquire), 2000), kRelaxed);
    d.dmeDistanceFresh.store(freshFlag(now, d.dmeDistanceTick.load(acquire), 2000), kRelaxed);
    d.targetsFresh.store(freshFlag(now, d.targetsTick.load(acquire), 15000), kRelaxed);
    d.trafficStatusFresh.store(freshFlag(now, d.trafficStatusTick.load(acquire), 15000), kRelaxed);
    const host::Tick t075 = d.label075Tick.load(acquire);
    d.label075Fresh.store(t075 == 0 ? 0u : freshFlag(now, t075, 10000), kRelaxed);
}

void clearArincTargets()
{
    for (RelativeTarget& t : gArincTargets) t.clear();
}

// Restores the same start values the ArincData initializers give, including lateralScale 1 and
// verticalScale 500. It then clears the traffic table and sets the GPS receiver back to -1.
void resetArincData()
{
    ArincData& d = gArincData;
    for (auto* f : {&d.locValid, &d.locFresh, &d.gsValid, &d.gsFresh, &d.vorBearingValid, &d.vorBearingFresh,
                    &d.navFrequencyKhz, &d.navFrequencyIsIls, &d.navFrequencyValid, &d.navFrequencyFresh,
                    &d.dmeMultiChannel, &d.dmeFrequencyKhz, &d.dmeFrequencyValid, &d.dmeFrequencyFresh,
                    &d.dmeDistanceValid, &d.dmeDistanceFresh, &d.gpsLabelMask, &d.label075Flag, &d.label075Fresh,
                    &d.targetsFresh, &d.trafficStatusWord, &d.trafficStandby, &d.trafficDataAged,
                    &d.trafficOperating, &d.trafficStatusValid, &d.trafficStatusFresh})
        f->store(0, kRelaxed);
    for (auto* t : {&d.locTick, &d.gsTick, &d.vorBearingTick, &d.navFrequencyTick, &d.dmeChannelTick,
                    &d.dmeFrequencyTick, &d.dmeDistanceTick, &d.crossTrackTick, &d.verticalDeviationTick,
                    &d.lateralScaleTick, &d.verticalScaleTick, &d.rollSteeringTick, &d.label122Tick,
                    &d.gpsNavModeTick, &d.label075Tick, &d.dateTick, &d.timeTick, &d.targetsTick,
                    &d.trafficStatusTick})
        t->store(0, kRelaxed);
    for (auto* f : {&d.locDeviationFiltered, &d.gsDeviationFiltered, &d.vorBearing, &d.dmeDistance, &d.crossTrack,
                    &d.rollSteering, &d.label122Command})
        f->store(0.0f, kRelaxed);
    d.lateralScale.store(1.0f, kRelaxed);
    d.verticalScale.store(500.0f, kRelaxed);
    d.locDeviation.store(0, kRelaxed);
    d.gsDeviation.store(0, kRelaxed);
    d.verticalDeviation.store(0, kRelaxed);
    for (auto* b : {&d.dmeChannelField, &d.dmeKind, &d.gpsNavMode, &d.dateMonth, &d.dateDay, &d.timeHours,
                    &d.timeMinutes, &d.timeSeconds, &d.timeLastSeconds, &d.trafficDataAge})
        b->store(0, kRelaxed);
    d.dateYear.store(0, kRelaxed);
    clearArincTargets();
    gArincGpsChannel.store(-1, kRelaxed);
}

void storeArincTransmitBlock(const ArincTransmitBlock& block)
{
    // Dropped silently while no module is published.
    if (ARINC* arinc = gArinc.load(std::memory_order_acquire)) arinc->storeTransmitBlock(block);
}

bool arincTickFresh(host::Tick now, const std::atomic<host::Tick>& tick)
{
    const host::Tick t = tick.load(std::memory_order_acquire);
    // A tick of 0 means never set; the age limit itself is isNavValueFresh's.
    return t != 0 && isNavValueFresh(now, t);
}

// The order of checks decides the answer. First comes a fresh label 100 mode: mode 2 gives NAV2
// when the ARINC VOR/ILS input is 2, else NAV1; mode 1 gives GPS2 when the GPS input is 2, else
// GPS1. Then the second analog channel, when the second external nav mode equals that ARINC input.
// Then the first analog channel, when the analog VOR/ILS input equals it. Otherwise -1.
int getArincNavSource()
{
    const host::Tick now = host::tick();
    const int mode = gArincData.gpsNavMode.load(kRelaxed);
    const int arincVor = gArincVorIlsInputs.load(kRelaxed);
    if (mode != 0 && arincTickFresh(now, gArincData.gpsNavModeTick)) {
        if (mode == 2) return arincVor == 2 ? kNavNav2 : kNavNav1;
        if (mode == 1) return gArincGpsInput.load(kRelaxed) == 2 ? kNavGps2 : kNavGps1;
    }
    const AnalogNavView b = ownAnalogNav();
    if (!b.valid) return -1;
    const int ext2 = gAnalogExt2NavMode.load(kRelaxed);
    const bool sameNav = (ext2 == 1 || ext2 == 2) && ext2 == arincVor;
    if (b.hasVorIlsActive2Channel && sameNav) {
        if (b.vorIlsActive2) return ext2 == 2 ? kNavNav2 : kNavNav1;
        if (b.gpsActive2) return kNavGps2;
        return -1;
    }
    if (b.hasVorIlsActiveChannel) {
        const int analog = gAnalogVorIlsInputs.load(kRelaxed);
        if (!((analog == 1 || analog == 2) && analog == arincVor)) return -1;
        if (b.vorIlsActive) return analog == 2 ? kNavNav2 : kNavNav1;
        if (b.gpsActive) return kNavGps1;
    }
    return -1;
}

bool isArincNavSourceSelected()
{
    // In this mode the test compares the configured GPS input number with the external selection,
    // and the reported source is not used.
    if (gNavModeSource.load(kRelaxed) == 1) {
        const int input = gArincGpsInput.load(kRelaxed);
        const int external = gExternalNavSelection.load(kRelaxed);
        return (input == 1 && external == 1) || (input == 2 && external == 2);
    }
    return getArincNavSource() == gNavSource.load(kRelaxed);
}
