/*
 * Builds the unit's serial port table (three internal ports, the multiplexer's eight channels at
 * indexes 3..10 and the ARINC module at 11) and binds device drivers to it from the port settings.
 * bindAll, run on the UI thread through bindSerialDrivers, recomputes the effective configuration,
 * which moves a usable module port's settings to index 11. It then detaches changed codes,
 * attaches link codes, and attaches device codes in port order, skipping clashes with lower ports.
 * The active codes and applied rates let unchanged ports stay bound. The loopback test hands its
 * detach and rebind to the UI thread through a phase guarded by loopbackMutex.
 */
#include "io/serial_ports.h"


#include "base/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "io/air_data_output_drivers.h"
#include "io/arinc.h"
#include "io/internal_serial_port.h"
#include "io/mux_channel_port.h"
#include "io/serial_device_drivers.h"
#include "io/serial_mux.h"
#include "settings/port_settings.h"

#include <condition_variable>
#include <mutex>

// Only entries 0..2 are owned here and deleted in destroySerialPorts; 3..10 belong to gSerialMux
// and 11 to the ARINC module.
std::atomic<SerialPort*> gSerialPorts[kPortCount] = {};
EffectivePortConfig gEffectivePortConfig = {};
std::atomic<const wchar_t*> gPortLabels[kPortCount] = {};
std::atomic<int> gPortNumbers[kPortCount] = {};
std::atomic<std::uint32_t> gActiveInputCode[kPortCount] = {};
std::atomic<std::uint32_t> gActiveOutputCode[kPortCount] = {};
// The rate last applied per port; a binding is kept only when both the active code and this rate
// match the new configuration.
std::atomic<std::uint32_t> gAppliedPortBaud[kPortCount] = {};
std::atomic<int> gSerialRebindRequest{0};
std::atomic<int> gDemoModeAtLastBind{0};
// 12 is beyond every index this file fills with a port, so in the device pass it matches none.
std::atomic<int> gDemoLinkPort{12};
// Rebuilt at the end of each bindAll; -1 marks a path with no port.
std::atomic<int> gRadioDataPaths[4] = {-1, -1, -1, -1};

namespace {

constexpr const wchar_t* kFixedLabels[kPortCount] = {
    L"Serial Port 1", L"PIC",           L"Serial Port 2", L"Panel",         L"Serial Port 3",      L"Serial Port 4",
    L"Serial Port 5", L"Serial Port 6", L"Analog Inputs", L"PIC Command",   L"PIC Boot",           L"ARINC Serial Port"};
// 0 marks a port without a user-visible number; serialPortFaultMessages then names it by label or
// channel alone.
constexpr int kFixedNumbers[kPortCount] = {1, 0, 2, 0, 3, 4, 5, 6, 0, 0, 0, 1};

// The codes that always get the port itself, also in demo playback.
bool isOwnPortInput(std::uint32_t code) { return code == 4 || code == 7 || code == 9 || code == 10; }
bool isLinkCode(std::uint32_t code) { return code == 7 || code == 9; }

SerialPort* port(int i) { return gSerialPorts[i].load(std::memory_order_acquire); }

void setPortBaud(int i, std::uint32_t rate)
{
    if (SerialPort* p = port(i)) p->setBaud(rate);
}

// The loopback test's hand-over with the UI thread.
enum class LoopbackPhase {
    idle,
    detachRequested,  // the test waits for the UI thread's detach step
    testing,          // the test exchanges bytes; the UI thread leaves the ports alone
    rebindRequested,  // the test waits for the UI thread's final binding
};
std::mutex loopbackMutex;
std::condition_variable loopbackDone;
LoopbackPhase loopbackPhase = LoopbackPhase::idle;
// Set by destroySerialPorts; a waiting test sees it and gives up instead of waiting forever.
bool routerClosed = false;
// The thread that binds (the UI thread): the test runs its steps inline when called there.
std::atomic<host::ThreadId> routerThread{0};

// Step 1 and 2 of the loopback test, on the UI thread: every driver off, then only the
// co-processor link, its command channel and the ARINC module bound.
void prepareLoopbackTest()
{
    // Uses gEffectivePortConfig as the last bindAll left it, without recomputing. After detaching
    // all codes, only codes 7, 9 and 20 are attached straight to their ports (20 being what
    // computeEffectivePortConfig gives the module's port). Rates are set and recorded only where 7
    // or 20 appears, so the final bindAll keeps those bindings.
    detachAllActiveCodes();
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    for (int i = 0; i < kPortCount; ++i) {
        const std::uint32_t in = gEffectivePortConfig.input[i].load(kRelaxed);
        const std::uint32_t out = gEffectivePortConfig.output[i].load(kRelaxed);
        const std::uint32_t rate = gEffectivePortConfig.baud[i].load(kRelaxed);
        const bool link = in == 7 || in == 20 || out == 7 || out == 20;
        if (link) setPortBaud(i, rate);
        if (in == 7 || in == 9 || in == 20) {
            drivers.attachInput(in, port(i));
            gActiveInputCode[i].store(in, kRelaxed);
        }
        if (out == 7 || out == 9 || out == 20) {
            drivers.attachOutput(out, port(i));
            gActiveOutputCode[i].store(out, kRelaxed);
        }
        if (link) gAppliedPortBaud[i].store(rate, kRelaxed);
    }
}

void bindAll();

}  // namespace

const wchar_t* fixedPortLabel(int port) { return port >= 0 && port < kPortCount ? kFixedLabels[port] : nullptr; }
int fixedPortNumber(int port) { return port >= 0 && port < kPortCount ? kFixedNumbers[port] : 0; }

// Code 0 means no device and never clashes; equal codes clash, and so do the listed pairs in
// either order, so (11, 3) clashes as (3, 11) does.
bool deviceCodesConflict(SerialDeviceCode a, SerialDeviceCode b)
{
    if (a == 0 || b == 0) return false;
    if (a == b) return true;
    auto pair = [a, b](SerialDeviceCode x, SerialDeviceCode y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(3, 11) || pair(24, 26) || pair(12, 13) || pair(5, 27);
}

// Setting 0 or below gives -1 (no module); settings 1 and 2 both give port 0, and setting 4 gives
// port 2.
int getArincModulePortIndex()
{
    const int setting = gArincModulePort.load(kRelaxed);
    if (setting >= 2) return setting - 2;
    return setting == 1 ? 0 : -1;
}

namespace {
// The port that may carry the module: not the co-processor link, the key panel or the
// co-processor's own channels (nor the module's auxiliary port itself).
int usableArincPort()
{
    // Only ports 0, 2 and 4..8 pass; any other result, including -1, means no relocation.
    const int p = getArincModulePortIndex();
    if (p < 0 || p > 10 || p == 1 || p == 3 || p == 9 || p == 10) return -1;
    return p;
}
}  // namespace

// The module's port maps to 11, where its displaced settings live; every other index, including
// -1, maps to itself.
int mapArincPortIndex(int port) { return port >= 0 && port == usableArincPort() ? 11 : port; }

void computeEffectivePortConfig(EffectivePortConfig& config)
{
    for (int i = 0; i < kPortCount; ++i) {
        config.baud[i].store(static_cast<std::uint32_t>(gPortBaudSetting[i].load(kRelaxed)), kRelaxed);
        config.input[i].store(static_cast<std::uint32_t>(gPortInputSetting[i].load(kRelaxed)), kRelaxed);
        config.output[i].store(static_cast<std::uint32_t>(gPortOutputSetting[i].load(kRelaxed)), kRelaxed);
    }
    // With the module on port p, p's rate and codes move to 11 and p gets 115200 baud with code 20
    // both ways; for example setting 4 gives p = 2, so port 2's user settings appear at index 11.
    const int p = usableArincPort();
    if (p < 0) return;
    config.baud[11].store(config.baud[p].load(kRelaxed), kRelaxed);
    config.input[11].store(config.input[p].load(kRelaxed), kRelaxed);
    config.output[11].store(config.output[p].load(kRelaxed), kRelaxed);
    config.baud[p].store(115200, kRelaxed);
    config.input[p].store(20, kRelaxed);
    config.output[p].store(20, kRelaxed);
}

void computeEffectivePortLabels()
{
    for (int i = 0; i < kPortCount; ++i) {
        gPortLabels[i].store(kFixedLabels[i], kRelaxed);
        gPortNumbers[i].store(kFixedNumbers[i], kRelaxed);
    }
    // Same move for the display: index 11 shows p's label and number, and p shows "ARINC Module"
    // with number 0.
    const int p = usableArincPort();
    if (p < 0) return;
    gPortLabels[11].store(kFixedLabels[p], kRelaxed);
    gPortNumbers[11].store(kFixedNumbers[p], kRelaxed);
    gPortLabels[p].store(L"ARINC Module", kRelaxed);
    gPortNumbers[p].store(0, kRelaxed);
}

void createSerialPorts()
{
    {
        // Resetting the loopback state lets a test run again after an earlier destroySerialPorts
        // closed the router.
        std::lock_guard lock(loopbackMutex);
        routerClosed = false;
        loopbackPhase = LoopbackPhase::idle;
    }
    gSerialMux = new SerialMux(8);
    gSerialPorts[0].store(new InternalSerialPort(L"COM1:"));
    gSerialPorts[1].store(new InternalSerialPort(L"COM2:"));
    gSerialPorts[2].store(new InternalSerialPort(L"COM3:"));
    // Channel c lands at index 3 + c, so port 3 is the multiplexer's channel 0.
    for (std::uint32_t c = 0; c < 8; ++c) gSerialPorts[3 + c].store(gSerialMux->channelPort(c));
    // Port 11 is the ARINC module's auxiliary port (the module object, created before the ports).
    gSerialPorts[11].store(gArinc.load(std::memory_order_acquire), std::memory_order_release);
    computeEffectivePortLabels();
}

void destroySerialPorts()
{
    {
        std::lock_guard lock(loopbackMutex);
        // Waiters are woken after routerClosed is set, before teardown, so a loopback test blocked
        // in waitPast returns.
        routerClosed = true;
    }
    loopbackDone.notify_all();
    // The channel entries are cleared before the multiplexer is deleted, so later lookups find
    // null rather than a deleted channel port.
    for (int i = 3; i <= 10; ++i) gSerialPorts[i].store(nullptr);
    delete gSerialMux;
    gSerialMux = nullptr;
    for (int i = 0; i <= 2; ++i) delete gSerialPorts[i].exchange(nullptr);
    gSerialPorts[11].store(nullptr);
}

void detachAllActiveCodes()
{
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    for (int i = 0; i < kPortCount; ++i) {
        // exchange(0) reads and clears in one step, so each bound code is detached once and a
        // second call does nothing.
        if (const std::uint32_t in = gActiveInputCode[i].exchange(0, kRelaxed)) drivers.detachInput(in);
        if (const std::uint32_t out = gActiveOutputCode[i].exchange(0, kRelaxed)) drivers.detachOutput(out);
    }
}

void initSerialBindings()
{
    // An early, partial binding from the raw settings, not the effective configuration: only code
    // 7 both ways and input 10 are attached, and rates are set only for code 7 ports.
    routerThread.store(host::currentThreadId(), kRelaxed);
    detachAllActiveCodes();
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    for (int i = 0; i < kPortCount; ++i) {
        const auto in = static_cast<std::uint32_t>(gPortInputSetting[i].load(kRelaxed));
        const auto out = static_cast<std::uint32_t>(gPortOutputSetting[i].load(kRelaxed));
        const auto rate = static_cast<std::uint32_t>(gPortBaudSetting[i].load(kRelaxed));
        if (in == 7 || out == 7) setPortBaud(i, rate);
        const bool kept = gAppliedPortBaud[i].load(kRelaxed) == rate;
        if ((in == 7 || in == 10) && !(gActiveInputCode[i].load(kRelaxed) == in && kept)) {
            drivers.attachInput(in, port(i));
            gActiveInputCode[i].store(in, kRelaxed);
        }
        if (out == 7 && !(gActiveOutputCode[i].load(kRelaxed) == out && kept)) {
            drivers.attachOutput(out, port(i));
            gActiveOutputCode[i].store(out, kRelaxed);
        }
        // The boot channel's rate counts as applied too: the first full binding keeps the
        // programmer where it is instead of detaching it and listening a second time.
        if (in == 7 || out == 7 || in == 10) gAppliedPortBaud[i].store(rate, kRelaxed);
    }
}

void bindSerialDrivers()
{
    // Recording the caller lets runSerialLoopbackTest tell whether it runs on this thread.
    routerThread.store(host::currentThreadId(), kRelaxed);
    {
        std::unique_lock lock(loopbackMutex);
        // A requested detach runs the test's preparation and moves to testing; while testing
        // nothing is bound; a requested rebind runs bindAll and returns to idle. The lock is
        // dropped around the binding work and waiters are woken after each phase change.
        switch (loopbackPhase) {
        case LoopbackPhase::detachRequested:
            gSerialRebindRequest.store(0, kRelaxed);
            lock.unlock();
            prepareLoopbackTest();
            lock.lock();
            loopbackPhase = LoopbackPhase::testing;
            loopbackDone.notify_all();
            return;
        case LoopbackPhase::testing:
            // The test holds the user ports; its end rebinds everything.
            gSerialRebindRequest.store(0, kRelaxed);
            return;
        case LoopbackPhase::rebindRequested:
            lock.unlock();
            bindAll();
            lock.lock();
            loopbackPhase = LoopbackPhase::idle;
            loopbackDone.notify_all();
            return;
        case LoopbackPhase::idle: break;
        }
    }
    bindAll();
}

namespace {

void bindAll()
{
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    EffectivePortConfig& config = gEffectivePortConfig;

    // 1-2.
    const int demo = gDemoMode.load(kRelaxed) != 0 ? 1 : 0;
    const int demoBefore = gDemoModeAtLastBind.load(kRelaxed) != 0 ? 1 : 0;
    gSerialRebindRequest.store(0, kRelaxed);
    int radio[4] = {-1, -1, -1, -1};
    computeEffectivePortConfig(config);
    computeEffectivePortLabels();
    if (!(demo && demoBefore)) gDemoLinkPort.store(12, kRelaxed);
    const bool demoSame = demo == demoBefore;
    const bool linkStays = gDemoRemote.load(kRelaxed) != 0 || gSendDemoData.load(kRelaxed) != 0;

    // 3. Detach pass.
    for (int i = 0; i < kPortCount; ++i) {
        const std::uint32_t rate = config.baud[i].load(kRelaxed);
        const bool rateSame = gAppliedPortBaud[i].load(kRelaxed) == rate;
        const std::uint32_t in = gActiveInputCode[i].load(kRelaxed);
        // A code is detached when its configured code changed, its rate changed or demo mode
        // switched. Input 22 in demo mode is special: on entering demo its port is recorded in
        // gDemoLinkPort, and it stays attached while linkStays.
        if (in != 0 && !(in == config.input[i].load(kRelaxed) && rateSame && demoSame)) {
            if (in == 22 && demo) {
                if (!demoBefore) gDemoLinkPort.store(i, kRelaxed);
                if (!linkStays) drivers.detachInput(in);
            } else {
                drivers.detachInput(in);
            }
        }
        const std::uint32_t out = gActiveOutputCode[i].load(kRelaxed);
        if (out != 0 && !(out == config.output[i].load(kRelaxed) && rateSame && demoSame)) {
            // Output 22 also stays attached in demo mode while linkStays holds.
            if (!(out == 22 && demo && linkStays)) drivers.detachOutput(out);
        }
    }

    // 4. Link pass: the multiplexer and the co-processor's command channel first.
    for (int i = 0; i < kPortCount; ++i) {
        const std::uint32_t rate = config.baud[i].load(kRelaxed);
        const std::uint32_t in = config.input[i].load(kRelaxed);
        const std::uint32_t out = config.output[i].load(kRelaxed);
        const bool link = isLinkCode(in) || isLinkCode(out);
        // Link ports get their rate on every bind, even with the code kept; the device pass then
        // finds these codes active at the applied rate and leaves them unless demo mode switched.
        if (link) setPortBaud(i, rate);
        const bool rateSame = gAppliedPortBaud[i].load(kRelaxed) == rate;
        if (isLinkCode(in) && !(gActiveInputCode[i].load(kRelaxed) == in && rateSame)) {
            drivers.attachInput(in, port(i));
            gActiveInputCode[i].store(in, kRelaxed);
        }
        if (isLinkCode(out) && !(gActiveOutputCode[i].load(kRelaxed) == out && rateSame)) {
            drivers.attachOutput(out, port(i));
            gActiveOutputCode[i].store(out, kRelaxed);
        }
        if (link) gAppliedPortBaud[i].store(rate, kRelaxed);
    }

    // 5. Device pass, in port order.
    const int demoLinkPort = gDemoLinkPort.load(kRelaxed);
    for (int i = 0; i < kPortCount; ++i) {
        const std::uint32_t rate = config.baud[i].load(kRelaxed);
        const std::uint32_t in = config.input[i].load(kRelaxed);
        const std::uint32_t out = config.output[i].load(kRelaxed);
        bool inClash = false;
        bool outClash = false;
        // Each port is checked against the configured codes of all lower ports, not their bound
        // ones: port 4 with input 13 after port 2 with input 12 clashes, so the device stays on
        // port 2.
        for (int k = 0; k < i; ++k) {
            inClash = inClash || deviceCodesConflict(config.input[k].load(kRelaxed), in);
            outClash = outClash || deviceCodesConflict(config.output[k].load(kRelaxed), out);
        }
        // A port with no codes gets no rate unless demo mode switched, and the recorded demo link
        // port never gets one.
        if (!(in == 0 && out == 0 && demoSame) && i != demoLinkPort) setPortBaud(i, rate);
        const bool rateSame = gAppliedPortBaud[i].load(kRelaxed) == rate;

        if (inClash) {
            // The device runs on the lower port; this side holds nothing, so a later change here
            // cannot detach the driver from where it runs.
            gActiveInputCode[i].store(0, kRelaxed);
        } else if (!(gActiveInputCode[i].load(kRelaxed) == in && rateSame && demoSame)) {
            if (in != 0) {
                // In demo mode only isOwnPortInput codes use the physical port; other inputs go to
                // the driver's replay port, and 22 and 43 get neither yet are still stored as
                // active.
                if (!demo || isOwnPortInput(in)) {
                    drivers.attachInput(in, port(i));
                } else if (in != 22 && in != 43) {
                    drivers.attachInput(in, drivers.replayPort(in));
                }
            }
            gActiveInputCode[i].store(in, kRelaxed);
        }

        if (outClash) {
            gActiveOutputCode[i].store(0, kRelaxed);
        } else if (!(gActiveOutputCode[i].load(kRelaxed) == out && rateSame && demoSame)) {
            // In demo mode only link codes attach; any other output, 0 included, only sets its
            // fuel/air format.
            if (out != 0 && (!demo || isLinkCode(out))) {
                drivers.attachOutput(out, port(i));
            } else if (demo) {
                setFuelAirFormatOfCode(out);
            }
            gActiveOutputCode[i].store(out, kRelaxed);
        }

        // Recorded for every port, bound or not, so the next bind compares against it.
        gAppliedPortBaud[i].store(rate, kRelaxed);

        if (in == 15) radio[0] = 15;
        if (out == 16) radio[1] = 16;
        if (in == 18) radio[2] = 18;
        if (out == 19) radio[3] = 19;
    }

    // 6.
    gDemoModeAtLastBind.store(demo, kRelaxed);
    // Each SL30 command path falls back to 22 when no port carries output 16 (or 19).
    if (gSendSl30Commands[0].load(kRelaxed) != 0 && radio[1] == -1) radio[1] = 22;
    if (gSendSl30Commands[1].load(kRelaxed) != 0 && radio[3] == -1) radio[3] = 22;
    for (int k = 0; k < 4; ++k) gRadioDataPaths[k].store(radio[k], kRelaxed);
}

// Byte values 0..255 through a looped port: one write and one read each; three failures end the
// port's test.
std::uint32_t loopPort(SerialPort& p)
{
    // The port stays at 19200 baud afterwards; the final bindAll sets the configured rates again.
    // A failed write, short read or wrong byte is one failure, and three end the run early, so the
    // result is the number of good bytes, 256 for a fully looped port.
    p.setBaud(19200);
    p.startInput();
    p.startOutput();
    p.flush();
    std::uint32_t good = 0;
    int failures = 0;
    for (int value = 0; value < 256 && failures < 3; ++value) {
        const auto sent = static_cast<std::uint8_t>(value);
        std::uint32_t written = 0;
        std::uint8_t back = 0;
        std::uint32_t count = 0;
        const bool ok = p.write(&sent, 1, written) && written == 1 && p.read(&back, 1, count) && count == 1 &&
                        back == sent;
        if (ok) {
            ++good;
        } else {
            ++failures;
        }
    }
    p.stopOutput();
    p.stopInput();
    return good;
}

// Waits until the UI thread has moved the test past `phase`; false when the router closed.
bool waitPast(std::unique_lock<std::mutex>& lock, LoopbackPhase phase)
{
    // The predicate guards against spurious wake-ups; the result is true only when the phase
    // moved, so a closed router yields false.
    loopbackDone.wait(lock, [phase] { return loopbackPhase != phase || routerClosed; });
    return loopbackPhase != phase;
}

}  // namespace

void runSerialLoopbackTest(std::uint32_t results[kPortCount])
{
    // Results start at 0, so every early return reports nothing passed.
    for (int i = 0; i < kPortCount; ++i) results[i] = 0;
    // The key panel's thread would wait for the UI thread while the UI thread joins it.
    if (host::currentThreadName() == "Panel") return;
    const bool onRouterThread = routerThread.load(kRelaxed) == host::currentThreadId();
    if (onRouterThread) {
        prepareLoopbackTest();
    } else {
        std::unique_lock lock(loopbackMutex);
        // Only one test at a time: a closed router or any phase other than idle returns at once.
        if (routerClosed || loopbackPhase != LoopbackPhase::idle) return;
        loopbackPhase = LoopbackPhase::detachRequested;
        gSerialRebindRequest.store(1, std::memory_order_release);
        if (!waitPast(lock, LoopbackPhase::detachRequested)) {
            // The router closed while waiting, so the phase is set back to idle.
            loopbackPhase = LoopbackPhase::idle;
            return;
        }
    }

    const int oldPriority = host::currentThreadPriority();
    host::setCurrentThreadPriority(host::kPriorityAboveNormal);
    const int arinc = usableArincPort();
    for (int i : kUserPortIndexes) {
        // The module's port carries the module, not a loop, and is left untested.
        if (i == arinc) continue;
        if (SerialPort* p = port(i)) results[i] = loopPort(*p);
    }
    // An old priority under 3 is restored as kPriorityNormal.
    host::setCurrentThreadPriority(oldPriority < 3 ? host::kPriorityNormal : oldPriority);

    // On the router thread the rebind runs inline; elsewhere the UI thread does it and this thread
    // waits.
    if (onRouterThread) {
        bindAll();
        return;
    }
    std::unique_lock lock(loopbackMutex);
    loopbackPhase = LoopbackPhase::rebindRequested;
    gSerialRebindRequest.store(1, std::memory_order_release);
    if (!waitPast(lock, LoopbackPhase::rebindRequested)) loopbackPhase = LoopbackPhase::idle;
}

std::vector<std::wstring> serialPortFaultMessages()
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < kPortCount; ++i) {
        SerialPort* p = port(i);
        if (!p) continue;
        // An input code bound with nothing received gives a message; port 10 never does. Labels
        // come from computeEffectivePortLabels, so the module's port reads "ARINC Module". Without
        // a label, a number below 1 gives the channel alone, e.g. port 3 as "Serial Channel 4".
        if (gActiveInputCode[i].load(kRelaxed) != 0 && i != 10 && p->receivedCount() == 0) {
            const wchar_t* label = gPortLabels[i].load(kRelaxed);
            const int number = gPortNumbers[i].load(kRelaxed);
            const auto channel = static_cast<unsigned>(i + 1);
            if (label && label[0]) {
                lines.push_back(host::format(L"%ls: No Communication", label));
            } else if (number < 1) {
                lines.push_back(host::format(L"Serial Channel %u: No Communication", channel));
            } else {
                lines.push_back(host::format(L"Serial Channel %u (Port %u): No Communication", channel,
                                             static_cast<unsigned>(number)));
            }
        }
        // Write errors are reported only for ports 0..2, and only when they are InternalSerialPort
        // objects.
        if (i <= 2) {
            if (auto* internal = dynamic_cast<InternalSerialPort*>(p)) {
                if (const std::uint32_t errors = internal->writeErrorCount())
                    lines.push_back(host::format(L"Write Errors on Channel %u: %u", static_cast<unsigned>(i + 1), errors));
            }
        }
    }
    return lines;
}
