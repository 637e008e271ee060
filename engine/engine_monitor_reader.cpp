/*
 * Reads the engine monitor's serial frames into a byte ring, finds each frame by its three sync
 * bytes and complement checksum, and decodes it into gLocalEngineData before passing it to
 * acceptEngineData and marking the display link dirty. createEngineMonitorReader clears the local
 * and published data and makes the reader. attachReader starts input on a port and a thread that
 * repeats read, received and processRing until detachReader clears running_, cancels the blocked
 * read and joins the thread. receive feeds the same ring and processing from a caller's buffer.
 * Frame length and sync bytes follow the model and version settings, and decoding converts units
 * from the pilot's settings.
 */
#include "engine/engine_monitor_reader.h"

#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"

#include <algorithm>
#include <cstring>
#include <new>

EngineMonitorReader* gEngineMonitorReader = nullptr;

// Counts frames whose checksum failed, alongside the engine data's own frameErrorCount.
std::atomic<std::uint32_t> gOkuBadFrames{0};

namespace {

constexpr const char* kThreadName = "OKU";
constexpr int kRegionFirst = 490;
constexpr int kRegionLast = 493;
// The longest length engineFrameFormat returns (77 with version56); it sizes the stack copy in
// processRing.
constexpr int kMaxFrameLength = 77;

// Applied once for fuel-flow units 1 and for remaining units 1 or 2, and twice for flow units 2.
constexpr float kLitresPerGallonFactor = 0.26417205f;
constexpr float kInchesPerMillibar = 0.029529989f;

// Rounds to a multiple of 10: remainders above 5 round up, the rest toward zero.
std::int16_t roundToTen(std::int16_t value)
{
    const int v = value;
    const int r = v - 10 * (v / 10);
    // Examples: 1234 gives 1230, 1236 gives 1240, 1235 gives 1230; for negatives r is negative, so
    // -17 and -14 both give -10.
    return static_cast<std::int16_t>(r > 5 ? v - r + 10 : v - r);
}

// Integer arithmetic truncates: 37 gives 98, 100 gives 212.
std::int16_t toFahrenheit(std::int16_t c) { return static_cast<std::int16_t>(c * 9 / 5 + 32); }

// The model's counters: `on` raises the run count (to 10) and clears the stop count; otherwise a
// running engine counts stopped frames (to 10) and one not yet running starts over.
void countRunStop(bool on, std::uint8_t& run, std::uint8_t& stop)
{
    if (on) {
        stop = 0;
        if (run < 10) ++run;
    } else if (run == 10) {
        if (stop < 10) ++stop;
    } else {
        run = 0;
    }
}

// Reads the frame's fields in order; 16-bit fields through previousFields. In the first frame
// there is no previous frame: every field is read as it came (the zeroed store would otherwise
// turn each field below 256, oil temperature among them, into a false 0 for one frame).
class EngineFieldReader {
public:
    EngineFieldReader(const std::uint8_t* frame, std::uint8_t* previous, bool havePrevious)
        : frame_(frame), previous_(previous), havePrevious_(havePrevious)
    {
    }

    // Each call takes the next two bytes of the previous-field store, so the fields must be read
    // in the same order in every frame. When the high byte matches the previous frame's high byte,
    // the previous value is returned and the new bytes are stored. Example: previous 0x0123, then
    // 0x0125 returns 0x0123; then 0x0205 returns 0x0205.
    std::uint16_t word(int offset)
    {
        std::uint8_t* stored = previous_ + 2 * index_++;
        const std::uint8_t high = frame_[offset];
        const std::uint8_t low = frame_[offset + 1];
        std::uint16_t value;
        if (!havePrevious_ || high != stored[0]) {
            value = static_cast<std::uint16_t>(high << 8 | low);
        } else {
            value = static_cast<std::uint16_t>(stored[0] << 8 | stored[1]);
        }
        stored[0] = high;
        stored[1] = low;
        return value;
    }
    std::int16_t signedWord(int offset) { return static_cast<std::int16_t>(word(offset)); }
    // Single bytes bypass the previous-field store and take no slot.
    std::uint8_t byte(int offset) const { return frame_[offset]; }
    std::int8_t signedByte(int offset) const { return static_cast<std::int8_t>(frame_[offset]); }

private:
    const std::uint8_t* frame_;
    std::uint8_t* previous_;
    bool havePrevious_;
    int index_ = 0;
};

bool inSet(int units, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), units) != set.end(); }

// Converts to Fahrenheit only when the units setting is in the field's own set, so each caller
// lists the units for which that field needs conversion.
std::int16_t temperature(std::int16_t value, int units, std::initializer_list<int> set)
{
    return inSet(units, set) ? toFahrenheit(value) : value;
}

float fuelFlowScale(int units)
{
    // Example: raw 100 in units 0 gives 10.0; units 1 multiplies that by the factor once, units 2
    // twice.
    if (units == 1) return 0.1f * kLitresPerGallonFactor;
    if (units == 2) return 0.1f * kLitresPerGallonFactor * kLitresPerGallonFactor;
    return 0.1f;
}

float fuelRemainingScale(int units) { return units == 1 || units == 2 ? 0.1f * kLitresPerGallonFactor : 0.1f; }

}  // namespace

EngineFrameFormat engineFrameFormat(int model, bool version56)
{
    EngineFrameFormat f;
    if (model == 1) {
        // Model 1 frames are 48 bytes and other models 73, or 77 with version56. Only model 0 with
        // version56 changes the second sync byte; every other case keeps the struct's defaults.
        f.length = 48;
    } else {
        f.length = version56 ? 77 : 73;
        if (model == 0 && version56) f.sync[1] = 0xFE;
    }
    return f;
}

EngineMonitorReader::EngineMonitorReader() = default;

EngineMonitorReader::~EngineMonitorReader() { detachReader(); }

void EngineMonitorReader::attachReader(SerialPort* port)
{
    // Detaching first means a second attach replaces the old port and thread.
    detachReader();
    if (!port || !port->startInput()) return;
    // The timeout and tick are set before the port is published, so the port's data timeout counts
    // from this attach.
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    port->lastDataTick.store(host::tick(), kRelaxed);
    port_.store(port, kRelease);
    running_.store(true, kRelease);
    // If the thread cannot start, the port is unpublished and its input stopped, which leaves the
    // reader detached.
    if (!thread_.start(kThreadName, [this] { run(); }, host::kPriorityHighest)) {
        running_.store(false, kRelease);
        port_.store(nullptr, kRelease);
        port->stopInput();
    }
}

void EngineMonitorReader::detachReader()
{
    // Not attached: there is nothing to stop.
    if (!port_.load(kAcquire)) return;
    running_.store(false, kRelease);
    // running_ is already false when cancelRead wakes the blocked read, so the loop exits and wait
    // can join the thread.
    if (thread_.started()) {
        if (SerialPort* port = port_.load(kAcquire)) port->cancelRead();
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    // exchange hands the port to a single caller, so stopInput runs only once per attach.
    if (SerialPort* port = port_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void EngineMonitorReader::run()
{
    WatchdogClient client(kThreadName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // A detach that comes before the thread reaches this point ends the thread at once.
    if (!running_.load(kAcquire)) return;
    runGuardedRegion(kRegionFirst, kRegionLast, [&] { readLoop(client); });
}

void EngineMonitorReader::readLoop(WatchdogClient& client)
{
    SerialPort* port = port_.load(kAcquire);
    while (port && running_.load(kAcquire)) {
        // The watchdog is kicked once per pass, before the read that may block.
        client.kick(15000, 0);
        const std::uint32_t room = freeRun();
        std::uint32_t count = 0;
        // A failed read is not treated specially: the thread keeps reading until it is detached.
        port->read(ring_ + write_, room, count);
        // The count is capped at room so that write_ and count_ never run past the free run.
        received(std::min(count, room));
        processRing(port);
    }
}

std::uint32_t EngineMonitorReader::freeRun() const
{
    // Returns the free bytes that are contiguous from write_: none when the ring is full, up to
    // start_ when the free space ends there, else up to the ring's end; the wrapped part is filled
    // on the next pass.
    if (count_ >= kRingSize) return 0;
    if (start_ > write_) return static_cast<std::uint32_t>(start_ - write_);
    return static_cast<std::uint32_t>(kRingSize - write_);
}

void EngineMonitorReader::received(std::uint32_t count)
{
    count_ += static_cast<int>(count);
    // write_ wraps to 0 when a read fills exactly to the ring's end.
    write_ = (write_ + static_cast<int>(count)) % kRingSize;
}

void EngineMonitorReader::receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port)
{
    while (count > 0) {
        const std::uint32_t room = freeRun();
        if (room == 0) {
            // Cannot happen with frames shorter than half the ring; drop the oldest byte rather
            // than stall.
            drop(1);
            continue;
        }
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(room, count));
        std::memcpy(ring_ + write_, bytes, n);
        received(n);
        bytes += n;
        count -= n;
        // Frames are processed after each chunk, which frees room for the next chunk.
        processRing(port);
    }
}

void EngineMonitorReader::drop(int n)
{
    start_ = (start_ + n) % kRingSize;
    count_ -= n;
}

void EngineMonitorReader::processRing(SerialPort* port)
{
    // The format is recomputed on every call, so a change of model or version setting applies from
    // the next frame.
    const int model = gOkuModel.load(kRelaxed);
    const bool version56 = gOkuSoftwareVersion56.load(kRelaxed) != 0;
    const EngineFrameFormat format = engineFrameFormat(model, version56);
    const int length = format.length;
    while (count_ >= length) {
        while (count_ > 0 && ring_[start_] != format.sync[0]) drop(1);
        if (count_ == 0) return;
        if (count_ < 3) return;
        // A false sync start drops just one byte, so a real frame that begins inside it is still
        // found.
        if (ringAt(1) != format.sync[1] || ringAt(2) != format.sync[2]) {
            drop(1);
            continue;
        }
        if (count_ < length) return;
        std::uint8_t frame[kMaxFrameLength];
        // The checksum byte, the last of the frame, is the complement of the 8-bit sum of bytes 3
        // through length-2. Example: a sum of 0x1234 keeps 0x34 and expects 0xCB.
        std::uint8_t sum = 0;
        for (int i = 0; i < length; ++i) {
            frame[i] = ringAt(i);
            if (i >= 3 && i < length - 1) sum = static_cast<std::uint8_t>(sum + frame[i]);
        }
        if (static_cast<std::uint8_t>(~sum) == frame[length - 1]) {
            // Only a valid frame refreshes the port's data tick.
            if (port) port->lastDataTick.store(host::tick(), kRelaxed);
            decodeFrame(frame, model, version56);
            if (gDemoRecording.load(kRelaxed)) {
                if (DemoRecorder* recorder = gDemoRecorder)
                    recorder->record(kDemoChannel, frame, static_cast<std::uint32_t>(length));
            }
        } else {
            ++gLocalEngineData.frameErrorCount;
            gOkuBadFrames.fetch_add(1, kRelaxed);
        }
        // Whether the frame is good or bad, the whole frame length is dropped, so the inner bytes
        // of a bad frame are not rescanned for a sync.
        drop(length);
    }
}

void EngineMonitorReader::decodeFrame(const std::uint8_t* f, int model, bool version56)
{
    // The unit settings are read once, so each frame is decoded with a single set of units.
    const host::Tick now = host::tick();
    const int t = gOkuTemperatureUnits.load(kRelaxed);
    const int fuelUnits = gOkuFuelFlowUnits.load(kRelaxed);
    const int baroUnits = gOkuBarosetUnits.load(kRelaxed);
    EngineData& d = gLocalEngineData;
    EngineFieldReader in(f, previousFields_, havePreviousFrame_);
    // Set for every later frame of this reader, whatever the model.
    havePreviousFrame_ = true;

    const std::int16_t speed1 = in.signedWord(3);
    d.turbineN1 = speed1;
    countRunStop(speed1 > 0, d.runCount, d.stopCount);
    // turbineN1 keeps the raw speed and rpm is rounded to 10; the run counter counts frames with a
    // speed above 0.
    d.rpm = roundToTen(speed1);

    // These helpers read words, so calling them in a fixed order per model keeps the
    // previous-field slots aligned. Volts scale by 0.1, extraScaled by 10 and fuel flow by
    // fuelFlowScale; the raw flow and remaining are returned for the counters below.
    auto engineCommon = [&](int offset) {  // extraWord, extraScaled, volts, fuel flow
        d.extraWord = in.signedWord(offset);
        d.extraScaled = static_cast<std::int32_t>(in.signedWord(offset + 2)) * 10;
        d.volts = static_cast<float>(in.word(offset + 4)) * 0.1f;
        const std::uint16_t flow = in.word(offset + 6);
        d.fuelFlow = static_cast<float>(flow) * fuelFlowScale(fuelUnits);
        return flow;
    };
    auto hoursAndFuel = [&](int offset) {  // hour meter, fuel remaining
        d.engineHours = static_cast<float>(in.word(offset)) * 0.1f;
        const std::uint16_t remaining = in.word(offset + 2);
        d.fuelRemaining = static_cast<float>(remaining) * fuelRemainingScale(fuelUnits);
        return remaining;
    };
    auto timerBytes = [&](int offset) {
        d.flightHours = in.signedByte(offset);
        d.flightMinutes = in.signedByte(offset + 1);
        d.flightSeconds = in.signedByte(offset + 2);
        d.reservedBytes[0] = in.signedByte(offset + 3);
        d.reservedBytes[1] = in.signedByte(offset + 4);
    };
    auto baro = [&](int offset) {
        const float raw = static_cast<float>(in.word(offset));
        // Units 1: the raw value times 0.1 gives millibars, which are then converted to inches;
        // otherwise raw hundredths.
        d.baroSetting = baroUnits == 1 ? raw * 0.1f * kInchesPerMillibar : raw * 0.01f;
    };
    auto temperatureByte = [&](int offset) {
        const int byte = in.byte(offset);
        // Converted for units 1, 2 and 4 with truncation, then stored as a signed byte.
        d.temperatureByte = static_cast<std::int8_t>(inSet(t, {1, 2, 4}) ? byte * 9 / 5 + 32 : byte);
    };

    std::uint16_t flow = 0;
    std::uint16_t remaining = 0;
    if (model == 1) {
        // Model 1 has two CHT and two EGT channels, a one-byte OAT and a two-byte oil temperature.
        for (int i = 0; i < 2; ++i) d.cht[i] = temperature(in.signedWord(5 + 2 * i), t, {1});
        for (int i = 0; i < 2; ++i) d.egt[i] = temperature(in.signedWord(9 + 2 * i), t, {1, 2});
        flow = engineCommon(13);
        temperatureByte(21);
        d.hundredsValue = static_cast<float>(in.byte(22)) * 100.0f;
        d.oat = temperature(in.byte(23), t, {1, 2, 4});
        d.coolantTemp = temperature(in.signedWord(24), t, {1, 2, 4});
        d.oilTemp = temperature(in.signedWord(26), t, {1, 2, 4});
        d.oilPressure = in.byte(28);
        for (int i = 0; i < 2; ++i) d.aux[i] = in.signedWord(29 + 2 * i);
        remaining = hoursAndFuel(33);
        timerBytes(37);
        baro(42);
    } else {
        for (int i = 0; i < 6; ++i) d.cht[i] = temperature(in.signedWord(5 + 2 * i), t, {1});
        for (int i = 0; i < 6; ++i) d.egt[i] = temperature(in.signedWord(17 + 2 * i), t, {1, 2});
        // EGT 7 to 9 are copied from CHT fields 4 to 6, already converted with the CHT's unit set.
        for (int i = 6; i < 9; ++i) d.egt[i] = d.cht[i - 3];
        d.aux[4] = in.signedWord(29);
        d.aux[5] = in.signedWord(31);
        flow = engineCommon(33);
        temperatureByte(41);
        const std::int8_t carb = in.signedByte(42);
        d.carbTemp = inSet(t, {1, 2}) ? static_cast<std::int8_t>(carb * 9 / 5 + 32) : carb;
        d.hundredsValue = static_cast<float>(in.byte(43)) * 100.0f;
        if (model == 0) {
            // Model 0's OAT byte is offset by 50 and converted only for units 3; other models take
            // the byte as it is.
            const std::int16_t oat = static_cast<std::int16_t>(in.byte(44) - 50);
            d.oat = t == 3 ? toFahrenheit(oat) : oat;
        } else {
            d.oat = in.byte(44);
        }
        d.oilTemp = temperature(in.signedWord(45), t, {1, 2, 4});
        d.oilPressure = in.byte(47);
        for (int i = 0; i < 4; ++i) d.aux[i] = in.signedWord(48 + 2 * i);
        // The coolant word also serves as N3 and, rounded to 10, as RPM3.
        const std::int16_t coolant = in.signedWord(56);
        d.coolantTemp = temperature(coolant, t, {1, 2, 4});
        d.turbineN3 = coolant;
        d.rpm3 = roundToTen(coolant);
        remaining = hoursAndFuel(58);
        timerBytes(62);
        baro(67);
        // Offset 69 is read even with version56 so that it keeps its previous-field slot; offset
        // 71 then replaces the value.
        d.turbineN2 = in.signedWord(69);
        if (version56) d.turbineN2 = in.signedWord(71);
        d.rpm2 = roundToTen(d.turbineN2);
    }

    countRunStop(flow > 0, d.flowRunCount, d.flowStopCount);
    // Counts consecutive frames, up to 36, whose raw remaining lies in 1..65499; 0 and higher
    // values restart the count.
    if (remaining >= 1 && remaining <= 65499) {
        if (d.fuelRemainingCount < 36) ++d.fuelRemainingCount;
    } else {
        d.fuelRemainingCount = 0;
    }

    d.receiveTick = now;
    // The data is accepted before the stop counters reset, so the accepted data shows a stop count
    // of 10 in the frame that reaches it.
    acceptEngineData(d);
    if (DULink* link = gDULink.load(kAcquire)) link->markEngineDataDirty();

    // Ten stop frames end the run, and both counters start over.
    if (d.stopCount == 10) d.runCount = d.stopCount = 0;
    if (d.flowStopCount == 10) d.flowRunCount = d.flowStopCount = 0;
}

void createEngineMonitorReader()
{
    // The local and published data are both cleared before the reader exists.
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    // With nothrow, a failed allocation leaves the global null.
    gEngineMonitorReader = new (std::nothrow) EngineMonitorReader();
}

void destroyEngineMonitorReader()
{
    // The destructor detaches, which stops the thread and the port's input.
    delete gEngineMonitorReader;
    gEngineMonitorReader = nullptr;
}
