// test-label: threads
// The engine data and the alarm manager across threads: the reader thread and a link thread
// accepting records while the frame copies them; device code 2 through the driver table against
// the simulated monitor (on the real clock through "COM1:", and on the manual clock on a virtual
// line: engine time into State.dat, silence, the watchdog, the freshness flag, detach); the poll
// against key-thread and link-thread requests; the link is called after the manager's mutex is
// released; the LEAN menu's keys against the update feeding the EGT graphs and the frame drawing
// them.
#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/engine_monitor_reader.h"
#include "engine/trend_graph.h"
#include "menus/soft_key_bar.h"

#include "app/paint_frame.h"
#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/serial_port.h"
#include "base/watchdog/watchdog.h"
#include "dulink/du_link.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "settings/engine_statistics.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/state_saver.h"

#include "sim/engine_monitor_sim.h"
#include "sim/sim_link_pair.h"

#include "sim/simulated_devices.h"

#include "host/options.h"
#include "host/time.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An input-only port: no output, nothing written, counters at 0, reads waiting up to 1000 ms.
class EngineThreadsInputPort : public SerialPort {
public:
    bool startOutput() override { return false; }
    bool stopOutput() override { return true; }
    bool write(const std::uint8_t*, std::uint32_t, std::uint32_t& written) override
    {
        written = 0;
        return false;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }
};

// A port that hands out the same good model-0 frame on every read (speed, CHTs and EGTs all 1234).
class EngineThreadsFramePort : public EngineThreadsInputPort {
public:
    EngineThreadsFramePort()
    {
        frame_.assign(73, 0);
        frame_[0] = 0xFE, frame_[1] = 0xFF, frame_[2] = 0xFE;
        for (int at = 3; at < 29; at += 2) frame_[static_cast<std::size_t>(at)] = 0x04, frame_[static_cast<std::size_t>(at) + 1] = 0xD2;
        std::uint8_t sum = 0;
        for (int i = 3; i < 72; ++i) sum = static_cast<std::uint8_t>(sum + frame_[static_cast<std::size_t>(i)]);
        frame_[72] = static_cast<std::uint8_t>(~sum);
    }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        reads.fetch_add(1);
        count = std::min<std::uint32_t>(maximum, static_cast<std::uint32_t>(frame_.size() - offset_));
        std::memcpy(buffer, frame_.data() + offset_, count);
        offset_ = (offset_ + count) % frame_.size();
        host::sleep(1);
        return true;
    }

    std::atomic<int> reads{0};

private:
    std::vector<std::uint8_t> frame_;
    std::size_t offset_ = 0;
};

TEST(EngineThreads, TheFrameAlwaysCopiesOneWholeRecord)
{
    gOkuModel.store(0);
    gOkuSoftwareVersion56.store(0);
    gOkuTemperatureUnits.store(0);
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    EngineMonitorReader reader;
    EngineThreadsFramePort port;
    reader.attachReader(&port);
    ASSERT_TRUE(reader.isAttached());

    std::atomic<bool> stop{false};
    std::thread link([&] {
        EngineData linked;
        linked.turbineN1 = 777;
        for (auto& c : linked.cht) c = 777;
        for (auto& e : linked.egt) e = 777;
        while (!stop.load()) {
            linked.receiveTick = host::tick();
            acceptEngineData(linked);
        }
    });
    int checked = 0;
    while (checked < 2000 || port.reads.load() < 200) {
        const EngineData d = gEngineData.snapshot();
        if (d.receiveTick == 0) continue;
        const std::int16_t v = d.turbineN1;
        EXPECT_TRUE(v == 1234 || v == 777 || v == 0) << v;
        for (std::int16_t c : d.cht) EXPECT_EQ(c, v == 0 ? c : v);
        ++checked;
    }
    stop.store(true);
    link.join();
    reader.detachReader();
    EXPECT_FALSE(reader.isAttached());
    EXPECT_EQ(gLocalEngineData.frameErrorCount, 0u);
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    gEngineDataSource.store(nullptr);
}

// Device code 2 through the router's driver table on "COM1:" with the simulated engine monitor:
// the current record follows the simulated engine, and detaching joins the reader.
TEST(EngineThreads, DeviceCodeTwoReadsTheSimulatedMonitor)
{
    const host::HostOptions saved = host::options();
    sim::registerSimulatedDevices();
    host::HostOptions o = saved;
    o.com[0] = "sim:engine-monitor";
    o.simStartSeconds = 300;  // climbing
    host::setOptions(o);
    gOkuModel.store(0);
    gOkuSoftwareVersion56.store(0);
    gOkuTemperatureUnits.store(0);
    gOkuFuelFlowUnits.store(0);
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    createEngineMonitorReader();
    {
        InternalSerialPort port(L"COM1:");
        const SerialDriverRow* row = findSerialDriverRow(2);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->attachInput, nullptr);
        row->attachInput(2, &port);
        ASSERT_TRUE(gEngineMonitorReader->isAttached());
        EXPECT_EQ(port.dataTimeoutMs.load(), 5000u);
        // The monitor sends its first frame at once.
        EngineData d;
        for (int waited = 0; waited < 30000 && d.runCount < 1; waited += 20) {
            host::sleep(20);
            d = gEngineData.snapshot();
        }
        EXPECT_GE(d.runCount, 1);
        EXPECT_GT(d.turbineN1, 2000) << "climb power";
        EXPECT_GT(d.egt[0], 1000);
        EXPECT_EQ(d.frameErrorCount, 0u);
        row->detachInput(2);
        EXPECT_FALSE(gEngineMonitorReader->isAttached());
    }
    destroyEngineMonitorReader();
    host::setOptions(saved);
    gLocalEngineData = EngineData{};
    gEngineData.publish(EngineData{});
    gEngineDataSource.store(nullptr);
}

// A virtual line to a simulator for the manual clock: reads wait in short real-time slices for
// bytes and time out after the port's read time-out on the layer clock, as the unit's ports do.
// It counts the reads started (before the read's start is taken).
class EngineThreadsLinePort : public EngineThreadsInputPort {
public:
    explicit EngineThreadsLinePort(std::unique_ptr<sim::SimLink> link) : link_(std::move(link)) {}
    bool startInput() override { return true; }
    bool stopInput() override { return ++inputStops, true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        readsStarted.fetch_add(1);
        const host::Tick start = host::tick();
        count = 0;
        for (;;) {
            if (maximum == 0) return true;
            count = static_cast<std::uint32_t>(link_->read({buffer, maximum}, 1));
            if (count > 0) return true;
            if (host::ageMs(host::tick(), start) >= readTimeout()) return true;
        }
    }

    std::atomic<int> readsStarted{0};
    std::atomic<int> inputStops{0};

private:
    std::unique_ptr<sim::SimLink> link_;
};

// Polls pred in short real-time slices (the manual clock stands still) with a generous limit.
template <class Pred>
bool engineThreadsWaitFor(Pred pred)
{
    for (int i = 0; i < 20000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

class EngineThreadsRouterTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gOkuModel.store(0), gOkuSoftwareVersion56.store(0), gOkuTemperatureUnits.store(0), gOkuFuelFlowUnits.store(0);
        gLocalEngineData = EngineData{};
        gEngineData.publish(EngineData{});
        gEngineDataSource.store(nullptr);
        resetEngineTime();
        savedWatchdogClock_ = gWatchdogClock.load();
    }
    void TearDown() override
    {
        gStateSaver = nullptr;
        gWatchdog.store(nullptr);
        gWatchdogClock.store(savedWatchdogClock_);
        gLocalEngineData = EngineData{};
        gEngineData.publish(EngineData{});
        gEngineDataSource.store(nullptr);
        resetEngineTime();
        gEngineDataValid.store(0);
        UnitRootFixture::TearDown();
    }

private:
    std::uint32_t savedWatchdogClock_ = 0;
};

// Device code 2 on the manual clock against the simulated monitor on a virtual line: 360 running
// seconds and a stop leave key 38 one tenth higher in State.dat after the saver's next save; in
// the silence after it the freshness flag falls 5000 ms after the last record and the reader
// still kicks its watchdog client at every read time-out; detaching joins the reader within one
// read time-out.
TEST_F(EngineThreadsRouterTest, DeviceCodeTwoOnTheManualClock)
{
    host::ManualClock clock(100000);
    StateSaver saver(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    gStateSaver = &saver;
    gEngineTimeTenths.store(1234);
    saver.markDirty();
    saver.save(0, 0);
    ASSERT_NE((get("State.dat") + get("State.bak")).find("\n38=1234\n"), std::string::npos);
    Watchdog watchdog(WatchdogThreads::none);
    gWatchdog.store(&watchdog);

    auto [monitorEnd, displayEnd] = sim::simLinkPair();
    sim::EngineMonitorSimConfig config;
    config.periodMs = 0;
    config.startSeconds = 300;  // climbing
    sim::EngineMonitorSim monitor(std::move(monitorEnd), config);
    EngineThreadsLinePort port(std::move(displayEnd));

    createEngineMonitorReader();
    const SerialDriverRow* row = findSerialDriverRow(2);
    ASSERT_NE(row, nullptr);
    row->attachInput(2, &port);
    ASSERT_TRUE(gEngineMonitorReader->isAttached());

    // One frame a simulated second; each is taken before the next second begins.
    auto sendSecond = [&](double seconds) {
        clock.advance(1000);
        monitor.advanceAndSend(seconds);
        const host::Tick now = host::tick();
        return engineThreadsWaitFor([&] { return gEngineData.snapshot().receiveTick == now; });
    };
    double seconds = 300;
    for (int i = 0; i < 365; ++i) ASSERT_TRUE(sendSecond(seconds++)) << "frame " << i;
    const EngineData running = gEngineData.snapshot();
    const sim::EngineMonitorSimValues simulated = monitor.values();
    EXPECT_EQ(running.turbineN1, simulated.rpm);
    EXPECT_NEAR(running.egt[0], simulated.egtF[0], 2.0);
    EXPECT_EQ(running.frameErrorCount, 0u);
    EXPECT_EQ(gEngineTimeTenths.load(), 1235u) << "364 one-second steps: one tenth and 4000 ms";
    EXPECT_EQ(gEngineDataSource.load(), &gLocalEngineData);

    monitor.setFaults({.engineStopped = true});
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(sendSecond(seconds++)) << "stopped frame " << i;
    // The reader asks for the write after it published the record.
    ASSERT_TRUE(engineThreadsWaitFor([&] { return saver.hasFullWriteRequest() && saver.writeWanted(); }))
        << "the tenth stopped frame asks for a full write";
    saver.save(0, 1);
    EXPECT_EQ(saver.lastSaveFailed(), 0);
    {
        gEngineTimeTenths.store(0);
        StateSaver restarted(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        ASSERT_TRUE(restarted.load());
        EXPECT_EQ(gEngineTimeTenths.load(), 1235u) << "key 38 as the next start reads it";
        const std::string files = get("State.dat") + get("State.bak");
        EXPECT_NE(files.find("\n38=1235\n"), std::string::npos);
    }

    // Silence: the flag falls 5000 ms after the last record.
    const host::Tick last = gEngineData.snapshot().receiveTick;
    ASSERT_EQ(last, host::tick());
    clock.advance(4999);
    updateFreshnessFlags(host::tick());
    EXPECT_EQ(gEngineDataValid.load(), 1);
    clock.advance(1);
    updateFreshnessFlags(host::tick());
    EXPECT_EQ(gEngineDataValid.load(), 0);

    // Each read time-out of the silence ends in a kick with the watchdog clock of the moment: over
    // 20 s of it the watchdog finds the reader alive at every check.
    for (int second = 0; second < 20; ++second) {
        gWatchdogClock.fetch_add(1000);
        const int reads = port.readsStarted.load();
        clock.advance(1000);
        ASSERT_TRUE(engineThreadsWaitFor([&] { return port.readsStarted.load() > reads; })) << second;
        EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive) << second;
    }
    EXPECT_EQ(watchdog.reportCount(), 0);
    EXPECT_EQ(gEngineData.snapshot().receiveTick, last) << "nothing decoded from the silence";
    // The reader is watched: while its read waits, a watchdog clock 16 s on finds it late.
    gWatchdogClock.fetch_add(16000);
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::reported);
    EXPECT_NE(get("FAULT.LOG").find("OKU/"), std::string::npos);

    // Detach waits for the reader, which wakes at its read time-out.
    std::atomic<bool> detached{false};
    const host::Tick detachStart = host::tick();
    std::thread ticking([&] {
        while (!detached.load()) {
            clock.advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    row->detachInput(2);
    const std::uint32_t detachMs = host::ageMs(host::tick(), detachStart);
    detached.store(true);
    ticking.join();
    EXPECT_FALSE(gEngineMonitorReader->isAttached());
    EXPECT_EQ(port.inputStops.load(), 1);
    // One read time-out, not two: the clock runs on while a loaded machine keeps the reader from
    // running, so the bound is the second time-out, not the first one and a little.
    EXPECT_LT(detachMs, 2000u) << "joined within one read time-out";
    destroyEngineMonitorReader();
}

class EngineThreadsAlarm : public Alarm {
public:
    explicit EngineThreadsAlarm(std::uint32_t id) : Alarm(id, 1, L"A", L"ALARM", L"HELP") {}
    bool condition() override { return holds.load(); }
    bool inhibitsAtOnce() override { return true; }
    std::atomic<bool> holds{true};
};

// Checks, from another thread, that the manager's mutex is free while the link is called.
class EngineThreadsCheckingLink : public DULink {
public:
    explicit EngineThreadsCheckingLink(AlarmManager& manager) : manager_(manager) {}
    void sendAlarmAcknowledge(std::uint32_t) override { check(); }
    void sendAlarmInhibit(std::uint32_t, std::uint32_t) override { check(); }
    void sendAlarmInhibitAtOnce(std::uint32_t) override { check(); }
    std::atomic<int> calls{0};

private:
    void check()
    {
        std::thread other([this] { (void)manager_.current(); });  // blocks for ever if the mutex were held
        other.join();
        calls.fetch_add(1);
    }
    AlarmManager& manager_;
};

TEST(EngineThreads, PollAgainstKeyAndLinkRequests)
{
    host::ManualClock clock(100000);
    AlarmManager manager;
    for (std::uint32_t id = 1; id <= 20; ++id) manager.add(new EngineThreadsAlarm(id));
    EngineThreadsCheckingLink link(manager);
    gDULink.store(&link);
    std::atomic<bool> stop{false};
    std::thread keys([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 3 == 0) manager.acknowledgeCurrent();
            if (i % 3 == 1) manager.inhibitCurrent(60000);
            if (i % 3 == 2) manager.inhibitCurrentAtOnce();
        }
    });
    std::thread remote([&] {
        for (std::uint32_t i = 0; !stop.load(); ++i) {
            manager.acknowledgeById(1 + i % 20);
            manager.inhibitById(1 + (i + 7) % 20, 0);
        }
    });
    // At least 3000 frames, and on until the key thread's requests have reached the link: on a
    // loaded machine the other threads may not have run at all in the first frames.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int frame = 0; frame < 3000 || (link.calls.load() == 0 && std::chrono::steady_clock::now() < limit); ++frame) {
        manager.poll();
        if (frame % 10 == 0) clock.advance(100);
    }
    stop.store(true);
    keys.join();
    remote.join();
    gDULink.store(nullptr);
    EXPECT_GT(link.calls.load(), 0);
    gAlarmState.store(0), gNewAlarm.store(0);
}

// The key panel's thread runs LEAN, NORM and OFF while the engine-data thread feeds the EGT bar
// and trend graphs under the page's mutex (here a mutex of the test's own, as the page is not
// built yet) and the frame draws them without it.
TEST(EngineThreads, LeanAndNormKeysAgainstTheUpdateAndTheDraw)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    gEngineDataValid.store(1);
    CylinderBarGraph bars;
    CylinderBarGraph::Configuration config;
    config.barCount = 6;
    config.cylinderCount = 6;
    config.minimum = 1000;
    config.maximum = 1800;
    config.labelStep = 200;
    config.tickStep = 100;
    config.redLine = 1650;
    bars.configure(dc, 200, 20, 380, 200, config);
    TrendGraph trend(10, 20, 190, 200, 6);
    std::mutex pageMutex;
    std::atomic<bool> stop{false};
    std::atomic<int> updates{0}, keyPresses{0};
    std::thread update([&] {
        for (int i = 0; !stop.load(); ++i) {
            std::lock_guard lock(pageMutex);
            for (int c = 0; c < 6; ++c) {
                const int egt = 1400 + c * 10 + (i % 40 < 20 ? i % 20 : 20 - i % 20);
                bars.setValue(c, egt);
                trend.setSample(c, egt);
            }
            trend.advance();
            updates.fetch_add(1);
        }
    });
    std::thread keys([&] {
        for (int i = 0; !stop.load(); ++i) {
            switch (i % 3) {
            case 0: selectLeanFind(bars); break;
            case 1: selectLeanNorm(bars); break;
            default: selectLeanOff(bars); break;
            }
            (void)leanMenuChoice(bars);
            keyPresses.fetch_add(1);
        }
    });
    for (int frame = 0; frame < 300; ++frame) {
        bars.draw(dc);
        trend.draw(dc);
        if (frame % 50 == 0) trend.setSpan(trend.span() * 2);
        if (frame % 30 == 0) trend.scrollTo(trend.windowStart() - 40);
    }
    // Both threads ran while the frames were drawn (waits on a condition, never on time).
    while (updates.load() < 10 || keyPresses.load() < 10) std::this_thread::yield();
    stop.store(true);
    update.join();
    keys.join();
    // The last NORM stored references from values the update wrote.
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(gEgtNormReference[c].load() == 0 || gEgtNormReference[c].load() >= 1400);
    gEngineDataValid.store(0);
    clearEgtNormReference();
    deleteGdiResources();
}

}  // namespace
