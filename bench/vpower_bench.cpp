// The power unit's receive paths as multiples of their 57600-baud line (5760 bytes a second):
// the VP-X frame assembler with the message handler over the unit's status blocks, and the
// VP-200 status text parser over whole blocks. Neither may allocate per frame or block.
#include "io/vpower.h"

#include "support/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Ten line bits per byte, so 57600 baud carries 5760 bytes a second; dividing a byte rate by this
// gives the multiple of the line.
constexpr double kBytesPerSecondAtLineRate = 57600.0 / 10.0;

// Appends one frame: an eight-byte header with cls, id and the payload length in its last byte,
// then the payload, then one check byte from vpxFrameCheck over the header and payload just
// written.
void appendFrame(std::vector<std::uint8_t>& out, std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload)
{
    // The frame's start is kept because out may already hold earlier frames, and the check covers
    // only this one.
    const std::size_t start = out.size();
    out.insert(out.end(), {0xE7, 0x7E, cls, id, 0, 0, 1, static_cast<std::uint8_t>(payload.size())});
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(vpxFrameCheck(out.data() + start, out.size() - start));
}

void BM_VpxFramePath(benchmark::State& state)
{
    // One second of the unit's blocks: status, channel values, positions, channel states.
    std::vector<std::uint8_t> stream;
    // Four rounds of four frames give the 16 frames counted per pass; with nine framing bytes
    // each, a round is 21 + 75 + 27 + 44 = 167 bytes, so a pass is 668.
    for (int k = 0; k < 4; ++k) {
        appendFrame(stream, 0x12, 0x00, std::vector<std::uint8_t>(12, static_cast<std::uint8_t>(k)));
        appendFrame(stream, 0x12, 0x01, std::vector<std::uint8_t>(66, 0x21));
        appendFrame(stream, 0x12, 0x02, std::vector<std::uint8_t>(18, 0x90));
        appendFrame(stream, 0x12, 0x03, std::vector<std::uint8_t>(35, 1));
    }
    VPower unit;
    std::uint64_t bytes = 0, frames = 0;
    // Counted from here, so building the stream and the unit is not charged to the frames.
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        unit.parseFrames(stream.data(), stream.size());
        bytes += stream.size();
        frames += 16;
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    benchmark::DoNotOptimize(unit.channelValues().mask);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // kIsRate divides by the run's seconds, giving bytes a second over 5760.
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(bytes) / kBytesPerSecondAtLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VpxFramePath);

void BM_Vp200StatusText(benchmark::State& state)
{
    const char* lines[] = {"MDSYSTEM OK", "VA13.75", "AA12.5", "VB13.70", "AB2.1", "VX12.4", "PU10", "PN20",
                           "PP30", "PD40", "P%50", "RU11", "RD21", "RN31", "RP41", "YU12", "YD22", "YN32",
                           "YP42", "FU0", "FD100", "F133", "F266", "FP50", "MWF", "PAT", "FFF"};
    std::string body;
    // Each line ends in CR LF, which the sum below includes.
    for (const char* line : lines) body += std::string(line) + "\r\n";
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    // The check is the low byte of the complement of the body's byte sum, written in decimal: a
    // sum of 0x1234 gives 0xCB, so "CS203".
    const std::string block = "\x02" + body + "CS" + std::to_string(~sum & 0xFFu) + "\r\n\x03";
    VPower unit;
    std::uint64_t bytes = 0, blocks = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        unit.parseStatusText(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
        bytes += block.size();
        ++blocks;
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    // Reading the result keeps the parsing from being optimised away.
    benchmark::DoNotOptimize(unit.hasStatus());
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(blocks);
    state.counters["line_rate_multiple"] =
        benchmark::Counter(static_cast<double>(bytes) / kBytesPerSecondAtLineRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Vp200StatusText);

}  // namespace
