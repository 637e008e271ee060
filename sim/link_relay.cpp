/*
 * Relays bytes around a ring of serial lines, each hop reading one line and writing the next,
 * while parsing flag-delimited frames so it can drop, corrupt, cut, log or add traffic. A hop's
 * bytes go from pumpHop through feed to endFrame with the hop's mutex held; frames are unescaped
 * and decoded by the relay frame codec, logged as RelayLogRecords and forwarded. atBoundary slips
 * queued inserts and injected frames in only between frames. Hops run on their own threads after
 * start(), or are driven by pump() while stopped; command() turns text lines into the same fault
 * and injection calls.
 */
#include "sim/link_relay.h"

#include "sim/relay_frame_codec.h"

#include "host/serial.h"
#include "host/time.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace sim {
namespace {

// A frame body longer than this (escaped bytes between two flags) is not a frame: it passes raw.
constexpr std::size_t kLongestBody = 4096;
constexpr std::size_t kReadBlock = 4096;

// A filter with neither type nor source set matches every frame, even one without a header; a
// filter with either set never matches a headerless frame.
bool matches(const RelayFrameFilter& filter, const RelayLogRecord& r)
{
    if (filter.type < 0 && filter.source < 0) return true;
    if (!r.hasHeader) return false;
    return (filter.type < 0 || filter.type == r.type) && (filter.source < 0 || filter.source == r.source);
}

// Changes one message byte of an escaped body so that the frame's FCS fails and no flag or escape
// appears or goes away.
void corruptBody(std::vector<std::uint8_t>& body)
{
    // Starting at index 1 lets the previous byte be checked: an escape byte, the byte after an
    // escape, and any flip that would yield a flag or escape are skipped. For body {0x41, 0x42}
    // index 1 becomes 0x43.
    for (std::size_t i = 1; i < body.size(); ++i) {
        const std::uint8_t b = body[i];
        const std::uint8_t changed = static_cast<std::uint8_t>(b ^ 0x01);
        if (b == kRelayEscape || body[i - 1] == kRelayEscape || changed == kRelayEscape || changed == kRelayFlag)
            continue;
        body[i] = changed;
        return;
    }
    // If no byte from index 1 on could be flipped, the first byte is swapped between 'Z' and 'Y'
    // instead, unless it is an escape.
    if (!body.empty() && body[0] != kRelayEscape) body[0] = static_cast<std::uint8_t>(body[0] == 'Z' ? 'Y' : 'Z');
}

bool number(const std::string& text, unsigned long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal; the whole text must be consumed, so
    // "12ab" fails.
    value = std::strtoul(text.c_str(), &end, 0);
    return end && *end == 0;
}

// Appends the bytes of one group of hex digits ("C0FFEE", "0x7D7E") to out.
bool hexRun(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits = digits.substr(2);
    // An odd digit count fails; bytes already appended before a later bad pair stay in out, so
    // callers must treat the whole call as failed.
    if (digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned long v = 0;
        if (!number("0x" + digits.substr(i, 2), v)) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

void restAMoment() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

LinkRelay::LinkRelay(std::vector<std::unique_ptr<SimLink>> lines, LinkRelayConfig config)
    : config_(std::move(config)), lines_(std::move(lines))
{
    // Hop k (numbered k + 1) reads line k and writes line (k + 1) mod n; with one line a hop reads
    // and writes the same line.
    const int n = static_cast<int>(lines_.size());
    for (int k = 0; k < n; ++k) {
        auto h = std::make_unique<Hop>();
        h->number = k + 1;
        h->in = lines_[static_cast<std::size_t>(k)].get();
        h->out = lines_[static_cast<std::size_t>((k + 1) % n)].get();
        hops_.push_back(std::move(h));
    }
    // The log is truncated on open; if fopen fails logFile_ stays null and records are only
    // counted, passed to onRecord or kept.
    if (!config_.logPath.empty()) logFile_ = std::fopen(config_.logPath.c_str(), "w");
}

LinkRelay::~LinkRelay()
{
    // stop() joins every hop thread before the log file is closed, so no hop logs into a closed
    // file.
    stop();
    if (logFile_) std::fclose(logFile_);
}

std::vector<std::unique_ptr<SimLink>> LinkRelay::openLines(const std::vector<std::string>& paths)
{
    std::vector<std::unique_ptr<SimLink>> lines;
    for (const std::string& path : paths) {
        auto device = host::SerialDevice::openPath(path);
        // Any line that fails to open makes the result empty; the lines opened so far are released
        // with the local vector.
        if (!device) return {};
        device->setReadProfile(host::SerialReadProfile::drain);
        lines.push_back(deviceLink(std::move(device)));
    }
    return lines;
}

void LinkRelay::start()
{
    // exchange makes a second start() a no-op, and a second stop() likewise returns at once.
    if (running_.exchange(true)) return;
    for (auto& h : hops_) {
        Hop* hop = h.get();
        hop->thread.start("relay hop " + std::to_string(hop->number), [this, hop] { runHop(*hop); });
    }
}

void LinkRelay::stop()
{
    if (!running_.exchange(false)) return;
    for (auto& h : hops_) {
        if (h->thread.started()) {
            h->thread.wait(host::kInfinite);
            h->thread.close();
        }
    }
}

void LinkRelay::runHop(Hop& h)
{
    while (running_.load()) {
        // The 1 ms rest comes only after a read returned nothing, so a busy line is drained
        // without delay.
        if (!pumpHop(h)) restAMoment();
    }
}

void LinkRelay::pump()
{
    // Manual pumping only runs while the hop threads are stopped, so a line is never read by two
    // callers at once.
    if (running_.load()) return;
    for (auto& h : hops_) pumpHop(*h);
}

bool LinkRelay::pumpHop(Hop& h)
{
    std::uint8_t block[kReadBlock];
    // The read happens before the hop mutex is taken, so commands on this hop are not held up by
    // the read.
    const std::size_t n = h.in->read(std::span<std::uint8_t>(block, sizeof block), 0);
    std::lock_guard lock(h.mutex);
    // A timed cut ends on the first pump once restoreAt is no longer ahead of the current tick.
    if (h.cut && h.timedCut && !host::isAhead(host::tick(), h.restoreAt)) {
        h.cut = false;
        h.timedCut = false;
    }
    if (n > 0) feed(h, std::span<const std::uint8_t>(block, n), false);
    // atBoundary runs even when nothing was read, so queued inserts and injections still go out on
    // an idle line.
    atBoundary(h);
    return n > 0;
}

void LinkRelay::write(Hop& h, std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty()) h.out->write(bytes);
}

void LinkRelay::feed(Hop& h, std::span<const std::uint8_t> bytes, bool injected)
{
    std::vector<std::uint8_t> passRaw;
    auto flushRaw = [&] {
        write(h, passRaw);
        passRaw.clear();
    };
    for (std::uint8_t b : bytes) {
        if (b == kRelayFlag) {
            // Raw bytes gathered so far are written before each flag is handled, keeping the
            // output in input order.
            flushRaw();
            if (!h.body.empty() || h.rawRun) {
                endFrame(h, injected);
            } else {
                if (!h.cut) {
                    const std::uint8_t flag = kRelayFlag;
                    write(h, std::span<const std::uint8_t>(&flag, 1));
                }
                h.lastFlagClosedFrame = false;
                h.cutDuringFrame = h.cut;
            }
            h.sawFlag = true;
            continue;
        }
        // Bytes before the first flag, and every byte of an over-long run, pass raw; they are
        // suppressed while the hop is cut or a cut began in the current frame.
        if (!h.sawFlag || h.rawRun) {
            if (h.rawRun) ++h.rawCount;
            if (!h.cut && !h.cutDuringFrame) passRaw.push_back(b);
            continue;
        }
        h.body.push_back(b);
        // A body over kLongestBody escaped bytes stops being treated as a frame; rawCount keeps
        // counting the whole run for its log record.
        if (h.body.size() > kLongestBody) {
            // Not a frame: what came passes as it is, and so does the rest up to the next flag.
            if (!h.cut && !h.cutDuringFrame) write(h, h.body);
            h.rawRun = true;
            h.rawCount = h.body.size();
            h.body.clear();
        }
    }
    flushRaw();
}

void LinkRelay::endFrame(Hop& h, bool injected)
{
    RelayLogRecord r;
    r.hop = h.number;
    r.ms = host::tick();
    const std::uint8_t flag = kRelayFlag;
    const std::span<const std::uint8_t> flagOnly(&flag, 1);
    if (h.rawRun) {
        // An over-long run is logged as "long" with its full byte count, and its closing flag is
        // forwarded unless the hop is cut.
        r.action = "long";
        r.length = h.rawCount;
        if (!h.cut) write(h, flagOnly);
    } else {
        std::vector<std::uint8_t> unescaped;
        relayUnescape(h.body, unescaped);
        const RelayFrame frame = relayDecodeFrame(unescaped);
        r.fcsGood = frame.fcsGood;
        r.startByte = frame.startByte;
        r.length = frame.message.size();
        // The first four message bytes are source, destination, hops and type, the same order
        // inject() builds; a shorter message has no header and is logged whole as payload.
        if (frame.message.size() >= 4) {
            r.hasHeader = true;
            r.source = frame.message[0];
            r.destination = frame.message[1];
            r.hops = frame.message[2];
            r.type = frame.message[3];
            r.payload.assign(frame.message.begin() + 4, frame.message.end());
        } else {
            r.payload = frame.message;
        }
        // A frame that began during a cut is swallowed even if the cut has since been lifted; only
        // its closing flag goes out once the hop is restored.
        if (h.cut || h.cutDuringFrame) {
            r.action = "cut";
            if (!h.cut) write(h, flagOnly);
        } else if (!injected && config_.phantomUnit != 0 && h.number == config_.phantomHop && r.hasHeader &&
                   r.source == config_.phantomUnit) {
            r.action = "own";
            write(h, flagOnly);
        } else {
            r.action = "fwd";
            // Faults are tried in the order added and only the first match applies; its count is
            // spent, and the iterator is not used again after erase because of the break.
            for (auto it = h.faults.begin(); it != h.faults.end(); ++it) {
                if (!matches(it->filter, r)) continue;
                r.action = it->corrupt ? "corrupt" : "drop";
                if (--it->count <= 0) h.faults.erase(it);
                break;
            }
            // A dropped frame still forwards its flag, so the next frame's framing stays intact
            // downstream.
            if (r.action == "drop") {
                write(h, flagOnly);
            } else {
                if (r.action == "corrupt") corruptBody(h.body);
                // The escaped body is forwarded as received, with the closing flag appended; the
                // opening flag went out earlier.
                h.body.push_back(kRelayFlag);
                write(h, h.body);
            }
        }
    }
    h.body.clear();
    h.rawRun = false;
    h.rawCount = 0;
    h.lastFlagClosedFrame = true;
    // After a frame, cutDuringFrame follows the current cut state so the next frame is judged
    // afresh.
    h.cutDuringFrame = h.cut;
    log(std::move(r));
}

void LinkRelay::atBoundary(Hop& h)
{
    // Additions go in only at a frame boundary: no body, no raw run, and either no flag seen yet
    // or the last flag closed a frame. Inserts are all sent before any injection, several per
    // call.
    while (!h.cut && h.body.empty() && !h.rawRun && (!h.sawFlag || h.lastFlagClosedFrame)) {
        if (!h.inserts.empty()) {
            // Inserted bytes are written straight out, unparsed and never logged.
            write(h, h.inserts.front());
            h.inserts.pop_front();
        } else if (!h.injects.empty()) {
            const std::vector<std::uint8_t> frame = std::move(h.injects.front());
            h.injects.pop_front();
            // Injected frames go through feed, so they are parsed, logged and subject to faults
            // like received ones.
            feed(h, frame, true);
        } else {
            break;
        }
    }
}

void LinkRelay::log(RelayLogRecord record)
{
    // onRecord runs with recordsMutex_ and the hop's mutex held, so it must not call records() or
    // frameCount(). Records are kept only when keepRecords is set.
    std::lock_guard lock(recordsMutex_);
    if (logFile_) {
        std::fprintf(logFile_, "%s\n", formatRelayLogLine(record).c_str());
        // Each line is flushed at once so the log is complete however the process ends.
        std::fflush(logFile_);
    }
    ++frameCount_;
    if (config_.onRecord) config_.onRecord(record);
    if (config_.keepRecords) records_.push_back(std::move(record));
}

std::size_t LinkRelay::frameCount() const
{
    std::lock_guard lock(recordsMutex_);
    return frameCount_;
}

LinkRelay::Hop* LinkRelay::hop(int number)
{
    // Hop numbers run from 1 to units(); anything else yields null.
    return number >= 1 && number <= units() ? hops_[static_cast<std::size_t>(number - 1)].get() : nullptr;
}

template <class F>
void LinkRelay::forEachHop(int number, F f)
{
    for (auto& h : hops_) {
        // Hop number 0 selects every hop; each selected hop is locked only while f runs on it.
        if (number != 0 && h->number != number) continue;
        std::lock_guard lock(h->mutex);
        f(*h);
    }
}

void LinkRelay::dropFrames(int hop, int count, RelayFrameFilter filter)
{
    // A count of zero or less adds nothing; faults are appended, so earlier ones take precedence
    // in endFrame.
    if (count > 0) forEachHop(hop, [&](Hop& h) { h.faults.push_back({false, count, filter}); });
}

void LinkRelay::corruptFrames(int hop, int count, RelayFrameFilter filter)
{
    if (count > 0) forEachHop(hop, [&](Hop& h) { h.faults.push_back({true, count, filter}); });
}

void LinkRelay::insertBytes(int hop, std::vector<std::uint8_t> bytes)
{
    forEachHop(hop, [&](Hop& h) { h.inserts.push_back(bytes); });
}

void LinkRelay::insertLongRun(int hop, std::size_t bytes)
{
    std::vector<std::uint8_t> run(bytes);
    // The filler cycles through 0x20 to 0x5F; 1600 bytes make 25 full cycles.
    for (std::size_t i = 0; i < bytes; ++i) run[i] = static_cast<std::uint8_t>(0x20 + i % 64);  // never 0x7D or 0x7E
    insertBytes(hop, std::move(run));
}

void LinkRelay::cut(int hop, std::uint32_t ms)
{
    forEachHop(hop, [&](Hop& h) {
        h.cut = true;
        // cutDuringFrame is set as well, so the rest of a frame in progress is swallowed even if
        // the cut is lifted before it ends.
        h.cutDuringFrame = true;
        // A time of 0 means the cut lasts until restore(); restoreAt is then set but never read.
        h.timedCut = ms != 0;
        h.restoreAt = host::tick() + ms;
    });
}

void LinkRelay::restore(int hop)
{
    forEachHop(hop, [&](Hop& h) {
        h.cut = false;
        h.timedCut = false;
    });
}

bool LinkRelay::isCut(int number) const
{
    if (number < 1 || number > units()) return false;
    Hop& h = *hops_[static_cast<std::size_t>(number - 1)];
    std::lock_guard lock(h.mutex);
    return h.cut;
}

bool LinkRelay::inject(std::uint8_t destination, std::uint8_t type, std::span<const std::uint8_t> payload,
                       std::uint8_t hops)
{
    // The message is source (the phantom unit), destination, hops, type, then the payload.
    std::vector<std::uint8_t> message{config_.phantomUnit, destination, hops, type};
    message.insert(message.end(), payload.begin(), payload.end());
    return injectMessage(message);
}

bool LinkRelay::injectMessage(std::span<const std::uint8_t> message)
{
    Hop* h = hop(config_.phantomHop);
    // Injection fails when no phantom unit is configured, phantomHop names no hop, or the message
    // is empty; otherwise the frame waits for the hop's next boundary.
    if (config_.phantomUnit == 0 || !h || message.empty()) return false;
    std::vector<std::uint8_t> frame = relayEncodeFrame(message);
    std::lock_guard lock(h->mutex);
    h->injects.push_back(std::move(frame));
    return true;
}

bool LinkRelay::command(const std::string& line, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why + ": " + line;
        return false;
    };
    // Text from '#' on is ignored, and a blank line succeeds with no action.
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;
    const std::string& verb = words[0];
    unsigned long hopNumber = 0;
    // Hop 0 passes this check and means every hop.
    auto hopArgument = [&]() {
        return words.size() >= 2 && number(words[1], hopNumber) && hopNumber <= static_cast<unsigned long>(units());
    };
    if (verb == "drop" || verb == "corrupt") {
        if (!hopArgument()) return fail("bad hop");
        unsigned long count = 1;
        RelayFrameFilter filter;
        for (std::size_t i = 2; i < words.size(); ++i) {
            unsigned long v = 0;
            if (words[i].rfind("type=", 0) == 0 && number(words[i].substr(5), v) && v < 256) filter.type = static_cast<int>(v);
            else if (words[i].rfind("source=", 0) == 0 && number(words[i].substr(7), v) && v < 256) filter.source = static_cast<int>(v);
            else if (i == 2 && number(words[i], v) && v > 0 && v < 1000000) count = v;
            else return fail("bad argument");
        }
        if (verb == "drop") dropFrames(static_cast<int>(hopNumber), static_cast<int>(count), filter);
        else corruptFrames(static_cast<int>(hopNumber), static_cast<int>(count), filter);
        return true;
    }
    if (verb == "abort") {
        if (!hopArgument() || words.size() != 2) return fail("bad hop");
        insertAbort(static_cast<int>(hopNumber));
        return true;
    }
    if (verb == "long") {
        if (!hopArgument() || words.size() > 3) return fail("bad hop");
        // The default run is 1600 bytes; a given length must be 1 to 65536.
        unsigned long bytes = 1600;
        if (words.size() == 3 && (!number(words[2], bytes) || bytes == 0 || bytes > 65536)) return fail("bad length");
        insertLongRun(static_cast<int>(hopNumber), bytes);
        return true;
    }
    if (verb == "insert") {
        std::vector<std::uint8_t> bytes;
        if (!hopArgument() || words.size() < 3) return fail("bad bytes");
        for (std::size_t i = 2; i < words.size(); ++i)
            if (!hexRun(words[i], bytes)) return fail("bad bytes");
        if (bytes.empty()) return fail("bad bytes");
        insertBytes(static_cast<int>(hopNumber), std::move(bytes));
        return true;
    }
    if (verb == "cut") {
        if (!hopArgument() || words.size() > 3) return fail("bad hop");
        unsigned long ms = 0;
        if (words.size() == 3 && !number(words[2], ms)) return fail("bad time");
        cut(static_cast<int>(hopNumber), static_cast<std::uint32_t>(ms));
        return true;
    }
    if (verb == "restore") {
        if (!hopArgument() || words.size() != 2) return fail("bad hop");
        restore(static_cast<int>(hopNumber));
        return true;
    }
    if (verb == "inject") {
        // Without "hops=" the hop count is 10; the payload is hex runs, so "inject 255 0 0102"
        // sends payload bytes 0x01, 0x02.
        unsigned long destination = 0, type = 0, hops = 10;
        if (words.size() < 3 || !number(words[1], destination) || destination > 255 || !number(words[2], type) ||
            type > 255)
            return fail("bad message");
        std::vector<std::uint8_t> payload;
        for (std::size_t i = 3; i < words.size(); ++i) {
            if (words[i].rfind("hops=", 0) == 0) {
                if (!number(words[i].substr(5), hops) || hops > 255) return fail("bad hops");
            } else if (!hexRun(words[i], payload)) {
                return fail("bad payload");
            }
        }
        if (!inject(static_cast<std::uint8_t>(destination), static_cast<std::uint8_t>(type), payload,
                    static_cast<std::uint8_t>(hops)))
            return fail("no phantom unit");
        return true;
    }
    if (verb == "hello") {
        unsigned long serial = 0;
        if (words.size() != 2 || !number(words[1], serial) || serial > 0xFFFF) return fail("bad serial");
        // The payload is 1 then the serial high byte first; serial 0x1234 gives {1, 0x12, 0x34}.
        const std::uint8_t payload[3] = {1, static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial)};
        if (!inject(0xFF, 0x00, payload)) return fail("no phantom unit");
        return true;
    }
    return fail("unknown command");
}

std::vector<RelayLogRecord> LinkRelay::records() const
{
    std::lock_guard lock(recordsMutex_);
    return records_;
}

bool LinkRelay::waitFor(const std::function<bool(const std::vector<RelayLogRecord>&)>& pred, std::uint32_t timeoutMs)
{
    // The predicate is tested before the deadline check, so a timeout of 0 still tests once.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // pump() only acts while the hop threads are stopped, so waitFor also drives a stopped
        // relay; the predicate sees an empty list unless keepRecords is set.
        pump();
        if (pred(records())) return true;
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(running_.load() ? 10 : 2));
    }
}

}  // namespace sim
