// test-label: threads
// The sample unit end to end with its simulated engine monitor on the co-processor's channel 4
// (serial port 6, input code 2) and a roll servo that reports a hardware fault 2 s after the
// co-processor's line opens. riduzeru runs headless; the pilot accepts the Status page at 8 s.
// The simulated co-processor logs the discrete outputs it receives (host/coprocessor-outputs.log):
// while the Status page shows the alarm output (bit 6 of the first byte) is left as it was; on the
// flight display the pending servo alert makes it toggle at every 500 ms refresh. The run ends
// with exit code 0 and no FAULT.LOG.
#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_end_to_end_test {

namespace fs = std::filesystem;

// The host tick the run starts at (the layer's default tick start) and when the script accepts
// the Status page (ms after the window loop starts, which is after the layer started).
constexpr std::uint32_t kEngineE2eTickStart = 60000;
constexpr std::uint32_t kEngineE2eAcceptMs = 8000;

struct EngineE2eOutput {
    std::uint32_t tick = 0;
    bool alarm = false;
};

std::vector<EngineE2eOutput> readEngineE2eOutputs(const fs::path& path)
{
    std::vector<EngineE2eOutput> outputs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint32_t tick = 0;
        unsigned first = 0, second = 0;
        fields >> std::dec >> tick >> std::hex >> first >> second;
        if (fields.fail()) continue;
        outputs.push_back({tick, (first & 0x40) != 0});
    }
    return outputs;
}

void replaceEngineE2eLine(const fs::path& file, const std::string& prefix, const std::string& line)
{
    std::ifstream in(file);
    std::string text, l;
    bool replaced = false;
    while (std::getline(in, l)) {
        if (l.rfind(prefix, 0) == 0) l = line, replaced = true;
        text += l + "\n";
    }
    ASSERT_TRUE(replaced) << prefix;
    std::ofstream(file, std::ios::trunc) << text;
}

class EngineEndToEndTest : public testsupport::SampleUnitTest {};

TEST_F(EngineEndToEndTest, AServoFaultTogglesTheAlarmOutputOnTheFlightDisplayOnly)
{
    replaceEngineE2eLine(unit() / "host" / "host.ini", "com2 =", "com2 = sim:model-coprocessor-devices-servo-fault");
    std::ofstream(unit() / "host" / "input.txt", std::ios::trunc)
        << "at " << kEngineE2eAcceptMs << " tap F1\n";

    ASSERT_EQ(runRiduzeru("--host-run-ms=15000"), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    const std::vector<EngineE2eOutput> outputs = readEngineE2eOutputs(unit() / "host" / "coprocessor-outputs.log");
    ASSERT_GE(outputs.size(), 10u) << "the co-processor gets its outputs twice a second";

    // Until the script's tap no page that shows alarms can be up (the tap comes at least that long
    // after the layer's start): the alarm output never changes, though the servo alert is pending
    // from about 2 s on.
    std::size_t firstChange = outputs.size();
    for (std::size_t i = 1; i < outputs.size(); ++i) {
        if (outputs[i].alarm != outputs[i - 1].alarm) {
            firstChange = i;
            break;
        }
    }
    ASSERT_LT(firstChange, outputs.size()) << "the alarm output never toggled";
    EXPECT_GE(outputs[firstChange].tick - kEngineE2eTickStart, kEngineE2eAcceptMs)
        << "the alarm output changed while the Status page showed";

    // From then on it changes at every refresh, every 500 ms.
    int toggles = 0;
    for (std::size_t i = firstChange; i < outputs.size(); ++i) {
        EXPECT_NE(outputs[i].alarm, outputs[i - 1].alarm) << "output " << i << " at tick " << outputs[i].tick;
        EXPECT_GE(outputs[i].tick - outputs[i - 1].tick, 400u) << "output " << i;
        ++toggles;
    }
    EXPECT_GE(toggles, 4);
}

}  // namespace engine_end_to_end_test
