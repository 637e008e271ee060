// test-label: threads
// The simulated WX-500 in a long run: its command log keeps only the newest commands, in arrival
// order, while the count of commands received goes on (the display sends its heading every second
// for as long as it runs).
#include "sim/sim_link_pair.h"
#include "sim/wx500_sim.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Wx500SimBounds, KeepsOnlyTheNewestCommandsWhileCountingThemAll)
{
    auto [near, far] = sim::simLinkPair();
    sim::Wx500SimConfig config;
    config.keptCommands = 3;
    config.headingSource = 0;
    sim::Wx500Sim detector(std::move(near), config);
    // Eight heading commands, two messages of four.
    for (int message = 0; message < 2; ++message) {
        std::string groups;
        for (int i = 1; i <= 4; ++i) groups += std::string("H0").append(std::to_string(message * 4 + i)) + "00\r";
        const std::string bytes = sim::Wx500Sim::frame(groups);
        far->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    for (int i = 0; i < 3000 && detector.commandCount() < 8; ++i) host::sleep(10);  // at most 30 s
    ASSERT_EQ(detector.commandCount(), 8u);
    const std::vector<sim::Wx500SimCommand> kept = detector.commands();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].text, "H0600");
    EXPECT_EQ(kept[1].text, "H0700");
    EXPECT_EQ(kept[2].text, "H0800");
    for (const sim::Wx500SimCommand& c : kept) EXPECT_TRUE(c.checksumOk) << c.text;
    EXPECT_EQ(detector.lastHeadingTenths(), 800u);
}

}  // namespace
