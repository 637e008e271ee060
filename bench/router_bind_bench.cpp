// The worst case of bindSerialDrivers on the UI thread with a silent co-processor: the first
// binding attaches the co-processor's command channel (version, record and UART set-up queries,
// each up to three tries of a 100 ms write wait and a 1500 ms reply wait) and starts the user
// channels 1..4 (each start programs the channel's UART rate with one more query). Timed on the
// layer's manual clock, which a second thread moves on in 10 ms steps; the figure is that clock's
// time, reported as the iteration time ("manual_ms" too).
#include "base/test_hooks.h"
#include "io/internal_serial_port.h"
#include "io/pic_controller.h"
#include "io/serial_device_drivers.h"
#include "io/serial_mux.h"
#include "io/serial_ports.h"
#include "settings/port_settings.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/thread.h"
#include "host/time.h"

#include "bench/support/bounded_wait.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// The link and the command channel through the unit's drivers; every other code a reader or a
// writer that only starts its side of the port, as each device driver does when it attaches.
class StartingDrivers : public SerialDeviceDrivers {
public:
    explicit StartingDrivers(SerialDeviceDrivers& unit) : unit_(unit) {}
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        if (code == 7 || code == 9) return unit_.attachInput(code, port);
        if (port) port->startInput();
    }
    void detachInput(SerialDeviceCode code) override { unit_.detachInput(code); }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        if (code == 7 || code == 9) return unit_.attachOutput(code, port);
        if (port) port->startOutput();
    }
    void detachOutput(SerialDeviceCode code) override { unit_.detachOutput(code); }
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }

private:
    SerialDeviceDrivers& unit_;
};

void BM_FirstBindingWithSilentCoprocessor(benchmark::State& state)
{
    host::HostOptions o = host::options();
    o.com[0] = "none";
    o.com[1] = "virtual";  // nobody answers at the far end
    o.com[2] = "none";
    host::setOptions(o);
    auto farEnd = host::serialFarEnd(L"COM2:");
    // The co-processor takes every byte off the line and never answers.
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        std::uint8_t sink[256];
        while (draining) farEnd->read(sink, 20);
    });
    // 0: no user channel on; 4: the four user channels read; 8: they read and write.
    const int users = static_cast<int>(state.range(0));
    for (auto _ : state) {
        host::ManualClock clock(1000);
        createSerialPorts();
        createPicController();
        StartingDrivers drivers(serialDeviceDrivers());
        SerialDeviceDrivers* previous = setSerialDeviceDrivers(&drivers);
        for (int i = 0; i < kPortCount; ++i) {
            gActiveInputCode[i] = 0;
            gActiveOutputCode[i] = 0;
            gAppliedPortBaud[i] = 0;
        }
        // Four different devices (one device on two ports would run on the lower one only).
        const int inputs[4] = {2, 3, 15, 23};
        const int outputs[4] = {5, 12, 14, 16};
        for (int k = 0; k < 4; ++k) {
            gPortInputSetting[4 + k] = k < users ? inputs[k] : 0;
            gPortOutputSetting[4 + k] = users > 4 ? outputs[k] : 0;
        }
        gPortInputSetting[3] = 0;  // no key panel thread here
        gPortInputSetting[8] = 0;
        gPortInputSetting[10] = 0;
        initSerialBindings();

        // The binding and then the clean-up run on a thread of their own while this one moves
        // the clock on (the threads they stop wait on it too).
        std::atomic<bool> done{false};
        std::atomic<std::uint32_t> elapsed{0};
        const host::Tick start = host::tick();
        std::thread ui([&] {
            bindSerialDrivers();
            elapsed = host::ageMs(host::tick(), start);
            detachAllActiveCodes();
            destroyPicController();
            destroySerialPorts();
            done = true;
        });
        const auto giveUp = std::chrono::steady_clock::now() + bench::kStallBound;
        while (!done) {
            if (std::chrono::steady_clock::now() > giveUp)
                bench::stuck("the binding with " + std::to_string(users) + " user channels had not ended after " +
                             std::to_string(host::ageMs(host::tick(), start)) + " ms on the manual clock");
            clock.advance(10);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ui.join();
        setSerialDeviceDrivers(previous);
        state.SetIterationTime(elapsed.load() / 1000.0);
        state.counters["manual_ms"] = static_cast<double>(elapsed.load());
    }
    draining = false;
    drain.join();
}
BENCHMARK(BM_FirstBindingWithSilentCoprocessor)->Arg(0)->Arg(4)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
