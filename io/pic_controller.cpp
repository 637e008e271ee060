/*
 * Drives the co-processor over its command channel: discrete output lines, backlight brightness,
 * UART rate setup, a load command, and queries for the version, the calibration record and the
 * UART version. Once both ports are attached the queries run, and the getters return their decoded
 * fields under dataMutex_. Every command goes out under controllerLock_, which runQuery holds for
 * its whole exchange, so commands from different threads never interleave. Every 500 ms the "PIC"
 * thread recomputes the lines in gPicDiscreteBlock, sends them, and applies any dimmer or relayed
 * backlight level.
 */
#include "io/pic_controller.h"
#include "settings/backlight_level.h"

#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "settings/discrete_output_settings.h"
#include "settings/maintenance_settings.h"

#include "host/format.h"
#include "host/time.h"

PicDiscreteBlock gPicDiscreteBlock;
PicThreadSources gPicThreadSources;
std::atomic<PicController*> gPicController{nullptr};

namespace {

constexpr std::uint32_t kReplyWindowMs = 1500;
// The guarded region of the "PIC" thread, as its fault records name it.
constexpr int kPicRegionFirst = 31410;
constexpr int kPicRegionLast = 31469;

// Packed decimal: 0x47 gives 4 * 10 + 7 = 47.
std::uint32_t bcd(std::uint8_t b) { return (b >> 4) * 10u + (b & 0x0Fu); }
// Big-endian: {0x12, 0x34} gives 0x1234.
std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

struct LockHold {
    explicit LockHold(host::Mutex& m) : mutex(m) { mutex.wait(host::kInfinite); }
    ~LockHold() { mutex.release(); }
    host::Mutex& mutex;
};

}  // namespace

void PicDiscreteBlock::clear()
{
    for (auto* f : {&Warning, &A1, &A2, &A4, &B1, &B2, &B4, &C1, &C2, &C4, &D4, &User1, &User2, &User3})
        f->store(0, std::memory_order_relaxed);
    for (int i = 0; i < 3; ++i) {
        pulseState[i].store(0, std::memory_order_relaxed);
        pulseLevel[i].store(0, std::memory_order_relaxed);
    }
}

// Rates outside the list, such as 19200 or 0, take the default code 16.
std::uint8_t uartRateCode(std::uint32_t rate)
{
    switch (rate) {
    case 1200: return 1;
    case 2400: return 2;
    case 4800: return 4;
    case 9600: return 8;
    case 57600: return 32;
    default: return 16;
    }
}

void packDiscreteOutputs(const PicDiscreteBlock& b, std::uint8_t& byte1, std::uint8_t& byte2)
{
    // Only bit 0 of each line is sent, and bit 7 of both bytes stays 0. For example, Warning and
    // A1 at 1 with every other line at 0 give byte1 = 0x41 and byte2 = 0.
    auto bit = [](const std::atomic<std::uint32_t>& line, int n) {
        return static_cast<std::uint8_t>((line.load(std::memory_order_relaxed) & 1u) << n);
    };
    byte1 = bit(b.Warning, 6) | bit(b.C2, 5) | bit(b.C4, 4) | bit(b.D4, 3) | bit(b.User2, 2) | bit(b.User1, 1) |
            bit(b.A1, 0);
    byte2 = bit(b.User3, 6) | bit(b.A2, 5) | bit(b.A4, 4) | bit(b.B1, 3) | bit(b.B2, 2) | bit(b.B4, 1) |
            bit(b.C1, 0);
}

PicController::PicController()
{
    gPicDiscreteBlock.clear();
}

PicController::~PicController()
{
    detachReader();
    detachWriter();
}

void PicController::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return;
    input_.store(port, std::memory_order_release);
    {
        // The old version and record stop being served until replies arriving through this port
        // decode.
        std::lock_guard lock(dataMutex_);
        versionValid_ = false;
        recordValid_ = false;
    }
    // The queries need both ports, so they run here only when a writer is already attached;
    // otherwise attachWriter runs them.
    if (output_.load(std::memory_order_acquire)) {
        queryVersion();
        queryRecord();
        sendUartSetup();
    }
    running_.store(true, std::memory_order_release);
    // Cleared before the thread starts, so a set left over from an earlier detach does not cut the
    // thread's first pause short.
    stop_.reset();
    if (!thread_.start("PIC", [this] { threadMain(); }, host::kPriorityAboveNormal)) {
        running_.store(false, std::memory_order_release);
        port->stopInput();
        input_.store(nullptr, std::memory_order_release);
    }
}

void PicController::detachReader()
{
    running_.store(false, std::memory_order_release);
    // Setting stop_ ends the pause between turns at once, so the thread reaches its running_ check
    // without sitting out a pause.
    stop_.set();
    if (thread_.started()) {
        if (SerialPort* port = input_.load(std::memory_order_acquire)) port->cancelRead();
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    if (SerialPort* port = input_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void PicController::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return;
    output_.store(port, std::memory_order_release);
    if (input_.load(std::memory_order_acquire)) {
        sendResync();
        queryVersion();
        queryRecord();
        sendUartSetup();
    }
    setBrightness(gBacklightLevel.load(std::memory_order_relaxed));
}

void PicController::detachWriter()
{
    // Holding the controller lock means no command is mid-write when the port's output is stopped.
    LockHold hold(controllerLock_);
    if (SerialPort* port = output_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

bool PicController::sendCommand(const std::uint8_t* bytes, std::uint32_t count)
{
    SerialPort* out = output_.load(std::memory_order_acquire);
    if (!out) return false;
    std::uint32_t written = 0;
    // A short write counts as failure. Every caller in this file holds controllerLock_ around this
    // call.
    return out->write(bytes, count, written) && written == count;
}

void PicController::setBrightness(std::uint8_t level)
{
    LockHold hold(controllerLock_);
    if (!output_.load(std::memory_order_acquire)) return;
    const std::uint8_t command[2] = {'B', level};
    // With the triplicate setting on, the command goes out three times, and the send results are
    // not checked.
    const int times = gPicCommandsTriplicate.load(std::memory_order_relaxed) ? 3 : 1;
    for (int i = 0; i < times; ++i) sendCommand(command, 2);
}

void PicController::refreshBrightness()
{
    setBrightness(gBacklightLevel.load(std::memory_order_relaxed));
}

void PicController::sendDiscreteOutputs()
{
    LockHold hold(controllerLock_);
    if (!output_.load(std::memory_order_acquire)) return;
    std::uint8_t command[3] = {'D', 0, 0};
    packDiscreteOutputs(gPicDiscreteBlock, command[1], command[2]);
    const int times = gPicCommandsTriplicate.load(std::memory_order_relaxed) ? 3 : 1;
    for (int i = 0; i < times; ++i) sendCommand(command, 3);
}

void PicController::runOutputTest()
{
    // The block mutex is held for the whole test, about 16 × 200 ms = 3.2 s, so the "PIC" thread's
    // refresh cannot send the lines in between. The controller lock is taken for each command,
    // which leaves room for other commands during the sleeps.
    LockHold block(gPicDiscreteBlock.mutex);
    for (int bit = 15; bit >= 0; --bit) {
        {
            LockHold hold(controllerLock_);
            // A single set bit walks down from bit 15: the first command is 'D', 0x80, 0x00 and
            // the last is 'D', 0x00, 0x01. Each goes out once, whatever the triplicate setting.
            const std::uint16_t v = static_cast<std::uint16_t>(1u << bit);
            const std::uint8_t command[3] = {'D', static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
            sendCommand(command, 3);
        }
        host::sleep(200);
    }
}

void PicController::sendResync()
{
    // Under the controller lock like every command, so that the "PIC" thread's commands never
    // split it (the channel port's pacing count has one writer at a time).
    LockHold hold(controllerLock_);
    const std::uint8_t zeros[4] = {0, 0, 0, 0};
    sendCommand(zeros, 4);
}

bool PicController::runQuery(const std::uint8_t* command, std::uint32_t commandLength, std::uint8_t* reply,
                             std::uint32_t replyLength)
{
    LockHold hold(controllerLock_);
    SerialPort* in = input_.load(std::memory_order_acquire);
    SerialPort* out = output_.load(std::memory_order_acquire);
    if (!in || !out) return false;
    const std::uint32_t savedTimeout = in->readTimeout();
    bool success = false;
    for (int attempt = 0; attempt < 3 && !success; ++attempt) {
        // Each attempt waits 100 ms and discards stale received bytes before writing. A failed
        // write, a short reply or a failed decode, such as a bad record checksum, moves on to the
        // next of three attempts.
        host::sleep(100);
        in->flush();
        std::uint32_t written = 0;
        if (!out->write(command, commandLength, written) || written < commandLength) continue;
        const host::Tick sent = host::tick();
        std::uint32_t got = 0;
        for (;;) {
            const std::uint32_t age = host::ageMs(host::tick(), sent);
            // This check comes before the time-out is set, so kReplyWindowMs - age is at least 1.
            // Example: 400 ms after the write, with 10 of 24 bytes in, the next read waits up to
            // 1100 ms for the other 14.
            if (got >= replyLength || age >= kReplyWindowMs) break;
            in->setReadTimeout(kReplyWindowMs - age);
            std::uint32_t n = 0;
            if (!in->read(reply + got, replyLength - got, n)) break;
            got += n;
        }
        in->setReadTimeout(savedTimeout);
        if (got < replyLength) continue;
        success = decodeReply(command[0], reply, replyLength);
    }
    return success;
}

bool PicController::queryVersion()
{
    const std::uint8_t command[1] = {'V'};
    std::uint8_t reply[6];
    return runQuery(command, 1, reply, 6);
}

bool PicController::queryRecord()
{
    const std::uint8_t command[1] = {'R'};
    std::uint8_t reply[24];
    return runQuery(command, 1, reply, 24);
}

bool PicController::sendUartSetup()
{
    std::uint8_t command[5] = {0x55};
    // Each call sends the rate codes of all four UARTs.
    for (int i = 0; i < 4; ++i) command[1 + i] = uartRateCode(uartRates_[i].load(std::memory_order_relaxed));
    std::uint8_t reply[4];
    return runQuery(command, 5, reply, 4);
}

bool PicController::decodeReply(std::uint8_t command, const std::uint8_t* reply, std::size_t length)
{
    switch (command) {
    case 'V': return length == 6 && decodeVersion(reply);
    case 'R': return length == 24 && decodeRecord(reply);
    case 0x55: return length == 4 && decodeUart(reply);
    default: return false;
    }
}

bool PicController::decodeVersion(const std::uint8_t* r)
{
    std::lock_guard lock(dataMutex_);
    versionMajor_ = static_cast<std::uint8_t>(bcd(r[0]));
    versionMinor_ = static_cast<std::uint8_t>(bcd(r[1]));
    programMonth_ = bcd(r[2]);
    programDay_ = bcd(r[3]);
    // The year comes from two BCD bytes: 0x12 and 0x34 give 12 * 100 + 34 = 1234.
    programYear_ = bcd(r[4]) * 100 + bcd(r[5]);
    versionValid_ = true;
    return true;
}

bool PicController::decodeRecord(const std::uint8_t* r)
{
    // The first 22 bytes are summed as 11 big-endian words, and the low 16 bits must equal the
    // word in bytes 22 and 23. On a mismatch nothing is stored and runQuery tries again.
    std::uint32_t sum = 0;
    for (int i = 0; i < 11; ++i) sum += word(r + 2 * i);
    if ((sum & 0xFFFF) != word(r + 22)) return false;
    std::lock_guard lock(dataMutex_);
    fiveVoltRaw_ = word(r);
    // Raw counts are scaled to units: a raw 5000 here gives 5.0.
    fiveVolt_ = static_cast<float>(fiveVoltRaw_) * 0.001f;
    analogScaleRaw_ = word(r + 2);
    analogScale_ = static_cast<float>(analogScaleRaw_) * 1e-6f;
    locZero_ = word(r + 4);
    locScaleRaw_ = word(r + 6);
    locScale_ = static_cast<float>(locScaleRaw_) * 1e-7f;
    glsZero_ = word(r + 8);
    glsScaleRaw_ = word(r + 10);
    glsScale_ = static_cast<float>(glsScaleRaw_) * 1e-7f;
    powerScaleRaw_ = word(r + 12);
    powerScale_ = static_cast<float>(powerScaleRaw_) * 1e-6f;
    serialRaw_ = word(r + 14);
    // With the top bit set, the serial number is the low 15 bits in binary, so 0x8123 gives 291.
    // Without it, bytes 14 and 15 are read as BCD, so 0x12, 0x34 give 1234.
    if (serialRaw_ & 0x8000) {
        serialDecoded_ = serialRaw_ & 0x7FFF;
    } else {
        serialDecoded_ = static_cast<std::uint16_t>(bcd(r[14]) * 100 + bcd(r[15]));
    }
    calMonth_ = bcd(r[16]);
    calDay_ = bcd(r[17]);
    calYear_ = bcd(r[18]) * 100 + bcd(r[19]);
    bootMajor_ = r[20] & 0x0F;
    bootMinor_ = static_cast<std::uint8_t>(bcd(r[21]));
    recordValid_ = true;
    return true;
}

bool PicController::decodeUart(const std::uint8_t* r)
{
    std::lock_guard lock(dataMutex_);
    for (int i = 0; i < 4; ++i) uartBytes_[i] = r[i];
    // A zero value still stores the bytes and sets uartValid_, but it reports failure, so runQuery
    // tries again.
    uartVersion_ = (std::uint32_t{r[0]} << 24) | (std::uint32_t{r[1]} << 16) | (std::uint32_t{r[2]} << 8) | r[3];
    uartValid_ = true;
    return uartVersion_ != 0;
}

bool PicController::setChannelBaud(int uart, std::uint32_t rate)
{
    if (uart < 0 || uart > 3) return false;
    // The rate is kept even when the send fails, and any later sendUartSetup sends it.
    uartRates_[uart].store(rate, std::memory_order_relaxed);
    return sendUartSetup();
}

std::uint32_t PicController::uartRate(int uart) const
{
    return uart >= 0 && uart <= 3 ? uartRates_[uart].load(std::memory_order_relaxed) : 0;
}

bool PicController::sendLoadCommand()
{
    // Each of the three sends is followed by 1 s with the lock free, so the call takes about 3 s;
    // the result is that of the last send only.
    if (!output_.load(std::memory_order_acquire)) return false;
    const std::uint8_t load[4] = {'l', 'o', 'a', 'd'};
    bool ok = false;
    for (int i = 0; i < 3; ++i) {
        {
            LockHold hold(controllerLock_);
            ok = sendCommand(load, 4);
        }
        host::sleep(1000);
    }
    return ok;
}

void PicController::startOutputPulse(int line)
{
    if (line < 1 || line > 3) return;
    LockHold hold(gPicDiscreteBlock.mutex);
    // State 1 starts the pulse sequence at the "PIC" thread's next turn.
    gPicDiscreteBlock.pulseState[line - 1].store(1, std::memory_order_relaxed);
}

void PicController::initOutputPulse(int line)
{
    if (line < 1 || line > 3) return;
    LockHold hold(gPicDiscreteBlock.mutex);
    gPicDiscreteBlock.pulseLevel[line - 1].store(1, std::memory_order_relaxed);
    // State 4 makes the next turn drive the line to the idle level (level ^ 1 = 0) and then go
    // idle, with no pulse.
    gPicDiscreteBlock.pulseState[line - 1].store(4, std::memory_order_relaxed);
}

bool PicController::getVersion(std::uint8_t& major, std::uint8_t& minor)
{
    std::lock_guard lock(dataMutex_);
    if (!versionValid_) return false;
    major = versionMajor_;
    minor = versionMinor_;
    return true;
}

bool PicController::formatDate(std::wstring& text)
{
    std::lock_guard lock(dataMutex_);
    if (!versionValid_) return false;
    text = host::format(L"%u-%02u-%02u", programYear_, programMonth_, programDay_);
    return true;
}

// Expands to a getter that returns a record field's scaled and raw values under dataMutex_, and
// fails while no record has decoded.
#define RZ_RECORD_GETTER(name, scaledField, rawField)                  \
    bool PicController::name(float& scaled, std::uint16_t& raw)        \
    {                                                                  \
        std::lock_guard lock(dataMutex_);                              \
        if (!recordValid_) return false;                               \
        scaled = scaledField;                                          \
        raw = rawField;                                                \
        return true;                                                   \
    }
RZ_RECORD_GETTER(getFiveVoltReference, fiveVolt_, fiveVoltRaw_)
RZ_RECORD_GETTER(getAnalogScaleFactor, analogScale_, analogScaleRaw_)
RZ_RECORD_GETTER(getLocScaleFactor, locScale_, locScaleRaw_)
RZ_RECORD_GETTER(getGlsScaleFactor, glsScale_, glsScaleRaw_)
RZ_RECORD_GETTER(getPowerMonitorScaleFactor, powerScale_, powerScaleRaw_)
#undef RZ_RECORD_GETTER

bool PicController::getLocZero(std::uint16_t& raw)
{
    std::lock_guard lock(dataMutex_);
    if (!recordValid_) return false;
    raw = locZero_;
    return true;
}

bool PicController::getGlsZero(std::uint16_t& raw)
{
    std::lock_guard lock(dataMutex_);
    if (!recordValid_) return false;
    raw = glsZero_;
    return true;
}

bool PicController::getSerialNumber(std::uint16_t& decoded, std::uint16_t& raw)
{
    std::lock_guard lock(dataMutex_);
    if (!recordValid_) return false;
    decoded = serialDecoded_;
    raw = serialRaw_;
    return true;
}

bool PicController::formatCalibrationDate(std::wstring& text)
{
    std::lock_guard lock(dataMutex_);
    if (!recordValid_) return false;
    text = host::format(L"%u-%02u-%02u", calYear_, calMonth_, calDay_);
    return true;
}

bool PicController::getBootLoaderVersion(std::uint8_t& major, std::uint8_t& minor)
{
    std::lock_guard lock(dataMutex_);
    if (!recordValid_) return false;
    major = bootMajor_;
    minor = bootMinor_;
    return true;
}

bool PicController::getUartVersion(std::uint32_t& value, std::uint8_t bytes[4])
{
    std::lock_guard lock(dataMutex_);
    // attachReader does not clear uartValid_, and a zero reply also sets it, so this can succeed
    // with value 0.
    if (!uartValid_) return false;
    value = uartVersion_;
    for (int i = 0; i < 4; ++i) bytes[i] = uartBytes_[i];
    return true;
}

void PicController::refreshOutputs()
{
    PicDiscreteBlock& b = gPicDiscreteBlock;
    {
        LockHold hold(b.mutex);
        // With no alarm source the state counts as 0. State 0 clears Warning, 1 sets it, 2 toggles
        // it each turn so that it blinks with a 1 s period, and any other value leaves it as it
        // is.
        const int alarm = gPicThreadSources.alarmOverallState ? gPicThreadSources.alarmOverallState() : 0;
        if (alarm == 0) b.Warning.store(0, std::memory_order_relaxed);
        else if (alarm == 1) b.Warning.store(1, std::memory_order_relaxed);
        else if (alarm == 2) b.Warning.store(b.Warning.load(std::memory_order_relaxed) ? 0 : 1, std::memory_order_relaxed);

        const bool roll = gPicThreadSources.rollServoEngaged && gPicThreadSources.rollServoEngaged();
        const bool pitch = gPicThreadSources.pitchServoEngaged && gPicThreadSources.pitchServoEngaged();
        std::atomic<std::uint32_t>* lines[3] = {&b.User1, &b.User2, &b.User3};
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t function = gDiscreteOutputFunction[i].load(std::memory_order_relaxed);
            if (function >= 1 && function <= 3) {
                // Functions 1 to 3 tie the line to servo engagement (1 either servo, 2 roll, 3
                // pitch) and bypass the pulse machine. Example: with active mode 0 and function 2,
                // an engaged roll servo gives 0 and a released one gives 1.
                const bool active = function == 1 ? (roll || pitch) : function == 2 ? roll : pitch;
                const std::uint32_t activeLevel = gDoActiveMode[i].load(std::memory_order_relaxed) & 1u;
                lines[i]->store(active ? activeLevel : activeLevel ^ 1u, std::memory_order_relaxed);
                continue;
            }
            // The pulse machine: idle level, 1 s; pulse level, 500 ms; idle level again.
            const std::uint32_t level = b.pulseLevel[i].load(std::memory_order_relaxed) & 1u;
            // Each state lasts one turn: 1 and 2 hold the idle level (level ^ 1), 3 the pulse
            // level, and 4 returns the line to idle and ends at 0. State 0 and unknown values
            // leave the line alone.
            switch (b.pulseState[i].load(std::memory_order_relaxed)) {
            case 1: lines[i]->store(level ^ 1u, std::memory_order_relaxed); b.pulseState[i].store(2); break;
            case 2: b.pulseState[i].store(3); break;
            case 3: lines[i]->store(level, std::memory_order_relaxed); b.pulseState[i].store(4); break;
            case 4: lines[i]->store(level ^ 1u, std::memory_order_relaxed); b.pulseState[i].store(0); break;
            default: break;
            }
        }
        // Sent while the block mutex is still held, so the bytes match the states just computed.
        // The block mutex is taken before the controller lock, the same order runOutputTest uses.
        sendDiscreteOutputs();
    }

    bool holding = false;
    std::uint8_t level = 0;
    // When the dimmer source returns true it owns the level, and only a holding reading changes
    // it. The relayed level is asked for only when the dimmer returns false or is absent.
    const bool dimmerFlag = gPicThreadSources.analogDimmer && gPicThreadSources.analogDimmer(holding, level);
    if (dimmerFlag) {
        if (holding) {
            gBacklightLevel.store(level, std::memory_order_relaxed);
            setBrightness(level);
        }
    } else if (gPicThreadSources.relayedBacklight && gPicThreadSources.relayedBacklight(level)) {
        gBacklightLevel.store(level, std::memory_order_relaxed);
        setBrightness(level);
    }
}

void PicController::threadMain()
{
    WatchdogClient client("PIC", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    runGuardedRegion(kPicRegionFirst, kPicRegionLast, [&] { threadLoop(client); });
}

void PicController::threadLoop(WatchdogClient& client)
{
    host::Tick turnStart = host::tick();
    bool first = true;
    while (running_.load(std::memory_order_acquire)) {
        client.kick(15000, 0);
        // Pauses are measured from the start of the previous turn: a refresh that took 120 ms
        // leaves 380 ms to wait, one over 500 ms leaves none, and the first turn runs at once.
        const std::uint32_t since = host::ageMs(host::tick(), turnStart);
        // The pause between turns ends at once when the thread is told to stop.
        if (!first && since < 500) stop_.wait(500 - since);
        first = false;
        turnStart = host::tick();
        // Checked again because stop_ may have cut the pause short for a detach.
        if (!running_.load(std::memory_order_acquire)) break;
        refreshOutputs();
    }
}

void createPicController()
{
    if (!gPicController.load(std::memory_order_acquire))
        gPicController.store(new PicController(), std::memory_order_release);
}

void destroyPicController()
{
    // The destructor detaches both ports and joins the thread. With nothing published this deletes
    // null, which does nothing.
    delete gPicController.exchange(nullptr, std::memory_order_acq_rel);
}

void sendBacklightLevel()
{
    if (PicController* pic = gPicController.load(std::memory_order_acquire)) pic->refreshBrightness();
}
