#pragma once
// The display-unit link relay: it joins the link lines of N display units in a ring, unit k's
// output feeding unit k + 1's input and unit N's feeding unit 1's, as the displays are wired in an
// aircraft. It reads the frames on every hop with its own codec (sim/relay_frame_codec.h), logs
// each one (sim/relay_log.h) and passes the bytes on, unless a fault was asked for on the hop:
// frames dropped or corrupted (the next COUNT frames, or the next COUNT of a type or source),
// bytes inserted between frames (an abort 0x7D 0x7E, a run of bytes without a flag), or the hop
// cut for a while and restored (a frame that was under way when the cut came or went is lost
// whole, so a restored hop starts at a frame boundary).
//
// A phantom unit can sit on one hop (after unit phantomHop, before the next unit): it has its own
// unit number, injects messages it builds into the hop, and holds back its own messages when they
// come back around the ring.
//
// Hops are numbered 1..N (hop k runs from unit k to unit k % N + 1); 0 in a fault call means every
// hop. The relay moves bytes with one thread per hop (start), or when a test calls pump. Its
// clock for the log and for timed cuts is the layer clock (host/time.h); the threads poll their
// lines and rest a millisecond of real time when nothing came, so they run on a manual clock too.
//
// Commands (LinkRelay::command, and the sim tool's relay mode reads them from stdin or a control
// file), one a line, '#' starts a comment:
//   drop HOP [COUNT] [type=T] [source=S]      hold back the next COUNT (1) frames that match
//   corrupt HOP [COUNT] [type=T] [source=S]   pass them with one message byte changed
//   abort HOP                                 insert 0x7D 0x7E at the next frame boundary
//   long HOP [BYTES]                          insert BYTES (1600) bytes without a flag
//   insert HOP HEX...                         insert these bytes
//   cut HOP [MS]                              cut the hop (for MS milliseconds; else until restore)
//   restore HOP                               restore it
//   inject DST TYPE [HEX...] [hops=N]         the phantom sends a message (hops 10)
//   hello SERIAL                              the phantom sends its hello with this serial
// Numbers are decimal or 0x hex; HEX is a run of hex digits, and several runs separated by spaces
// are taken one after another ("00010002 0000353639" is the same as "000100020000353639").

#include "sim/relay_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct LinkRelayConfig {
    // The log file, truncated at the start, a line a frame (flushed as written); empty: none.
    std::string logPath;
    // The phantom unit's number (1..254); 0: no phantom.
    std::uint8_t phantomUnit = 0;
    // The hop it sits on (1..N).
    int phantomHop = 1;
    // Keep every record in memory for records() and waitFor (tests); a long run of the tool keeps
    // none and hands each one to onRecord instead.
    bool keepRecords = true;
    // Called with every record as it is made (on the hop's thread, under the relay's record lock).
    std::function<void(const RelayLogRecord&)> onRecord;
};

// Which frames a drop or corrupt fault takes: -1 any.
struct RelayFrameFilter {
    int type = -1;
    int source = -1;
};

class LinkRelay {
public:
    // lines[k] is unit k + 1's link line (at least 2): the relay reads what the unit writes and
    // writes what the unit reads.
    explicit LinkRelay(std::vector<std::unique_ptr<SimLink>> lines, LinkRelayConfig config = {});
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    // The lines of these paths (pseudo-terminal peers, ttys), opened raw at 115200 baud; an empty
    // vector when one of them cannot be opened.
    static std::vector<std::unique_ptr<SimLink>> openLines(const std::vector<std::string>& paths);

    int units() const { return static_cast<int>(hops_.size()); }

    // One thread per hop moves the bytes until stop (or the destructor).
    void start();
    void stop();
    // Without threads: moves what has arrived on every hop (never waits).
    void pump();

    // Faults; hop 1..N, 0 every hop.
    void dropFrames(int hop, int count = 1, RelayFrameFilter filter = {});
    void corruptFrames(int hop, int count = 1, RelayFrameFilter filter = {});
    void insertBytes(int hop, std::vector<std::uint8_t> bytes);
    void insertAbort(int hop) { insertBytes(hop, {0x7D, 0x7E}); }
    void insertLongRun(int hop, std::size_t bytes = 1600);
    // Cuts a hop: nothing passes until restore (or until ms have passed on the layer clock when
    // ms is not 0).
    void cut(int hop, std::uint32_t ms = 0);
    void restore(int hop);
    bool isCut(int hop) const;

    // The phantom unit: a message from it (source = its number), hops left as given, framed by the
    // relay and put on its hop at the next frame boundary. False without a phantom.
    bool inject(std::uint8_t destination, std::uint8_t type, std::span<const std::uint8_t> payload,
                std::uint8_t hops = 10);
    // A whole message as given (header included), on the phantom's hop.
    bool injectMessage(std::span<const std::uint8_t> message);

    // Runs one command line; false with the reason in error when it is not understood.
    bool command(const std::string& line, std::string* error = nullptr);

    // Every frame so far, in the order the relay finished them (none when keepRecords is off).
    std::vector<RelayLogRecord> records() const;
    // How many frames the relay has finished.
    std::size_t frameCount() const;
    // Waits (real time, up to timeoutMs) until pred holds for the records; pumps the hops itself
    // when no threads run.
    bool waitFor(const std::function<bool(const std::vector<RelayLogRecord>&)>& pred, std::uint32_t timeoutMs);

private:
    struct Fault {
        bool corrupt = false;
        int count = 0;
        RelayFrameFilter filter;
    };
    struct Hop {
        int number = 0;  // 1..N
        SimLink* in = nullptr;
        SimLink* out = nullptr;
        std::mutex mutex;  // guards everything below and the writes to out
        std::vector<std::uint8_t> body;  // escaped bytes since the last flag
        bool sawFlag = false;
        bool lastFlagClosedFrame = true;  // the last flag ended a non-empty frame (or none came yet)
        bool rawRun = false;              // passing bytes without a flag as they come
        std::size_t rawCount = 0;         // bytes of that run
        bool cut = false;
        bool cutDuringFrame = false;
        std::uint32_t restoreAt = 0;
        bool timedCut = false;
        std::vector<Fault> faults;
        std::deque<std::vector<std::uint8_t>> inserts;  // raw bytes for the next boundary
        std::deque<std::vector<std::uint8_t>> injects;  // phantom frames (encoded)
        host::Thread thread;
    };

    Hop* hop(int number);
    template <class F> void forEachHop(int number, F f);
    // Under the hop's mutex.
    bool pumpHop(Hop& h);
    void feed(Hop& h, std::span<const std::uint8_t> bytes, bool injected);
    void endFrame(Hop& h, bool injected);
    void atBoundary(Hop& h);
    void write(Hop& h, std::span<const std::uint8_t> bytes);
    void log(RelayLogRecord record);
    void runHop(Hop& h);

    LinkRelayConfig config_;
    std::vector<std::unique_ptr<SimLink>> lines_;
    std::vector<std::unique_ptr<Hop>> hops_;
    mutable std::mutex recordsMutex_;
    std::vector<RelayLogRecord> records_;
    std::size_t frameCount_ = 0;
    std::FILE* logFile_ = nullptr;
    std::atomic<bool> running_{false};
};

}  // namespace sim
