#pragma once
// A simulated fuel/air instrument at the far end of the fuel and air data output. It collects
// blocks from STX (0x02) to ETX (0x03) and decodes them from its own reading of the formats:
// - Z and S blocks: lines of the format letter, a line letter and a value, each ended by CR LF;
//   a checksum line ("ZR" + 3 digits in the Z format, "S*" + 3 digits in the S format) carries the
//   byte sum of the block before it, STX included, modulo 256.
// - D records: "G" and nineteen fields; each field except the two runs of fourteen "*" arrives
//   reversed (last character first) with a check digit, the sum of its digits modulo 10.
// Every block is logged with its decoded values and whether it checked.
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct FuelAirBlock {
    char format = '?';  // 'Z', 'S' or 'D'
    bool valid = false;  // well formed and every checksum or check digit right
    // Z and S: the line letter and its value text ("A" -> "123", "D" -> "+0450").
    std::map<char, std::string> lines;
    std::vector<char> lineOrder;
    int checksum = -1;      // the checksum line's value
    int computedSum = -1;   // what the sim summed
    // D: the nineteen fields as printed (un-reversed), the star runs as received.
    std::vector<std::string> fields;
    std::string raw;
};

// Decodes one block (the bytes from STX to ETX, both included).
FuelAirBlock decodeFuelAirBlock(const std::string& bytes);

class FuelAirSim {
public:
    explicit FuelAirSim(std::unique_ptr<SimLink> link);
    ~FuelAirSim();
    FuelAirSim(const FuelAirSim&) = delete;
    FuelAirSim& operator=(const FuelAirSim&) = delete;

    RecordLog<FuelAirBlock>& log() { return log_; }
    const RecordLog<FuelAirBlock>& log() const { return log_; }
    void received(const std::uint8_t* bytes, std::size_t count);

private:
    void readerLoop();

    std::unique_ptr<SimLink> link_;
    RecordLog<FuelAirBlock> log_;
    std::string pending_;
    bool inBlock_ = false;
    std::atomic<bool> running_{true};
    host::Thread reader_;
};

}  // namespace sim
