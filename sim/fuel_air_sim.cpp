/*
 * Collects STX-to-ETX blocks from the link on a reader thread, decodes each into a FuelAirBlock
 * and adds it to the log. received() keeps a partial block in pending_ and inBlock_ between calls,
 * so one block may arrive split over several reads. decodeFuelAirBlock() uses the fixed-width D
 * decoder when the second byte is "G" and the lettered Z/S decoder otherwise. A block that breaks
 * a rule is still returned, holding what was decoded up to that point, with valid left false.
 */
#include "sim/fuel_air_sim.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace sim {
namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// Once pending_ grows past this size, received() logs it and drops it; a block cut off this way
// has no ETX at its end, so it decodes as invalid.
constexpr std::size_t kLongestBlock = 400;

// The D record's fields after "G": the width of each reversed field, 0 for a run of fourteen "*".
constexpr std::array<int, 19> kDWidths = {6, 6, 0, 6, 0, 3, 3, 3, 6, 6, 3, 3, 3, 3, 5, 3, 3, 5, 6};

// Sums bytes [from, to) as unsigned char, and keeping the low byte makes the sum modulo 256: for
// example STX, "Z", "A" gives 2 + 90 + 65 = 157.
unsigned byteSum(const std::string& s, std::size_t from, std::size_t to)
{
    unsigned sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<unsigned char>(s[i]);
    return sum & 0xFF;
}

FuelAirBlock decodeLettered(const std::string& bytes)
{
    FuelAirBlock b;
    b.raw = bytes;
    b.format = bytes.size() > 1 ? bytes[1] : '?';
    std::size_t at = 1;
    const std::size_t end = bytes.size() - 1;  // the ETX
    bool sawChecksum = false;
    while (at < end) {
        const std::size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string::npos || lineEnd > end) return b;
        const std::string line = bytes.substr(at, lineEnd - at);
        // Decoding stops with valid false on a line of another format letter, on a line too short
        // to hold both letter and value, or on any line after the checksum line.
        if (line.size() < 3 || line[0] != b.format || sawChecksum) return b;
        const char letter = line[1];
        const bool checksumLine = (b.format == 'Z' && letter == 'R') || (b.format == 'S' && letter == '*');
        if (checksumLine) {
            if (line.size() != 5) return b;
            for (std::size_t i = 2; i < 5; ++i)
                if (!std::isdigit(static_cast<unsigned char>(line[i]))) return b;
            b.checksum = std::atoi(line.c_str() + 2);
            // The sum covers every byte from the STX up to where the checksum line starts.
            b.computedSum = static_cast<int>(byteSum(bytes, 0, at));
            sawChecksum = true;
        } else {
            // A repeated line letter ends decoding; the first value is kept.
            if (b.lines.count(letter)) return b;
            b.lines[letter] = line.substr(2);
            b.lineOrder.push_back(letter);
        }
        at = lineEnd + 2;
    }
    // at == end holds only when the last CR LF sits right before the ETX.
    b.valid = sawChecksum && at == end && b.checksum == b.computedSum && (b.format == 'Z' || b.format == 'S');
    return b;
}

FuelAirBlock decodeFixed(const std::string& bytes)
{
    FuelAirBlock b;
    b.raw = bytes;
    b.format = 'D';
    std::size_t at = 2;  // after STX and "G"
    const std::size_t end = bytes.size() - 1;
    bool checks = true;
    for (int width : kDWidths) {
        if (width == 0) {
            if (at + 14 > end || bytes.compare(at, 14, std::string(14, '*')) != 0) return b;
            b.fields.push_back(bytes.substr(at, 14));
            at += 14;
            continue;
        }
        const std::size_t w = static_cast<std::size_t>(width);
        if (at + w + 1 > end) return b;
        std::string printed = bytes.substr(at, w);
        // Example: width 3, received "321" then "6": printed becomes "123", its digit sum is 6,
        // and the check '6' matches. Non-digits add nothing to the sum. A wrong check digit only
        // clears checks, so the remaining fields are still collected.
        std::reverse(printed.begin(), printed.end());
        unsigned digits = 0;
        for (char c : printed)
            if (c >= '0' && c <= '9') digits += static_cast<unsigned>(c - '0');
        if (bytes[at + w] != static_cast<char>('0' + digits % 10)) checks = false;
        b.fields.push_back(printed);
        at += w + 1;
    }
    b.valid = checks && at == end;
    return b;
}

}  // namespace

FuelAirBlock decodeFuelAirBlock(const std::string& bytes)
{
    // A block that is too short or lacks the STX and ETX frame is logged with only raw set, format
    // '?' and valid false.
    if (bytes.size() < 3 || bytes.front() != kStx || bytes.back() != kEtx) {
        FuelAirBlock b;
        b.raw = bytes;
        return b;
    }
    return bytes[1] == 'G' ? decodeFixed(bytes) : decodeLettered(bytes);
}

FuelAirSim::FuelAirSim(std::unique_ptr<SimLink> link) : link_(std::move(link))
{
    reader_.start("FuelAirSim", [this] { readerLoop(); });
}

FuelAirSim::~FuelAirSim()
{
    running_.store(false);
    // The reader is joined before any member is destroyed; it leaves its loop once its current
    // read returns and it sees running_ false.
    reader_.wait(host::kInfinite);
}

void FuelAirSim::readerLoop()
{
    std::array<std::uint8_t, 128> buffer{};
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

void FuelAirSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == kStx) {
            if (inBlock_) log_.add(decodeFuelAirBlock(pending_));  // cut short: logged as bad
            pending_.assign(1, c);
            inBlock_ = true;
        } else if (inBlock_) {
            pending_.push_back(c);
            if (c == kEtx || pending_.size() > kLongestBlock) {
                log_.add(decodeFuelAirBlock(pending_));
                pending_.clear();
                inBlock_ = false;
            }
        }
    }
}

}  // namespace sim
