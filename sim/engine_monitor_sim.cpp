/*
 * Simulates an engine monitor that derives engine values from a flight state and writes them to a
 * SimLink as checksummed frames. step computes the values at a flight time, taking the state from
 * the configured FlightSource or from its own FlightPath. advanceAndSend runs step under mutex_
 * and then sendFrame, which encodes under the lock and writes outside it. With periodMs above 0, a
 * sender thread drives advanceAndSend from elapsed host ticks until the destructor stops and joins
 * it. Faults set through setFaults change every later step and frame until they are set again.
 */
#include "sim/engine_monitor_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Multiplying by its inverse (about 3.785) turns gallons into litres.
constexpr double kGallonsPerLitre = 0.26417205;
// The electrical load (avionics, displays, lights) that the 60 A alternator carries in cruise, in
// tenths of an ampere.
constexpr int kAlternatorLoadTenths = 185;

// Rounds to the nearest degree: 212 F gives 100 and 59 F gives 15.
int celsius(double f) { return static_cast<int>(std::lround((f - 32.0) * 5.0 / 9.0)); }

bool isIn(int units, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), units) != set.end(); }

// The power the pilot sets for the phase of flight, as a fraction of take-off power.
double powerFor(const FlightState& s)
{
    // Below 40 kt, a ground speed over 30 kt is the take-off roll at full power; slower is taxi at
    // a quarter power.
    if (s.indicatedKt < 40.0) return s.groundSpeedKt > 30.0 ? 1.0 : 0.25;  // take-off roll or taxi
    if (s.verticalSpeedFpm > 200.0) return 0.95;
    if (s.verticalSpeedFpm < -200.0) return 0.5;
    return 0.75;
}

// A fraction of 1 jumps to target; 0 keeps value.
double approach(double value, double target, double fraction) { return value + (target - value) * fraction; }

}  // namespace

// Temperatures start at 60 F, then the first step, run before the sender thread exists, puts them
// straight onto the values for the starting power.
EngineMonitorSim::EngineMonitorSim(std::unique_ptr<SimLink> link, EngineMonitorSimConfig config)
    : link_(std::move(link)), config_(config), random_(config.seed)
{
    for (int i = 0; i < 6; ++i) values_.egtF[i] = values_.chtF[i] = 60.0;
    lastSeconds_ = config_.startSeconds;
    step(config_.startSeconds);
    if (config_.periodMs > 0) sender_.start("EngineMonitorSim::sender", [this] { senderLoop(); });
}

EngineMonitorSim::~EngineMonitorSim()
{
    running_.store(false);
    if (sender_.started()) sender_.wait(host::kInfinite);
}

void EngineMonitorSim::setFaults(const EngineMonitorSimFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

EngineMonitorSimFaults EngineMonitorSim::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

EngineMonitorSimValues EngineMonitorSim::values() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

// dt is clamped at 0 and lastSeconds_ never decreases, so an earlier time neither refunds fuel nor
// reverses hours; callers other than the constructor hold mutex_.
void EngineMonitorSim::step(double seconds)
{
    const double dt = std::max(0.0, seconds - lastSeconds_);
    lastSeconds_ = std::max(lastSeconds_, seconds);
    FlightState s;
    if (config_.flight) {
        s = config_.flight->advanceTo(lastSeconds_);
    } else {
        flight_.advanceTo(lastSeconds_);
        s = flight_.state();
    }
    EngineMonitorSimValues& v = values_;
    const double power = faults_.engineStopped ? 0.0 : powerFor(s);
    // Cruise (0.75) gives 2200 rpm and 11 gph; full power gives 2700 rpm and 14 gph.
    v.rpm = faults_.engineStopped ? 0 : static_cast<int>(std::lround(700.0 + 2000.0 * power));
    v.fuelFlowGph = faults_.engineStopped ? 0.0 : 2.0 + 12.0 * power;
    v.fuelRemainingGal = std::max(0.0, v.fuelRemainingGal - v.fuelFlowGph * dt / 3600.0);
    // The engine is warm at the start: its temperatures begin at the values of its power.
    const double lag = settled_ ? std::min(1.0, dt / 30.0) : 1.0;
    settled_ = true;
    for (int i = 0; i < 6; ++i) {
        // Cylinder 1 runs 30 F below the mean and cylinder 6 runs 30 F above it; CHTs take half
        // that spread.
        const double spread = 12.0 * (i - 2.5);
        const double egt = power > 0.0 ? 900.0 + 500.0 * power + spread : s.outsideAirTempF;
        const double cht = power > 0.0 ? 200.0 + 200.0 * power + spread / 2.0 : s.outsideAirTempF;
        v.egtF[i] = approach(v.egtF[i], egt, lag);
        v.chtF[i] = approach(v.chtF[i], cht, lag < 1.0 ? lag / 4.0 : lag);
    }
    // An overheating engine (the oil cooler blocked) warms its oil within seconds: from cruise,
    // 230 F one frame later and 260 F after two frames a second apart, past the sample's 245 F.
    const double oilLag = faults_.oilTempPastLimit ? std::min(1.0, dt / 3.0) : (settled_ && lag < 1.0 ? lag / 6.0 : lag);
    v.oilTempF = approach(v.oilTempF, faults_.oilTempPastLimit ? 320.0 : (power > 0.0 ? 185.0 : s.outsideAirTempF), oilLag);
    // Truncated: cruise gives 35 + 30 = 65 psi.
    v.oilPressurePsi = faults_.engineStopped ? 0 : static_cast<int>(35 + 40 * power);
    v.volts = faults_.engineStopped ? 12.4 : 14.1;
    v.oatF = s.outsideAirTempF;
    if (!faults_.engineStopped) v.hours += dt / 3600.0;
    // Each step's dt is rounded, so steps shorter than half a second add no flight time.
    if (s.indicatedKt >= 40.0) v.flightSeconds += static_cast<int>(std::lround(dt));
    // Cruise gives 100 + 142.5, rounded to 243, which is 24.3 inHg.
    v.aux[0] = static_cast<std::int16_t>(std::lround(100.0 + 190.0 * power));  // manifold pressure, inHg x 10
    // The alternator's output, A x 10: the aircraft's load while the engine turns it, none after.
    v.aux[2] = static_cast<std::int16_t>(faults_.engineStopped ? 0 : kAlternatorLoadTenths);
}

void EngineMonitorSim::advanceAndSend(double seconds)
{
    {
        std::lock_guard lock(mutex_);
        step(seconds);
    }
    sendFrame();
}

std::vector<std::uint8_t> EngineMonitorSim::encodeFrame(const EngineMonitorSimConfig& c, const EngineMonitorSimValues& v,
                                                        const EngineMonitorSimFaults& faults, std::uint8_t lowByteStep)
{
    // Model 1 uses 48 bytes; models 0 and 2 use 73 bytes, or 77 with version56.
    const int length = c.model == 1 ? 48 : (c.version56 ? 77 : 73);
    std::vector<std::uint8_t> f(static_cast<std::size_t>(length), 0);
    f[0] = 0xFE;
    f[1] = c.model == 0 && c.version56 ? 0xFE : 0xFF;
    f[2] = 0xFE;
    // Only the low 16 bits are kept, high byte first.
    auto put16 = [&f](int at, long value) {
        const auto u = static_cast<std::uint16_t>(value);
        f[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(u >> 8);
        f[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(u & 0xFF);
    };
    auto put8 = [&f](int at, long value) { f[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF); };
    const int t = c.temperatureUnits;
    // A field goes out in C only when the units value is in that field's set; with units 2, the
    // EGTs and oil are in C and the CHTs in F.
    auto temp = [t](double f, std::initializer_list<int> celsiusSet) {
        return isIn(t, celsiusSet) ? celsius(f) : static_cast<int>(std::lround(f));
    };
    // For litres, 11 gph becomes 11 x 3.785 x 10, rounded to 416.
    const double volume = c.fuelUnits == 0 ? 1.0 : 1.0 / kGallonsPerLitre;
    const long flowRaw = std::lround(v.fuelFlowGph * volume * 10.0);
    const long remainingRaw =
        faults.fuelRemainingRaw >= 0 ? faults.fuelRemainingRaw : std::lround(v.fuelRemainingGal * volume * 10.0);
    const long baroRaw = c.baroUnits == 1 ? std::lround(1013.2 * 10.0) : 2992;
    long cht1 = temp(v.chtF[0], {1});
    // The low byte is replaced by the frame counter, so successive frames differ only there.
    if (faults.chtLowByteOnly) cht1 = (cht1 & 0xFF00) | lowByteStep;
    // Example: 3725 s gives 1 h, 2 min and 5 s.
    const int hours = v.flightSeconds / 3600;
    const int minutes = v.flightSeconds / 60 % 60;
    const int seconds = v.flightSeconds % 60;

    put16(3, v.rpm);
    if (c.model == 1) {
        put16(5, cht1), put16(7, temp(v.chtF[1], {1}));
        put16(9, temp(v.egtF[0], {1, 2})), put16(11, temp(v.egtF[1], {1, 2}));
        put16(13, 0), put16(15, 0), put16(17, std::lround(v.volts * 10.0)), put16(19, flowRaw);
        put8(21, temp(v.oilTempF, {1, 2, 4})), put8(22, 0), put8(23, temp(v.oatF, {1, 2, 4}));
        put16(24, 0), put16(26, temp(v.oilTempF, {1, 2, 4})), put8(28, v.oilPressurePsi);
        put16(29, v.aux[0]), put16(31, v.aux[1]);
        put16(33, std::lround(v.hours * 10.0)), put16(35, remainingRaw);
        put8(37, hours), put8(38, minutes), put8(39, seconds);
        put16(42, baroRaw);
    } else {
        put16(5, cht1);
        for (int i = 1; i < 6; ++i) put16(5 + 2 * i, temp(v.chtF[i], {1}));
        for (int i = 0; i < 6; ++i) put16(17 + 2 * i, temp(v.egtF[i], {1, 2}));
        put16(29, v.aux[4]), put16(31, v.aux[5]);
        put16(33, 0), put16(35, 0), put16(37, std::lround(v.volts * 10.0)), put16(39, flowRaw);
        put8(41, temp(v.oilTempF, {1, 2, 4}));
        put8(42, temp(v.oatF, {1, 2}));  // carburettor about outside air
        put8(43, 0);
        if (c.model == 0) {
            // Example: 59 F is sent as 109, or as 15 + 50 = 65 with units 3.
            put8(44, (t == 3 ? celsius(v.oatF) : static_cast<int>(std::lround(v.oatF))) + 50);
        } else {
            put8(44, std::lround(v.oatF));
        }
        put16(45, temp(v.oilTempF, {1, 2, 4})), put8(47, v.oilPressurePsi);
        for (int i = 0; i < 4; ++i) put16(48 + 2 * i, v.aux[i]);
        put16(56, 0);
        put16(58, std::lround(v.hours * 10.0)), put16(60, remainingRaw);
        put8(62, hours), put8(63, minutes), put8(64, seconds);
        put16(67, baroRaw);
        put16(69, v.rpm);
        if (length == 77) put16(71, v.rpm);
    }
    // Written before the sum is taken, so the frame still checks.
    if (faults.syncInsideData) put8(20, 0xFE), put8(21, 0xFF), put8(22, 0xFE);
    std::uint8_t sum = 0;
    // The sum covers the bytes after the sync and before the check byte; the plain sum never
    // equals its complement, so badCheckByte always fails the check.
    for (int i = 3; i < length - 1; ++i) sum = static_cast<std::uint8_t>(sum + f[static_cast<std::size_t>(i)]);
    f.back() = static_cast<std::uint8_t>(faults.badCheckByte ? sum : ~sum);
    return f;
}

void EngineMonitorSim::sendFrame()
{
    std::vector<std::uint8_t> bytes;
    bool chunks = false;
    {
        std::lock_guard lock(mutex_);
        if (faults_.silent) return;
        // The counter wraps at 256.
        bytes = encodeFrame(config_, values_, faults_, lowByteStep_++);
        if (faults_.garbageBetweenFrames) {
            // Bytes 0x10..0x14 follow the check byte.
            for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<std::uint8_t>(0x10 + i));
        }
        chunks = faults_.randomChunks;
    }
    // Written outside the lock, so values() and setFaults do not wait on the link.
    write(bytes, chunks);
    sent_.fetch_add(1);
}

void EngineMonitorSim::write(const std::vector<std::uint8_t>& bytes, bool chunks)
{
    if (!chunks) {
        link_->write(bytes);
        return;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Linear congruential step; chunks are 1..20 bytes with 2 ms between them, the last one
        // trimmed to what remains.
        random_ = random_ * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(1 + (random_ >> 16) % 20, bytes.size() - at);
        link_->write(std::span<const std::uint8_t>(bytes.data() + at, n));
        at += n;
        host::sleep(2);
    }
}

void EngineMonitorSim::senderLoop()
{
    const host::Tick start = host::tick();
    while (running_.load() && !link_->stopped()) {
        advanceAndSend(config_.startSeconds + static_cast<double>(host::ageMs(host::tick(), start)) / 1000.0);
        // The period is slept in 20 ms slices so the destructor waits at most one slice; it rounds
        // up, so 30 ms sleeps 40, on top of the time taken to send.
        for (std::uint32_t waited = 0; waited < config_.periodMs && running_.load(); waited += 20) host::sleep(20);
    }
}

}  // namespace sim
