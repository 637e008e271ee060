#pragma once
// What the engine end-to-end runs share: the simulated co-processor's output log read back, and a
// line of a unit's host file replaced before the run.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace engine_e2e {

// One line of coprocessor-outputs.log: its tick and the alarm output (bit 0x40 of the first byte).
struct AlarmOutput {
    std::uint32_t tick = 0;
    bool alarm = false;
};

inline std::vector<AlarmOutput> readAlarmOutputs(const std::filesystem::path& path)
{
    std::vector<AlarmOutput> outputs;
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

// Replaces the first line starting with `prefix` (the test fails when there is none).
inline void replaceLine(const std::filesystem::path& file, const std::string& prefix, const std::string& line)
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

}  // namespace engine_e2e
