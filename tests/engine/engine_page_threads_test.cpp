// test-label: threads
// The engine page across its three threads: the engine-data thread runs the update, the analog
// board's thread the analog refreshes and the bus voltages, while the UI thread draws every
// variant and lays the page out again between frames.
#include "engine/engine_page.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

TEST(EnginePageThreads, UpdateAndAnalogRefreshAgainstTheDraw)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    gEngineDataValid.store(1);
    gAnalogDataValid.store(1);
    gAnalogFunction[2].store(6);
    gAnalogAuxFunction[2].store(4);
    gEngineDials[2].source.store(46);  // analog input 3: refreshed by the analog thread
    const int splitBefore = gSplitBox[3].load();
    gSplitBox[3].store(24);
    createEnginePage();
    EnginePage& page = *gEnginePage;
    page.layout(dc);

    std::atomic<bool> stop{false};
    std::atomic<int> updates{0};
    std::atomic<int> refreshes{0};
    std::thread engine([&] {
        EngineData d;
        for (int i = 0; !stop.load(); ++i) {
            d.rpm = static_cast<std::int16_t>(2000 + i % 500);
            for (int c = 0; c < 4; ++c) {
                d.egt[c] = static_cast<std::int16_t>(1300 + (i + c) % 200);
                d.cht[c] = static_cast<std::int16_t>(300 + (i + c) % 80);
            }
            d.fuelFlow = 8.0f + static_cast<float>(i % 10) * 0.1f;
            d.aux[0] = static_cast<std::int16_t>(200 + i % 50);
            d.aux[1] = static_cast<std::int16_t>(i % 9);
            d.receiveTick = host::tick();
            gEngineData.publish(d);
            updateEnginePage();
            updates.fetch_add(1);
        }
    });
    std::thread analog([&] {
        for (int i = 0; !stop.load(); ++i) {
            gAnalogAuxValue[2].store(i % 300);
            gBusVoltage[0].store(static_cast<std::uint32_t>(120000 + i % 2000));
            page.setBusVoltages();
            page.refreshAnalogGauges();
            page.refreshAnalogReadouts();
            refreshes.fetch_add(1);
        }
    });
    for (int frame = 0; frame < 60; ++frame) {
        gEngineDisplayMode.store(frame % 6);
        if (frame % 10 == 0) page.requestLayout();
        drawEnginePage(dc, frame % 3);
    }
    while (updates.load() < 10 || refreshes.load() < 10) std::this_thread::yield();
    stop.store(true);
    engine.join();
    analog.join();
    EXPECT_GT(page.analogItems[2]->value(), -1.0f);

    destroyEnginePage();
    gEngineData.publish(EngineData{});
    gSplitBox[3].store(splitBefore);
    gEngineDials[2].source.store(5);
    gAnalogAuxFunction[2].store(0);
    gAnalogFunction[2].store(0);
    gAnalogAuxValue[2].store(0);
    gBusVoltage[0].store(0);
    gEngineDisplayMode.store(0);
    gAnalogDataValid.store(0);
    gEngineDataValid.store(0);
    deleteGdiResources();
}


// A pilot's fuel entry made while the engine data's update is between reading the remaining fuel
// and writing back what is left of it: the entry waits for the update and is kept, and the next
// update starts the endurance from the entered quantity. The test thread stands for the update
// halfway through its fuel step (it holds the page's mutex and has read the fuel); no timing: it
// goes on once the entry either waits for the mutex or has landed.
TEST(EnginePageThreads, AFuelEntryDuringTheUpdatesFuelStepIsKept)
{
    host::ManualClock clock{1000000};
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    const int volumeBefore = gVolumeUnit.load();
    const float fuelBefore = gFuelRemaining.load();
    const int monitorTotalBefore = gUseOkuFuelTotal.load();
    gUseOkuFuelTotal.store(0);
    gEngineDataValid.store(1);
    gVolumeUnit.store(0);
    gFuelRemaining.store(40.0f);
    createEnginePage();
    EnginePage& page = *gEnginePage;
    page.layout(dc);
    EngineData d;
    d.fuelFlow = 10.0f;
    const auto halfSecond = [&] {
        clock.advance(500);
        d.receiveTick = host::tick();
        gEngineData.publish(d);
        page.update();
    };
    halfSecond();
    halfSecond();
    ASSERT_NEAR(page.endurance->minutes(), 240, 1);

    {
        std::unique_lock update(page.mutex);
        const float read = page.fuelTotal->remaining();
        std::atomic<bool> entered{false};
        std::thread pilot([&] {
            setFuelRemaining(15.0f);
            entered.store(true);
        });
        while (!entered.load() && page.mutex.waiting() == 0) std::this_thread::yield();
        page.fuelTotal->setRemaining(read - 0.0014f);  // half a second at 10 per hour
        update.unlock();
        pilot.join();
    }
    EXPECT_EQ(getFuelRemaining(), 15.0f);
    halfSecond();
    EXPECT_NEAR(page.endurance->minutes(), 90, 1) << "15 at 10 per hour";

    destroyEnginePage();
    gEngineData.publish(EngineData{});
    gFuelRemaining.store(fuelBefore);
    gUseOkuFuelTotal.store(monitorTotalBefore);
    gVolumeUnit.store(volumeBefore);
    gEngineDataValid.store(0);
    deleteGdiResources();
}

}  // namespace
