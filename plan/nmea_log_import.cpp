// The NMEA-0183 log importer: rebuilds the route a receiver was sending from its GPRTE, GPWPL and
// GPRMB sentences, with the route rules of the live NMEA reader.
#include "plan/route_import_sink.h"

#include "host/numbers.h"
#include "host/time.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Bytes per file read; the scanner keeps its state between feed calls, so a sentence may span
// chunks.
constexpr std::size_t kChunkBytes = 256;
// A field of this many characters abandons its sentence.
constexpr std::size_t kFieldLimit = 32;
// More fields than any route sentence of a real receiver carries abandons the sentence as well,
// so that a sentence is held whole until its check digits are known.
constexpr int kMaxFields = 64;
// A GPRMB sentence arriving this many milliseconds after the last GPRTE, or before any GPRTE at
// all, replaces the route with its destination alone.
constexpr host::Tick kRouteQuietMs = 10000;

// WaitDollar ignores bytes until '$'; Fields stores comma-separated fields and folds them into the
// XOR checksum; Check1 and Check2 read the two hex digits after '*'; SkipLine discards bytes up to
// the next newline.
enum class Scan { WaitDollar, Fields, Check1, Check2, SkipLine };

// The last GPRMB destination, kept so that GPRTE can fall back to it when the receiver reports an
// empty route.
struct Destination {
    char name[kFieldLimit] = {};
    float lat = 0.0f;
    float lon = 0.0f;
    bool latPresent = false;
    bool lonPresent = false;
};

class NmeaLogImport {
public:
    explicit NmeaLogImport(RouteImportSink& sink) : sink_(sink) {}

    void feed(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) byte(data[i]);
    }

private:
    void byte(char c)
    {
        // In every state but SkipLine, '$' restarts the sentence, so a truncated sentence is
        // dropped when the next one begins; a skipped line is left only at its newline.
        if (c == '$' && state_ != Scan::SkipLine) {
            startSentence();
            return;
        }
        switch (state_) {
        case Scan::WaitDollar: break;
        case Scan::SkipLine:
            if (c == '\n') state_ = Scan::WaitDollar;
            break;
        case Scan::Fields:
            if (c == '\r' || c == '\n') {
                // A line end among the fields abandons the sentence unchecked; after '\r' the
                // scanner still waits for the '\n'.
                state_ = c == '\n' ? Scan::WaitDollar : Scan::SkipLine;
                break;
            }
            if (c == '*') {
                // The '*' itself is not summed; when endField fails it has already set SkipLine.
                if (!endField()) break;
                state_ = Scan::Check1;
                break;
            }
            // The checksum XORs every byte between '$' and '*', commas included.
            sum_ ^= static_cast<unsigned char>(c);
            if (c == ',') {
                endField();
                break;
            }
            // The + 1 keeps room for the terminator that endField writes, so a field holds at most
            // 31 characters.
            if (length_ + 1 >= kFieldLimit) {
                state_ = Scan::SkipLine;
                break;
            }
            fields_[count_][length_++] = c;
            break;
        case Scan::Check1:
        case Scan::Check2: {
            const int digit = hexDigit(c);
            if (digit < 0) {
                state_ = c == '\n' ? Scan::WaitDollar : Scan::SkipLine;
                break;
            }
            // Example: for "*4A", Check1 gives check_ = 0x4 and Check2 gives 0x4A.
            check_ = (check_ << 4) | static_cast<unsigned>(digit);
            if (state_ == Scan::Check1) {
                state_ = Scan::Check2;
                break;
            }
            state_ = Scan::SkipLine;
            // The sentence is handled only when the two digits equal the XOR; either way, the rest
            // of the line is skipped.
            if (check_ == sum_) act();
            break;
        }
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    void startSentence()
    {
        state_ = Scan::Fields;
        sum_ = 0;
        check_ = 0;
        count_ = 0;
        length_ = 0;
    }

    // Ends the field being read; false (and the rest of the line skipped) when the sentence is of
    // no use or has too many fields.
    bool endField()
    {
        fields_[count_][length_] = '\0';
        lengths_[count_] = length_;
        // The type is tested as soon as its field ends, so other sentence types are dropped before
        // any further field is stored.
        if (count_ == 0) {
            const std::string_view type(fields_[0], length_);
            if (type != "GPRMB" && type != "GPRTE" && type != "GPWPL") {
                state_ = Scan::SkipLine;
                return false;
            }
        }
        length_ = 0;
        if (++count_ >= kMaxFields) {
            state_ = Scan::SkipLine;
            return false;
        }
        fields_[count_][0] = '\0';
        return true;
    }

    // Fields beyond those read come back empty, so the handlers can index fixed positions even in
    // short sentences.
    const char* field(int i) const { return i < count_ ? fields_[i] : ""; }
    std::size_t fieldLength(int i) const { return i < count_ ? lengths_[i] : 0; }

    // ddmm.mmm (or dddmm.mmm): present when not empty; converted with two or more characters
    // before the ".".
    bool degrees(int i, float& out) const
    {
        const std::size_t n = fieldLength(i);
        if (n == 0) return false;
        const std::string_view f(field(i), n);
        std::size_t dot = f.find('.');
        if (dot == std::string_view::npos) dot = n;
        out = 0.0f;
        // Example: "4807.038" gives dot = 4, whole "48" and minutes "07.038", so out = 48 + 7.038
        // / 60 ≈ 48.1173; "5.1" has dot = 1, so out stays 0 but still counts as present.
        if (dot >= 2) {
            const double whole = host::parseDouble(f.substr(0, dot - 2)).value;
            const double minutes = host::parseDouble(f.substr(dot - 2)).value;
            out = static_cast<float>(whole + minutes / 60.0);
        }
        return true;
    }

    void act()
    {
        const std::string_view type(fields_[0], lengths_[0]);
        if (type == "GPRTE") rte();
        else if (type == "GPWPL") wpl();
        else rmb();
    }

    void rte()
    {
        const int total = host::toInt32(field(1));
        const int number = host::toInt32(field(2));
        bool lastEmpty = false;
        // Names from field 4 on go into working_ at the running nameIndex_, which carries across
        // the sentences of one route.
        for (int i = 4; i < count_; ++i) {
            working_.setWaypointName(nameIndex_++, field(i));
            lastEmpty = fieldLength(i) == 0;
        }
        lastRteTick_ = host::tick();
        rteSeen_ = true;
        ++counter_;
        // Sentences must arrive numbered 1, 2, and so on; after a gap such as 1 then 3, counter_
        // is 2 and not 3, so the names are discarded, and the next sentence 1 starts afresh.
        if (number != counter_) {
            counter_ = 0;
            nameIndex_ = 0;
            return;
        }
        if (number != total) return;
        Route& route = *sink_.route;
        // A route of a single empty name means the receiver has no route. The route then becomes
        // the last GPRMB destination: with its position when both coordinates were valid, by name
        // alone otherwise, or empty when it has no name.
        if (nameIndex_ == 1 && lastEmpty) {
            working_.clear();
            if (destination_.latPresent && destination_.lonPresent) {
                route.setWaypoint(0, destination_.name, destination_.lat, destination_.lon);
                route.truncate(0);
            } else if (destination_.name[0] != '\0') {
                route.setWaypointName(0, destination_.name);
                route.truncate(0);
            } else {
                route.clear();
            }
        } else {
            working_.truncate(nameIndex_ - 1);
            route.copyNamesFrom(working_);
        }
        // A complete route: the next one starts with sentence 1 again.
        counter_ = 0;
        nameIndex_ = 0;
    }

    void wpl()
    {
        float lat = 0.0f;
        float lon = 0.0f;
        // Fields 1 to 4 hold the latitude, its hemisphere, the longitude and its hemisphere; field
        // 5 holds the name. A missing coordinate or an out-of-range position ignores the sentence.
        if (!degrees(1, lat) || !degrees(3, lon)) return;
        if (field(2)[0] == 'S') lat = -lat;
        if (field(4)[0] == 'W') lon = -lon;
        if (!importPositionInRange(lat, lon)) return;
        const RouteWaypoint w(field(5), lat, lon);
        int hint = wplHint_;
        // The hint is in and out: after a match, wplHint_ is set one past the returned hint for
        // the next search.
        if (sink_.route->updatePositionByName(hint, w)) wplHint_ = hint + 1;
    }

    void rmb()
    {
        Destination d;
        // The + 1 copies the terminator too; fields are under kFieldLimit characters, so they fit
        // name, and a missing field 5 copies just "\0".
        std::memcpy(d.name, field(5), fieldLength(5) + 1);
        d.latPresent = degrees(6, d.lat);
        d.lonPresent = degrees(8, d.lon);
        if (d.latPresent && field(7)[0] == 'S') d.lat = -d.lat;
        if (d.lonPresent && field(9)[0] == 'W') d.lon = -d.lon;
        // An out-of-range position keeps the name but marks both coordinates absent.
        if (!importPositionInRange(d.lat, d.lon)) d.latPresent = d.lonPresent = false;
        destination_ = d;

        Route& route = *sink_.route;
        // Before any route sentence the destination alone is the route.
        const bool quiet = !rteSeen_ || host::tick() - lastRteTick_ >= kRouteQuietMs;
        if (quiet && d.latPresent && d.lonPresent) {
            route.setWaypoint(0, d.name, d.lat, d.lon);
            route.truncate(0);
            route.setActiveIndex(0);
        } else if (d.name[0] == '\0') {
            // An empty destination name clears the active waypoint.
            route.setActiveIndex(-1);
        } else {
            int hint = 0;
            route.findByName(hint, d.name);
        }
    }

    RouteImportSink& sink_;
    Scan state_ = Scan::WaitDollar;
    unsigned sum_ = 0;
    unsigned check_ = 0;
    char fields_[kMaxFields][kFieldLimit] = {};
    std::size_t lengths_[kMaxFields] = {};
    int count_ = 0;
    std::size_t length_ = 0;

    Route working_;
    Destination destination_;
    host::Tick lastRteTick_ = 0;
    bool rteSeen_ = false;
    int counter_ = 0;
    int nameIndex_ = 0;
    int wplHint_ = 0;
};

void readNmeaLog(RouteImportSink& sink)
{
    // The importer, with its 2048-byte field table and working Route, lives on the heap.
    auto importer = std::make_unique<NmeaLogImport>(sink);
    char chunk[kChunkBytes];
    // Reading stops when the import page is no longer shown, on a read error or at end of file.
    while (importPageShown()) {
        const host::IoResult r = sink.file.read(chunk, sizeof chunk);
        if (!r || r.bytes == 0) break;
        importer->feed(chunk, r.bytes);
    }
}

}  // namespace

void importNmeaLogRoute(RouteImportSink& sink)
{
    // Any exception from reading or handling ends the import quietly, and the route stays as the
    // last handled sentence left it.
    try {
        readNmeaLog(sink);
    } catch (...) {
    }
}
