/*
 * Decodes CR-ended altitude sentences in three text formats into TransponderReading records. A
 * reader thread pulls bytes from the link and hands them to received(), which assembles sentences
 * and logs one decoded record per sentence. decodeAltitudeSentence always keeps the raw text and
 * sets the kind from the prefix before checking the rest, so malformed input is logged as invalid
 * rather than dropped.
 */
#include "sim/transponder_sim.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace sim {
namespace {

// Cap on buffered sentence length; longer input is cut and logged with "..." appended, which no
// format accepts at that size.
constexpr std::size_t kLongestSentence = 40;

// False for a zero count or a range running past the end, so callers need no separate length
// check.
bool allDigits(const std::string& s, std::size_t from, std::size_t count)
{
    if (from + count > s.size() || count == 0) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Only uppercase hex is accepted; a lowercase checksum digit returns -1 and leaves the reading
// invalid.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TransponderReading decodeAltitudeSentence(const std::string& text)
{
    TransponderReading r;
    r.text = text;
    if (text.rfind("ALT ", 0) == 0) {
        r.kind = TransponderReading::Kind::Alt;
        // "ALT " plus exactly five characters: either five digits, or '-' and four digits such as
        // "-0500".
        if (text.size() != 9) return r;
        const std::string field = text.substr(4);
        const bool negative = field[0] == '-';
        if (!allDigits(field, negative ? 1 : 0, negative ? 4 : 5)) return r;
        r.altitude = std::atoi(field.c_str());
        r.valid = true;
        return r;
    }
    std::size_t bodyStart = 0, sumFrom = 0;
    if (text.rfind("#AL ", 0) == 0) {
        r.kind = TransponderReading::Kind::Ups;
        // The checksum for "#AL" starts at the '#' (index 0); for "$MGL" it skips the '$' (index
        // 1).
        bodyStart = 4, sumFrom = 0;
    } else if (text.rfind("$MGL", 0) == 0) {
        r.kind = TransponderReading::Kind::Magellan;
        bodyStart = 4, sumFrom = 1;
    } else {
        return r;
    }
    // s nnnnn T s tt.. HH
    if (text.size() < bodyStart + 1 + 5 + 1 + 1 + 2 + 2) return r;
    const char altSign = text[bodyStart];
    // Layout from bodyStart (4): sign at 4, altitude digits 5-9, 'T' at 10, temperature sign at
    // 11, temperature digits from 12 up to the last two hex characters.
    if ((altSign != '+' && altSign != '-') || !allDigits(text, bodyStart + 1, 5) || text[bodyStart + 6] != 'T') return r;
    const char tSign = text[bodyStart + 7];
    const std::size_t tFrom = bodyStart + 8;
    const std::size_t sumAt = text.size() - 2;
    if ((tSign != '+' && tSign != '-') || sumAt < tFrom + 2 || !allDigits(text, tFrom, sumAt - tFrom)) return r;
    const int hi = hexValue(text[sumAt]);
    const int lo = hexValue(text[sumAt + 1]);
    if (hi < 0 || lo < 0) return r;
    unsigned sum = 0;
    for (std::size_t i = sumFrom; i < sumAt; ++i) sum += static_cast<unsigned char>(text[i]);
    // Altitude and temperature are filled in even when the checksum then fails, so an invalid
    // record still shows what was sent.
    r.altitude = std::atoi(text.substr(bodyStart + 1, 5).c_str()) * (altSign == '-' ? -1 : 1);
    r.temperature = std::atoi(text.substr(tFrom, sumAt - tFrom).c_str()) * (tSign == '-' ? -1 : 1);
    r.hasTemperature = true;
    r.valid = (sum & 0xFF) == static_cast<unsigned>(hi * 16 + lo);
    return r;
}

TransponderSim::TransponderSim(std::unique_ptr<SimLink> link) : link_(std::move(link))
{
    // The thread starts last in the constructor, after link_ and the other members exist.
    reader_.start("TransponderSim", [this] { readerLoop(); });
}

TransponderSim::~TransponderSim()
{
    // Clearing the flag ends readerLoop within one 50 ms read timeout; waiting here keeps the
    // thread from touching members while they are destroyed.
    running_.store(false);
    reader_.wait(host::kInfinite);
}

void TransponderSim::readerLoop()
{
    std::array<std::uint8_t, 64> buffer{};
    while (running_.load() && !link_->stopped()) {
        // The 50 ms timeout lets the loop recheck running_ and stopped() even when the line is
        // quiet.
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

// pending_ carries a partial sentence across calls and has no lock, so only one caller may feed
// bytes at a time. Every byte other than CR, LF included, is kept as text.
void TransponderSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == '\r') {
            log_.add(decodeAltitudeSentence(pending_));
            pending_.clear();
        } else if (pending_.size() < kLongestSentence) {
            pending_.push_back(c);
        } else {
            // Too long for any format: logged as it came, then skipped to the next CR.
            log_.add(decodeAltitudeSentence(pending_ + "..."));
            pending_.clear();
        }
    }
}

}  // namespace sim
