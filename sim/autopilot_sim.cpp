/*
 * Plays the autopilot end of a serial link. A reader thread pulls bytes from the SimLink into
 * pending_, and takeOne cuts that buffer into '$' sentences ending in CR LF, STX-framed aviation
 * blocks, or single stray bytes. Sentences are checked for their checksum and talker, and RMC, RMB
 * and GGA are decoded into the latest value of each kind; BlockReader parses blocks record by
 * record. Every sentence, good or bad, and every good block is logged with counters, and the last
 * fault is kept. inputMutex_ serializes the buffer work, and logMutex_ guards the logs and the
 * latest values that the accessors copy out.
 */
#include "sim/autopilot_sim.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kCr = 0x0D;
// The longest line the autopilot waits for before it gives the sentence up.
constexpr std::size_t kLongestLine = 300;
// A numbered route record is 'w', two number digits, a flag byte, a five-byte identifier, seven
// position bytes and three end bytes.
constexpr std::size_t kRouteRecordSize = 19;

// Always returns at least one field, so f[0] can be read. "a,,b" gives "a", "" and "b", and a
// trailing comma adds an empty last field.
std::vector<std::string> splitFields(const std::string& body)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        out.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits, at most one point, at least one digit.
bool readNumber(const std::string& f, double& out)
{
    // Rejects empty text, a lone sign or point, exponents and spaces, while "-12.5" and "+.5"
    // pass. strtod then reads text that has already been checked.
    std::size_t i = (!f.empty() && (f[0] == '-' || f[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < f.size(); ++i) {
        if (isDigit(f[i])) {
            digit = true;
        } else if (f[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    out = std::strtod(f.c_str(), nullptr);
    return true;
}

bool readInteger(const std::string& f, int& out)
{
    // Takes no sign and at most six digits, so the result fits an int. An empty field fails, which
    // makes the GPGGA quality and satellite fields required.
    if (f.empty() || f.size() > 6) return false;
    for (char c : f)
        if (!isDigit(c)) return false;
    out = std::atoi(f.c_str());
    return true;
}

// "ddmm.mmmm" (degreeDigits 2) or "dddmm.mmmm" (3) with its hemisphere letter.
bool readAngle(const std::string& f, const std::string& side, int degreeDigits, char positive, char negative,
               double& out)
{
    if (side.size() != 1 || (side[0] != positive && side[0] != negative)) return false;
    const std::size_t point = f.find('.');
    // Example: "4807.038" with two degree digits has its point at index 4, and the minutes
    // "07.038" with the degrees 48 give 48.1173.
    if (point != static_cast<std::size_t>(degreeDigits) + 2) return false;
    for (int i = 0; i < degreeDigits; ++i)
        if (!isDigit(f[static_cast<std::size_t>(i)])) return false;
    double minutes = 0;
    // Minutes of 60 or more are refused, as are degrees above 90 for two digits or above 180 for
    // three.
    if (!readNumber(f.substr(static_cast<std::size_t>(degreeDigits)), minutes) || minutes >= 60.0) return false;
    const double degrees = std::atoi(f.substr(0, static_cast<std::size_t>(degreeDigits)).c_str());
    if (degrees > (degreeDigits == 2 ? 90 : 180)) return false;
    out = degrees + minutes / 60.0;
    if (side[0] == negative) out = -out;
    return true;
}

bool sixDigits(const std::string& f)
{
    if (f.size() != 6) return false;
    for (char c : f)
        if (!isDigit(c)) return false;
    return true;
}

// "hhmmss", optionally with a decimal fraction of the second.
bool utcTime(const std::string& f)
{
    if (f.size() < 6 || !sixDigits(f.substr(0, 6))) return false;
    if (f.size() == 6) return true;
    // A point must be followed by at least one digit: "123519.5" passes, "123519." does not.
    if (f[6] != '.' || f.size() == 7) return false;
    for (std::size_t i = 7; i < f.size(); ++i)
        if (!isDigit(f[i])) return false;
    return true;
}

bool oneOf(const std::string& f, const char* letters)
{
    return f.size() == 1 && std::strchr(letters, f[0]) != nullptr;
}

// An optional metres value with its unit field "M" (GPGGA altitude and separation).
bool readMetres(const std::string& value, const std::string& unit, std::optional<double>& out)
{
    // The unit must be "M" even when the value is empty. An empty value succeeds and leaves out
    // unset.
    if (unit != "M") return false;
    if (value.empty()) return true;
    double v = 0;
    if (!readNumber(value, v)) return false;
    out = v;
    return true;
}

// Reads the aviation block record by record.
class BlockReader {
public:
    // More means the buffer ends before the block does. Bad means fault_ says why. Done means the
    // first length() bytes form the block.
    enum class Result { More, Bad, Done };

    BlockReader(const std::vector<std::uint8_t>& bytes, host::Tick arrival) : b_(bytes) { block.arrival = arrival; }

    Result read()
    {
        // takeOne builds a new reader on each try and parsing starts just after the STX. A block
        // that arrives in pieces is therefore parsed from its start again once more bytes are in.
        pos_ = 1;  // after STX
        if (!have(1)) return Result::More;
        std::string f;
        // The z record is optional. "-0150" has at least five characters and reads as 150 without
        // its sign, so -150 is stored.
        if (b_[pos_] == 'z') {
            Result r = text('z', f);
            if (r != Result::Done) return r;
            int v = 0;
            const bool negative = !f.empty() && f[0] == '-';
            if (f.size() < 5 || !readInteger(negative ? f.substr(1) : f, v)) return bad("z record");
            block.altitudeFt = negative ? -v : v;
        }
        Result r = Result::Done;
        if ((r = text('A', f)) != Result::Done) return r;
        // Layout such as "N 48 0703": hemisphere, space, two degree digits, space, then four
        // digits of hundredths of a minute. angle gives 48 + 703/6000 = 48.1172, negated for S.
        if (f.size() != 9 || (f[0] != 'N' && f[0] != 'S') || f[1] != ' ' || f[4] != ' ' || !digits(f, 2, 2) ||
            !digits(f, 5, 4))
            return bad("A record");
        block.latitudeDeg = angle(f.substr(2, 2), f.substr(5, 4), f[0] == 'S');
        if ((r = text('B', f)) != Result::Done) return r;
        // Same as the A record but with three degree digits: "E 011 3100" gives 11.5167, negated
        // for W.
        if (f.size() != 10 || (f[0] != 'E' && f[0] != 'W') || f[1] != ' ' || f[5] != ' ' || !digits(f, 2, 3) ||
            !digits(f, 6, 4))
            return bad("B record");
        block.longitudeDeg = angle(f.substr(2, 3), f.substr(6, 4), f[0] == 'W');
        if ((r = text('C', f)) != Result::Done) return r;
        if (f.size() != 3 || !digits(f, 0, 3) || std::atoi(f.c_str()) >= 360) return bad("C record");
        block.magneticTrackDeg = std::atoi(f.c_str());
        // number leaves the optional unset when the record is all dashes.
        if ((r = number('D', 3, block.groundSpeedKt)) != Result::Done) return r;
        if ((r = number('E', 5, block.rangeTenths)) != Result::Done) return r;
        if ((r = text('G', f)) != Result::Done) return r;
        // All dashes leaves the cross track unset; "L0125" gives -125 and "R0125" gives 125.
        if (f != "-----") {
            if (f.size() != 5 || (f[0] != 'L' && f[0] != 'R') || !digits(f, 1, 4)) return bad("G record");
            const int v = std::atoi(f.c_str() + 1);
            block.crossTrackHundredths = f[0] == 'L' ? -v : v;
        }
        if ((r = number('I', 4, block.desiredTrackTenths)) != Result::Done) return r;
        if (block.desiredTrackTenths && *block.desiredTrackTenths >= 3600) return bad("I record");
        if ((r = text('K', f)) != Result::Done) return r;
        if (f.size() != 5) return bad("K record");
        // Trailing spaces are trimmed. Five spaces give an empty identifier, since
        // find_last_not_of returns npos and npos + 1 is 0.
        if (f != "-----") block.identifier = f.substr(0, f.find_last_not_of(' ') + 1);
        if ((r = number('L', 4, block.bearingTenths)) != Result::Done) return r;
        if (block.bearingTenths && *block.bearingTenths >= 3600) return bad("L record");
        if ((r = text('Q', f)) != Result::Done) return r;
        if (f.size() != 4 || (f[0] != 'W' && f[0] != 'E') || !digits(f, 1, 3)) return bad("Q record");
        // East variation is stored negative: "E012" gives -12 and "W012" gives 12.
        block.variationTenths = (f[0] == 'E' ? -1 : 1) * std::atoi(f.c_str() + 1);
        if ((r = text('S', f)) != Result::Done) return r;
        // Only the last character may vary here ('-' or 'N'), and only index 3 in the T record
        // ('-' or 'A'). Each is kept as a flag character.
        if (f.size() != 5 || f.compare(0, 4, "----") != 0 || (f[4] != '-' && f[4] != 'N')) return bad("S record");
        block.navigationFlag = f[4];
        if ((r = text('T', f)) != Result::Done) return r;
        if (f.size() != 9 || f.compare(0, 3, "---") != 0 || f.compare(4, 5, "-----") != 0 ||
            (f[3] != '-' && f[3] != 'A'))
            return bad("T record");
        block.positionFlag = f[3];
        if ((r = number('l', 6, block.distanceTenths)) != Result::Done) return r;
        if ((r = route()) != Result::Done) return r;
        // After the route the block must end in ETX, so pos_ then counts from the STX through the
        // ETX.
        if (!have(1)) return Result::More;
        if (b_[pos_] != kEtx) return bad("no ETX after the route");
        ++pos_;
        return Result::Done;
    }

    std::size_t length() const { return pos_; }
    const std::string& fault() const { return fault_; }
    AutopilotBlock block;

private:
    bool have(std::size_t n) const { return pos_ + n <= b_.size(); }

    Result bad(const std::string& why)
    {
        fault_ = why;
        return Result::Bad;
    }

    static bool digits(const std::string& f, std::size_t at, std::size_t n)
    {
        if (at + n > f.size()) return false;
        for (std::size_t i = at; i < at + n; ++i)
            if (!isDigit(f[i])) return false;
        return true;
    }

    static double angle(const std::string& degrees, const std::string& hundredthsOfMinutes, bool negative)
    {
        const double v = std::atoi(degrees.c_str()) + std::atoi(hundredthsOfMinutes.c_str()) / 6000.0;
        return negative ? -v : v;
    }

    // A text record: its letter, printable fields, CR.
    Result text(char letter, std::string& out)
    {
        // Scans for CR from the byte after the letter. A control byte, a byte above 0x7E or a
        // thirteenth field byte makes the record bad, and reaching the buffer's end before CR asks
        // for more bytes.
        if (!have(1)) return Result::More;
        if (b_[pos_] != letter) return bad(std::string("expected the ") + letter + " record");
        out.clear();
        for (std::size_t i = pos_ + 1; i < b_.size(); ++i) {
            if (b_[i] == kCr) {
                pos_ = i + 1;
                return Result::Done;
            }
            if (b_[i] < 0x20 || b_[i] > 0x7E || out.size() >= 12) return bad(std::string(1, letter) + " record");
            out.push_back(static_cast<char>(b_[i]));
        }
        return Result::More;
    }

    // A record of width digits, or as many dashes.
    Result number(char letter, std::size_t width, std::optional<int>& out)
    {
        std::string f;
        const Result r = text(letter, f);
        if (r != Result::Done) return r;
        if (f == std::string(width, '-')) return Result::Done;
        if (f.size() != width || !digits(f, 0, width)) return bad(std::string(1, letter) + " record");
        out = std::atoi(f.c_str());
        return Result::Done;
    }

    Result route()
    {
        // Five bytes are enough to tell the fixed short form from the start of a numbered record.
        if (!have(5)) return Result::More;
        if (b_[pos_] != 'w') return bad("no route record");
        // This exact five-byte form sets shortRoute and carries no route records.
        if (b_[pos_ + 1] == '0' && b_[pos_ + 2] == '1' && b_[pos_ + 3] == 0x41 && b_[pos_ + 4] == kCr) {
            block.shortRoute = true;
            pos_ += 5;
            return Result::Done;
        }
        int actives = 0;
        // Records must be numbered 1, 2, 3 and so on in two ASCII digits, up to 31. The loop stops
        // at the first byte that is not 'w', and that byte must then be the ETX.
        for (int expected = 1;; ++expected) {
            if (!have(1)) return Result::More;
            if (b_[pos_] != 'w') break;
            if (!have(kRouteRecordSize)) return Result::More;
            const std::uint8_t* w = &b_[pos_];
            if (expected > 31 || !isDigit(static_cast<char>(w[1])) || !isDigit(static_cast<char>(w[2])) ||
                (w[1] - '0') * 10 + (w[2] - '0') != expected)
                return bad("route record number");
            AutopilotRouteRecord rec;
            rec.number = expected;
            // The flag byte repeats the record number in its low five bits and must have bit 7
            // clear. Bit 5 marks the active record and bit 6 the last.
            if ((w[3] & 0x1F) != expected || (w[3] & 0x80) != 0) return bad("route record flags");
            rec.active = (w[3] & 0x20) != 0;
            rec.last = (w[3] & 0x40) != 0;
            actives += rec.active ? 1 : 0;
            rec.identifier.assign(reinterpret_cast<const char*>(w + 4), 5);
            rec.identifier.erase(rec.identifier.find_last_not_of(' ') + 1);
            // Bit 7 of w[9] negates the latitude, and bit 7 of w[12] negates the longitude. The
            // two bytes after each degree byte are minutes and hundredths of a minute, so 48, 7, 3
            // gives 48 + 703/6000.
            const int latDeg = w[9] & 0x7F;
            const int lonDeg = w[13];
            if (latDeg > 90 || w[10] > 59 || w[11] > 99 || (w[12] != 0x00 && w[12] != 0x80) || lonDeg > 180 ||
                w[14] > 59 || w[15] > 99)
                return bad("route record position");
            if (w[16] != 0x7F || w[17] != 0x00 || w[18] != kCr) return bad("route record end");
            rec.latitudeDeg = latDeg + (w[10] * 100 + w[11]) / 6000.0;
            if (w[9] & 0x80) rec.latitudeDeg = -rec.latitudeDeg;
            rec.longitudeDeg = lonDeg + (w[14] * 100 + w[15]) / 6000.0;
            if (w[12] & 0x80) rec.longitudeDeg = -rec.longitudeDeg;
            // No record may follow one that is flagged last.
            if (!block.route.empty() && block.route.back().last) return bad("route record after the last");
            block.route.push_back(rec);
            pos_ += kRouteRecordSize;
        }
        // Zero active records are allowed, but more than one is not.
        if (actives > 1) return bad("more than one active route record");
        return Result::Done;
    }

    const std::vector<std::uint8_t>& b_;
    std::size_t pos_ = 0;
    std::string fault_;
};

std::string describe(const AutopilotBlock& b)
{
    // snprintf cuts off any description longer than the buffer.
    char line[256];
    std::snprintf(line, sizeof line, "block %.4f %.4f C%03d K'%s' E%s G%s S%c T%c route %zu%s", b.latitudeDeg,
                  b.longitudeDeg, b.magneticTrackDeg, b.identifier.c_str(),
                  b.rangeTenths ? std::to_string(*b.rangeTenths).c_str() : "-",
                  b.crossTrackHundredths ? std::to_string(*b.crossTrackHundredths).c_str() : "-", b.navigationFlag,
                  b.positionFlag, b.route.size(), b.shortRoute ? " (none)" : "");
    return line;
}

}  // namespace

AutopilotSim::AutopilotSim(std::unique_ptr<SimLink> link, AutopilotSimConfig config)
    : link_(std::move(link)), config_(std::move(config))
{
    // Without a link no reader thread is started.
    if (link_) reader_.start("AutopilotSim::reader", [this] { readerLoop(); });
}

AutopilotSim::~AutopilotSim()
{
    // The reader loop checks running_ only between reads, so this wait lasts until the read in
    // progress returns.
    running_.store(false);
    if (reader_.started()) reader_.wait(host::kInfinite);
}

void AutopilotSim::readerLoop()
{
    std::array<std::uint8_t, 512> buffer{};
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

void AutopilotSim::received(const std::uint8_t* bytes, std::size_t count)
{
    // inputMutex_ lets one caller at a time work on pending_. Each pass of takeOne consumes at
    // least one byte or returns false to wait for more.
    std::lock_guard lock(inputMutex_);
    pending_.insert(pending_.end(), bytes, bytes + count);
    while (!pending_.empty() && takeOne()) {
    }
}

bool AutopilotSim::takeOne()
{
    // Returns false only when the front of pending_ could still become a complete sentence or
    // block; every true return has erased bytes.
    const std::uint8_t first = pending_.front();
    if (first == '$') {
        std::size_t end = 1;
        while (end < pending_.size() && pending_[end] != '\n' && pending_[end] != '$') ++end;
        // With no LF and no new '$' yet, parsing waits while up to kLongestLine bytes are pending.
        // Beyond that the sentence is given up but only the '$' is dropped, so the rest is scanned
        // again.
        if (end == pending_.size()) {
            if (pending_.size() <= kLongestLine) return false;
            badSentence(AutopilotSentence{host::tick(), false, {}, {}, {}, {}}, "no line end");
            pending_.erase(pending_.begin());
            return true;
        }
        std::string text(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end));
        const bool complete = pending_[end] == '\n';
        // A sentence cut short by a new '$' leaves that '$' in pending_ to start the next one; a
        // complete line also drops its LF.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end + (complete ? 1 : 0)));
        if (!complete) {
            badSentence(AutopilotSentence{host::tick(), false, {}, {}, text, {}}, "cut short by the next '$'");
        } else if (text.empty() || text.back() != '\r') {
            badSentence(AutopilotSentence{host::tick(), false, {}, {}, text, {}}, "line end is not CR LF");
        } else {
            // Removes the CR. The text passed on still starts with '$', which the checksum loop
            // skips.
            text.pop_back();
            sentence(text);
        }
        return true;
    }
    if (first == kStx) {
        BlockReader reader(pending_, host::tick());
        switch (reader.read()) {
        case BlockReader::Result::More: return false;
        case BlockReader::Result::Bad:
            badBlock(reader.fault());
            // Only the STX is dropped, so the following passes rescan the bytes after it.
            pending_.erase(pending_.begin());
            return true;
        case BlockReader::Result::Done: break;
        }
        // length() includes both the STX and the ETX.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(reader.length()));
        goodBlocks_.fetch_add(1);
        {
            std::lock_guard lock(logMutex_);
            blocks_.push_back(reader.block);
        }
        emit(describe(reader.block));
        return true;
    }
    // Bytes outside any frame are counted and dropped one at a time.
    strayBytes_.fetch_add(1);
    pending_.erase(pending_.begin());
    return true;
}

void AutopilotSim::sentence(const std::string& text)
{
    AutopilotSentence s;
    s.arrival = host::tick();
    s.text = text;
    const std::size_t star = text.rfind('*');
    // The last '*' must sit two characters before the end, and the text must be at least seven
    // characters long.
    if (text.size() < 7 || star == std::string::npos || star + 3 != text.size()) return badSentence(s, "no checksum");
    const auto hex = [](char c) { return (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1; };
    const int high = hex(text[star + 1]), low = hex(text[star + 2]);
    if (high < 0 || low < 0) return badSentence(s, "checksum digits");
    unsigned sum = 0;
    // The checksum is the XOR of every byte between '$' and '*'. For a body "AB" that is 0x41 ^
    // 0x42 = 0x03, written "*03". Only uppercase hex digits are accepted.
    for (std::size_t i = 1; i < star; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E || c == '*' || c == '$') return badSentence(s, "byte outside the sentence's set");
        sum ^= c;
    }
    if (static_cast<int>(sum) != high * 16 + low) return badSentence(s, "checksum");
    const std::vector<std::string> f = splitFields(text.substr(1, star - 1));
    // The first field is a two-letter talker plus a three-letter sentence name, and the talker
    // must equal config_.talker.
    if (f[0].size() != 5) return badSentence(s, "sentence name");
    s.talker = f[0].substr(0, 2);
    s.name = f[0].substr(2);
    if (s.talker != config_.talker) return badSentence(s, "talker " + s.talker);

    std::string fault;
    // Each decoder returns an empty string on success and replaces the stored latest value of its
    // kind. Any other sentence name is a fault.
    if (s.name == "RMC") {
        fault = decodeRmc(f, s.arrival);
    } else if (s.name == "RMB") {
        fault = decodeRmb(f, s.arrival);
    } else if (s.name == "GGA") {
        fault = decodeGga(f, s.arrival);
    } else {
        fault = "sentence " + f[0] + " not taken";
    }
    if (!fault.empty()) return badSentence(s, fault);
    goodSentences_.fetch_add(1);
    s.good = true;
    {
        std::lock_guard lock(logMutex_);
        sentences_.push_back(s);
    }
    emit(s.text + "  ok");
}

std::string AutopilotSim::decodeRmc(const std::vector<std::string>& f, host::Tick arrival)
{
    // Twelve pieces are the name plus eleven fields, and the reported count leaves out the name.
    // Every field is required, since readNumber and sixDigits reject empty text.
    if (f.size() != 12) return "GPRMC field count " + std::to_string(f.size() - 1);
    AutopilotRmc r;
    r.arrival = arrival;
    if (!utcTime(f[1]) || !oneOf(f[2], "AV") || !readAngle(f[3], f[4], 2, 'N', 'S', r.latitudeDeg) ||
        !readAngle(f[5], f[6], 3, 'E', 'W', r.longitudeDeg) || !readNumber(f[7], r.groundSpeedKt) ||
        !readNumber(f[8], r.trackDeg) || !sixDigits(f[9]) || !readNumber(f[10], r.variationDeg) || !oneOf(f[11], "EW"))
        return "GPRMC field";
    r.time = f[1];
    r.status = f[2][0];
    r.date = f[9];
    // East variation is stored negative, as in the block's Q record.
    if (f[11] == "E") r.variationDeg = -r.variationDeg;
    std::lock_guard lock(logMutex_);
    rmc_ = r;
    return {};
}

std::string AutopilotSim::decodeRmb(const std::vector<std::string>& f, host::Tick arrival)
{
    // Cross track must be written unsigned and 'R' then makes it negative. The origin may be empty
    // but the destination may not, and the bearing must lie in 0..360 inclusive.
    if (f.size() != 14) return "GPRMB field count " + std::to_string(f.size() - 1);
    AutopilotRmb r;
    r.arrival = arrival;
    if (!oneOf(f[1], "AV") || !readNumber(f[2], r.crossTrackNm) || r.crossTrackNm < 0 || !oneOf(f[3], "LR") ||
        f[5].empty() || !readAngle(f[6], f[7], 2, 'N', 'S', r.latitudeDeg) ||
        !readAngle(f[8], f[9], 3, 'E', 'W', r.longitudeDeg) || !readNumber(f[10], r.rangeNm) ||
        !readNumber(f[11], r.bearingDeg) || r.bearingDeg < 0 || r.bearingDeg > 360 || !readNumber(f[12], r.closingKt) ||
        !oneOf(f[13], "AV"))
        return "GPRMB field";
    r.status = f[1][0];
    r.steer = f[3][0];
    if (r.steer == 'R') r.crossTrackNm = -r.crossTrackNm;
    r.origin = f[4];
    r.destination = f[5];
    r.arrivalFlag = f[13][0];
    std::lock_guard lock(logMutex_);
    rmb_ = r;
    return {};
}

std::string AutopilotSim::decodeGga(const std::vector<std::string>& f, host::Tick arrival)
{
    // Quality, satellites and HDOP are required. Altitude and separation may be empty but still
    // need their "M" unit fields.
    if (f.size() != 15) return "GPGGA field count " + std::to_string(f.size() - 1);
    AutopilotGga r;
    r.arrival = arrival;
    if (!utcTime(f[1]) || !readAngle(f[2], f[3], 2, 'N', 'S', r.latitudeDeg) ||
        !readAngle(f[4], f[5], 3, 'E', 'W', r.longitudeDeg) || !readInteger(f[6], r.quality) ||
        !readInteger(f[7], r.satellites) || !readNumber(f[8], r.hdop) || !readMetres(f[9], f[10], r.altitudeM) ||
        !readMetres(f[11], f[12], r.separationM))
        return "GPGGA field";
    r.time = f[1];
    std::lock_guard lock(logMutex_);
    gga_ = r;
    return {};
}

void AutopilotSim::badSentence(AutopilotSentence s, const std::string& fault)
{
    // Bad sentences are logged too, with good set to false. lastFault_ keeps only the latest
    // fault.
    badSentences_.fetch_add(1);
    s.good = false;
    s.fault = fault;
    {
        std::lock_guard lock(logMutex_);
        lastFault_ = fault;
        sentences_.push_back(s);
    }
    emit(s.text + "  BAD: " + fault);
}

void AutopilotSim::badBlock(const std::string& fault)
{
    // A bad block is counted and its fault kept, but nothing is added to blocks_.
    badBlocks_.fetch_add(1);
    {
        std::lock_guard lock(logMutex_);
        lastFault_ = "block: " + fault;
    }
    emit("block BAD: " + fault);
}

void AutopilotSim::emit(const std::string& line)
{
    // Lines are printed only when a print callback is configured.
    if (config_.print) config_.print(line);
}

std::vector<AutopilotSentence> AutopilotSim::sentences() const
{
    // Each accessor returns a copy taken under logMutex_, so it never overlaps a write from the
    // reader thread.
    std::lock_guard lock(logMutex_);
    return sentences_;
}

std::vector<AutopilotBlock> AutopilotSim::blocks() const
{
    std::lock_guard lock(logMutex_);
    return blocks_;
}

std::optional<AutopilotRmc> AutopilotSim::lastRmc() const
{
    std::lock_guard lock(logMutex_);
    return rmc_;
}

std::optional<AutopilotRmb> AutopilotSim::lastRmb() const
{
    std::lock_guard lock(logMutex_);
    return rmb_;
}

std::optional<AutopilotGga> AutopilotSim::lastGga() const
{
    std::lock_guard lock(logMutex_);
    return gga_;
}

std::string AutopilotSim::lastFault() const
{
    std::lock_guard lock(logMutex_);
    return lastFault_;
}

std::size_t AutopilotSim::count(const std::string& name) const
{
    std::lock_guard lock(logMutex_);
    std::size_t n = 0;
    // Counts good sentences by their three-letter name without the talker, such as "RMC". Bad
    // sentences are skipped even when their name was read.
    for (const AutopilotSentence& s : sentences_) n += s.good && s.name == name ? 1 : 0;
    return n;
}

}  // namespace sim
