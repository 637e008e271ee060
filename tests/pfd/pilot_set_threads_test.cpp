// test-label: threads
// The knob handlers on the key panel's thread change the selected and target altitudes, the
// altimeter setting, the climb and descent targets and the vertical hold mode while the
// flight-data computation reads them on another thread: no data race (ThreadSanitizer), and the
// values both sides see are whole. A recording played back changes the preset altitude on the
// playback thread while the UI thread rebuilds the menu tables.
#include "pilot_set_fixture.h"

#include "sensors/flight_data.h"
#include "sensors/steering_outputs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

class PilotSetThreadsTest : public PilotSetFixture {};

TEST_F(PilotSetThreadsTest, KnobHandlersOnOneThreadSteeringOnAnother)
{
    gVerticalRateSelection = 4;
    gBaroAltitude = 5000;
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread steering([&] {
        int packets = 0;
        while (!done.load() || packets < 200) {
            computeFlightData();
            const int target = gTargetAltitude.load();
            const int vs = gVerticalTargets[kVerticalSpeedTarget].load();
            if (target < kMinSelectableAltitude || target > kMaxSelectableAltitude) badReads.fetch_add(1);
            if (vs != 0 && (vs % 100) != 0) badReads.fetch_add(1);
            ++packets;
        }
    });
    for (int i = 0; i < 300; ++i) {
        onBaroKnob(i % 2 ? kKnobStepOneWay : kKnobStepOtherWay);
        onAltitudeKnob(kKnobEngage);
        onAltitudeKnob(i % 3 ? kKnobStepOneWay : kKnobStepOtherWay);
        onVerticalRateKnob(kKnobEngage);
        onVerticalRateKnob(kKnobStepOneWay);
        if (i % 2) commitTargetEntry(kKnobEngage);
        else cancelTargetEntry();
        onBaroKnob(kKnobEnter);
    }
    done.store(true);
    steering.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(gTargetEntryOpen.load(), kNoTargetEntry);
    EXPECT_EQ(gVerticalHoldMode.load(), 4) << "the last ENTER flew the VS target";
}

TEST_F(PilotSetThreadsTest, PlaybackChangesThePresetAltitudeWhileTheMenuTablesAreRebuilt)
{
    constexpr int kRebuilds = 200;
    std::atomic<int> rebuilt{0};
    std::thread playback([&] {
        // The preset altitude record (key 37) as the player applies it: set, then cleared, until
        // the UI thread has rebuilt the tables every time.
        for (int i = 0; i < 200 || rebuilt.load() < kRebuilds; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", i % 2 ? kAltitudePresetUnset : 3000 + 100 * (i % 50));
            saver_->applyValue(static_cast<StateKey>(37), text, 0);
        }
    });
    for (int i = 0; i < kRebuilds; ++i) {
        setupMainMenu();
        rebuilt.fetch_add(1);
    }
    playback.join();

    saver_->applyValue(static_cast<StateKey>(37), "4500", 0);
    EXPECT_EQ(gAltitudePresets[kPresetAltitude].load(), 4500);
    ASSERT_NE(vrateKeys(), nullptr);
    EXPECT_EQ(vrateKeys()[3].kind, static_cast<std::uint32_t>(kMenuButton)) << "USE PRESET offered";
    saver_->applyValue(static_cast<StateKey>(37), std::to_string(kAltitudePresetUnset).c_str(), 0);
    EXPECT_EQ(vrateKeys()[3].kind, static_cast<std::uint32_t>(kMenuBlank)) << "USE PRESET blanked";
}

}  // namespace
