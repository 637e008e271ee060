#pragma once
// Reads a DemoRecord stream back into its records (tests of the flight recorder and of the code
// that records into it).

#include "dulink/demo_files.h"
#include "dulink/demo_recorder.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"

#include <cstdint>
#include <string>
#include <vector>

// The recording settings a demo test starts from: numbered file names, 6 MB a file and no time
// limit, no automatic start, and no failed save held from an earlier test.
inline void resetDemoRecordingSettings()
{
    gUseDateTimeFilename.store(0);
    gMaxFileSizeMb.store(6);
    gMaxFileTimeMinutes.store(0);
    gAutomaticStartStop.store(0);
    gDemoSaveFailed.store(0);
}

// One record as the recorder writes it: the channel, the tick and the length big-endian, the data.
inline std::string demoRecordBytes(int channel, std::uint32_t tick, const std::string& data)
{
    std::string b(1, static_cast<char>(channel));
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(tick >> s));
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(n >> s));
    return b + data;
}

struct DemoRecordView {
    int channel = 0;
    std::uint32_t tick = 0;
    std::string data;
};

// The whole records of a stream; a record cut short at the end is left out.
inline std::vector<DemoRecordView> parseDemoRecords(const std::vector<std::uint8_t>& bytes)
{
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               std::uint32_t{bytes[at + 3]};
    };
    std::vector<DemoRecordView> out;
    std::size_t at = 0;
    while (at + kDemoHeaderSize <= bytes.size()) {
        const std::uint32_t n = be32(at + 5);
        if (bytes.size() - at - kDemoHeaderSize < n) break;
        DemoRecordView r;
        r.channel = bytes[at];
        r.tick = be32(at + 1);
        r.data.assign(reinterpret_cast<const char*>(bytes.data() + at + kDemoHeaderSize), n);
        out.push_back(std::move(r));
        at += kDemoHeaderSize + n;
    }
    return out;
}

// The text records ("key=value") of one channel, in order.
inline std::vector<std::string> demoTextRecords(DemoRecorder& recorder, int channel)
{
    std::vector<std::string> out;
    for (const DemoRecordView& r : parseDemoRecords(recorder.copyRecordedBytes()))
        if (r.channel == channel) out.push_back(r.data);
    return out;
}
