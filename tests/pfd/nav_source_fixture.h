/*
 * Resets every global that the navigation-source update reads or writes, and gives tests small
 * writers for received, relayed, analog and ARINC inputs. resetNavSourceWorld clears the records,
 * gCdi, the ARINC data and the relayed and analog blocks, then puts the settings back to their
 * start values. NavSourceFixture calls it in SetUp before initGps, and again in TearDown after
 * shutdownGps and resetMenuEngine, so no global carries from one test into the next. A test feeds
 * inputs with the helpers and then calls frame(). frame() may advance the manual clock, then runs
 * one updateNavigationAndSteering pass, whose result lands in gNavSourceRecords and gCdi.
 */
#pragma once
// A clean navigation-source world for each test: every received, relayed and analog input cleared,
// the settings at their defaults, the table and gCdi empty, on a manual clock.

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/received_nav_data.h"
#include "dulink/relayed_nav_data.h"
#include "io/arinc_labels.h"
#include "menus/menu_engine.h"
#include "pfd/advised_runway.h"
#include "pfd/approach_inputs.h"
#include "pfd/navigation_source.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"

#include "host/time.h"

#include <gtest/gtest.h>

namespace navtest {

// Factor that turns degrees into radians (pi/180); tests write courses as, for example, 90.0f *
// kDeg.
inline constexpr float kDeg = 0.017453292f;

// Marks a received value as present and stamped at stamp; its age is judged from tick, so tests
// back-date tick to make it stale.
inline void setValue(ReceivedNavValue& v, float value, host::Tick stamp)
{
    v.value = value;
    v.valid = true;
    v.tick = stamp;
}

// A zero tick together with valid false is the empty state that the reset writes into every
// relayed value.
inline void clearValue(ReceivedNavValue& v)
{
    v.value = 0.0f;
    v.valid = false;
    v.tick = 0;
}

// Also clears present; the relayedLocalizerNotReported case shows that present false hides the
// block even when all its values are valid.
inline void clearVorIls(ReceivedVorIls& d)
{
    d.present = false;
    for (ReceivedNavValue* v : {&d.frequency, &d.localizer, &d.glideslope, &d.omnibearing}) clearValue(*v);
}

// The GPS block has no present flag, so clearing its four values is all that empties it.
inline void clearGps(ReceivedGpsDeviation& d)
{
    for (ReceivedNavValue* v : {&d.crossTrack, &d.lateralFullScale, &d.verticalDeviation, &d.verticalFullScale})
        clearValue(*v);
}

// This display's analog board outputs, under the names of the relayed block's fields, so that a
// case sets either the same way.
struct OwnAnalogOutputs {
    // Each member is a reference bound to one of this display's globals. Assigning through
    // ownAnalog therefore writes the global the logic reads, and the analog() template and
    // clearAnalog can treat it like AnalogNavBlock.
    std::atomic<int>& valid = gAnalogDataValid;
    std::atomic<std::int32_t>& lateralDeviation = gLocDeviation;
    std::atomic<int>& lateralValid = gLocValid;
    std::atomic<std::int32_t>& verticalDeviation = gGsDeviation;
    std::atomic<int>& verticalValid = gGsValid;
    // The six discretes are elements of one gAnalogNavDiscretes array, picked by index constant.
    std::atomic<int>& ilsTuned = gAnalogNavDiscretes[kNavDiscreteIlsTuned];
    std::atomic<int>& gpsActive = gAnalogNavDiscretes[kNavDiscreteGpsActive];
    std::atomic<int>& vorIlsActive = gAnalogNavDiscretes[kNavDiscreteVorIlsActive];
    std::atomic<int>& ilsTuned2 = gAnalogNavDiscretes[kNavDiscreteIlsTuned2];
    std::atomic<int>& gpsActive2 = gAnalogNavDiscretes[kNavDiscreteGpsActive2];
    std::atomic<int>& vorIlsActive2 = gAnalogNavDiscretes[kNavDiscreteVorIlsActive2];
    std::atomic<int>& hasVorIlsActiveChannel = gAnalogVorIlsDevAssigned;
    std::atomic<int>& hasVorIlsActive2Channel = gAnalogVorIlsDev2Assigned;
    std::atomic<int>& hasExtApHdgChannel = gAnalogHdgModeAssigned;
    std::atomic<int>& extApHdgOutput = gAnalogHdgModeSelect;
};
// An inline variable, so there is one instance across all translation units, and every copy of it
// refers to the same globals.
inline OwnAnalogOutputs ownAnalog;

// Overload for this display's int-valued outputs; each write goes through a reference to the bound
// global.
inline void clearAnalog(OwnAnalogOutputs& b)
{
    b.valid = 0;
    b.lateralDeviation = 0;
    b.lateralValid = 0;
    b.verticalDeviation = 0;
    b.verticalValid = 0;
    for (std::atomic<int>* f : {&b.ilsTuned, &b.ilsTuned2, &b.vorIlsActive, &b.vorIlsActive2, &b.gpsActive,
                                &b.gpsActive2, &b.hasVorIlsActiveChannel, &b.hasVorIlsActive2Channel,
                                &b.hasExtApHdgChannel})
        *f = 0;
    b.extApHdgOutput = 0;
}

// Overload for the relayed block, whose flags are bools. It also clears analogVorIlsInputs and
// analogExt2NavMode, the other display's settings carried with the block; the relayed analog rows
// compare these against the chosen source.
inline void clearAnalog(AnalogNavBlock& b)
{
    b.valid = false;
    b.lateralDeviation = 0;
    b.lateralValid = false;
    b.verticalDeviation = 0;
    b.verticalValid = false;
    for (std::atomic<bool>* f : {&b.ilsTuned, &b.ilsTuned2, &b.vorIlsActive, &b.vorIlsActive2, &b.gpsActive,
                                 &b.gpsActive2, &b.hasVorIlsActiveChannel, &b.hasVorIlsActive2Channel,
                                 &b.hasExtApHdgChannel})
        *f = false;
    b.extApHdgOutput = 0;
    b.analogVorIlsInputs = 0;
    b.analogExt2NavMode = 0;
}

// This display's ARINC data, received at stamp (deviations as whole hundredths of a dot).
inline void arincFrequency(float khz, host::Tick stamp)
{
    // The cast truncates, so the frequency is kept in whole kHz, for example 110300.
    gArincData.navFrequencyKhz = static_cast<std::uint32_t>(khz);
    gArincData.navFrequencyValid = 1;
    gArincData.navFrequencyTick = stamp;
}

inline void arincLocalizerValue(float deviation, host::Tick stamp)
{
    // The cast truncates toward zero, so -15.5 becomes -15, as the arincLocalizerNav2 row expects.
    gArincData.locDeviation = static_cast<std::int32_t>(deviation);
    gArincData.locValid = 1;
    gArincData.locTick = stamp;
}

inline void arincGlideslopeValue(float deviation, host::Tick stamp)
{
    gArincData.gsDeviation = static_cast<std::int32_t>(deviation);
    gArincData.gsValid = 1;
    gArincData.gsTick = stamp;
}

inline void arincOmnibearing(float degrees, host::Tick stamp)
{
    // The omnibearing is kept as a float in degrees, unlike the integer deviations.
    gArincData.vorBearing = degrees;
    gArincData.vorBearingValid = 1;
    gArincData.vorBearingTick = stamp;
}

// The ARINC GPS guidance (vertical deviation as received, a whole number), received now.
inline void arincGps(float crossTrack, float lateralScale, float vertical, float verticalScale)
{
    // All four guidance words share one stamp, so they age together.
    const host::Tick now = host::tick();
    gArincData.crossTrack = crossTrack;
    gArincData.crossTrackTick = now;
    gArincData.lateralScale = lateralScale;
    gArincData.lateralScaleTick = now;
    // Only the vertical deviation is cast to a whole number; the cross-track and both scales stay
    // fractional.
    gArincData.verticalDeviation = static_cast<std::int32_t>(vertical);
    gArincData.verticalDeviationTick = now;
    gArincData.verticalScale = verticalScale;
    gArincData.verticalScaleTick = now;
}

inline void clearArincGps()
{
    // Only the ticks are zeroed. A zero tick is what drops a guidance word
    // (ArincGpsSlotReadsTheReceivedGuidance shows this for the vertical), and the stale values
    // stay in place.
    gArincData.crossTrackTick = 0;
    gArincData.lateralScaleTick = 0;
    gArincData.verticalDeviationTick = 0;
    gArincData.verticalScaleTick = 0;
}

// Every input and output of the navigation-source logic at its start value.
inline void resetNavSourceWorld()
{
    // Value-initialising each record clears its valid flags, so no slot survives into the next
    // test.
    for (NavSourceRecord& r : gNavSourceRecords) r = NavSourceRecord{};
    CdiOutput& c = gCdi;
    // gCdi's fields are read with load(), so they are atomics and cannot be copy-assigned as one
    // struct; each field is reset on its own line.
    c.source = 0;
    c.kind = 0;
    c.isLocalizer = false;
    c.lateralDeviation = 0;
    c.verticalDeviation = 0;
    c.lateralValid = false;
    c.verticalValid = false;
    c.analog = false;
    c.from = false;
    c.to = false;
    c.showOnPfdScales = false;
    c.frequency = 0;
    c.courseReminder = 0;
    c.found = false;

    // resetArincData clears gArincData. Both copies of each relayed and analog block are then
    // cleared.
    resetArincData();
    clearVorIls(gRelayedVorIls[0]);
    clearVorIls(gRelayedVorIls[1]);
    clearGps(gRelayedGpsDeviation[0]);
    clearGps(gRelayedGpsDeviation[1]);
    clearAnalog(ownAnalog);
    clearAnalog(gRelayedAnalogNav);
    for (RelayedRollSteering& r : gRelayedRollSteering) {
        r.tick = 0;
        // navReceiver goes back to -1, not 0, and the steering tick to 0.
        r.navReceiver = -1;
    }

    // GPS1 is the default source; every slot-table row overrides it.
    gNavSource = kNavGps1;
    gPositionSource = 0;
    gExternalNavSelection = 1;
    gSelectedCourse = 0.0f;
    for (std::atomic<float>& c : gNavSourceCourses) c = 0.0f;
    gApproachMode = kApproachOff;
    gApproachExecuted = 0;
    gApproachCaptured = 0;
    gApproachCancelReason = 0;
    gApproachCancelTick = 0;
    gApproachNavSource = 0;
    gLocalizerStable = 0;
    gStableLocalizerSource = 0;
    gLateralApMode = 0;
    gAutopilotModeB = 0;
    gHeadingBug = 0.0f;
    gHeadingBugState = 0;
    gLateralModeTick = 0;
    gNavSourceAutoTick = 0;
    gLocInterceptActive = false;
    gLocInterceptAngle = 0.34906587f;
    gLocReferenceHeading = 0.0f;
    gLocReferenceHeadingSet = false;
    gMagneticHeadingValid = 0;
    gTrueHeading = 0.0f;
    gTrack = 0.0f;
    gMagneticVariation = 0.0f;
    gPositionValid = 0;

    gSapState = 0;
    gRunwayChoiceState = 0;
    gSapLateralBias = 0.0f;
    gSapVerticalBias = 0.0f;
    AdvisedRunwayApproach& rw = gAdvisedRunwayApproach;
    // The advised runway is left with no usable final approach or glide path.
    rw.finalApproachValid = false;
    rw.referenceLat = 0.0f;
    rw.referenceLon = 0.0f;
    rw.finalApproachCourse = 0.0f;
    rw.thresholdLat = 0.0f;
    rw.thresholdLon = 0.0f;
    rw.thresholdElevation = 0.0f;
    rw.glidePathKnown = false;
    rw.glidePathUsable = false;
    rw.glidePathAngle = 3.0f;

    gShowVorCdiLocalizer = 0;
    gShowGpsCdiLocGs = 0;
    gAnalogVorIlsInputs = 0;
    gAnalogExt2NavMode = 0;
    gArincVorIlsInputs = 0;
    gArincGpsInput = 0;
    // The SL30 OBS source starts at 1, the same value that Sl30Vor's TearDown restores.
    gSl30ObsSource = 1;
    gNavModeSource = 0;
}

class NavSourceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before initGps, and TearDown undoes the two steps in reverse order.
        resetNavSourceWorld();
        initGps();
    }
    void TearDown() override
    {
        // GPS and the menu engine are shut down before the final reset, so the globals end cleared
        // for suites that run without this fixture, such as Sl30Vor.
        shutdownGps();
        resetMenuEngine();
        resetNavSourceWorld();
    }

    // Runs one update pass. With advanceMs 0 the clock stays put, so anything stamped at
    // host::tick() has age 0 and a stamp back-dated by 2000 has age exactly 2000.
    void frame(std::uint32_t advanceMs = 0)
    {
        if (advanceMs) clock.advance(advanceMs);
        updateNavigationAndSteering();
    }

    // Starts at a nonzero tick, so stamps such as host::tick() - 2000 stay positive and distinct
    // from the 0 that clearing writes.
    host::ManualClock clock{200000};
};

}  // namespace navtest
