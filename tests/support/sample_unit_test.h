#pragma once
// End-to-end tests on a unit root prepared from sample/ (scripts/prepare-unit), in a temporary
// folder of the test's own; riduzeru runs on it headless as a child process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class SampleUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        base = std::filesystem::temp_directory_path() / ("rz-e2e-" + suite + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        std::filesystem::copy(std::filesystem::path(RZ_SOURCE_DIR) / "sample", base / "sample",
                              std::filesystem::copy_options::recursive);
        const std::string prepare = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-unit' '" +
                                    (base / "sample").string() + "' '" + unit().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(prepare.c_str()), 0);
    }
    void TearDown() override
    {
        if (!HasFailure()) std::filesystem::remove_all(base);
    }
    std::filesystem::path unit() const { return base / "unit"; }

    // riduzeru headless on the unit with these further host options, its output in out.txt; its
    // exit code, -1 when it did not exit.
    int runRiduzeru(const std::string& options) const
    {
        const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                    "/riduzeru --host-root='" + unit().string() + "' --host-display=headless " +
                                    options + " > '" + (base / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::filesystem::path base;
};

}  // namespace testsupport
