// test-label: threads
// The autopilot GPS output's writer thread on the manual clock: relayed and composed sentences,
// the 900 ms cycle, the system's own GPRMB after GPRMC, dead reckoning, the fix rule, the
// aviation format and the 256-byte limit of a held text.

#include "io/autopilot_gps_writer.h"

#include "base/serial_port.h"

#include "autopilot_output_support.h"

#include "host/time.h"

#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace autopilot_test;


// Characters 1–5, the talker and type after '$': "$GPRMC,..." becomes "GPRMC". Strings shorter
// than six characters pass through unchanged.
std::string name(const std::string& s) { return s.size() >= 6 ? s.substr(1, 5) : s; }

// The writer thread writes into a recording port. SetUp waits for the thread's first idle, so
// every test starts with the thread waiting for a text.
class AutopilotWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetInputs();
        gDestinationValid = 1;
        // ASSERT inside SetUp stops the test if the thread cannot attach, before any step() waits
        // in vain.
        ASSERT_TRUE(writer.attachWriter(&port));
        idle(0);
    }
    void TearDown() override
    {
        // Detaching comes first so the thread is gone before the globals it reads are reset.
        writer.detachWriter();
        resetInputs();
    }
    // Waits (real time, generous) until the thread has finished a turn after `turns` and waits for
    // a new text again.
    void idle(std::uint32_t turns)
    {
        // Polls about 20 s in 1 ms sleeps. A turn counts only if it finished after the count given
        // and the thread is back at its wait.
        for (int i = 0; i < 20000; ++i) {
            if (writer.completedTurns() > turns && writer.waitingForText()) return;
            // At startup no turn needs to have finished; reaching the wait is enough.
            if (turns == 0 && writer.waitingForText()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "the writer thread did not come back to its wait";
    }
    template <class F>
    void step(F f)
    {
        // The turn count is taken before f runs, so idle() waits for the turn f caused and not an
        // earlier one.
        const std::uint32_t turns = writer.completedTurns();
        f();
        idle(turns);
    }
    // Gives up silently after about 20 s. The caller's following size checks report a shortfall.
    void waitForWrites(std::size_t n)
    {
        for (int i = 0; i < 20000 && port.writeTexts().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const std::string& w : port.writeTexts()) out.push_back(name(w));
        return out;
    }

    host::ManualClock clock{500000};
    RecordingPort port;
    AutopilotGpsWriter writer;
    // The two RMC texts differ only in the talker. The relay tests compare the GN input against
    // the GP text the writer should send.
    const std::string gnRmc = sentence("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gpRmc = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gnGga = sentence("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string gpGga = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // Uses the GN talker on purpose: the first test shows GPRMB goes out exactly as received,
    // talker included.
    const std::string rmb = sentence("GNRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V");
};

TEST_F(AutopilotWriter, RelayedGnGoesOutAsGpAndGprmbUnchanged)
{
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    step([&] { writer.relayRmb(rmb.data(), rmb.size()); });
    step([&] { writer.relayGga(gnGga.data(), gnGga.size()); });
    EXPECT_EQ(port.writeTexts(), (std::vector<std::string>{gpRmc, rmb, gpGga}));
}

// Composed GPRMC at 0, 300 and 600 ms: only the first goes out. At 900 ms after the first, a
// second cycle may start.
TEST_F(AutopilotWriter, ComposedGprmcStartsACycleOnlyEvery900Ms)
{
    for (int i = 0; i < 3; ++i) {
        step([&] { writer.buildRmc(); });
        clock.advance(300);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"GPRMC"});
    step([&] { writer.buildRmc(); });  // 900 ms after the first
    EXPECT_EQ(names(), (std::vector<std::string>{"GPRMC", "GPRMC"}));
}

// A relayed GPRMC starts a cycle even 300 ms after the last, unlike a composed one.
TEST_F(AutopilotWriter, RelayedGprmcStartsACycleEachTime)
{
    for (int i = 0; i < 3; ++i) {
        step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
        clock.advance(300);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"GPRMC", "GPRMC", "GPRMC"}));
}

// With an internal plan active, the relayed GPRMB is dropped. The writer composes its own GPRMB
// after each GPRMC, with the plan's destination "PLAN" in field 5. Advancing 1000 ms lets the
// second GPRMC start a new cycle.
TEST_F(AutopilotWriter, InternalPlanComposesGprmbAfterEveryGprmcAndRelaysNone)
{
    gInternalPlanActive = 1;
    editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.destination.assign("PLAN");
    });
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    step([&] { writer.relayRmb(rmb.data(), rmb.size()); });
    clock.advance(1000);
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    const auto w = port.writeTexts();
    ASSERT_EQ(names(), (std::vector<std::string>{"GPRMC", "GPRMB", "GPRMC", "GPRMB"}));
    EXPECT_EQ(fields(w[1])[5], "PLAN");
    EXPECT_EQ(fields(w[3])[5], "PLAN");
}

// Stale position and no destination are set before attaching, so the thread starts in dead
// reckoning. It writes a GPRMC/GPRMB pair at attach, then one pair per 1000 ms of the manual
// clock. The relayed sentences add nothing.
TEST_F(AutopilotWriter, DeadReckoningSendsOneGprmcASecondWithItsOwnGprmb)
{
    writer.detachWriter();
    gPositionStale = 1;  // GPS lost, position dead-reckoned
    gDestinationValid = 0;
    ASSERT_TRUE(writer.attachWriter(&port));
    waitForWrites(2);
    // Received sentences are suppressed meanwhile.
    writer.relayRmc(gnRmc.data(), gnRmc.size());
    writer.relayRmb(rmb.data(), rmb.size());
    for (int second = 1; second <= 3; ++second) {
        // Real sleep gives the thread time to write an extra pair if it would, before the clock
        // moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(port.writeTexts().size(), 2u * second) << "nothing more before the second is up";
        clock.advance(1000);
        waitForWrites(2u * (second + 1));
    }
    const auto w = port.writeTexts();
    ASSERT_EQ(w.size(), 8u);
    for (std::size_t i = 0; i < w.size(); i += 2) {
        EXPECT_EQ(name(w[i]), "GPRMC");
        EXPECT_EQ(fields(w[i])[2], "A");
        EXPECT_EQ(name(w[i + 1]), "GPRMB");
        EXPECT_EQ(fields(w[i + 1])[5], "001");
    }
}

// The same GPGGA is dropped while gGpsFixValid is 0 and relayed once it is 1.
TEST_F(AutopilotWriter, NoGpggaWithoutAFix)
{
    gGpsFixValid = 0;
    step([&] { writer.relayGga(gnGga.data(), gnGga.size()); });
    EXPECT_TRUE(port.writeTexts().empty());
    gGpsFixValid = 1;
    step([&] { writer.relayGga(gnGga.data(), gnGga.size()); });
    EXPECT_EQ(port.writeTexts(), std::vector<std::string>{gpGga});
}

TEST_F(AutopilotWriter, AviationFormatWritesABlockPerGprmcAndNoSentence)
{
    // The format is changed only while detached; the reattached thread writes aviation blocks.
    writer.detachWriter();
    writer.setFormat(1);
    ASSERT_TRUE(writer.attachWriter(&port));
    idle(0);
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    step([&] { writer.relayRmb(rmb.data(), rmb.size()); });
    step([&] { writer.relayGga(gnGga.data(), gnGga.size()); });
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    const auto w = port.writeTexts();
    // Two relayed GPRMC give two blocks. The GPRMB and GPGGA between them write nothing of their
    // own.
    ASSERT_EQ(w.size(), 2u);
    for (const std::string& b : w) {
        EXPECT_EQ(b.front(), '\x02');
        EXPECT_EQ(b.back(), '\x03');
    }
}

// 256 bytes is the largest text held: the 256-byte prefix is held under 'C' and written. The
// 257-byte one is refused. It leaves the held text as it was and writes nothing.
TEST_F(AutopilotWriter, TextOver256BytesIsNotHeld)
{
    std::string big = "$GPRMC," + std::string(250, '1');
    big += "\r\n";
    ASSERT_EQ(big.size(), 259u);
    const std::string at256 = big.substr(0, 256);
    const std::string at257 = big.substr(0, 257);
    // Sized kTextSize, the same as the writer's own text buffers.
    char held[AutopilotGpsWriter::kTextSize];
    step([&] { writer.relayRmc(at256.data(), at256.size()); });
    ASSERT_EQ(writer.copyHeldText('C', held), 256u);
    writer.relayRmc(at257.data(), at257.size());
    EXPECT_EQ(writer.copyHeldText('C', held), 256u) << "the earlier text stays";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(port.writeTexts(), std::vector<std::string>{at256});
}

// With passthru off, a relayed GPRMC is not forwarded. A GPRMC is composed instead, and its time
// comes from the published records rather than the received 123519.
TEST_F(AutopilotWriter, PassthruOffComposesInstead)
{
    gApgpsNmea0183Passthru = 0;
    step([&] { writer.relayRmc(gnRmc.data(), gnRmc.size()); });
    EXPECT_TRUE(writer.ownSentences());
    const auto w = port.writeTexts();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(fields(w[0])[1], "123456") << "composed from the published records";
}

}  // namespace
