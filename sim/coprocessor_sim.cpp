#include "sim/coprocessor_sim.h"

#include "host/bezel.h"

#include <atomic>
#include <chrono>

namespace sim {
namespace {

std::atomic<CoprocessorSim*> gActive{nullptr};

}  // namespace

CoprocessorSim* activeCoprocessorSim() { return gActive.load(); }

CoprocessorSim::CoprocessorSim(std::unique_ptr<SimLink> link, CoprocessorConfig config)
    : link_(std::move(link)), config_(config)
{
    thread_.start("sim co-processor", [this] { run(); });
    gActive.store(this);
    if (config.forwardBezel) {
        host::setBezelSink([this](std::uint8_t b) { sendPanelByte(b); });
    }
}

CoprocessorSim::~CoprocessorSim()
{
    bool forward;
    {
        std::lock_guard lock(mutex_);
        forward = config_.forwardBezel;
    }
    if (forward) host::setBezelSink({});
    CoprocessorSim* self = this;
    gActive.compare_exchange_strong(self, nullptr);
    running_.store(false);
    thread_.wait(host::kInfinite);
}

void CoprocessorSim::setConfig(const CoprocessorConfig& config)
{
    std::lock_guard lock(mutex_);
    const bool forward = config_.forwardBezel;
    config_ = config;
    config_.forwardBezel = forward;  // the bezel sink is chosen at construction
}

CoprocessorRecord CoprocessorSim::record() const
{
    std::lock_guard lock(mutex_);
    return record_;
}

bool CoprocessorSim::waitUntil(const std::function<bool(const CoprocessorRecord&)>& pred, std::uint32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(record_); });
}

void CoprocessorSim::setChannelListener(int channel, std::function<void(std::uint8_t)> listener)
{
    if (channel < 0 || channel > 7) return;
    std::lock_guard lock(mutex_);
    listeners_[static_cast<std::size_t>(channel)] = std::move(listener);
}

void CoprocessorSim::sendRaw(std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(writeMutex_);
    link_->write(bytes);
}

void CoprocessorSim::sendPanelByte(std::uint8_t value)
{
    const std::uint8_t b = value & 0x1F;
    sendRaw({&b, 1});
}

void CoprocessorSim::sendOnChannel(int channel, std::span<const std::uint8_t> bytes)
{
    if (channel < 0 || channel > 7) return;
    std::vector<std::uint8_t> wire;
    const std::uint8_t top = static_cast<std::uint8_t>(channel << 5);
    for (std::uint8_t v : bytes) {
        if (channel == 0) {
            wire.push_back(top | (v & 0x1F));
        } else {
            wire.push_back(top | 0x10 | (v >> 4));
            wire.push_back(top | (v & 0x0F));
        }
    }
    sendRaw(wire);
}

void CoprocessorSim::reply(std::span<const std::uint8_t> bytes) { sendOnChannel(6, bytes); }

void CoprocessorSim::run()
{
    std::uint8_t buffer[256];
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        for (std::size_t i = 0; i < n; ++i) onByte(buffer[i]);
    }
}

void CoprocessorSim::onByte(std::uint8_t b)
{
    const int channel = b >> 5;
    {
        std::lock_guard lock(mutex_);
        ++record_.bytesFromDisplay;
    }
    if (channel == 0) {
        onData(0, b & 0x1F);
        return;
    }
    int& high = highNibble_[static_cast<std::size_t>(channel)];
    if (b & 0x10) {
        high = b & 0x0F;
        return;
    }
    if (high < 0) {
        std::lock_guard lock(mutex_);
        ++record_.strayLowNibbles;
        return;
    }
    const std::uint8_t value = static_cast<std::uint8_t>((high << 4) | (b & 0x0F));
    high = -1;
    onData(channel, value);
}

void CoprocessorSim::onData(int channel, std::uint8_t value)
{
    if (channel == 6) {
        onCommandByte(value);
        return;
    }
    std::function<void(std::uint8_t)> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listeners_[static_cast<std::size_t>(channel)];
    }
    if (listener) listener(value);
}

void CoprocessorSim::onCommandByte(std::uint8_t value)
{
    command_.push_back(value);
    const std::uint8_t first = command_[0];
    std::size_t need = 0;
    switch (first) {
    case 0x00: need = 4; break;
    case 'B': need = 2; break;
    case 'D': need = 3; break;
    case 'V': need = 1; break;
    case 'R': need = 1; break;
    case 0x55: need = 5; break;
    case 'l': need = 4; break;
    default:
        command_.clear();  // not a command this unit knows
        return;
    }
    if (first == 0x00 && value != 0x00) {  // a broken resync: start again from this byte
        command_.clear();
        onCommandByte(value);
        return;
    }
    if (command_.size() < need) return;
    std::vector<std::uint8_t> cmd;
    cmd.swap(command_);

    std::unique_lock lock(mutex_);
    const CoprocessorConfig config = config_;
    switch (first) {
    case 0x00: ++record_.resyncs; break;
    case 'B': record_.backlight.push_back(cmd[1]); break;
    case 'D': record_.discrete.push_back({cmd[1], cmd[2]}); break;
    case 'V': ++record_.versionQueries; break;
    case 'R': ++record_.recordQueries; break;
    case 0x55:
        ++record_.uartSetups;
        for (int i = 0; i < 4; ++i) record_.uartCodes[static_cast<std::size_t>(i)] = cmd[static_cast<std::size_t>(1 + i)];
        break;
    case 'l':
        if (cmd[1] == 'o' && cmd[2] == 'a' && cmd[3] == 'd') ++record_.loads;
        break;
    default: break;
    }
    lock.unlock();
    changed_.notify_all();

    if (!config.answerQueries) return;
    if (first == 'V') {
        reply(config.version);
    } else if (first == 'R') {
        std::array<std::uint8_t, 24> r{};
        std::uint32_t sum = 0;
        for (int i = 0; i < 11; ++i) {
            const std::uint16_t w = config.recordWords[static_cast<std::size_t>(i)];
            r[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(w >> 8);
            r[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(w & 0xFF);
            sum += w;
        }
        if (config.breakRecordChecksum) sum += 1;
        r[22] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
        r[23] = static_cast<std::uint8_t>(sum & 0xFF);
        reply(r);
    } else if (first == 0x55) {
        reply(config.uartVersion);
    }
}

}  // namespace sim
