/*
 * Simulates the co-processor end of a link on its own thread. run() reads bytes from the SimLink
 * and decodes each one by the channel in its top three bits. Channel 6 data goes to the command
 * parser and other channels go to per-channel listeners. While boot-loader mode is active, bytes
 * go to a boot-loader state machine instead. Everything the display sends is tallied into record_
 * under mutex_, and each change notifies changed_ so waitUntil wakes. Link writes go through
 * sendRaw under writeMutex_, and config_ is copied under mutex_ before use, so setConfig from
 * another thread takes effect at the next command or record.
 */
#include "sim/coprocessor_sim.h"

#include "host/bezel.h"
#include "host/time.h"

#include <atomic>
#include <chrono>

namespace sim {
namespace {

// Holds the most recently constructed instance; the destructor clears it only while it still
// points at that instance, so destroying an older one leaves a newer one registered.
std::atomic<CoprocessorSim*> gActive{nullptr};

}  // namespace

CoprocessorSim* activeCoprocessorSim() { return gActive.load(); }

CoprocessorSim::CoprocessorSim(std::unique_ptr<SimLink> link, CoprocessorConfig config)
    : link_(std::move(link)), config_(config)
{
    // bootStep_ and nextAnnouncement_ are set before the thread starts, so the very first bytes go
    // to the boot loader and the first announceIfDue call is already due.
    if (config.bootLoader) {
        bootStep_.store(1);
        record_.inBootLoader = true;
        nextAnnouncement_ = std::chrono::steady_clock::now();
    }
    thread_.start("sim co-processor", [this] { run(); });
    gActive.store(this);
    if (config.forwardBezel) {
        host::setBezelSink([this](std::uint8_t b) { sendPanelByte(b); });
    }
}

// Clears the bezel sink first so no key-panel bytes reach an object being destroyed, then stops
// the loop, which rechecks running_ each time a read returns.
CoprocessorSim::~CoprocessorSim()
{
    bool forward;
    {
        std::lock_guard lock(mutex_);
        // forwardBezel still holds its construction value because setConfig never changes it.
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

// The predicate overload of wait_for evaluates pred under mutex_, returns at once if it already
// holds, and ignores spurious wake-ups.
bool CoprocessorSim::waitUntil(const std::function<bool(const CoprocessorRecord&)>& pred, std::uint32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(record_); });
}

void CoprocessorSim::setChannelListener(int channel, std::function<void(std::uint8_t)> listener)
{
    // Channels outside 0..7 are ignored; a listener on channel 6 is never called, because onData
    // sends channel 6 to the command parser.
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
    // Channel 0 has zero top bits, so the masked value is already the wire byte: 0x25 goes out as
    // 0x05.
    const std::uint8_t b = value & 0x1F;
    sendRaw({&b, 1});
}

void CoprocessorSim::sendOnChannel(int channel, std::span<const std::uint8_t> bytes)
{
    if (channel < 0 || channel > 7) return;
    std::vector<std::uint8_t> wire;
    // Example: channel 3, value 0xA7 gives top 0x60 and the bytes 0x7A (high nibble, bit 4 set)
    // then 0x67; on channel 0 only the low five bits survive.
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
    // announceIfDue runs once per loop pass, so announcement timing is only as fine as the read's
    // return.
    while (running_.load() && !link_->stopped()) {
        announceIfDue();
        const std::size_t n = link_->read(buffer, 50);
        for (std::size_t i = 0; i < n; ++i) onByte(buffer[i]);
    }
}

// Every byte is counted, boot-loader bytes included.
void CoprocessorSim::onByte(std::uint8_t b)
{
    const int channel = b >> 5;
    {
        std::lock_guard lock(mutex_);
        ++record_.bytesFromDisplay;
    }
    if (bootStep_.load() != 0) {
        onBootByte(b);
        return;
    }
    // Without this, the CR and LF after the end-of-file record would decode as channel-0 values 13
    // and 10 and reach that channel's listener.
    if (afterEndOfFile_) {
        // The end-of-file record's own CR and LF, still part of the boot loader's input.
        if (b == '\r' || b == '\n') {
            std::lock_guard lock(mutex_);
            record_.bootBytes.push_back(b);
            return;
        }
        afterEndOfFile_ = false;
    }
    if (channel == 0) {
        onData(0, b & 0x1F);
        return;
    }
    // One pending high nibble per channel; a second high-nibble byte overwrites the first.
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
    // Reset so each low nibble needs its own high nibble; a repeated low byte is counted as stray.
    high = -1;
    onData(channel, value);
}

void CoprocessorSim::onData(int channel, std::uint8_t value)
{
    if (channel == 6) {
        onCommandByte(value);
        return;
    }
    // The listener is copied under the lock and called outside it, so a listener may call
    // setChannelListener or sendOnChannel without deadlocking on mutex_.
    std::function<void(std::uint8_t)> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listeners_[static_cast<std::size_t>(channel)];
    }
    if (listener) listener(value);
}

// command_ collects bytes until the length implied by its first byte is reached; need counts the
// command byte itself ('B' plus a level, 'D' plus two bytes, 0x55 plus four codes, 'l' plus three
// letters).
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
    // Example: 00 00 56 discards the partial resync and parses 0x56 ('V') as a new version query;
    // the re-entry recurses only once, since its first byte is non-zero.
    if (first == 0x00 && value != 0x00) {  // a broken resync: start again from this byte
        command_.clear();
        onCommandByte(value);
        return;
    }
    if (command_.size() < need) return;
    std::vector<std::uint8_t> cmd;
    cmd.swap(command_);

    // Config is copied under the same lock as the record update, so the reply below uses one
    // consistent config; the lock is released before notifying and replying.
    std::unique_lock lock(mutex_);
    const CoprocessorConfig config = config_;
    switch (first) {
    case 0x00: ++record_.resyncs; break;
    case 'B': record_.backlight.push_back(cmd[1]); break;
    case 'D':
        record_.discrete.push_back({cmd[1], cmd[2]});
        record_.discreteTicks.push_back(host::tick());
        break;
    case 'V': ++record_.versionQueries; break;
    case 'R': ++record_.recordQueries; break;
    case 0x55:
        ++record_.uartSetups;
        for (int i = 0; i < 4; ++i) record_.uartCodes[static_cast<std::size_t>(i)] = cmd[static_cast<std::size_t>(1 + i)];
        break;
    case 'l':
        // Any other three letters after 'l' are consumed without being counted.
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
        // Eleven words go out big-endian, then the low 16 bits of their sum. With the default
        // words the sum is 41546 (0xA24A), so bytes 22 and 23 are 0xA2 0x4A, or 0xA2 0x4B with
        // breakRecordChecksum.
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

// ---- Boot-loader mode ----

namespace {

constexpr std::uint8_t kBootRequest = 0x16;
constexpr std::uint8_t kAccepted = 0x06;
constexpr std::uint8_t kAbortByte = 0x18;
constexpr std::uint8_t kGiveUpByte = 0x15;
constexpr int kBootChannel = 7;

// Returns -1 for any non-hex character; callers use this both to value digits and to detect a
// broken record.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Ignored outside step 1; announcements made here also count towards the bootAnnouncements limit.
void CoprocessorSim::announceBootLoader()
{
    if (bootStep_.load() != 1) return;
    static constexpr std::uint8_t announcement[] = {'B', 'L'};
    sendOnChannel(kBootChannel, announcement);
    {
        std::lock_guard lock(mutex_);
        ++record_.bootAnnouncementsSent;
    }
    changed_.notify_all();
}

void CoprocessorSim::announceIfDue()
{
    if (bootStep_.load() != 1) return;
    std::uint32_t interval;
    int limit;
    int sent;
    {
        std::lock_guard lock(mutex_);
        interval = config_.bootAnnounceIntervalMs;
        limit = config_.bootAnnouncements;
        sent = record_.bootAnnouncementsSent;
    }
    // An interval of 0 disables both automatic announcements and the time-out that leaves the boot
    // loader.
    if (interval == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAnnouncement_) return;
    // Example: interval 100 ms and limit 3 announce at about 0, 100 and 200 ms and leave at the
    // next due check; a limit of 0 leaves at the first check without announcing.
    if (sent >= limit) {
        leaveBootLoader();  // nobody answered: the old program starts
        return;
    }
    announceBootLoader();
    nextAnnouncement_ = now + std::chrono::milliseconds(interval);
}

// Drops any partial record, the give-up count and pending high nibbles, so bytes sent during the
// boot loader do not pair with later channel traffic.
void CoprocessorSim::leaveBootLoader()
{
    bootStep_.store(0);
    inRecord_ = false;
    bootRecord_.clear();
    giveUpBytes_ = 0;
    highNibble_.fill(-1);
    {
        std::lock_guard lock(mutex_);
        record_.inBootLoader = false;
    }
    changed_.notify_all();
}

void CoprocessorSim::onBootByte(std::uint8_t b)
{
    bool answerRequest;
    {
        std::lock_guard lock(mutex_);
        answerRequest = config_.answerBootRequest;
        // Bytes are logged only in step 2, so the request byte that ends step 1 is not in
        // bootBytes.
        if (bootStep_.load() == 2) record_.bootBytes.push_back(b);
        if (b == kBootRequest && !inRecord_) ++record_.bootRequests;
        if (b == kGiveUpByte && !inRecord_ && bootStep_.load() == 2) ++record_.bootGiveUps;
    }
    changed_.notify_all();
    static constexpr std::uint8_t ready[] = {kAccepted};

    if (bootStep_.load() == 1) {
        // Everything but the boot request is channel traffic the boot loader does not serve.
        if (b != kBootRequest) return;
        bootStep_.store(2);
        if (answerRequest) sendOnChannel(kBootChannel, ready);
        return;
    }

    // Between records, three 0x15 bytes since the last record start leave the boot loader, even
    // with other bytes between them, because only ':' resets the count.
    if (!inRecord_) {
        if (b == ':') {
            inRecord_ = true;
            bootRecord_.assign(1, ':');
            giveUpBytes_ = 0;
        } else if (b == kBootRequest) {
            if (answerRequest) sendOnChannel(kBootChannel, ready);  // asked again: ready again
        } else if (b == kGiveUpByte) {
            if (++giveUpBytes_ >= 3) leaveBootLoader();
        }
        return;  // CR, LF and anything else between records
    }

    bootRecord_.push_back(static_cast<char>(b));
    // Any non-hex character, including a CR before the count is reached, ends the record as
    // broken.
    if (hexDigit(static_cast<char>(b)) < 0) {
        onBootRecord();  // broken: aborted
        return;
    }
    if (bootRecord_.size() < 3) return;
    // The length is ':' plus count (2), address (4), type (2), data (2 per byte) and checksum (2);
    // ":00000001FF" has count 0 and needs 11 characters.
    const std::size_t need = 11 + 2 * static_cast<std::size_t>(hexDigit(bootRecord_[1]) * 16 + hexDigit(bootRecord_[2]));
    if (bootRecord_.size() == need) onBootRecord();
}

void CoprocessorSim::onBootRecord()
{
    inRecord_ = false;
    std::string text;
    text.swap(bootRecord_);
    // A well-formed record has ':' plus whole hex pairs, so its length is odd; the pairs, checksum
    // included, must sum to 0 mod 256. In ":00000001FF", 01 + FF = 0x100, so it is sound, and
    // characters 7 and 8 give type 01, end of file.
    bool sound = (text.size() % 2) == 1;
    unsigned sum = 0;
    for (std::size_t i = 1; sound && i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) sound = false;
        else sum += static_cast<unsigned>(high * 16 + low);
    }
    if ((sum & 0xFF) != 0) sound = false;
    const bool endOfFile = sound && text.size() >= 9 && text[7] == '0' && text[8] == '1';

    CoprocessorConfig config;
    int index;
    {
        std::lock_guard lock(mutex_);
        config = config_;
        // bootRecords is never cleared, so abortAtRecord and silentFromRecord count every record
        // taken since construction.
        index = static_cast<int>(record_.bootRecords.size());
        record_.bootRecords.push_back(text);
        if (!sound) ++record_.badBootRecords;
    }
    changed_.notify_all();

    // After the 0x18, the program runs in normal mode.
    if (!sound || index == config.abortAtRecord) {
        {
            std::lock_guard lock(mutex_);
            ++record_.bootAborts;
        }
        sendRaw({&kAbortByte, 1});
        leaveBootLoader();
        return;
    }
    const bool silent = (config.silentFromRecord >= 0 && index >= config.silentFromRecord) ||
                        (endOfFile && config.silentAtEndOfFile);
    // A silent record still leaves the boot loader waiting for the next record.
    if (!silent) {
        if (!config.replyNoise.empty()) sendRaw(config.replyNoise);
        sendRaw({&kAccepted, 1});
    }
    if (endOfFile) {
        {
            std::lock_guard lock(mutex_);
            record_.programLoaded = true;
        }
        leaveBootLoader();  // the new program runs
        // Set after leaveBootLoader so that the trailing CR and LF are logged rather than decoded.
        afterEndOfFile_ = true;
    }
}

}  // namespace sim
