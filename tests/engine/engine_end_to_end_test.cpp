// test-label: threads
// The sample unit end to end with its simulated engine monitor on the co-processor's channel 4
// (serial port 6, input code 2): riduzeru runs headless through the sample's input script and
// ends with exit code 0 and no FAULT.LOG.
#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace engine_end_to_end_test {

namespace fs = std::filesystem;

class EngineEndToEndTest : public testsupport::SampleUnitTest {};

TEST_F(EngineEndToEndTest, TheSampleRunsWithTheEngineMonitor)
{
    ASSERT_EQ(runRiduzeru("--host-run-ms=9000"), 0);
    EXPECT_FALSE(fs::exists(unit() / "fs" / "FlashFX Disk" / "FAULT.LOG"));
}

}  // namespace engine_end_to_end_test
