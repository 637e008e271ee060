#pragma once
// A simulated external autopilot that steers from GPS data: it listens on its serial line and
// checks what the display sends it, in either of the two formats such autopilots take.
//
// NMEA-0183: "$", a two-letter talker (the autopilot expects "GP"), the sentence name, the
// comma-separated fields, "*", the XOR of every byte between "$" and "*" as two upper-case hex
// digits, CR LF. It takes GPRMC (11 fields), GPRMB (13) and GPGGA (14); any other sentence, a
// wrong talker, a bad checksum, a wrong field count or a field that does not read counts as bad.
//
// Aviation format: STX (0x02), records of a letter, fixed-width fields and CR, ETX (0x03). The
// records come in a fixed order: z (altitude, optional), A, B, C, D, E, G, I, K, L, Q, S, T, l,
// then the route: one 19-byte binary "w" record per waypoint (number, flags, identifier, packed
// latitude and longitude, 0x7F 0x00 CR) or the single short record "w01" 0x41 CR. The route
// records carry bytes of any value (a CR or ETX among them), so the block is read record by
// record, never by searching for its end.
//
// Everything decoded is logged with its arrival tick on the host clock; the accessors copy under
// the log's mutex and may be called from any thread.

#include "sim/sim_link.h"

#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct AutopilotSimConfig {
    std::string talker = "GP";
    // Called on the reader thread with one line of text per decoded sentence or block (the tool
    // prints them); may be empty.
    std::function<void(const std::string&)> print;
};

// One sentence as it arrived, good or bad.
struct AutopilotSentence {
    host::Tick arrival = 0;
    bool good = false;
    std::string talker;  // "GP"
    std::string name;    // "RMC", "RMB", "GGA"
    std::string text;    // as received, without the line end
    std::string fault;   // why it is bad (empty when good)
};

struct AutopilotRmc {
    host::Tick arrival = 0;
    std::string time;  // hhmmss
    char status = 'V';
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double groundSpeedKt = 0.0;
    double trackDeg = 0.0;
    std::string date;  // ddmmyy
    double variationDeg = 0.0;  // west positive
};

struct AutopilotRmb {
    host::Tick arrival = 0;
    char status = 'V';
    double crossTrackNm = 0.0;  // steer left positive
    char steer = 'L';
    std::string origin;
    std::string destination;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double rangeNm = 0.0;
    double bearingDeg = 0.0;
    double closingKt = 0.0;
    char arrivalFlag = 'V';
};

struct AutopilotGga {
    host::Tick arrival = 0;
    std::string time;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    int quality = 0;
    int satellites = 0;
    double hdop = 0.0;
    std::optional<double> altitudeM;
    std::optional<double> separationM;
};

struct AutopilotRouteRecord {
    int number = 0;
    bool active = false;
    bool last = false;
    std::string identifier;  // trailing blanks removed
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
};

// One aviation-format block; an optional is empty where the record carried dashes.
struct AutopilotBlock {
    host::Tick arrival = 0;
    std::optional<int> altitudeFt;       // z
    double latitudeDeg = 0.0;            // A
    double longitudeDeg = 0.0;           // B
    int magneticTrackDeg = 0;            // C
    std::optional<int> groundSpeedKt;    // D
    std::optional<int> rangeTenths;      // E
    std::optional<int> crossTrackHundredths;  // G: "L" negative, "R" positive
    std::optional<int> desiredTrackTenths;    // I
    std::string identifier;              // K (empty for dashes)
    std::optional<int> bearingTenths;    // L
    int variationTenths = 0;             // Q: "W" positive, "E" negative
    char navigationFlag = 'N';           // S: '-' navigating, 'N' not
    char positionFlag = 'A';             // T: '-' position valid, 'A' not
    std::optional<int> distanceTenths;   // l
    bool shortRoute = false;             // the single "w01" 0x41 record
    std::vector<AutopilotRouteRecord> route;
};

class AutopilotSim {
public:
    // Without a link no reader thread runs: feed bytes with received().
    explicit AutopilotSim(std::unique_ptr<SimLink> link, AutopilotSimConfig config = {});
    ~AutopilotSim();
    AutopilotSim(const AutopilotSim&) = delete;
    AutopilotSim& operator=(const AutopilotSim&) = delete;

    // Decodes bytes as they came off the line (any split).
    void received(const std::uint8_t* bytes, std::size_t count);

    std::uint32_t goodSentences() const { return goodSentences_.load(); }
    std::uint32_t badSentences() const { return badSentences_.load(); }
    std::uint32_t goodBlocks() const { return goodBlocks_.load(); }
    std::uint32_t badBlocks() const { return badBlocks_.load(); }
    // Bytes outside any sentence or block.
    std::uint32_t strayBytes() const { return strayBytes_.load(); }

    std::vector<AutopilotSentence> sentences() const;
    std::vector<AutopilotBlock> blocks() const;
    std::optional<AutopilotRmc> lastRmc() const;
    std::optional<AutopilotRmb> lastRmb() const;
    std::optional<AutopilotGga> lastGga() const;
    // The reason the last bad sentence or block was refused.
    std::string lastFault() const;
    // Good sentences of a kind ("RMC") received so far.
    std::size_t count(const std::string& name) const;

private:
    void readerLoop();
    // Takes what it can from pending_; false when more bytes are needed.
    bool takeOne();
    void sentence(const std::string& text);
    // Each decodes the fields (the name first) into its last record; the fault, or empty.
    std::string decodeRmc(const std::vector<std::string>& f, host::Tick arrival);
    std::string decodeRmb(const std::vector<std::string>& f, host::Tick arrival);
    std::string decodeGga(const std::vector<std::string>& f, host::Tick arrival);
    void badSentence(AutopilotSentence s, const std::string& fault);
    void badBlock(const std::string& fault);
    void emit(const std::string& line);

    std::unique_ptr<SimLink> link_;
    AutopilotSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<std::uint32_t> goodSentences_{0};
    std::atomic<std::uint32_t> badSentences_{0};
    std::atomic<std::uint32_t> goodBlocks_{0};
    std::atomic<std::uint32_t> badBlocks_{0};
    std::atomic<std::uint32_t> strayBytes_{0};
    // Bytes not yet decoded (the reader's, or received()'s caller's).
    std::mutex inputMutex_;
    std::vector<std::uint8_t> pending_;
    mutable std::mutex logMutex_;
    std::vector<AutopilotSentence> sentences_;
    std::vector<AutopilotBlock> blocks_;
    std::optional<AutopilotRmc> rmc_;
    std::optional<AutopilotRmb> rmb_;
    std::optional<AutopilotGga> gga_;
    std::string lastFault_;
    host::Thread reader_;
};

}  // namespace sim
