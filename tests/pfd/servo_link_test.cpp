// test-label: threads
// The servo link against the simulated servos: the display's bytes go to the simulator and its
// replies come back in the same turn, on the manual clock (no link thread: each turn is driven
// here as the thread would drive it). The last test runs the link thread on a virtual line.

#include "base/frame_flags.h"
#include "io/internal_serial_port.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/servo_direction_test.h"
#include "sim/servo_sim.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The simulator's side: what it writes is kept for the test; it reads nothing (the test hands it
// the display's bytes directly).
class CaptureLink : public sim::SimLink {
public:
    // A reader blocked here returns 0 at once when stop() is called, not only after the full
    // time-out. Because the wait has a predicate, a stop() made before the wait begins is still
    // seen.
    std::size_t read(std::span<std::uint8_t>, std::uint32_t timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopped_; });
        return 0;
    }
    // Bytes pile up across writes under the mutex until take() empties them, so one turn collects
    // everything the simulator wrote since the turn before.
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(mutex_);
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    bool stopped() const override
    {
        // The same mutex as stop(), so a reader polling this sees the flag as soon as stop() sets
        // it.
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // notify_all wakes every read() waiting in wait_for, so each of them returns without
        // waiting out its time-out.
        cv_.notify_all();
    }
    std::vector<std::uint8_t> take()
    {
        std::lock_guard lock(mutex_);
        // Swapping in an empty vector hands each written byte to the test exactly once.
        return std::exchange(out_, {});
    }

private:
    // Mutable so that the const stopped() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> out_;
    bool stopped_ = false;
};

class ServoProtocol : public ::testing::Test {
protected:
    // The globals are set before start() builds the ServoLink. The torques 12 and 9 are what the
    // first test expects the servos to get. The tests treat index 3 as roll: setting it to 0
    // blocks every roll engage, and the value 2 gives the Reverse roll the test-mode case checks.
    void SetUp() override
    {
        gServoDirection[2] = 1;
        gServoDirection[3] = 2;
        gRollTorque = 12;
        gPitchTorque = 9;
        gExtraSerialNoiseFiltering = 0;
        gEngageSwitchConfig = 2;
        gServoTestMode = 0;
        gAutopilotEngaged = 0;
        gAutopilotEngageState = 0;
        // Default simulator config: the first test expects it to report version 8.
        start({});
    }
    void TearDown() override
    {
        // TearDown resets every direction to 0, so no test, including the thread test, inherits
        // one.
        stopSim();
        for (auto& d : gServoDirection) d = 0;
    }
    void start(sim::ServoSimConfig config)
    {
        auto link = std::make_unique<CaptureLink>();
        // This raw pointer stays valid only while `servos`, which now owns the CaptureLink, is
        // alive.
        capture = link.get();
        servos = std::make_unique<sim::ServoSim>(std::move(link), config);
        display = std::make_unique<ServoLink>();
    }
    void stopSim()
    {
        // stop() must come before servos.reset(), because the reset destroys the CaptureLink.
        // Nulling the pointer makes the TearDown call after a test's own stopSim() skip the stop.
        if (capture) capture->stop();
        servos.reset();
        display.reset();
        capture = nullptr;
    }
    // One turn of the link thread after a 200 ms wait that timed out: receive what the servos sent
    // last turn, the query pass, the flush (straight into the simulator).
    void turn(std::uint32_t ms = 200)
    {
        // The clock moves first, so the tick given to processReceived is this turn's time. The
        // bytes taken are the replies to the previous turn's flush, so every reply is read one
        // turn late.
        clock.advance(ms);
        const std::vector<std::uint8_t> in = capture->take();
        display->processReceived(in.data(), in.size(), host::tick());
        display->sendQueries(kServoPitch);
        display->sendQueries(kServoRoll);
        flush();
    }
    void flush()
    {
        // Up to 64 queued bytes per flush. The simulator's replies land in the capture and are
        // read by the next turn().
        std::uint8_t out[64];
        const std::size_t n = display->takeOutput(out);
        servos->received(out, n);
    }
    void turns(int n)
    {
        for (int i = 0; i < n; ++i) turn();
    }

    // Manual clock starting at 10000 ms. Each default turn moves it 200 ms.
    host::ManualClock clock{10000};
    CaptureLink* capture = nullptr;
    std::unique_ptr<sim::ServoSim> servos;
    std::unique_ptr<ServoLink> display;
};

TEST_F(ServoProtocol, QueryPassLearnsVersionThenSetsTorqueThenAsksStatus)
{
    turns(2);
    EXPECT_EQ(display->version(kServoRoll), 0xFF) << "two equal replies are not enough";
    turn();
    turn();
    EXPECT_EQ(display->version(kServoRoll), 8);
    EXPECT_EQ(display->modelCode(kServoRoll), 2);
    EXPECT_EQ(display->adaptiveTorqueLimit(kServoRoll), 15);
    turns(2);
    EXPECT_EQ(servos->torque(kServoRoll), 12);
    EXPECT_EQ(servos->torque(kServoPitch), 9);
    EXPECT_EQ(display->acknowledgedTorque(kServoRoll), 12);
    // Counted only after the torque is acknowledged. From then on each turn sends exactly one roll
    // query, so three turns add 3.
    const int before = servos->queriesReceived(kServoRoll);
    turns(3);
    EXPECT_EQ(servos->queriesReceived(kServoRoll), before + 3) << "status queries once the torque stands";
    EXPECT_EQ(display->dataWord(kServoRoll), 500);
    EXPECT_TRUE(display->isServoResponding(kServoRoll));
    EXPECT_EQ(display->checksumErrors(kServoRoll), 0u);
}

TEST_F(ServoProtocol, LegacyServoRecognisedAfterTwentyCutReplies)
{
    stopSim();
    sim::ServoSimConfig old;
    old.version = 4;
    start(old);
    // With version 4 the version is still unknown after 22 turns and learned by turn 26.
    turns(22);
    EXPECT_EQ(display->version(kServoRoll), 0xFF);
    turns(4);
    EXPECT_EQ(display->version(kServoRoll), 4);
    EXPECT_EQ(display->adaptiveTorqueLimit(kServoRoll), 11) << "a version below 8 lowers the limit";
    turns(3);
    EXPECT_EQ(servos->torque(kServoRoll), 11) << "the smaller of the limit and the setting";
    turns(2);
    // Worked value: 500 & ~31 = 480, the status word with its low five bits cleared.
    EXPECT_EQ(display->dataWord(kServoRoll), 500 & ~31) << "old status replies carry 5 bits of 32";
}

TEST_F(ServoProtocol, EngageByTheButtonAndDisengageOnSilence)
{
    turns(6);
    servos->setButton(kServoRoll, true);
    turns(8);  // the statuses of the first turn were sent before the press: 7 pressed ones
    EXPECT_FALSE(display->isEngaged(kServoRoll));
    turn();  // the eighth pressed status
    EXPECT_TRUE(display->isEngaged(kServoRoll));
    EXPECT_FALSE(display->isEngaged(kServoPitch)) << "separate switches";
    servos->setButton(kServoRoll, false);
    // The button is released here. The check that follows shows the engage holds on the servo's
    // own engaged status.
    turns(12);
    EXPECT_TRUE(display->isEngaged(kServoRoll)) << "the servo reports itself engaged after the click";
    EXPECT_TRUE(servos->engaged(kServoRoll));
    // This copies the link's engage state into the two globals that are checked next.
    updateAutopilotEngageState(display.get());
    EXPECT_EQ(gAutopilotEngaged.load(), 1);
    EXPECT_EQ(gAutopilotEngageState.load(), 1);

    servos->setSilent(kServoRoll, true);
    turns(16);  // the last status (sent before the silence) is read in the first of these turns
    EXPECT_TRUE(display->isEngaged(kServoRoll)) << "3000 ms after the last status";
    // Silence started one turn after the last status was read, so this 17th silent turn is 3200 ms
    // after that read, against 3000 ms at the turn before.
    turn();
    EXPECT_FALSE(display->isEngaged(kServoRoll));
    EXPECT_EQ(display->disengageReason(kServoRoll), kDisengageSerialTimeout);
    updateAutopilotEngageState(display.get());
    // After a serial-timeout disengage the engage state becomes 2.
    EXPECT_EQ(gAutopilotEngageState.load(), 2);
}

TEST_F(ServoProtocol, DirectionNotSetNeverEngagesOrMoves)
{
    gServoDirection[3] = 0;
    turns(6);
    servos->setButton(kServoRoll, true);
    turns(10);
    EXPECT_FALSE(display->isEngaged(kServoRoll));
    // A key engage is refused too, and sendMove queues no bytes, as the next lines check.
    display->engageServo(kServoRoll, 1);
    EXPECT_FALSE(display->isEngaged(kServoRoll));
    display->sendMove(kServoRoll, 5);
    EXPECT_EQ(display->queuedBytes(), 0u);
}

TEST_F(ServoProtocol, HardwareFaultLatchesAfter45SampledStatuses)
{
    turns(6);
    // Engaged directly by a key, without the button sequence.
    display->engageServo(kServoPitch, 1);
    ASSERT_TRUE(display->isEngaged(kServoPitch));
    display->sendHold(kServoPitch);  // the servo drives: it reports itself engaged
    servos->setFault(kServoPitch, true);
    // 44 turns leave the latch open and the 46th latches it, which brackets the 45 statuses in the
    // test name.
    turns(44);
    EXPECT_FALSE(display->hardwareFaultLatched(kServoPitch));
    turns(2);
    EXPECT_TRUE(display->hardwareFaultLatched(kServoPitch));
    EXPECT_FALSE(display->isEngaged(kServoPitch));
    EXPECT_EQ(display->disengageReason(kServoPitch), kDisengageHardwareFault);
    EXPECT_NE(gServoFailureAlerts[kServoPitch].load(), 0u);
    display->engageServo(kServoPitch, 1);
    EXPECT_FALSE(display->isEngaged(kServoPitch)) << "no engage while latched";

    // The latch clears only after 3100 ms of silence.
    servos->setFault(kServoPitch, false);
    // Clearing the fault alone does not clear the latch.
    turns(3);
    EXPECT_TRUE(display->hardwareFaultLatched(kServoPitch));
    servos->setSilent(kServoPitch, true);
    // 16 silent turns are 3200 ms, more than the 3100 ms of silence the latch needs. The two turns
    // after that let the servo be heard again.
    turns(16);
    servos->setSilent(kServoPitch, false);
    turns(2);
    EXPECT_FALSE(display->hardwareFaultLatched(kServoPitch));
}

TEST_F(ServoProtocol, DisengageButtonThroughTheRollDataWord)
{
    turns(6);
    display->engageServo(kServoPitch, 1);
    display->sendHold(kServoPitch);
    turns(2);
    servos->setDisengageButton(true);
    turns(2);
    EXPECT_FALSE(display->isEngaged(kServoPitch));
    EXPECT_EQ(display->disengageReason(kServoPitch), kDisengageButton);
    // The disengage button shows up as the value-4 bit of the button bits.
    EXPECT_EQ(display->buttonBits() & 4u, 4u);
}

TEST_F(ServoProtocol, TestModeMovesAndReverseDirection)
{
    turns(6);
    gServoTestMode = 1;
    gServoUnderTest = kServoRoll;
    // With test mode on and roll under test, one service turn queues a move of -3 steps for the
    // Reverse roll.
    display->serviceTurn(true);  // no ports: the move is queued and the query pass runs
    flush();
    EXPECT_EQ(servos->movesReceived(kServoRoll), 1);
    EXPECT_EQ(servos->lastMoveSteps(kServoRoll), -3) << "roll is set to Reverse";
    display->sendMove(kServoRoll, -70);  // reverse: +70 is limited to 63
    flush();
    EXPECT_EQ(servos->lastMoveSteps(kServoRoll), 63);
    // Reversed to -70, then limited to -64. Together with the 63 above, moves run from -64 to 63.
    display->sendMove(kServoRoll, 70);
    flush();
    EXPECT_EQ(servos->lastMoveSteps(kServoRoll), -64);
    // Commanded travel is the sum of the steps sent: -3 + 63 - 64 = -4.
    EXPECT_EQ(display->commandedTravel(kServoRoll), -3 + 63 - 64);
    EXPECT_EQ(servos->badChecksums(), 0u);
    gServoTestMode = 0;
}

TEST_F(ServoProtocol, BootLoaderStatusesCountUpToThree)
{
    servos->setBootLoader(kServoRoll, true);
    turns(5);
    // Five boot-loader turns give 3, not 5, so the count stops at 3.
    EXPECT_EQ(display->needsSoftwareCount(kServoRoll), 3);
    servos->setBootLoader(kServoRoll, false);
    turns(1);
    // The turn after the servo leaves the boot loader brings the count back to 0.
    turn();
    EXPECT_EQ(display->needsSoftwareCount(kServoRoll), 0);
}

TEST(ServoLinkThread, BothSidesStartTheThreadAndDetachStopsIt)
{
    // The options are saved here and restored at the end, so the "virtual" COM1 does not outlive
    // this test.
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    host::setOptions(o);
    gServoDirection[3] = 1;
    {
        // The simulator sits on the far end of the virtual COM1 line. Its link thread, if any, is
        // what turns the display's bytes into replies.
        sim::ServoSim servos(sim::endpointLink(host::serialFarEnd(L"COM1:")));
        InternalSerialPort port(L"COM1:");
        ServoLink link;
        EXPECT_TRUE(link.attachReader(&port));
        EXPECT_FALSE(link.isThreadRunning());
        // The thread starts only once both a reader and a writer are attached.
        EXPECT_TRUE(link.attachWriter(&port));
        EXPECT_TRUE(link.isThreadRunning());
        EXPECT_TRUE(link.isPresent());
        // Polls for up to 200 × 50 ms = 10 s for the thread's query pass to learn the version.
        for (int i = 0; i < 200 && link.version(kServoRoll) != 8; ++i) host::sleep(50);
        EXPECT_EQ(link.version(kServoRoll), 8);
        // Detaching the writer stops the thread and clears isPresent.
        link.detachWriter();
        EXPECT_FALSE(link.isThreadRunning());
        EXPECT_FALSE(link.isPresent());
        link.detachReader();
    }
    // This runs after the scope closes, so the simulator, port and link are already destroyed
    // before the direction and options are reset.
    gServoDirection[3] = 0;
    host::setOptions(saved);
}

}  // namespace
