#pragma once
// A simulated transponder (or other receiver of serial altitude) at the far end of an altitude
// encoder output. It reads sentences ended by CR and decodes the four altitude formats from its
// own reading of them:
//   "ALT nnnnn"                       five characters of a signed decimal ("-0500", "99900")
//   "#AL snnnnnTstt" + 2 hex digits   the hex digits are the byte sum from "#" to the last
//                                     temperature digit, modulo 256
//   "$MGLsnnnnnTstt" + 2 hex digits   the same sum from the "M"
// s is "+" or "-"; the temperature has two or more digits. Every sentence is logged, with whether
// it was well formed and its checksum right.
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

struct TransponderReading {
    enum class Kind { Unknown, Alt, Ups, Magellan };
    Kind kind = Kind::Unknown;
    bool valid = false;      // well formed, and for "#AL"/"$MGL" the checksum matched
    int altitude = 0;        // feet (the no-data codes as sent: 99900, -2500, -9980, ...)
    bool hasTemperature = false;
    int temperature = 0;     // degrees C
    std::string text;        // the sentence without its CR
};

// Decodes one sentence (without its CR).
TransponderReading decodeAltitudeSentence(const std::string& text);

class TransponderSim {
public:
    explicit TransponderSim(std::unique_ptr<SimLink> link);
    ~TransponderSim();
    TransponderSim(const TransponderSim&) = delete;
    TransponderSim& operator=(const TransponderSim&) = delete;

    RecordLog<TransponderReading>& log() { return log_; }
    const RecordLog<TransponderReading>& log() const { return log_; }
    // Feeds received bytes directly (the reader thread does this for the line).
    void received(const std::uint8_t* bytes, std::size_t count);

private:
    void readerLoop();

    std::unique_ptr<SimLink> link_;
    RecordLog<TransponderReading> log_;
    std::string pending_;  // the reader thread's
    std::atomic<bool> running_{true};
    host::Thread reader_;
};

}  // namespace sim
