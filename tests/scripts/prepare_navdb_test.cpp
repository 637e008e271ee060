// scripts/prepare-navdb as `make run` calls it, on the sample's regional extract: the nav.db it
// builds is dated for the sample flights' day (14 June 2024 by their GPS clock), effective on
// 13 June 2024 in cycle 2406 with no end date, as navdb-dump reads its header.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string prepareNavDbText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrepareNavDb, DatedForTheSampleFlightsDay)
{
    const fs::path tools = fs::path(RZ_BINARY_DIR) / "tools";
    // The ThreadSanitizer stage builds no tools.
    if (!fs::exists(tools / "navdb-build") || !fs::exists(tools / "navdb-dump")) GTEST_SKIP() << "tools not built here";
    const fs::path unit = fs::temp_directory_path() / (std::string("rz-prepare-navdb-").append(std::to_string(::getpid())));
    fs::remove_all(unit);
    const std::string build = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-navdb' '" +
                              (tools / "navdb-build").string() + "' '" + RZ_SOURCE_DIR + "/sample/ourairports' '" +
                              unit.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    const fs::path db = unit / "fs" / "FlashFX Disk" / "nav.db";
    ASSERT_TRUE(fs::exists(db));
    const std::string dump = std::string("'").append((tools / "navdb-dump").string()) + "' '" + db.string() + "' > '" +
                             (unit / "dump.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(dump.c_str()), 0);
    const std::string header = prepareNavDbText(unit / "dump.txt");
    EXPECT_NE(header.find("effective date: 2024-06-13\n"), std::string::npos) << header.substr(0, 400);
    EXPECT_NE(header.find("end date: none\n"), std::string::npos) << header.substr(0, 400);
    EXPECT_NE(header.find("cycle: 2406\n"), std::string::npos) << header.substr(0, 400);
    if (!HasFailure()) fs::remove_all(unit);
}

}  // namespace
