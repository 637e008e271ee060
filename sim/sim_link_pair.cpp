/*
 * Joins two SimLink ends over one shared Wire. Each end's write appends to the other end's queue,
 * and each read drains its own queue. One mutex guards both queues and the stopped flag, and one
 * condition variable serves both directions, hence notify_all. Destroying either end sets stopped,
 * which wakes waiting reads at once.
 */
#include "sim/sim_link_pair.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace sim {
namespace {

struct Wire {
    std::mutex mutex;
    std::condition_variable cv;
    // End side reads toward[side] and writes into toward[1 - side].
    std::deque<std::uint8_t> toward[2];  // bytes waiting for end 0 and for end 1
    bool stopped = false;
};

class PairEnd final : public SimLink {
public:
    PairEnd(std::shared_ptr<Wire> wire, int side) : wire_(std::move(wire)), side_(side) {}
    ~PairEnd() override
    {
        std::lock_guard lock(wire_->mutex);
        wire_->stopped = true;
        wire_->cv.notify_all();
    }
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override
    {
        std::unique_lock lock(wire_->mutex);
        std::deque<std::uint8_t>& in = wire_->toward[side_];
        // Returns on time-out, on stop or on bytes; bytes still queued after a stop are delivered.
        wire_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return wire_->stopped || !in.empty(); });
        std::size_t n = 0;
        while (n < buffer.size() && !in.empty()) {
            buffer[n++] = in.front();
            in.pop_front();
        }
        return n;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(wire_->mutex);
        // Once stopped, written bytes are dropped without notice.
        if (wire_->stopped) return;
        wire_->toward[1 - side_].insert(wire_->toward[1 - side_].end(), bytes.begin(), bytes.end());
        wire_->cv.notify_all();
    }
    bool stopped() const override
    {
        std::lock_guard lock(wire_->mutex);
        return wire_->stopped;
    }

private:
    // Shared ownership keeps the Wire alive until both ends are gone, so the surviving end stays
    // usable.
    std::shared_ptr<Wire> wire_;
    const int side_;
};

}  // namespace

std::pair<std::unique_ptr<SimLink>, std::unique_ptr<SimLink>> simLinkPair()
{
    auto wire = std::make_shared<Wire>();
    return {std::make_unique<PairEnd>(wire, 0), std::make_unique<PairEnd>(wire, 1)};
}

}  // namespace sim
