// test-label: threads
// The autopilot flying the simulated aircraft through the whole chain, deterministic on the
// manual clock: the AHRS, GPS and servo simulators' own bytes (sim/) go through the product's
// decoders, the drivers bound through the port router's driver table (codes 1, 3 and 43) with
// their own reader and link threads, and the frame's per-frame flag and steering steps called
// at frame rate on this thread (the UI thread's part). Each 50 ms of the clock: the servos answer
// what the link wrote (and move the model), the model flies on, the AHRS packet goes in, and the
// test waits until the AHRS thread has run the flight-data computation and the servo thread has
// taken the commands; once a second a status packet and a GPS fix. No real sleep: the waits are
// for bytes crossing between threads, with generous limits.
//
// With both servos engaged, HDG with the bug 60 degrees to the right turns the aircraft onto the
// bug and holds it; ALT, VRATE +500 ft/min and ENTER take it 500 ft up, capture and hold.

#include "support/unit_root_fixture.h"

#include "app/frame_flight_logic.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/serial_port.h"
#include "io/serial_device_drivers.h"
#include "menus/menu_engine.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/lateral_mode.h"
#include "pfd/navigation_source.h"
#include "pfd/pilot_set_values.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/lateral_steering.h"
#include "sensors/steering_outputs.h"
#include "sensors/vertical_steering.h"
#include "sensors/waypoint_hold.h"
#include "sensors/wind_estimate.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "sim/ahrs_sim.h"
#include "sim/aircraft_model.h"
#include "sim/gps_sim.h"
#include "sim/servo_sim.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace autopilot_closed_loop_test {

constexpr std::uint32_t kLoopPacketMs = 50;     // the AHRS's 20 packets a second
constexpr int kLoopPacketsPerSecond = 20;
constexpr int kLoopPacketsPerFrame = 2;         // the frame at 10 Hz
constexpr auto kLoopWaitLimit = std::chrono::seconds(20);
constexpr double kLoopDegPerRad = 57.29577951308232;

// One side of an in-process line the test hands bytes over: reads take what was fed (waiting a
// little in real time while nothing is there and the read time-out is not 0, as a port does);
// writes are kept for the test. Counts the reads, so that the test can tell when the reader has
// finished with what it took and come back for more.
class LoopLinePort : public SerialPort {
public:
    bool startInput() override { return setSide(input_, true); }
    bool stopInput() override { return setSide(input_, false); }
    bool startOutput() override { return setSide(output_, true); }
    bool stopOutput() override { return setSide(output_, false); }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        std::unique_lock lock(mutex_);
        ++reads_;
        cv_.notify_all();
        if (in_.empty() && timeout_ != 0)
            cv_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !in_.empty() || !input_; });
        count = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, in_.size()));
        for (std::uint32_t i = 0; i < count; ++i) {
            buffer[i] = in_.front();
            in_.pop_front();
        }
        if (count > 0 && in_.empty()) drainedAtRead_ = reads_;
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        std::lock_guard lock(mutex_);
        out_.insert(out_.end(), bytes, bytes + count);
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t ms) override
    {
        std::lock_guard lock(mutex_);
        timeout_ = ms;
    }
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override
    {
        std::lock_guard lock(mutex_);
        return timeout_;
    }

    void feed(const std::uint8_t* bytes, std::size_t count)
    {
        std::lock_guard lock(mutex_);
        in_.insert(in_.end(), bytes, bytes + count);
        cv_.notify_all();
    }
    void feed(const std::vector<std::uint8_t>& bytes) { feed(bytes.data(), bytes.size()); }
    void feed(const std::string& text) { feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }
    // Everything written so far, and clears it.
    std::vector<std::uint8_t> takeWritten()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::uint8_t> out;
        out.swap(out_);
        return out;
    }
    std::uint64_t reads() const
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // Waits until everything fed was read and the reader has come back for more (it has dealt
    // with what it took).
    bool waitConsumed()
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kLoopWaitLimit, [this] { return in_.empty() && reads_ > drainedAtRead_; });
    }
    // Waits until the reader has read at least once after `after` reads.
    bool waitReadAfter(std::uint64_t after)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kLoopWaitLimit, [this, after] { return reads_ > after; });
    }

private:
    bool setSide(bool& side, bool on)
    {
        std::lock_guard lock(mutex_);
        side = on;
        cv_.notify_all();
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::uint8_t> in_;
    std::vector<std::uint8_t> out_;
    bool input_ = false;
    bool output_ = false;
    std::uint32_t timeout_ = 1000;
    std::uint64_t reads_ = 0;
    std::uint64_t drainedAtRead_ = 0;
};

double wrap180(double degrees) { return std::remainder(degrees, 360.0); }

class AutopilotClosedLoop : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock_ = std::make_unique<host::ManualClock>(100000);
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
        showPageMenu();
        resetPilotSetEditState();

        // Installation: both servos "Forward", the autopilot functions on, GPS1 the source.
        gServoDirection[kServoRoll] = 1;
        gServoDirection[kServoPitch] = 1;
        gLateralAutopilotFunctions = 1;
        gVerticalAutopilotFunctions = 1;
        gAltimeterSetting = 29.92f;
        gPositionSource = 0;
        gNavSource = kNavGps1;
        gApproachMode = kApproachOff;
        gApproachCaptured = 0;
        gSapCaptured = 0;
        gWaypointHoldState = 0;
        setLateralMode(kLateralModeEnav, 0, 0);
        gHeadingHoldMode = 0;
        gHoldModeFlags = 2;
        // VS mode, holding the altitude the model starts at.
        gVerticalRateSelection = 4;
        gVerticalHoldMode = 4;
        for (auto& t : gVerticalTargets) t = 0;
        gSelectedAltitude = static_cast<int>(model_->config().altitudeFt);
        gTargetAltitude = gSelectedAltitude.load();
        gMissedApproachState = 0;
        gAltitudeCaptureState = 1;
        gAltitudeCaptureResumeState = 1;
        gClimbStartAltitude = kClimbStartUnset;
        gTargetEntryOpen = kNoTargetEntry;
        gAutopilotModeChanged = 0;
        gLateralIntegrators = {};
        gVerticalLawState = {};

        sim::ServoSimConfig servoConfig;
        servoConfig.aircraft = model_;
        servos_ = std::make_unique<sim::ServoSim>(nullptr, servoConfig);

        createAhrsUnits();
        initGps();
        link_ = new ServoLink;
        gServoLink.store(link_);
        SerialDeviceDrivers& drivers = serialDeviceDrivers();
        drivers.attachInput(1, &ahrsPort_);
        drivers.attachInput(3, &gpsPort_);
        drivers.attachInput(43, &servoPort_);
        drivers.attachOutput(43, &servoPort_);
        bound_ = true;
    }

    void TearDown() override
    {
        if (bound_) {
            SerialDeviceDrivers& drivers = serialDeviceDrivers();
            drivers.detachOutput(43);
            drivers.detachInput(43);
            drivers.detachInput(3);
            drivers.detachInput(1);
        }
        delete gServoLink.exchange(nullptr);
        shutdownGps();
        destroyAhrsUnits();
        for (auto& d : gServoDirection) d = 0;
        gVerticalHoldMode = 0;
        gVerticalRateSelection = 1;
        gAltitudeCaptureState = 1;
        setLateralMode(kLateralModeEnav, 0, 0);
        resetPilotSetEditState();
        gTargetEntryOpen = kNoTargetEntry;
        resetMenuEngine();
        clock_.reset();
        UnitRootFixture::TearDown();
    }

    // The frame's sections 4, 6, 7 and 9 without the drawing.
    void frame()
    {
        const host::Tick now = host::tick();
        updateFreshnessFlags(now);
        updateValidityFlags(now);
        updateFlightLogic();
        updateNavigationAndSteering();
        updateWindTriangle();
        updateTrackMarker();
        updateApproachAndNavigation();
    }

    // One attitude packet period. False when a thread did not take its bytes within the limit.
    bool packet()
    {
        // What the link wrote during the last turn reaches the servos; their answers go back.
        const std::vector<std::uint8_t> commands = servoPort_.takeWritten();
        if (!commands.empty()) {
            const std::vector<std::uint8_t> answer = servos_->respond(commands.data(), commands.size());
            servoPort_.feed(answer);
        }
        clock_->advance(kLoopPacketMs);
        ++packets_;
        state_ = model_->advanceTo(packets_ * (kLoopPacketMs / 1000.0));
        if (packets_ % kLoopPacketsPerSecond == 1) {
            ahrsPort_.feed(sim::AhrsSim::statusPacket(state_, ahrsConfig_));
            gpsPort_.feed(sim::GpsSim::fixSentencesFor(state_, gpsConfig_));
        }
        const std::uint64_t servoReads = servoPort_.reads();
        ahrsPort_.feed(sim::AhrsSim::attitudePacket(state_, ahrsConfig_));
        if (!ahrsPort_.waitConsumed() || !gpsPort_.waitConsumed()) return false;
        // The packet woke the link thread (a command queued, or the wake set directly): its turn
        // reads the answers and writes the commands.
        if (!servoPort_.waitReadAfter(servoReads)) return false;
        for (auto limit = std::chrono::steady_clock::now() + kLoopWaitLimit; link_->queuedBytes() != 0;) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        if (packets_ % kLoopPacketsPerFrame == 0) frame();
        return true;
    }

    bool fly(double seconds)
    {
        const int n = static_cast<int>(seconds * kLoopPacketsPerSecond);
        for (int i = 0; i < n; ++i)
            if (!packet()) return false;
        return true;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::shared_ptr<sim::AircraftModel> model_ = std::make_shared<sim::AircraftModel>();
    std::unique_ptr<sim::ServoSim> servos_;
    sim::AhrsSimConfig ahrsConfig_;
    sim::GpsSimConfig gpsConfig_;
    LoopLinePort ahrsPort_;
    LoopLinePort gpsPort_;
    LoopLinePort servoPort_;
    ServoLink* link_ = nullptr;
    bool bound_ = false;
    long packets_ = 0;
    sim::FlightState state_;
};

TEST_F(AutopilotClosedLoop, HeadingBugTurnThenClimbCaptureAndHold)
{
    // Level cruise with the servos answering and released: the display has attitude, position,
    // and the pitch trim sampler its average.
    ASSERT_TRUE(fly(15.0));
    ASSERT_EQ(gAhrsCurrent.load(), 1);
    ASSERT_EQ(gHeadingValid.load(), 1);
    ASSERT_EQ(gPositionValid.load(), 1);
    ASSERT_TRUE(link_->isServoResponding(kServoRoll));
    ASSERT_TRUE(link_->isServoResponding(kServoPitch));
    ASSERT_GE(link_->pitchTrimSampleCount(), 30);
    const double startAltitude = state_.altitudeFt;
    EXPECT_NEAR(gBaroAltitudeUnfiltered.load(), startAltitude, 2.0);

    // Both servos engaged by the keys; HDG with the bug 60 degrees right of the present heading.
    link_->engageServo(kServoRoll, 1);
    link_->engageServo(kServoPitch, 1);
    ASSERT_TRUE(link_->isEngaged(kServoRoll));
    ASSERT_TRUE(link_->isEngaged(kServoPitch));
    setLateralMode(kLateralModeHdg, 1, 0);
    const double startHeading = state_.headingDeg;
    const double bug = std::fmod(gTrueHeading.load() + gMagneticVariation.load() + 60.0 / kLoopDegPerRad +
                                     4.0 * 3.14159265358979323846,
                                 2.0 * 3.14159265358979323846);
    gHeadingBug = static_cast<float>(bug);
    const double targetHeading = startHeading + 60.0;

    // The turn: right, no overshoot beyond 5 degrees, then held within 2 degrees.
    double overshoot = 0.0;
    double worstHeld = 0.0;
    double worstAltitude = 0.0;
    bool turnedRight = false;
    for (int s = 0; s < 60 * kLoopPacketsPerSecond; ++s) {
        ASSERT_TRUE(packet()) << "packet " << packets_;
        const double error = wrap180(state_.headingDeg - targetHeading);
        turnedRight = turnedRight || state_.rollDeg > 10.0;
        overshoot = std::max(overshoot, error);
        if (s >= 40 * kLoopPacketsPerSecond) worstHeld = std::max(worstHeld, std::fabs(error));
        worstAltitude = std::max(worstAltitude, std::fabs(state_.altitudeFt - startAltitude));
    }
    EXPECT_TRUE(turnedRight);
    EXPECT_LE(overshoot, 5.0) << "degrees past the bug";
    EXPECT_LE(worstHeld, 2.0) << "heading error over the last 20 s";
    EXPECT_LE(worstAltitude, 100.0) << "the altitude held in the turn";
    EXPECT_TRUE(link_->isEngaged(kServoRoll));
    EXPECT_TRUE(link_->isEngaged(kServoPitch));

    // ALT: 500 ft up in hundreds; the push moves on to VRATE, set to +500 ft/min; ENTER.
    const int newTarget = gTargetAltitude.load() + 500;
    onAltitudeKnob(kKnobEngage);
    for (int i = 0; i < 20 && gSelectedAltitude.load() != newTarget; ++i) {
        ASSERT_TRUE(fly(0.5));
        onAltitudeKnob(gSelectedAltitude.load() < newTarget ? kKnobStepOneWay : kKnobStepOtherWay);
    }
    ASSERT_EQ(gSelectedAltitude.load(), newTarget);
    ASSERT_EQ(onAltitudeKnob(kKnobEnter), 1) << "on to VRATE";
    onVerticalRateKnob(kKnobEngage);
    ASSERT_EQ(gTargetEntryOpen.load(), kVerticalSpeedEntry);
    for (int i = 0; i < 40 && targetEntryValue() != 500; ++i) {
        ASSERT_TRUE(fly(0.5));
        onVerticalRateKnob(targetEntryValue() < 500 ? kKnobStepOneWay : kKnobStepOtherWay);
    }
    ASSERT_EQ(targetEntryValue(), 500);
    commitTargetEntry(kKnobEngage);
    ASSERT_EQ(gTargetAltitude.load(), newTarget);
    ASSERT_EQ(gVerticalHoldMode.load(), 4);
    ASSERT_EQ(gVerticalTargets[kVerticalSpeedTarget].load(), 500);

    // The climb near 500 ft/min, the capture, then the hold: no more than 50 ft past the target,
    // within 20 ft of it over the last 30 s; the heading still held.
    const double climbStart = state_.altitudeFt;
    double highest = 0.0;
    double worstFinal = 0.0;
    double worstHeading = 0.0;
    double climbVsSum = 0.0;
    int climbVsCount = 0;
    bool captured = false;
    for (int s = 0; s < 150 * kLoopPacketsPerSecond; ++s) {
        ASSERT_TRUE(packet()) << "packet " << packets_;
        highest = std::max(highest, state_.altitudeFt);
        const double done = state_.altitudeFt - climbStart;
        if (done > 150.0 && newTarget - state_.altitudeFt > 150.0) {
            climbVsSum += state_.verticalSpeedFpm;
            ++climbVsCount;
        }
        captured = captured || gAltitudeCaptureState.load() == 3;
        if (s >= 120 * kLoopPacketsPerSecond) worstFinal = std::max(worstFinal, std::fabs(state_.altitudeFt - newTarget));
        worstHeading = std::max(worstHeading, std::fabs(wrap180(state_.headingDeg - targetHeading)));
    }
    ASSERT_GT(climbVsCount, 0) << "climbed at all";
    EXPECT_NEAR(climbVsSum / climbVsCount, 500.0, 100.0) << "ft/min between the first and last 150 ft";
    EXPECT_TRUE(captured) << "the capture profile flew the last part";
    EXPECT_LE(highest - newTarget, 50.0) << "overshoot, ft";
    EXPECT_LE(worstFinal, 20.0) << "altitude error over the last 30 s, ft";
    EXPECT_LE(worstHeading, 3.0) << "heading during the climb";
    EXPECT_EQ(gAltitudeCaptureState.load(), 1) << "at the target";
    EXPECT_EQ(gVerticalSteeringMode.load(), kVerticalSteeringAltitudeHold);
    EXPECT_TRUE(link_->isEngaged(kServoRoll));
    EXPECT_TRUE(link_->isEngaged(kServoPitch));
}

}  // namespace autopilot_closed_loop_test
