// The frame's OBS synchronisation: with "SL30 NAV Head" as OBS source, the OBS each SL30 reports
// becomes its NAV receiver's course slot (and the selected course while that receiver is the
// navigation source), except within 5000 ms of a course or altitude knob action and for the
// receiver an approach runs on.
#include "app/frame_flight_logic.h"
#include "io/radio_link.h"
#include "pfd/approach_inputs.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float kDeg = 0.017453292f;
constexpr float kUntouched = 1.0f;  // radians, the slots' value before the frame

struct ObsSyncCase {
    const char* name;
    int obsSource;            // gSl30ObsSource
    std::int64_t knobAgeMs;   // age of the last knob action (negative: ahead of now)
    int approachMode;
    int approachSource;
    int navSource;
    bool obs1Valid;           // SL30-1 reports its OBS as valid
    bool nav1Set, nav2Set, selectedSet;
};
void PrintTo(const ObsSyncCase& c, std::ostream* os) { *os << c.name; }

std::string sentence(const std::string& body)
{
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    std::string s = "$PMRRV" + body;
    s += static_cast<char>(0x30 + ((sum >> 4) & 0x0F));
    s += static_cast<char>(0x30 + (sum & 0x0F));
    return s + "\r\n";
}

void receive(RadioLink* link, const std::string& s)
{
    link->receive(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), nullptr);
}

class ObsSynchronisation : public ::testing::TestWithParam<ObsSyncCase> {
protected:
    void SetUp() override { createRadioLinks(); }
    void TearDown() override
    {
        destroyRadioLinks();
        gSl30ObsSource = 1;
        gLastCourseKnobTick = 0;
        gApproachMode = 0;
        gApproachNavSource = 0;
        gNavSource = 0;
        gSelectedCourse = 0.0f;
        for (auto& slot : gNavSourceCourses) slot = 0.0f;
    }
    host::ManualClock clock_{100000};
};

TEST_P(ObsSynchronisation, Rules)
{
    const ObsSyncCase& c = GetParam();
    receive(gRadioLinks[0].load(), sentence(c.obs1Valid ? "22V090" : "220090"));
    receive(gRadioLinks[1].load(), sentence("22V270"));
    gSl30ObsSource = c.obsSource;
    gLastCourseKnobTick = static_cast<host::Tick>(static_cast<std::int64_t>(host::tick()) - c.knobAgeMs);
    gApproachMode = c.approachMode;
    gApproachNavSource = c.approachSource;
    gNavSource = c.navSource;
    gSelectedCourse = kUntouched;
    for (auto& slot : gNavSourceCourses) slot = kUntouched;

    updateApproachAndNavigation();

    EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotNav1].load(), c.nav1Set ? 90 * kDeg : kUntouched);
    EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotNav2].load(), c.nav2Set ? 270 * kDeg : kUntouched);
    const float selected = c.navSource == 2 ? 90 * kDeg : 270 * kDeg;
    EXPECT_FLOAT_EQ(gSelectedCourse.load(), c.selectedSet ? selected : kUntouched);
    EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotGps1].load(), kUntouched);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObsSynchronisation,
    ::testing::Values(
        //            name                      src  knob   mode src nav  valid  nav1   nav2   selected
        ObsSyncCase{"BothSlotsNav1Selected", 1, 5000, 0, 0, 2, true, true, true, true},
        ObsSyncCase{"Nav2Selected", 1, 60000, 0, 0, 3, true, true, true, true},
        ObsSyncCase{"GpsSelectedKeepsTheCourse", 1, 60000, 0, 0, 0, true, true, true, false},
        ObsSyncCase{"EfisCourseKnobSource", 0, 60000, 0, 0, 2, true, false, false, false},
        ObsSyncCase{"KnobWithin5000Ms", 1, 4999, 0, 0, 2, true, false, false, false},
        ObsSyncCase{"KnobStampAhead", 1, -10, 0, 0, 2, true, false, false, false},
        ObsSyncCase{"ApproachOnNav1", 1, 60000, 2, 2, 2, true, false, true, false},
        ObsSyncCase{"ApproachOnNav2", 1, 60000, 1, 3, 3, true, true, false, false},
        ObsSyncCase{"ApproachOffIgnoresItsSource", 1, 60000, 0, 2, 2, true, true, true, true},
        ObsSyncCase{"InvalidObsLeavesTheSlot", 1, 60000, 0, 0, 2, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObsSynchronisationWithoutRadios, ChangesNothing)
{
    host::ManualClock clock{100000};
    gNavSourceCourses[kCourseSlotNav1] = kUntouched;
    updateApproachAndNavigation();
    EXPECT_FLOAT_EQ(gNavSourceCourses[kCourseSlotNav1].load(), kUntouched);
    gNavSourceCourses[kCourseSlotNav1] = 0.0f;
}

}  // namespace
