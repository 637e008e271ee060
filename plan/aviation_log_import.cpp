// The aviation-format log importer: rebuilds the route a panel GPS navigator was sending from the
// route waypoint ('w') and waypoint type ('t') records of a recording of its output. The records
// are decoded by the same helpers as the live aviation-format reader.
#include "plan/route_import_sink.h"

#include "sensors/aviation_records.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kChunkBytes = 256;

enum class Scan { SkipToStx, Letter, Waypoint, Types, SkipToCr };

class AviationLogImport {
public:
    explicit AviationLogImport(Route& route) : route_(route) {}

    void byte(std::uint8_t c)
    {
        switch (state_) {
        case Scan::SkipToStx:
            if (c == kStx) state_ = Scan::Letter;
            break;
        case Scan::Letter:
            if (c == kEtx) state_ = Scan::SkipToStx;
            else if (c == kLf) break;
            else if (c == 'w') start(Scan::Waypoint);
            else if (c == 't') start(Scan::Types);
            else if (c != kCr) state_ = Scan::SkipToCr;
            break;
        case Scan::Waypoint:
            // The flags and position bytes are binary; only the first identifier character, and
            // the byte after the fixed fields, can be the CR that ends the record.
            if (length_ == kAviationWaypointShortFields && c == kCr) {
                waypoint(kAviationWaypointShortFields);
                state_ = Scan::Letter;
            } else if (length_ == kAviationWaypointFields) {
                if (c == kCr) {
                    waypoint(kAviationWaypointFields);
                    state_ = Scan::Letter;
                } else {
                    state_ = Scan::SkipToCr;
                }
            } else {
                fields_[length_++] = c;
            }
            break;
        case Scan::Types:
            if (c == kCr) {
                types();
                state_ = Scan::Letter;
            } else if (length_ == kAviationKindLetters) {
                types();
                state_ = Scan::SkipToCr;
            } else {
                fields_[length_++] = c;
            }
            break;
        case Scan::SkipToCr:
            if (c == kCr) state_ = Scan::Letter;
            break;
        }
    }

private:
    void start(Scan s)
    {
        state_ = s;
        length_ = 0;
    }

    void waypoint(std::size_t length)
    {
        AviationRouteWaypoint w;
        switch (decodeAviationRouteWaypoint(fields_, length, w)) {
        case AviationWaypointStatus::NoRoute: route_.clear(); return;
        case AviationWaypointStatus::Malformed: return;
        case AviationWaypointStatus::Waypoint: break;
        }
        // As the live reader: position 0 names no waypoint, but its active and last bits still
        // act (no active waypoint; the route ends before its first waypoint).
        if (w.index >= 0) route_.setWaypoint(w.index, w.identifier, w.latitude, w.longitude);
        if (w.active) route_.setActiveIndex(w.index);
        if (w.last) route_.truncate(w.index);
    }

    void types()
    {
        for (std::size_t i = 0; i < length_; ++i) {
            const int kind = aviationWaypointKind(static_cast<char>(fields_[i]));
            if (kind != 0) route_.setWaypointKind(static_cast<int>(i), static_cast<RouteWaypointKind>(kind));
        }
    }

    Route& route_;
    Scan state_ = Scan::SkipToStx;
    std::uint8_t fields_[kAviationWaypointFields + kAviationKindLetters] = {};
    std::size_t length_ = 0;
};

void readAviationLog(RouteImportSink& sink)
{
    AviationLogImport importer(*sink.route);
    std::uint8_t chunk[kChunkBytes];
    while (importPageShown()) {
        const host::IoResult r = sink.file.read(chunk, sizeof chunk);
        if (!r || r.bytes == 0) break;
        for (std::size_t i = 0; i < r.bytes; ++i) importer.byte(chunk[i]);
    }
}

}  // namespace

void importAviationRoute(RouteImportSink& sink)
{
    try {
        readAviationLog(sink);
    } catch (...) {
    }
}
