// The power unit's firmware loader (VPower::flashFirmware) against arbitrary boot-loader replies.
// Input: two bytes of the job (first word, length), then for every command the loader writes an
// op byte and its bytes: op bits 0-1 choose the reply (0 the right answer, 1 a run of input bytes
// of the length the next byte gives, 2 the right answer cut short, 3 the right answer with one
// byte changed), bits 2-7 where the reply splits into two reads.
// Checked: the load ends in 10 or a failure state 15 to 20, the last command written is exit,
// the rate goes to 115200 and back to 57600 exactly once, every program command is well formed,
// progress stays within 1000 (1000 after success) and nothing is read or written out of bounds.
//
// The loader's pauses (2 s, 4 s, 1 s) follow the manual clock; a helper thread keeps moving it so
// that each input runs in milliseconds. Nothing else runs on that thread. It is started once and
// runs for the whole run (a thread start costs about as much as an input); it touches nothing but
// the clock. An input starts no thread of its own, or waits for what it started.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "base/serial_port.h"
#include "io/vpower.h"

#include "host/time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

class LoaderUnderFuzz : public VPower {
public:
    ~LoaderUnderFuzz() override
    {
        readerPort_.store(nullptr);
        writerPort_.store(nullptr);
    }
    void setPort(SerialPort* port)
    {
        readerPort_.store(port);
        writerPort_.store(port);
    }
};

// Answers each write as the input says.
class FuzzPort : public SerialPort {
public:
    FuzzPort(fuzz::Input& in, const VPowerFirmwareJob& job) : in_(in), job_(job) {}

    void setBaud(std::uint32_t rate) override { bauds.push_back(rate); }
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = 0;
        if (queue_.empty()) return true;
        std::string& chunk = queue_.front();
        count = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, chunk.size()));
        std::memcpy(buffer, chunk.data(), count);
        chunk.erase(0, count);
        if (chunk.empty()) queue_.pop_front();
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        writes.emplace_back(reinterpret_cast<const char*>(bytes), count);
        written = count;
        const std::string right = rightAnswer(writes.back());
        const std::uint8_t op = in_.byte();
        std::string reply;
        switch (op & 3) {
        case 0: reply = right; break;
        case 1: {
            const auto run = in_.bytes(in_.byte());
            reply.assign(run.begin(), run.end());
            break;
        }
        case 2: reply = right.substr(0, right.empty() ? 0 : in_.byte() % right.size()); break;
        default:
            reply = right;
            if (!reply.empty()) reply[in_.byte() % reply.size()] ^= static_cast<char>(1 + (in_.byte() % 255));
            break;
        }
        const std::size_t split = std::min<std::size_t>(op >> 2, reply.size());
        if (split > 0) queue_.push_back(reply.substr(0, split));
        if (split < reply.size()) queue_.push_back(reply.substr(split));
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override { queue_.clear(); }
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }

    std::vector<std::string> writes;
    std::vector<std::uint32_t> bauds;

private:
    std::string rightAnswer(const std::string& command) const
    {
        if (command.size() < 5 || static_cast<std::uint8_t>(command[0]) != 0x69) return {};
        switch (command[2]) {
        case 0x21: return "\x21\x21\x21";
        case 'Q': return "RI_ZUDEREV";
        case 'S': return std::string("\x01\x98\x1E", 3);
        case 'E': return "e";
        case 'P': return "p";
        case 'R': {
            if (command.size() < 9) return {};
            const std::uint32_t at = (static_cast<std::uint8_t>(command[5]) | (static_cast<std::uint8_t>(command[6]) << 8)) * 2u;
            const std::uint32_t n = static_cast<std::uint8_t>(command[7]) | (static_cast<std::uint8_t>(command[8]) << 8);
            if (at + n > job_.image.size()) return {};
            return {job_.image.begin() + at, job_.image.begin() + at + n};
        }
        default: return {};
        }
    }

    fuzz::Input& in_;
    const VPowerFirmwareJob& job_;
    std::deque<std::string> queue_;
};

void startClockPump()
{
    static host::ManualClock clock(300000);
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    std::thread([] {
        for (;;) {
            host::clock::advance(500);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    startClockPump();
    const fuzz::InputThreads threads;
    fuzz::Input in(data, size);
    auto job = std::make_unique<VPowerFirmwareJob>();
    job->first = 2u * in.byte();
    const std::uint32_t length = 1 + in.byte() * 3u;
    job->end = job->first + length;
    job->image.resize(job->end);
    for (std::uint32_t i = 0; i < job->end; ++i) job->image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const VPowerFirmwareJob copy = *job;

    LoaderUnderFuzz power;
    FuzzPort port(in, copy);
    power.setPort(&port);
    FUZZ_CHECK(power.setFirmwareJob(std::move(job)));
    power.flashFirmware();

    const std::uint32_t state = power.firmwareState();
    FUZZ_CHECK(state == 10 || (state >= 15 && state <= 20));
    FUZZ_CHECK(power.firmwareProgress() <= 1000);
    if (state == 10) FUZZ_CHECK(power.firmwareProgress() == 1000);
    FUZZ_CHECK(port.bauds.size() == 2 && port.bauds[0] == 115200 && port.bauds[1] == 57600);
    FUZZ_CHECK(!port.writes.empty() && port.writes.back() == std::string("\x69\x96X\0\0", 5));
    const std::uint32_t pages = (length + 255) / 256;
    FUZZ_CHECK(port.writes.size() <= 1 + 4 + 2 * pages + 1);
    for (const std::string& w : port.writes) {
        if (w.size() < 5 || w[2] != 'P') continue;
        FUZZ_CHECK(w.size() >= 7);
        const std::uint32_t address = (static_cast<std::uint8_t>(w[5]) | (static_cast<std::uint8_t>(w[6]) << 8)) * 2u;
        FUZZ_CHECK(address >= copy.first && address < copy.end);
        const std::uint32_t n = std::min<std::uint32_t>(copy.end - address, 256);
        FUZZ_CHECK(w.size() == 7 + n + (n % 2));
        FUZZ_CHECK(static_cast<std::uint8_t>(w[3]) == static_cast<std::uint8_t>((n + 1) / 2 + 1));
        FUZZ_CHECK(std::memcmp(w.data() + 7, copy.image.data() + address, n) == 0);
    }
    return 0;
}
