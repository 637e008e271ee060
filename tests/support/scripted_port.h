#pragma once
// A serial port that answers from a script: the n-th write puts the n-th scripted reply, in the
// chunks given, in the read queue; each read returns one chunk (at most the maximum asked; the
// rest stays for the next read) or nothing at once when the queue is empty, as a read time-out
// would. Every write, baud change and flush is kept with the tick it came at. One thread uses it.
// Shared by driver tests and fuzz targets (no test framework needed).

#include "base/serial_port.h"

#include "host/time.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class ScriptedPort : public SerialPort {
public:
    struct BaudChange {
        host::Tick tick = 0;
        std::uint32_t baud = 0;
    };

    ScriptedPort() = default;
    explicit ScriptedPort(std::vector<std::vector<std::string>> replies) : replies_(std::move(replies)) {}

    // Appends the reply to the next write not yet scripted.
    void addReply(std::vector<std::string> chunks) { replies_.push_back(std::move(chunks)); }

    void setBaud(std::uint32_t rate) override
    {
        bauds.push_back({host::tick(), rate});
        SerialPort::setBaud(rate);
    }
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
        std::copy_n(chunk.begin(), count, buffer);
        chunk.erase(0, count);
        if (chunk.empty()) queue_.pop_front();
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        writes.push_back({host::tick(), std::string(reinterpret_cast<const char*>(bytes), count)});
        if (writes.size() <= replies_.size()) {
            for (const std::string& chunk : replies_[writes.size() - 1])
                if (!chunk.empty()) queue_.push_back(chunk);
        }
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override
    {
        ++flushes;
        queue_.clear();
    }
    void setReadTimeout(std::uint32_t) override {}
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return 1000; }

    struct Write {
        host::Tick tick = 0;
        std::string bytes;
    };
    std::vector<Write> writes;
    std::vector<BaudChange> bauds;
    int flushes = 0;

private:
    std::vector<std::vector<std::string>> replies_;
    std::deque<std::string> queue_;
};
