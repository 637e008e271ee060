/*
 * Collects shared points and point or boxed records, then lays them out as one file in build().
 * Records are grouped into blocks keyed by cell and kind. A boxed record is listed in every cell
 * its box spans: it carries its body only in its first (home) cell and a five-byte reference to
 * that home in the others. build() reserves the cell offsets and the shared table offset, fills
 * them in as the cells and then the table are appended, and applies any overrides last. location()
 * is only valid after build().
 */
#include "navdb/writer/states_db_writer.h"

#include "navdb/writer/writer_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Applied to every built block both before and after packing, and to the shared point table, but
// not to raw blocks.
constexpr std::uint64_t kStatesWriterMaxBlock = 0xA00000;
constexpr std::uint64_t kStatesWriterMaxFile = 0x7FFFFFFF;

}  // namespace

// The row comes from latitude bits 27 and up, masked to 5 bits, and the column from longitude bits
// 26 and up, masked to 6 bits, giving 32 × 64 = 2048 cells; row 3, column 10 is cell 3·64 + 10 =
// 202.
std::uint32_t StatesDbWriter::cellOf(GeoAngle32 latitude, GeoAngle32 longitude)
{
    return static_cast<std::uint32_t>(((latitude >> 27) & 31) * 64 + ((longitude >> 26) & 63));
}

std::uint32_t StatesDbWriter::addSharedPoint(GeoAngle32 latitude, GeoAngle32 longitude)
{
    // Indices are never reused: adding the same coordinates twice gives two indices.
    points_.push_back({latitude, longitude});
    return static_cast<std::uint32_t>(points_.size() - 1);
}

std::uint32_t StatesDbWriter::addSharedPointDegrees(double latitude, double longitude)
{
    return addSharedPoint(geoAngleFromLatitude(latitude), geoAngleFromLongitude(longitude));
}

std::vector<std::uint8_t> StatesDbWriter::outlineBody(std::uint8_t classByte, const Outline& outline)
{
    std::vector<std::uint8_t> body{classByte};
    writer_bytes::appendVarUInt(body, static_cast<std::uint32_t>(outline.size()));
    for (const auto& polygon : outline) {
        writer_bytes::appendVarUInt(body, static_cast<std::uint32_t>(polygon.size()));
        for (const auto& part : polygon) {
            writer_bytes::appendVarUInt(body, static_cast<std::uint32_t>(part.size()));
            for (const Run& run : part) {
                // Only the two end indices of a run are stored, not the points between them.
                writer_bytes::append32(body, run.start);
                writer_bytes::append32(body, run.end);
            }
        }
    }
    return body;
}

std::vector<std::uint8_t> StatesDbWriter::referenceBody(std::uint32_t cell, std::uint32_t index)
{
    // Cell and index are each written low byte first in two bytes. The index fits because build()
    // rejects blocks of more than 65,536 records (indices 0–65,535), and every cell from cellOf()
    // is below 2048.
    return {255, static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell >> 8),
            static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
}

std::size_t StatesDbWriter::addOutline(std::uint8_t classByte, const Outline& outline)
{
    // The box of every shared point the runs reach. Longitudes take the narrower of the two ways
    // round: signed (across 0) or unsigned (across the date line).
    bool any = false;
    GeoAngle32 south = 0, north = 0;
    // Longitudes are held in 64 bits both as signed and as unsigned 32-bit values, so that either
    // span can be compared without overflow.
    std::int64_t signedMin = 0, signedMax = 0, unsignedMin = 0, unsignedMax = 0;
    auto take = [&](std::uint32_t i) {
        // take() runs before addBox(), so a run that names a missing point throws without adding
        // any record.
        if (i >= points_.size()) throw std::out_of_range("outline run past the shared points");
        const GeoAngle32 lat = points_[i][0];
        const GeoAngle32 lon = points_[i][1];
        const std::int64_t s = lon;
        const std::int64_t u = static_cast<std::uint32_t>(lon);
        if (!any) {
            south = north = lat;
            signedMin = signedMax = s;
            unsignedMin = unsignedMax = u;
            any = true;
            return;
        }
        south = std::min(south, lat);
        north = std::max(north, lat);
        signedMin = std::min(signedMin, s);
        signedMax = std::max(signedMax, s);
        unsignedMin = std::min(unsignedMin, u);
        unsignedMax = std::max(unsignedMax, u);
    };
    for (const auto& polygon : outline)
        for (const auto& part : polygon)
            for (const Run& run : part) {
                // A run walks down when end < start by adding unsigned −1. The loop stops on
                // reaching end, so end is included and start == end takes one point; Run{159, 0}
                // visits 159, 158, …, 0.
                const std::uint32_t step = run.end >= run.start ? 1 : static_cast<std::uint32_t>(-1);
                for (std::uint32_t i = run.start;; i += step) {
                    take(i);
                    if (i == run.end) break;
                }
            }
    GeoAngle32 west = 0, east = 0;
    // Ties go to the signed pair. For longitudes 179 E and 179 W, the signed span is almost a full
    // turn but the unsigned span is 2 degrees, so the unsigned pair is used: west is 179 E and
    // east is 179 W, which is less than west as a signed value.
    if (signedMax - signedMin <= unsignedMax - unsignedMin) {
        west = static_cast<GeoAngle32>(signedMin);
        east = static_cast<GeoAngle32>(signedMax);
    } else {
        west = static_cast<GeoAngle32>(static_cast<std::uint32_t>(unsignedMin));
        east = static_cast<GeoAngle32>(static_cast<std::uint32_t>(unsignedMax));
    }
    // An outline with no runs gets the all-zero box.
    return addBox(0, south, north, west, east, outlineBody(classByte, outline));
}

std::size_t StatesDbWriter::addBox(std::uint32_t kind, GeoAngle32 south, GeoAngle32 north, GeoAngle32 west,
                                   GeoAngle32 east, std::vector<std::uint8_t> body)
{
    records_.push_back({kind, true, south, north, west, east, std::move(body)});
    return records_.size() - 1;
}

std::size_t StatesDbWriter::addBoxDegrees(std::uint32_t kind, double south, double north, double west, double east,
                                          std::vector<std::uint8_t> body)
{
    return addBox(kind, geoAngleFromLatitude(south), geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                  geoAngleFromLongitude(east), std::move(body));
}

std::size_t StatesDbWriter::addPoint(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude,
                                     std::vector<std::uint8_t> body)
{
    // For a point record, a and b hold the latitude and longitude, and c and d stay 0.
    records_.push_back({kind, false, latitude, longitude, 0, 0, std::move(body)});
    return records_.size() - 1;
}

void StatesDbWriter::addRawBlock(std::uint32_t cell, NavDbWriter::RawBlock block)
{
    raw_[cell].push_back(std::move(block));
}

bool StatesDbWriter::build(std::string& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct Entry {
        std::size_t id;
        bool home;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Entry>> blocks;
    // Reset on each build so that no location is left over from an earlier build.
    locations_.assign(records_.size(), {});
    for (std::size_t id = 0; id < records_.size(); ++id) {
        const Record& r = records_[id];
        if (r.body.size() >= (1u << 21)) return fail("record body of 2^21 bytes or more");
        if (!r.boxed) {
            blocks[{cellOf(r.a, r.b), r.kind}].push_back({id, true});
            continue;
        }
        const std::uint32_t rowS = static_cast<std::uint32_t>(r.a >> 27) & 31;
        const std::uint32_t rowN = static_cast<std::uint32_t>(r.b >> 27) & 31;
        const std::uint32_t colW = static_cast<std::uint32_t>(r.c >> 26) & 63;
        const std::uint32_t colE = static_cast<std::uint32_t>(r.d >> 26) & 63;
        // The spans wrap around the grid. A box from column 62 to column 1 spans ((1 − 62) & 63) +
        // 1 = 4 columns (62, 63, 0, 1), and rows wrap the same way across 32.
        const std::uint32_t rows = ((rowN - rowS) & 31) + 1, cols = ((colE - colW) & 63) + 1;
        // Only the first cell visited (south row, west column) is home; every other cell gets a
        // reference.
        bool home = true;
        for (std::uint32_t i = 0; i < rows; ++i)
            for (std::uint32_t j = 0; j < cols; ++j) {
                blocks[{((rowS + i) & 31) * 64 + ((colW + j) & 63), r.kind}].push_back({id, home});
                home = false;
            }
    }
    // Each block: sorted points, then boxes in the order given; note the home locations.
    for (auto& [key, list] : blocks) {
        // Points come first, sorted by latitude and then longitude; the stable sort keeps boxes in
        // the order they were added.
        std::stable_sort(list.begin(), list.end(), [&](const Entry& x, const Entry& y) {
            const Record& a = records_[x.id];
            const Record& b = records_[y.id];
            if (a.boxed != b.boxed) return !a.boxed;
            if (a.boxed) return false;
            return a.a != b.a ? a.a < b.a : a.b < b.b;
        });
        // Checked before any index is recorded, so every stored index fits the reference form's
        // two bytes.
        if (list.size() > 65536) return fail("block of more than 65,536 records");
        // Every record has exactly one home entry, so after this loop each record has a location,
        // including homes in later blocks.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].home) locations_[list[i].id] = {key.first, static_cast<std::uint32_t>(i)};
    }

    out.clear();
    out += header.magic;
    writer_bytes::put32(out, header.version);
    writer_bytes::put32(out, header.flags);
    writer_bytes::put16(out, header.year);
    writer_bytes::put8(out, header.month);
    writer_bytes::put8(out, header.day);
    // Titles longer than 255 bytes are cut so that their length fits in one byte.
    const std::string title = header.title.substr(0, 255);
    writer_bytes::put8(out, static_cast<std::uint32_t>(title.size()));
    out += title;
    cellOffsetsAt_ = out.size();
    // One zeroed u32 offset per cell; a cell with no blocks keeps offset 0.
    out.append(2048 * 4, '\0');
    const std::size_t sharedAt = out.size();
    // The shared table offset is filled in later and stays 0 when no table is written.
    out.append(4, '\0');

    // Cells come out in ascending order, and within a cell the blocks follow the (cell, kind)
    // order of blocks, so they appear by ascending kind.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>> cells;
    for (auto& [key, list] : blocks) {
        std::vector<std::array<GeoAngle32, 2>> points;
        std::vector<std::array<GeoAngle32, 4>> boxes;
        std::vector<std::vector<std::uint8_t>> bodies;
        for (const Entry& e : list) {
            const Record& r = records_[e.id];
            if (r.boxed) boxes.push_back({r.a, r.b, r.c, r.d});
            else points.push_back({r.a, r.b});
            if (e.home) {
                bodies.push_back(r.body);
            } else {
                const Location home = locations_[e.id];
                // The home location was recorded for every record in the earlier loop, so a
                // reference can point to a block not yet written.
                bodies.push_back(referenceBody(home.cell, home.index));
            }
        }
        std::vector<std::uint8_t> bytes = NavDbWriter::blockBytes(
            static_cast<std::uint32_t>(list.size()), static_cast<std::uint32_t>(boxes.size()), points, boxes, bodies);
        if (bytes.size() > kStatesWriterMaxBlock) return fail("block over 0xA00000 bytes");
        cells[key.first].push_back({key.second, std::move(bytes)});
    }
    // Adds an entry for cells that have only raw blocks, so they still get an offset and a block
    // count.
    for (auto& [cell, list] : raw_) cells[cell];
    for (auto& [cell, list] : cells) {
        if (out.size() > kStatesWriterMaxFile) return fail("file over 2 GiB");
        writer_bytes::set32(out, cellOffsetsAt_ + 4 * cell, static_cast<std::uint32_t>(out.size()));
        const auto raw = raw_.find(cell);
        const std::size_t rawCount = raw == raw_.end() ? 0 : raw->second.size();
        // The block count is written as a single byte, so built and raw blocks together must not
        // exceed 255.
        if (list.size() + rawCount > 255) return fail("cell of more than 255 blocks");
        writer_bytes::put8(out, static_cast<std::uint32_t>(list.size() + rawCount));
        for (auto& [kind, bytes] : list) {
            const std::vector<std::uint8_t> packed = writer_bytes::pack(bytes);
            if (packed.size() > kStatesWriterMaxBlock) return fail("block over 0xA00000 bytes");
            writer_bytes::put8(out, kind);
            writer_bytes::put32(out, static_cast<std::uint32_t>(packed.size()));
            writer_bytes::put32(out, static_cast<std::uint32_t>(bytes.size()));
            out.append(packed.begin(), packed.end());
        }
        if (raw != raw_.end()) {
            for (const NavDbWriter::RawBlock& rb : raw->second) {
                // Raw blocks take their stored bytes and declared sizes as given and skip the size
                // limits, so their declared sizes need not match the bytes written.
                const std::vector<std::uint8_t> packed = rb.storedBytes ? *rb.storedBytes : writer_bytes::pack(rb.unpacked);
                writer_bytes::put8(out, rb.kind);
                writer_bytes::put32(out, rb.declaredStored.value_or(static_cast<std::uint32_t>(packed.size())));
                writer_bytes::put32(out, rb.declaredUnpacked.value_or(static_cast<std::uint32_t>(rb.unpacked.size())));
                out.append(packed.begin(), packed.end());
            }
        }
    }
    const bool writeTable = writeSharedTable.value_or(!points_.empty());
    if (writeTable) {
        std::vector<std::uint8_t> unpacked;
        // Each point takes 8 unpacked bytes (two u32).
        if (points_.size() * 8 > kStatesWriterMaxBlock) return fail("shared point table over 0xA00000 bytes");
        for (const auto& p : points_) {
            writer_bytes::append32(unpacked, static_cast<std::uint32_t>(p[0]));
            writer_bytes::append32(unpacked, static_cast<std::uint32_t>(p[1]));
        }
        const std::vector<std::uint8_t> packed = sharedStoredBytes ? *sharedStoredBytes : writer_bytes::pack(unpacked);
        // Setting an explicit stored size lets oversized replacement bytes through.
        if (packed.size() > kStatesWriterMaxBlock && !sharedStoredOverride) return fail("shared point table over 0xA00000 bytes");
        writer_bytes::set32(out, sharedAt, static_cast<std::uint32_t>(out.size()));
        writer_bytes::put32(out, sharedCountOverride.value_or(static_cast<std::uint32_t>(points_.size())));
        writer_bytes::put32(out, sharedStoredOverride.value_or(static_cast<std::uint32_t>(packed.size())));
        out.append(packed.begin(), packed.end());
    }
    // Overrides are applied after everything else, so they replace the offsets written above.
    for (const auto& [cell, offset] : cellOffsetOverrides) writer_bytes::set32(out, cellOffsetsAt_ + 4 * cell, offset);
    if (sharedTableOffsetOverride) writer_bytes::set32(out, sharedAt, *sharedTableOffsetOverride);
    if (out.size() > kStatesWriterMaxFile) return fail("file over 2 GiB");
    return true;
}
