/*
 * Decodes the fixed-layout text records a V-Speed receiver gets and splits the incoming byte
 * stream into them. The constructor starts a reader thread that pulls bytes from the link and
 * passes them to received(), which collects them until CR LF, or until there are too many, and
 * logs each decoded record.
 */
#include "sim/vspeed_sim.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace sim {
namespace {

constexpr std::size_t kBodyLength = 51;  // the record without CR LF
constexpr std::size_t kLongest = 80;

// Reads n characters from at as an unsigned number, decimal or upper-case hex only. It returns
// false if the text is too short or a character is not a digit, leaving value with the digits read
// so far; "1F" in hex gives 31.
bool digitsAt(const std::string& s, std::size_t at, std::size_t n, int& value, bool hex = false)
{
    if (at + n > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        value = value * (hex ? 16 : 10) + d;
    }
    return true;
}

// Needs a sign followed by exactly digits digits: "-042" with 3 digits gives -42, and a missing
// sign fails.
bool signedAt(const std::string& s, std::size_t at, std::size_t digits, int& value)
{
    if (at >= s.size() || (s[at] != '+' && s[at] != '-')) return false;
    if (!digitsAt(s, at + 1, digits, value)) return false;
    if (s[at] == '-') value = -value;
    return true;
}

}  // namespace

VSpeedRecord decodeVSpeedRecord(const std::string& text)
{
    VSpeedRecord r;
    r.text = text;
    // Any other length leaves valid false and keeps only the raw text.
    if (text.size() != kBodyLength) return r;
    int plus = 0, toggle = 0, zeros = 0, sum = 0;
    // Fields sit at fixed offsets, and the literal zero block, the zero "plus" field and the
    // trailing "00" must match. A failure stops here, leaving the fields read so far with valid
    // false.
    const bool formed = digitsAt(text, 0, 2, r.hour) && digitsAt(text, 2, 2, r.minute) &&
                        digitsAt(text, 4, 2, r.second) && digitsAt(text, 6, 2, r.sixtyFourths) &&
                        text.compare(8, 12, "+000+0000000") == 0 && digitsAt(text, 20, 4, r.airspeedDecimetres) &&
                        signedAt(text, 24, 4, r.altitudeMetres) && signedAt(text, 29, 3, r.verticalSpeed) &&
                        signedAt(text, 33, 2, plus) && plus == 0 && signedAt(text, 36, 2, r.loadFactor) &&
                        digitsAt(text, 39, 2, r.aoa) && digitsAt(text, 41, 6, toggle, true) &&
                        digitsAt(text, 47, 2, zeros) && zeros == 0 && digitsAt(text, 49, 2, sum, true);
    if (!formed) return r;
    r.toggle = static_cast<unsigned>(toggle);
    unsigned computed = 0;
    // The sum covers bytes 0 to 48, everything before the two checksum digits, and only its low 8
    // bits are compared.
    for (std::size_t i = 0; i < 49; ++i) computed += static_cast<unsigned char>(text[i]);
    r.valid = static_cast<int>(computed & 0xFF) == sum;
    return r;
}

VSpeedSim::VSpeedSim(std::unique_ptr<SimLink> link) : link_(std::move(link))
{
    reader_.start("VSpeedSim", [this] { readerLoop(); });
}

VSpeedSim::~VSpeedSim()
{
    running_.store(false);
    reader_.wait(host::kInfinite);
}

void VSpeedSim::readerLoop()
{
    std::array<std::uint8_t, 128> buffer{};
    // Each read is short, so the loop sees running_ cleared by the destructor soon after.
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

void VSpeedSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        pending_.push_back(static_cast<char>(bytes[i]));
        const std::size_t n = pending_.size();
        // A record ends at CR LF, which is dropped before decoding.
        if (n >= 2 && pending_[n - 2] == '\r' && pending_[n - 1] == '\n') {
            log_.add(decodeVSpeedRecord(pending_.substr(0, n - 2)));
            pending_.clear();
        } else if (n > kLongest) {
            log_.add(decodeVSpeedRecord(pending_));
            pending_.clear();
        }
    }
}

}  // namespace sim
