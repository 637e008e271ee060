// scripts/install-program as `make run` calls it (--if-changed): the program lands on the internal
// flash and the storage card with checksum files the start-up integrity check passes; a second
// call with the same program leaves both as they are; a rebuilt program is installed again with
// fresh checksum files; a checksum file lost since is written again.

#include "setup_pages/maintenance_pages.h"

#include "host/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string installedBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallProgram : public ::testing::Test {
protected:
    fs::path base;
    host::HostOptions saved;

    void SetUp() override
    {
        saved = host::options();
        base = fs::temp_directory_path() / (std::string("rz-install-").append(std::to_string(::getpid())) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(unit() / "fs" / "FlashFX Disk");
        fs::create_directories(unit() / "fs" / "Storage Card");
    }
    void TearDown() override
    {
        host::setOptions(saved);
        if (!HasFailure()) fs::remove_all(base);
    }

    fs::path unit() const { return base / "unit"; }
    fs::path program() const { return base / "riduzeru"; }
    fs::path onVolume(const char* volume, const char* name) const { return unit() / "fs" / volume / name; }

    void build(const std::string& bytes) const { std::ofstream(program(), std::ios::binary | std::ios::trunc) << bytes; }

    // The script's exit status; what it printed in out.
    int install(std::string& out) const
    {
        const fs::path log = base / "install.txt";
        const std::string command = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/install-program' --if-changed '" +
                                    program().string() + "' '" + RZ_BINARY_DIR + "/tools/checksum-file' '" +
                                    unit().string() + "' > '" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        out = installedBytes(log);
        return status;
    }

    // The start-up check on the unit.
    int integrity() const
    {
        host::HostOptions o;
        o.unitRoot = unit().string();
        host::setOptions(o);
        checkProgramIntegrity();
        return gProgramIntegrity.load();
    }
};

TEST_F(InstallProgram, InstallsWithChecksumFilesOnceAndAgainWhenRebuilt)
{
    std::string out;
    build(std::string(70000, 'a') + "the first build");
    EXPECT_EQ(integrity(), -1);  // nothing installed yet

    ASSERT_EQ(install(out), 0) << out;
    EXPECT_NE(out.find("installed"), std::string::npos) << out;
    for (const char* volume : {"FlashFX Disk", "Storage Card"}) {
        EXPECT_EQ(installedBytes(onVolume(volume, "Riduzeru.exe")), installedBytes(program())) << volume;
        EXPECT_FALSE(installedBytes(onVolume(volume, "CHECKSUM/Riduzeru.exe")).empty()) << volume;
    }
    EXPECT_EQ(integrity(), 1);

    // The same program again: nothing is written.
    const fs::path sums = onVolume("FlashFX Disk", "CHECKSUM/Riduzeru.exe");
    const std::string firstSums = installedBytes(sums);
    fs::last_write_time(sums, fs::last_write_time(sums) - std::chrono::hours(1));
    const auto stamp = fs::last_write_time(sums);
    ASSERT_EQ(install(out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(fs::last_write_time(sums), stamp);

    // A rebuilt program of the same length: installed again, with checksum files that cover it.
    build(std::string(70000, 'a') + "the other build");
    ASSERT_EQ(install(out), 0) << out;
    EXPECT_NE(out.find("installed"), std::string::npos) << out;
    for (const char* volume : {"FlashFX Disk", "Storage Card"})
        EXPECT_EQ(installedBytes(onVolume(volume, "Riduzeru.exe")), installedBytes(program())) << volume;
    EXPECT_NE(installedBytes(sums), firstSums);
    EXPECT_EQ(integrity(), 1);

    // A checksum file lost since: written again.
    fs::remove(onVolume("Storage Card", "CHECKSUM/Riduzeru.exe"));
    ASSERT_EQ(install(out), 0) << out;
    EXPECT_FALSE(installedBytes(onVolume("Storage Card", "CHECKSUM/Riduzeru.exe")).empty());
    EXPECT_EQ(integrity(), 1);
}

}  // namespace
