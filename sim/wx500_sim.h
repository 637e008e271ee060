#pragma once
// A simulated WX-500 lightning detector. Once a second it sends one message: STX, groups ('%', a
// letter, fields, CR), '.', the 8-bit sum of the groups' bytes in two upper-case hexadecimal
// digits, ETX. Every message carries the I group (fault class, mode letter, antenna, heading
// source and heading status bits) and, with a heading source, the H group. In weather and demo
// mode it reports the strikes of a storm cell that sits ahead and to the right of where the
// flight started (S groups, relative to the current heading), in noise monitor a T count, in
// strike test an A group; the V group on start; E groups while a fault is set; R heading requests
// until an "II1" arrives (when configured to ask); a D group with the asked system data page after
// a D command. Commands (STX, command groups each ending in CR, '.', checksum, ETX) change the
// mode, antenna mount and heading stabilisation, which the next I group reports; every command is
// logged with whether its message's checksum was right, the newest keptCommands of them (the
// display sends its heading every second for as long as it runs). Faults on demand: a wrong checksum, an
// STX inside a message, an L group of count 0.
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct Wx500SimConfig {
    std::uint32_t periodMs = 1000;
    double startSeconds = 0.0;
    double timeScale = 1.0;
    // Heading source: 0 none, 1 stepper, 2 synchro, 3 serial (the display sends the heading).
    int headingSource = 3;
    bool antennaTop = true;
    bool stabilization = true;
    // Ask for the heading with R groups until an "II1" arrives.
    bool requestHeading = false;
    // The storm cell: true bearing (degrees, from the first flight heading) and distance (nm)
    // from where the flight started, and the strikes it reports per message.
    double cellBearingOffsetDeg = 30.0;
    double cellDistanceNm = 40.0;
    int strikesPerMessage = 3;
    // What the command log keeps: the newest this many.
    std::size_t keptCommands = 4096;
    std::shared_ptr<FlightSource> flight;
};

enum class Wx500SimFault { BadChecksum, StxInside, EmptyLGroup };

// One command as the simulator received it.
struct Wx500SimCommand {
    std::string text;  // without its CR, e.g. "WS", "H0900", "II1"
    bool checksumOk = false;
};

// Splits command messages out of a byte stream (STX ... '.', two digits, ETX). Its own decoder,
// written apart from the display's receive machine.
class Wx500CommandDecoder {
public:
    // Feeds bytes; every complete message adds its commands to `out`.
    void feed(const std::uint8_t* bytes, std::size_t count, std::vector<Wx500SimCommand>& out);

private:
    void finish(std::vector<Wx500SimCommand>& out);
    bool inMessage_ = false;
    std::string body_;
};

class Wx500Sim {
public:
    explicit Wx500Sim(std::unique_ptr<SimLink> link, Wx500SimConfig config = {});
    ~Wx500Sim();
    Wx500Sim(const Wx500Sim&) = delete;
    Wx500Sim& operator=(const Wx500Sim&) = delete;

    void setSilent(bool silent) { silent_.store(silent); }
    void injectFault(Wx500SimFault fault);
    // Sets the fault list reported from the next message on (empty: none) and the I group's
    // fault class ('P' none, 'R' recoverable, 'F' fatal).
    void setFaults(std::vector<int> codes, char faultClass);
    std::uint32_t messagesSent() const { return sent_.load(); }
    std::uint32_t strikesSent() const { return strikes_.load(); }
    char modeLetter() const;
    // The commands received, in arrival order (the newest keptCommands of them), and how many
    // were received in all.
    std::vector<Wx500SimCommand> commands() const;
    std::uint64_t commandCount() const;
    std::uint32_t lastHeadingTenths() const;

    // The message on the wire for the given groups (the checksum over the groups' bytes, plus
    // sumOffset to make a wrong one).
    static std::string frame(const std::string& groups, int sumOffset = 0);
    // One S group for a strike: first range (nm), relative bearing (degrees), second range (nm).
    static std::string strikeGroup(unsigned firstRange, unsigned relativeBearing, unsigned secondRange);
    // The 350 bytes of a system data page: 14 lines of 24 characters, each ending in CR.
    static std::string systemDataPage(char page);

private:
    void senderLoop();
    void handle(const Wx500SimCommand& command);
    std::string statusGroup() const;  // mutex_ held

    std::unique_ptr<SimLink> link_;
    Wx500SimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> sent_{0};
    std::atomic<std::uint32_t> strikes_{0};
    mutable std::mutex mutex_;
    std::vector<Wx500SimFault> faults_;
    std::deque<Wx500SimCommand> log_;  // the newest config_.keptCommands
    std::uint64_t commandCount_ = 0;
    std::vector<int> faultCodes_;
    char faultClass_ = 'P';
    char mode_ = 'A';
    bool antennaTop_;
    bool stabilization_;
    bool requesting_;
    bool headingReceived_ = false;
    std::uint32_t headingTenths_ = 0;
    std::vector<char> pagesAsked_;
    host::Thread sender_;
};

}  // namespace sim
