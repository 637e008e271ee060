// unity: alone (its file-local names clash with its neighbours')
#include "io/fuel_air_writer.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "io/peripheral_drivers.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <new>

// Set by createFuelAirWriter, cleared and deleted by destroyFuelAirWriter, read by
// signalFuelAirWriter.
std::atomic<FuelAirWriter*> gFuelAirWriter{nullptr};

namespace {

constexpr double kDegPerRad = 57.29578;
// The Z and S blocks are paced by kBlockPeriodMs and the D record by kRecordPeriodMs. kWaitMs
// bounds each wait for a signal, so the loop still kicks the watchdog without data.
constexpr std::uint32_t kBlockPeriodMs = 500;
constexpr std::uint32_t kRecordPeriodMs = 1600;
constexpr std::uint32_t kWaitMs = 1000;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// The guarded region of the "FuelAirData" thread, as its fault records name it.
constexpr int kRegionFirst = 31710;
constexpr int kRegionLast = 31719;

// Turns NaN and infinities into 0 before they are formatted or converted to integers.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// A text built in a fixed buffer; what does not fit is left out, the text stays NUL-terminated.
class Text {
public:
    // Needs a capacity of at least 1, since the terminator is written at once.
    Text(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = '\0'; }

    template <class... Args>
    void print(const char* fmt, Args... args)
    {
        // Nothing more fits once only the terminator's byte is left.
        if (length_ + 1 >= capacity_) return;
        const int n = host::formatTo(buffer_ + length_, capacity_ - length_, fmt, args...);
        // A negative result, or one that reaches past the buffer, sets the length to capacity - 1.
        // Every later print or put is then dropped.
        length_ = n >= 0 && length_ + static_cast<std::size_t>(n) < capacity_ ? length_ + static_cast<std::size_t>(n)
                                                                               : capacity_ - 1;
        buffer_[length_] = '\0';
    }
    void put(char c)
    {
        if (length_ + 1 >= capacity_) return;
        buffer_[length_++] = c;
        buffer_[length_] = '\0';
    }
    // Prints a field into scratch and appends it reversed with its check digit.
    template <class... Args>
    void field(std::size_t width, const char* fmt, Args... args)
    {
        char scratch[32];
        const int n = host::formatTo(scratch, sizeof scratch, fmt, args...);
        // A result longer than scratch is cut to what scratch holds; an error gives an empty
        // field, which appendReversedWithCheckDigit writes as "0".
        const std::size_t printed = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof scratch) : 0;
        // capacity_ - 1 keeps a byte for the terminator.
        length_ = appendReversedWithCheckDigit(buffer_, length_, capacity_ - 1, std::string_view(scratch, printed), width);
        buffer_[length_] = '\0';
    }
    // The byte sum of everything so far, STX included, modulo 256; the checksum lines use it.
    unsigned sum() const
    {
        unsigned s = 0;
        for (std::size_t i = 0; i < length_; ++i) s += static_cast<unsigned char>(buffer_[i]);
        return s & 0xFFu;
    }
    std::size_t length() const { return length_; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// Whole degrees of a true direction made magnetic: ((true + variation + 0.5 + 360) truncated) mod 360.
unsigned magneticDegrees(float trueRad, float variationDeg)
{
    // Worked numbers: 90 degrees true with variation 5 gives 90 + 5 + 0.5 + 360 = 455.5, truncated
    // to 455, so 95. The added 360 keeps small negative sums positive before truncation; the
    // double modulo handles the rest.
    const double d = finiteOr0(static_cast<double>(trueRad) * kDegPerRad + variationDeg + 0.5 + 360.0);
    // Clamping first keeps the conversion to long defined.
    const long whole = static_cast<long>(std::clamp(d, -1.0e9, 1.0e9));
    return static_cast<unsigned>(((whole % 360) + 360) % 360);
}

// A sign character and the rounded absolute value, at most limit.
struct Signed {
    char sign;
    std::int32_t magnitude;
};
// The sign is chosen apart from the magnitude, so -12.5 gives '-' and 13, not -12 as roundFuelAir
// would give for the signed value.
Signed signedRounded(double value, double unit, std::int32_t limit, char negative = '-', char positive = '+')
{
    value = finiteOr0(value);
    return {value < 0.0 ? negative : positive, std::min(roundFuelAir(std::fabs(value), unit), limit)};
}

std::int32_t held(std::int32_t v, std::int32_t low, std::int32_t high) { return std::clamp(v, low, high); }

}  // namespace

// Worked numbers: 12.5 gives t = 125 and floor(130 / 10) = 13. -12.5 gives t = -125 and floor(-120
// / 10) = -12. 12.34 gives t = 123 and 12. The clamp keeps the result within 2e9, which fits in 32
// bits.
std::int32_t roundFuelAir(double quantity, double unit)
{
    const double scaled = 10.0 * quantity / unit;
    if (!std::isfinite(scaled)) return 0;
    const double t = std::trunc(std::clamp(scaled, -2.0e10, 2.0e10));
    return static_cast<std::int32_t>(std::floor((t + 5.0) / 10.0));
}

std::int32_t roundTens(std::int64_t value)
{
    const std::int64_t v = value + 5;
    // Integer division truncates toward zero, so negative values take an explicit floor. -15 gives
    // v = -10 and q = -1; -16 gives v = -11 and q = -((11 + 9) / 10) = -2.
    const std::int64_t q = v >= 0 ? v / 10 : -((-v + 9) / 10);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, INT32_MIN, INT32_MAX));
}

std::size_t appendReversedWithCheckDigit(char* out, std::size_t length, std::size_t capacity, std::string_view text,
                                         std::size_t width)
{
    if (text.empty()) {
        if (length < capacity) out[length++] = '0';
        return length;
    }
    // Worked numbers: text "0023.4" with width 6 appends "4.3200". The check digit is (4 + 3 + 2)
    // % 10 = 9, giving "4.32009".
    const std::size_t take = std::min(text.size(), width);
    unsigned digits = 0;
    for (std::size_t i = 0; i < take; ++i) {
        const char c = text[text.size() - 1 - i];
        // A sign, point or asterisk is copied but adds nothing to the check digit.
        if (c >= '0' && c <= '9') digits += static_cast<unsigned>(c - '0');
        if (length < capacity) out[length++] = c;
    }
    if (length < capacity) out[length++] = static_cast<char>('0' + digits % 10);
    return length;
}

// Each value is loaded on its own, so one block can mix values from different updates.
FuelAirInputs FuelAirInputs::read()
{
    // One snapshot supplies pressure altitude, heading rate and roll angle, so these three come
    // from the same AHRS copy.
    const AhrsData ahrs = gAhrsData.snapshot();
    FuelAirInputs in;
    in.indicatedAirspeed = gIndicatedAirspeed.load(kRelaxed);
    in.trueAirspeed = gTrueAirspeed.load(kRelaxed);
    in.mach = gMachNumber.load(kRelaxed);
    in.pressureAltitude = ahrs.pressureAltitude;
    in.densityAltitude = gDensityAltitude.load(kRelaxed);
    in.baroAltitude = gBaroAltitude.load(kRelaxed);
    in.outsideAirTempC = gOutsideAirTemp.load(kRelaxed);
    in.windDirection = gWindDirection.load(kRelaxed);
    in.windSpeed = gWindSpeed.load(kRelaxed);
    in.turnRate = ahrs.headingRate;
    in.accelRoll = ahrs.accelRoll;
    in.verticalSpeed = gVerticalSpeed.load(kRelaxed);
    in.trueHeading = gTrueHeading.load(kRelaxed);
    in.magneticVariationDeg = gMagneticVariationDeg.load(kRelaxed);
    in.altimeterSetting = gAltimeterSetting.load(kRelaxed);
    in.fuelFlowValid = gEngineDataValid.load(kRelaxed) != 0;
    in.fuelFlow = gEngineData.snapshot().fuelFlow;
    in.fuelUsed = gEngineStatistics.fuelUsed.load(kRelaxed);
    in.fuelRemaining = enginePageFuelTotal();
    in.fuelUsedGallons = convertVolumeFromUser(in.fuelUsed);
    in.fuelRemainingGallons = convertVolumeFromUser(in.fuelRemaining);
    return in;
}

std::size_t FuelAirWriter::composeLetteredLines(char letter, const FuelAirInputs& in, char (&out)[kFuelAirBlockSize])
{
    const char c = letter;
    // sizeof out is kFuelAirBlockSize, since out is a reference to the array.
    Text t(out, sizeof out);
    t.put(kStx);
    t.print("%cA%03d\r\n", c, held(roundFuelAir(in.indicatedAirspeed), 0, 999));
    t.print("%cB%03d\r\n", c, held(roundFuelAir(in.trueAirspeed), 0, 999));
    // Mach goes out in thousandths: 0.452 becomes 452.
    t.print("%cC%03d\r\n", c, held(roundFuelAir(static_cast<double>(in.mach) * 1000.0), 0, 999));
    auto altitudeLine = [&](char line, std::int32_t altitude) {
        // The magnitude is taken in 64 bits so INT32_MIN can be negated; the line carries tens of
        // feet, so -1234 ft prints "-0123".
        const std::int64_t magnitude = altitude < 0 ? -static_cast<std::int64_t>(altitude) : altitude;
        t.print("%c%c%c%04d\r\n", c, line, altitude < 0 ? '-' : '+', std::min(roundTens(magnitude), 9999));
    };
    altitudeLine('D', in.pressureAltitude);
    altitudeLine('E', in.densityAltitude);
    const Signed oat = signedRounded(in.outsideAirTempC, 1.0, 99);
    t.print("%cF%c%02d\r\n", c, oat.sign, oat.magnitude);
    // F and G carry the same outside air temperature.
    t.print("%cG%c%02d\r\n", c, oat.sign, oat.magnitude);
    t.print("%cH%03u\r\n", c, magneticDegrees(in.windDirection, in.magneticVariationDeg));
    t.print("%cI%03d\r\n", c, held(roundFuelAir(in.windSpeed), 0, 999));
    // Radians per second become degrees per second.
    const Signed turn = signedRounded(static_cast<double>(in.turnRate) * 57.2958, 1.0, 99);
    t.print("%cJ%c%02d\r\n", c, turn.sign, turn.magnitude);
    const double vs = std::trunc(finiteOr0(std::clamp(static_cast<double>(in.verticalSpeed), -1.0e9, 1.0e9)));
    const std::int64_t vsMagnitude = static_cast<std::int64_t>(std::fabs(vs));
    // Tens of feet per minute, capped at 999: 1850 ft/min prints "+185".
    t.print("%cK%c%03d\r\n", c, vs < 0 ? '-' : '+', std::min(roundTens(vsMagnitude), 999));
    t.print("%cL%03u\r\n", c, magneticDegrees(in.trueHeading, in.magneticVariationDeg));
    // Fuel flow goes out in tenths, and as 0 while the engine data is not valid.
    t.print("%cM%04d\r\n", c,
            in.fuelFlowValid ? held(roundFuelAir(static_cast<double>(in.fuelFlow) * 10.0), 0, 9999) : 0);
    t.print("%cN%05d\r\n", c, held(roundFuelAir(static_cast<double>(in.fuelUsed) * 10.0), 0, 99999));
    // The O, P and Q lines always carry zeros.
    t.print("%cO%04d\r\n", c, 0);
    t.print("%cP%05d\r\n", c, 0);
    t.print("%cQ000\r\n", c);
    if (letter == 'S') {
        // This value is rounded by the format itself, not by roundFuelAir.
        t.print("%cR%05.0f\r\n", c, finiteOr0(static_cast<double>(in.fuelRemaining) * 10.0));
        // t.sum() is evaluated before print appends anything, so the checksum covers the R line
        // but not itself.
        t.print("%c*%03u\r\n", c, t.sum());
    } else {
        t.print("ZR%03u\r\n", t.sum());
    }
    t.put(kEtx);
    return t.length();
}

std::size_t FuelAirWriter::composeFixedRecord(const FuelAirInputs& in, char (&out)[kFuelAirBlockSize])
{
    Text t(out, sizeof out);
    t.put(kStx);
    t.put('G');
    // Fields 3 and 5 are fourteen asterisks each, appended in order without reversal or a check
    // digit.
    auto stars = [&] { t.print("*****"), t.print("*********"); };
    auto signedField = [&](std::int32_t value, std::int32_t limit) {
        const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
        // Worked numbers: -350 prints "-00350" and appends "05300-" with check digit 8.
        t.field(6, "%c%05d", value < 0 ? '-' : '+', static_cast<std::int32_t>(std::min<std::int64_t>(magnitude, limit)));
    };
    t.field(6, "%06.1f", finiteOr0(in.fuelRemainingGallons));                                   // 1
    t.field(6, "%06.1f", finiteOr0(in.fuelFlow));                                               // 2
    stars();                                                                                    // 3
    t.field(6, "%06.1f", std::max(0.0, finiteOr0(in.fuelUsedGallons)));                         // 4
    stars();                                                                                    // 5
    t.field(3, "%03d", held(roundFuelAir(in.indicatedAirspeed), 0, 999));                       // 6
    t.field(3, "%03d", held(roundFuelAir(in.trueAirspeed), 0, 999));                            // 7
    t.field(3, "%03d", held(roundFuelAir(static_cast<double>(in.mach) * 1000.0), 0, 999));     // 8
    signedField(in.pressureAltitude, 99999);                                                    // 9
    signedField(in.densityAltitude, 99999);                                                     // 10
    const Signed oat = signedRounded(in.outsideAirTempC, 1.0, 99);
    t.field(3, "%c%02d", oat.sign, oat.magnitude);                                              // 11
    // Field 12 is true wind direction, without the variation that the H line of the lettered block
    // adds.
    const double windDeg = finiteOr0(static_cast<double>(in.windDirection) * kDegPerRad + 0.5);
    // Worked numbers: -0.1 rad is about -5.73 degrees; adding 0.5 and truncating gives -5, plus
    // 360 gives 355.
    const long windWhole = static_cast<long>(std::clamp(windDeg, -1.0e9, 1.0e9)) + 360;
    t.field(3, "%03u", static_cast<unsigned>(((windWhole % 360) + 360) % 360));                 // 12
    t.field(3, "%03d", held(roundFuelAir(in.windSpeed), 0, 999));                               // 13
    // Field 14 uses 'L' or 'R' where other fields use a sign.
    const Signed slip = signedRounded(static_cast<double>(in.accelRoll) * kDegPerRad, 1.0, 99, 'L', 'R');
    t.field(3, "%c%02d", slip.sign, slip.magnitude);                                            // 14
    const double vs = std::trunc(finiteOr0(std::clamp(static_cast<double>(in.verticalSpeed), -1.0e9, 1.0e9)));
    // Field 15 is whole feet per minute capped at 9999, unlike the tens on the K line.
    t.field(5, "%c%04d", vs < 0 ? '-' : '+', static_cast<std::int32_t>(std::min(std::fabs(vs), 9999.0)));  // 15
    t.field(3, "%03u", magneticDegrees(in.trueHeading, in.magneticVariationDeg));               // 16
    t.field(3, "%c%02d", oat.sign, oat.magnitude);                                              // 17
    // Worked numbers: 30.01 inHg prints "30.01" and appends "10.03" with check digit 4.
    t.field(5, "%05.2f", finiteOr0(in.altimeterSetting));                                       // 18
    signedField(in.baroAltitude, 99999);                                                        // 19
    t.put(kEtx);                                                                                // 20
    return t.length();
}

FuelAirWriter::~FuelAirWriter()
{
    // The thread is stopped before the members it uses are destroyed.
    detachWriter();
}

void FuelAirWriter::attachWriter(SerialPort* port)
{
    // Any earlier thread and port are released before the new port is bound.
    detachWriter();
    if (!port || !port->startOutput()) return;
    port_.store(port, std::memory_order_release);
    // running_ must be true before the thread starts, because threadMain returns at once
    // otherwise.
    running_.store(true, std::memory_order_release);
    if (!threadStartAllowed("FuelAirData") ||
        !thread_.start("FuelAirData", [this] { threadMain(); }, host::kPriorityHighest)) {
        // If the thread cannot start, the binding is undone and the port's output stopped again.
        running_.store(false, std::memory_order_release);
        port_.store(nullptr, std::memory_order_release);
        port->stopOutput();
    }
}

void FuelAirWriter::detachWriter()
{
    // The semaphore is not released here. A thread in the Z or S format therefore sees the flag
    // only when its current wait of up to 1000 ms, or the block it is pacing, ends.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    // The exchange lets only one caller stop the port's output.
    if (SerialPort* port = port_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

void FuelAirWriter::writeBlock(const char* bytes, std::size_t length)
{
    SerialPort* port = port_.load(std::memory_order_acquire);
    std::uint32_t written = 0;
    // The write's result is ignored: a failed or short write loses the rest of this block, and the
    // next block is composed afresh.
    if (port && length > 0)
        (void)port->write(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::uint32_t>(length), written);
}

void FuelAirWriter::threadMain()
{
    WatchdogClient client("FuelAirData", host::currentThreadId(), host::currentThreadPseudoHandle());
    if (!running_.load(std::memory_order_acquire)) return;
    runGuardedRegion(kRegionFirst, kRegionLast, [&] {
        char block[kFuelAirBlockSize];
        bool sent = false;
        host::Tick last = 0;
        while (running_.load(std::memory_order_acquire)) {
            client.kick(15000, 0);
            // The format is read every pass, so setFormat takes effect on the next block or
            // record.
            const std::uint32_t format = format_.load(kRelaxed);
            if (format == kFormatD) {
                const host::Tick start = host::tick();
                writeBlock(block, composeFixedRecord(FuelAirInputs::read(), block));
                // The rest of the period, in slices so that a detach is not held up; each slice ends
                // at a fixed time, so that the next record goes out a period after this one however
                // late a slice began.
                for (;;) {
                    const std::uint32_t age = host::ageMs(host::tick(), start);
                    if (age >= kRecordPeriodMs || !running_.load(std::memory_order_acquire)) break;
                    // Worked numbers: a slice that wakes at age 250 sleeps until 350. The last
                    // slice sleeps until exactly 1600 ms after the record's start, then the loop
                    // ends.
                    host::sleepUntil(start + std::min<std::uint32_t>(kRecordPeriodMs, age + 100));
                }
                continue;
            }
            // The Z and S formats send only after a signal; a timeout loops back to kick and
            // recheck running_.
            if (newData_.wait(kWaitMs) != host::WaitResult::Signalled) continue;
            // The first block goes out at once; later ones wait for 500 ms to pass since the
            // previous block started.
            if (sent) {
                const std::uint32_t age = host::ageMs(host::tick(), last);
                if (age < kBlockPeriodMs) host::sleep(kBlockPeriodMs - age);
            }
            last = host::tick();
            sent = true;
            // Every format other than S, including an unknown value, gives the Z block.
            writeBlock(block, composeLetteredLines(format == kFormatS ? 'S' : 'Z', FuelAirInputs::read(), block));
        }
    });
}

void createFuelAirWriter()
{
    if (!gFuelAirWriter.load(std::memory_order_acquire))
        gFuelAirWriter.store(new (std::nothrow) FuelAirWriter, std::memory_order_release);
}

void destroyFuelAirWriter()
{
    // Deleting null does nothing; the destructor detaches the port first.
    delete gFuelAirWriter.exchange(nullptr, std::memory_order_acq_rel);
}

void signalFuelAirWriter()
{
    if (FuelAirWriter* writer = gFuelAirWriter.load(std::memory_order_acquire)) writer->signal();
}
