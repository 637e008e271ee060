/*
 * Reads a nav container from a unit path and writes a text report into a string: the magic found
 * in the first 16 bytes, the header status and fields, the offset tables, each cell's block
 * directory, then the requested area queries and grid MORA lookups. dumpContainer runs these steps
 * in a fixed order. The detected magic is set on the NavDatabase before the header is read,
 * readHeader must succeed before the header fields are printed, and open must succeed before the
 * tables, verify, cells and queries. The file is opened again before each of those three steps, so
 * each read starts from a new handle. parseAreaQuery and parseMoraPoint turn argument text into
 * the query and MORA lists the report walks.
 */
#include "navdb_dump.h"

#include "host/file.h"
#include "host/text.h"
#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/feature_record.h"
#include "navdb/fix_record.h"
#include "navdb/geo_angle.h"
#include "navdb/kind14_15_records.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/obstacle_record.h"
#include "navdb/place_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace navdbdump {

namespace {

// The format attribute lets the compiler check each call's format string against its arguments.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text needs, so a line of 600 characters gives n = 600
    // and only the 511 that fit in the buffer are appended; n <= 0 appends nothing.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

// Comma-separated numbers; false unless exactly `count` of them fill the text.
bool parseNumbers(std::string_view text, double* values, int count)
{
    // Copied because strtod needs a terminated string and a string_view may not end in one.
    const std::string s(text);
    const char* p = s.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtod(p, &end);
        // end == p means no number was read; a value unequal to itself is NaN, so "nan" is
        // rejected.
        if (end == p || !(values[i] == values[i])) return false;
        p = end;
        if (i + 1 < count) {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Trailing text fails: with count 3, "1,2,3" passes, "1,2" fails at the missing comma and
    // "1,2,3,4" fails here.
    return *p == '\0';
}

// Unknown status codes print as "?".
const char* headerStatusText(int status)
{
    switch (status) {
    case kNavHeaderOk: return "ok";
    case kNavHeaderShortRead: return "short read";
    case kNavHeaderBadMagic: return "wrong magic";
    case kNavHeaderBadVersion: return "unknown version";
    case kNavHeaderBadFields: return "bad header fields";
    default: return "?";
    }
}

host::File openForReading(const std::wstring& unitPath)
{
    // Read access, shared with other readers, and only an existing file.
    return host::File::open(unitPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
}

// Indexed by the quadrant number q that moraOffset takes.
const char* const kQuadrantNames[4] = {"north-west", "north-east", "south-west", "south-east"};

void dumpHeader(const NavDatabase& db, std::string& out)
{
    appendf(out, "version: %u\n", db.version());
    appendf(out, "flags: 0x%08X%s\n", db.flags(), (db.flags() & 1) ? " (16 extra bytes)" : "");
    // A null title prints as an empty quoted string.
    appendf(out, "title: \"%s\"\n", db.title() ? db.title() : "");
    appendf(out, "effective date: %s\n", db.effectiveDateText());
    appendf(out, "end date: %s\n", db.endDateText() ? db.endDateText() : "none");
    appendf(out, "cycle: %u\n", db.cycle());
}

void dumpTables(const NavDatabase& db, std::string& out)
{
    // An offset of 0 marks each optional table as absent.
    if (db.identIndexOffset() != 0)
        appendf(out, "identifier index: at %u\n", db.identIndexOffset());
    else
        appendf(out, "identifier index: none\n");
    for (int q = 0; q < 4; ++q) {
        if (db.moraOffset(q) != 0)
            appendf(out, "grid MORA %s: at %d\n", kQuadrantNames[q], db.moraOffset(q));
        else
            appendf(out, "grid MORA %s: none\n", kQuadrantNames[q]);
    }
    if (db.sharedTableOffset() != 0)
        appendf(out, "shared table: at %u, %u entries\n", db.sharedTableOffset(), db.sharedTableEntryCount());
    else
        appendf(out, "shared table: none\n");
}

void dumpCells(NavDatabase& db, std::string& out)
{
    // The first pass counts cells with a nonzero offset, so the total is printed before the
    // per-cell lines.
    std::uint32_t cells = 0;
    for (std::uint32_t c = 0; c < kNavCellCount; ++c)
        if (db.cellOffset(c) != 0) ++cells;
    appendf(out, "cells: %u\n", cells);
    std::vector<NavDatabase::BlockInfo> blocks;
    for (std::uint32_t c = 0; c < kNavCellCount; ++c) {
        const std::int32_t offset = db.cellOffset(c);
        if (offset == 0) continue;
        // 64 columns per row, so cell 130 is row 2 column 2.
        const std::uint32_t row = c / 64, column = c % 64;
        // Negative offsets are reported and never passed to describeCell.
        if (offset < 0) {
            appendf(out, "cell %u row %u column %u: negative offset %d\n", c, row, column, offset);
            continue;
        }
        // One vector is reused for every cell's block list.
        if (!db.describeCell(c, blocks)) {
            appendf(out, "cell %u row %u column %u: directory does not load\n", c, row, column);
            continue;
        }
        if (blocks.empty()) appendf(out, "cell %u row %u column %u: no blocks\n", c, row, column);
        for (const NavDatabase::BlockInfo& b : blocks) {
            appendf(out, "cell %u row %u column %u: kind %u stored %u unpacked %u", c, row, column, b.kind,
                    b.storedSize, b.unpackedSize);
            // N and B are printed only for blocks that loaded.
            if (b.loaded)
                appendf(out, " N %u B %u\n", b.n, b.b);
            else
                appendf(out, " does not load\n");
        }
    }
}

// Null text prints as "-".
const char* orNone(const char* s) { return s ? s : "-"; }

// The airspace line: kind, subtype, ident, class or type letter, both limits, element count and
// the outline's bounds.
void dumpAirspace(const AirspaceRecord& a, std::string& out)
{
    // The subtype chooses the derived type: class airspaces give their class letter, the others a
    // type letter; a letter outside printable ASCII prints as '?'.
    const char letter = a.subtype() == kAirspaceClass ? static_cast<const ClassAirspaceRecord&>(a).airspaceClass()
                                                      : static_cast<const SpecialUseAirspaceRecord&>(a).typeLetter();
    const BoundaryBox b = a.outlineBounds();
    appendf(out,
            "    airspace kind %u subtype %d %s %s %c ceiling %d/%u floor %d/%u elements %d bounds south %.6f west %.6f "
            "north %.6f east %.6f\n",
            a.kind(), a.subtype(), orNone(a.ident()), a.subtype() == kAirspaceClass ? "class" : "type",
            letter >= 0x20 && letter < 0x7F ? letter : '?', a.ceilingAltitude(), a.ceilingReference(),
            a.floorAltitude(), a.floorReference(), a.boundaryElementCount(), static_cast<double>(b.south),
            static_cast<double>(b.west), static_cast<double>(b.north), static_cast<double>(b.east));
}

// The line of an obstacle, a place or a line or area feature (parts and points counted).
void dumpFeature(const NavRecord& record, std::string& out)
{
    // Reached for kinds 2, 5 and 10 to 13, so for features kind - 10 indexes the four names.
    const std::uint32_t kind = record.kind();
    if (kind == 2) {
        const auto& o = static_cast<const ObstacleRecord&>(record);
        appendf(out, "    obstacle height %d top %d ground %d\n", o.height(), o.topElevation(), o.groundElevation());
        return;
    }
    if (kind == 5) {
        const auto& p = static_cast<const PlaceRecord&>(record);
        appendf(out, "    place \"%s\" population %d class %u\n", orNone(p.name()), p.population(), p.classByte());
        return;
    }
    static const char* const kFeatureNames[4] = {"water area", "water line", "road", "railroad"};
    const auto& f = static_cast<const FeatureRecord&>(record);
    std::uint64_t points = 0;
    // Point counts are summed in 64 bits across every part.
    for (std::uint32_t i = 0; i < f.partCount(); ++i) points += f.part(i)->pointCount;
    appendf(out, "    %s \"%s\"", kFeatureNames[kind - 10], orNone(f.name()));
    // Railroads (kind 13) have no class byte; kinds 10 to 12 read one through
    // ClassedFeatureRecord.
    if (kind != 13) appendf(out, " class %u", static_cast<const ClassedFeatureRecord&>(f).classByte());
    appendf(out, " parts %u points %llu anchor %.6f %.6f\n", f.partCount(), static_cast<unsigned long long>(points),
            static_cast<double>(f.latitude()), static_cast<double>(f.longitude()));
}

bool dumpsKind(std::uint32_t kind)
{
    // Kinds 4, 6 to 8 and 16 upward print no record line.
    return kind <= 3 || kind == 5 || kind == 9 || (kind >= 10 && kind <= 15);
}

// A line per record of a query (kind 16 has no line of its own yet).
void dumpPointRecord(NavDatabase& db, std::uint32_t kind, std::uint32_t cell, std::uint32_t index, std::string& out)
{
    if (!dumpsKind(kind)) return;
    // A record that fails to load prints "does not decode" and is not released, since none was
    // obtained.
    NavRecord* record = db.getRecord(cell, kind, index);
    if (!record) {
        appendf(out, "    does not decode\n");
        return;
    }
    if (kind == 0) {
        const auto* a = static_cast<const AirportRecord*>(record);
        appendf(out, "    airport %s \"%s\" ids %s/%s state %s elevation %d use %u runways %u frequencies %u\n",
                orNone(a->displayIdent()), orNone(a->name()), orNone(a->firstIdent()), orNone(a->secondIdent()),
                orNone(a->stateCode()), a->elevation(), a->use(), a->runwayCount(), a->frequencyCount());
    } else if (kind == 1) {
        const auto* n = static_cast<const NavaidRecord*>(record);
        float mhz = 0;
        // False means the navaid has no frequency, and mhz is not printed.
        const bool tuned = n->frequency(mhz);
        appendf(out, "    navaid %s type %u%s", orNone(n->ident()), n->navaidType(),
                navaidTypeText(n->navaidType()) ? navaidTypeText(n->navaidType()) : "");
        if (tuned)
            appendf(out, " frequency %.3f\n", static_cast<double>(mhz));
        else
            appendf(out, " no frequency\n");
    } else if (kind == 14) {
        const auto* k = static_cast<const Kind14Record*>(record);
        appendf(out, "    kind 14 \"%s\" \"%s\" \"%s\" \"%s\" A %u/%u B %d C %.3f D %u E %u F %u\n", orNone(k->firstText()),
                orNone(k->secondText()), orNone(k->thirdText()), orNone(k->fourthText()), k->valueA(), k->codeA(),
                k->valueB(), static_cast<double>(k->valueC()), k->valueD(), k->valueE(), k->valueF());
    } else if (kind == 15) {
        const auto* k = static_cast<const Kind15Record*>(record);
        appendf(out, "    kind 15 \"%s\" \"%s\" A %u B %.3f C %u D %u\n", orNone(k->firstText()),
                orNone(k->secondText()), k->codeA(), static_cast<double>(k->valueB()), k->valueC(), k->valueD());
    } else if (kind == 3) {
        dumpAirspace(*static_cast<const AirspaceRecord*>(record), out);
    } else if (kind != 9) {
        dumpFeature(*record, out);
    } else {
        const auto* f = static_cast<const FixRecord*>(record);
        appendf(out, "    fix %s flags 0x%02X pairs %u\n", orNone(f->ident()), f->flags(), f->pairCount());
    }
    // Each record obtained above is released once, after its line is written.
    record->release();
}

void dumpQuery(NavDatabase& db, const AreaQuery& q, std::string& out)
{
    // The query line is written before the query runs, so a failed query still shows its bounds.
    appendf(out, "query north %.6f west %.6f south %.6f east %.6f kind %u:", q.north, q.west, q.south, q.east, q.kind);
    // Degrees become GeoAngle values in the north, west, south, east order queryArea takes.
    NavQueryResultPtr result(db.queryArea(geoAngleFromLatitude(q.north), geoAngleFromLongitude(q.west),
                                          geoAngleFromLatitude(q.south), geoAngleFromLongitude(q.east), q.kind));
    if (!result) {
        appendf(out, " no result\n");
        return;
    }
    appendf(out, " %u records\n", static_cast<unsigned>(result->total()));
    NavQueryIterator it;
    for (it.begin(*result); !it.atEnd(); it.next()) {
        const std::uint32_t cell = it.cell(), index = it.index();
        GeoAngle32 a = 0, b = 0, c = 0, d = 0;
        // A point position is tried first, then a box; a record with neither gets only its cell
        // and index.
        if (db.getRecordPosition(cell, q.kind, index, a, b)) {
            appendf(out, "  cell %u index %u point %.6f %.6f\n", cell, index, geoAngleToLatitude(a),
                    geoAngleToLongitude(b));
        } else if (db.getRecordBox(cell, q.kind, index, a, b, c, d)) {
            appendf(out, "  cell %u index %u box south %.6f north %.6f west %.6f east %.6f\n", cell, index,
                    geoAngleToLatitude(a), geoAngleToLatitude(b), geoAngleToLongitude(c), geoAngleToLongitude(d));
        } else {
            appendf(out, "  cell %u index %u\n", cell, index);
        }
        dumpPointRecord(db, q.kind, cell, index, out);
    }
}

}  // namespace

bool parseAreaQuery(std::string_view text, AreaQuery& query)
{
    double v[5];
    if (!parseNumbers(text, v, 5)) return false;
    // The kind must be a whole number from 0 to 255: "47,-123,46,-122,1" gives north 47, west
    // -123, south 46, east -122, kind 1, while a kind of 2.5 fails because its cast gives 2.
    if (v[4] < 0 || v[4] > 255 || v[4] != static_cast<double>(static_cast<std::uint32_t>(v[4]))) return false;
    query = {v[0], v[1], v[2], v[3], static_cast<std::uint32_t>(v[4])};
    return true;
}

bool parseMoraPoint(std::string_view text, MoraPoint& point)
{
    double v[2];
    if (!parseNumbers(text, v, 2)) return false;
    // Both values must be whole degrees within ±1000, as in "47,-122".
    for (double x : v)
        if (x < -1000 || x > 1000 || x != static_cast<double>(static_cast<int>(x))) return false;
    point = {static_cast<int>(v[0]), static_cast<int>(v[1])};
    return true;
}

const char* detectMagic(const std::uint8_t* bytes, std::size_t size)
{
    // The nav magic is tried first, then mapDatabaseMagic of 5 through 8; the first prefix that
    // matches wins.
    static const char* const kCandidates[] = {kNavDatabaseMagic, mapDatabaseMagic(5), mapDatabaseMagic(6),
                                              mapDatabaseMagic(7), mapDatabaseMagic(8)};
    for (const char* magic : kCandidates) {
        const std::size_t length = std::strlen(magic);
        // The size check keeps the comparison within the bytes actually read.
        if (size >= length && std::memcmp(bytes, magic, length) == 0) return magic;
    }
    return nullptr;
}

int dumpContainer(const std::wstring& unitPath, const Options& options, std::string& out)
{
    appendf(out, "file: %s\n", host::narrow(unitPath).c_str());
    host::File file = openForReading(unitPath);
    if (!file) {
        appendf(out, "does not open\n");
        return 1;
    }
    // Zeroed, and a failed read gives a size of 0, so no magic matches.
    std::uint8_t start[16] = {};
    const host::IoResult got = file.read(start, sizeof start);
    const char* magic = detectMagic(start, got ? got.bytes : 0);
    appendf(out, "magic: %s\n", magic ? magic : "unknown");
    auto db = std::make_unique<NavDatabase>();
    // With no matching magic the nav magic is set, so the header read is still attempted and its
    // status printed.
    db->setMagic(magic ? magic : kNavDatabaseMagic);

    file = openForReading(unitPath);
    // A file that does not open again is reported as a short read.
    const int status = file ? db->readHeader(file) : kNavHeaderShortRead;
    appendf(out, "header: %d (%s)\n", status, headerStatusText(status));
    // A bad header ends the report before any field is printed.
    if (status != kNavHeaderOk) return 1;
    dumpHeader(*db, out);

    file = openForReading(unitPath);
    // The message does not say which of the offset table or the shared table failed.
    if (!file || !db->open(file)) {
        appendf(out, "open: failed (offset table or shared table)\n");
        return 1;
    }
    dumpTables(*db, out);
    // A failed verify does not stop the report: cells, queries and MORA values are still printed,
    // but the result is 1.
    const bool verified = db->verify();
    appendf(out, "verify: %s\n", verified ? "passed" : "FAILED");
    dumpCells(*db, out);
    for (const AreaQuery& q : options.queries) dumpQuery(*db, q, out);
    for (const MoraPoint& m : options.mora) {
        // kNoGridMora marks a point without a value and prints as "none".
        const std::int16_t value = db->gridMora(m.latitude, m.longitude);
        if (value == kNoGridMora)
            appendf(out, "grid MORA %d %d: none\n", m.latitude, m.longitude);
        else
            appendf(out, "grid MORA %d %d: %d\n", m.latitude, m.longitude, value);
    }
    // The file handle is taken back from the database before the database is destroyed.
    host::File back = db->takeFileHandle();
    return verified ? 0 : 1;
}

}  // namespace navdbdump
