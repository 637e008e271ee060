/*
 * Lays out a database container in memory. Records are first spread into per-(cell, kind) blocks,
 * with each boxed record placed in every overlapped cell, and each block is sorted so every
 * record's home cell and index is known. Then the header, a zeroed offset table, the cell blocks,
 * the identifier index, the MORA quadrants and the shared table are written in that order, each
 * section's offset patched into the table once its position is known. The test overrides are
 * applied last, so they replace offsets that were already written. Identifier entries added by
 * record id need build() to resolve their locations.
 */
#include "navdb/writer/nav_db_writer.h"

#include "navdb/writer/writer_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// 0xA00000 is 10 MiB; it limits each unpacked block, the packed block bytes, the identifier index
// and the shared table.
constexpr std::uint64_t kMaxBlock = 0xA00000;
constexpr std::uint64_t kMaxFile = 0x7FFFFFFF;

using writer_bytes::append32;
using writer_bytes::pack;
using writer_bytes::put16;
using writer_bytes::put32;
using writer_bytes::put8;
using writer_bytes::set32;

// In a cell other than its home cell, a boxed record of one of these kinds gets a five-byte
// reference body. Every other kind has its full body copied into each cell it overlaps.
bool isReferenceKind(std::uint32_t kind) { return kind == 3 || (kind >= 10 && kind <= 13) || kind == 16; }

}  // namespace

std::uint32_t NavDbWriter::cellOf(std::uint32_t version, GeoAngle32 latitude, GeoAngle32 longitude)
{
    // The cell number is row * 64 + column, which is 0..2047 and matches the 2048 offset slots.
    // Version 1 shifts each angle one bit less, so the mask drops the angle's top bit, and
    // positions that differ only in that bit share a cell.
    if (version == 1) return static_cast<std::uint32_t>(((latitude >> 26) & 31) * 64 + ((longitude >> 25) & 63));
    return static_cast<std::uint32_t>(((latitude >> 27) & 31) * 64 + ((longitude >> 26) & 63));
}

std::size_t NavDbWriter::addPoint(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude,
                                  std::vector<std::uint8_t> body)
{
    // Unboxed records use a and b for latitude and longitude; c and d stay 0. The returned id is
    // the record's index in records_.
    records_.push_back({kind, false, latitude, longitude, 0, 0, std::move(body)});
    return records_.size() - 1;
}

std::size_t NavDbWriter::addBox(std::uint32_t kind, GeoAngle32 south, GeoAngle32 north, GeoAngle32 west,
                                GeoAngle32 east, std::vector<std::uint8_t> body)
{
    records_.push_back({kind, true, south, north, west, east, std::move(body)});
    return records_.size() - 1;
}

std::size_t NavDbWriter::addPointDegrees(std::uint32_t kind, double latitude, double longitude,
                                         std::vector<std::uint8_t> body)
{
    return addPoint(kind, geoAngleFromLatitude(latitude), geoAngleFromLongitude(longitude), std::move(body));
}

std::size_t NavDbWriter::addBoxDegrees(std::uint32_t kind, double south, double north, double west, double east,
                                       std::vector<std::uint8_t> body)
{
    return addBox(kind, geoAngleFromLatitude(south), geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                  geoAngleFromLongitude(east), std::move(body));
}

void NavDbWriter::setMoraQuadrant(int quadrant, std::vector<std::int16_t> values)
{
    // Short input is padded with -32768 up to 16,200 values, and longer input is cut to that
    // count.
    values.resize(90 * 180, -32768);
    mora_[quadrant] = std::move(values);
}

void NavDbWriter::addIdent(std::size_t recordId, std::string ident) { recordIdents_.emplace_back(recordId, std::move(ident)); }

void NavDbWriter::addIdentEntry(IdentEntry entry) { identEntries_.push_back(std::move(entry)); }

std::vector<std::uint8_t> NavDbWriter::identIndexBytes(std::vector<IdentEntry> entries)
{
    struct Key {
        std::uint32_t kind, length;
        std::string padded;
        std::uint32_t cell, index;
    };
    std::vector<Key> keys;
    for (IdentEntry& e : entries) {
        // A NUL inside would read as the end of the identifier: no search could find it.
        if (e.ident.empty() || e.ident.size() > 5 || e.ident.find('\0') != std::string::npos) continue;
        // Identifiers of 1 to 3 characters share the length class 3 and are NUL-padded. For
        // example, "SEA" and "AB\0" both take 3 bytes, while "KSEA" stays 4.
        const std::uint32_t length = e.ident.size() <= 3 ? 3 : static_cast<std::uint32_t>(e.ident.size());
        std::string padded = e.ident;
        padded.resize(length, '\0');
        // Only the low byte of kind and the low 16 bits of cell and index are kept, matching the
        // widths they are written with.
        keys.push_back({e.kind & 0xFF, length, std::move(padded), e.cell & 0xFFFF, e.index & 0xFFFF});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.length != b.length) return a.length < b.length;
        // Byte order (unsigned), then the position (so the bytes do not depend on the input order).
        const int c = std::memcmp(a.padded.data(), b.padded.data(), a.length);
        if (c != 0) return c < 0;
        return a.cell != b.cell ? a.cell < b.cell : a.index < b.index;
    });
    std::vector<std::uint8_t> out;
    // Each group is one kind and one length class. It begins with a kind byte, a length byte and a
    // u32 size, and its bytes are filled in below.
    for (std::size_t g = 0; g < keys.size();) {
        std::size_t groupEnd = g;
        while (groupEnd < keys.size() && keys[groupEnd].kind == keys[g].kind && keys[groupEnd].length == keys[g].length)
            ++groupEnd;
        const std::uint32_t length = keys[g].length;
        // The shared prefix is 3 bytes for 5-character identifiers and 2 otherwise. For example,
        // "KSEA" and "KSFO" form one run under the prefix "KS".
        const std::uint32_t p = length == 5 ? 3 : 2;
        out.push_back(static_cast<std::uint8_t>(keys[g].kind));
        out.push_back(static_cast<std::uint8_t>(length));
        const std::size_t sizeAt = out.size();
        // A placeholder for the group size, which is only known after the group's runs are
        // written.
        append32(out, 0);
        for (std::size_t r = g; r < groupEnd;) {
            std::size_t runEnd = r;
            while (runEnd < groupEnd && keys[runEnd].padded.compare(0, p, keys[r].padded, 0, p) == 0) ++runEnd;
            out.insert(out.end(), keys[r].padded.begin(), keys[r].padded.begin() + p);
            std::uint32_t count = static_cast<std::uint32_t>(runEnd - r);
            // The run count uses the same 7-bit variable-length encoding as the map feature
            // counts.
            while (count >= 0x80) {
                out.push_back(static_cast<std::uint8_t>((count & 0x7F) | 0x80));
                count >>= 7;
            }
            out.push_back(static_cast<std::uint8_t>(count));
            for (std::size_t i = r; i < runEnd; ++i) {
                // Each member contributes only its bytes after the prefix (for "KSEA", "EA"),
                // followed by cell and index as little-endian u16.
                out.insert(out.end(), keys[i].padded.begin() + p, keys[i].padded.end());
                out.push_back(static_cast<std::uint8_t>(keys[i].cell));
                out.push_back(static_cast<std::uint8_t>(keys[i].cell >> 8));
                out.push_back(static_cast<std::uint8_t>(keys[i].index));
                out.push_back(static_cast<std::uint8_t>(keys[i].index >> 8));
            }
            r = runEnd;
        }
        // The size counts only the group's bytes after its 4-byte size field.
        const std::uint32_t groupSize = static_cast<std::uint32_t>(out.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) out[sizeAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(groupSize >> (8 * i));
        g = groupEnd;
    }
    return out;
}

void NavDbWriter::setSharedTable(std::vector<std::uint8_t> unpacked) { shared_ = std::move(unpacked); }

void NavDbWriter::addRawBlock(std::uint32_t cell, RawBlock block) { raw_[cell].push_back(std::move(block)); }

std::vector<std::uint8_t> NavDbWriter::blockBytes(std::uint32_t n, std::uint32_t b,
                                                  const std::vector<std::array<GeoAngle32, 2>>& points,
                                                  const std::vector<std::array<GeoAngle32, 4>>& boxes,
                                                  const std::vector<std::vector<std::uint8_t>>& bodies)
{
    std::vector<std::uint8_t> out;
    // The block layout is: n = all entries, b = boxed entries, n - b points of two words, b boxes
    // of four words, then n bodies, each with a variable-length size first.
    append32(out, n);
    append32(out, b);
    for (const auto& p : points)
        for (GeoAngle32 v : p) append32(out, static_cast<std::uint32_t>(v));
    for (const auto& x : boxes)
        for (GeoAngle32 v : x) append32(out, static_cast<std::uint32_t>(v));
    for (const auto& body : bodies) {
        std::uint32_t len = static_cast<std::uint32_t>(body.size());
        while (len >= 0x80) {
            out.push_back(static_cast<std::uint8_t>((len & 0x7F) | 0x80));
            len >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

bool NavDbWriter::build(std::string& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::uint32_t version = header.version;
    // Entries per (cell, kind): record id and whether it is the home listing.
    struct Entry {
        std::size_t id;
        bool home;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Entry>> blocks;
    locations_.assign(records_.size(), {});
    for (std::size_t id = 0; id < records_.size(); ++id) {
        const Record& r = records_[id];
        // A body of 2^21 bytes or more is refused, whatever its kind or version.
        if (r.body.size() >= (1u << 21)) return fail("record body of 2^21 bytes or more");
        if (!r.boxed) {
            blocks[{cellOf(version, r.a, r.b), r.kind}].push_back({id, true});
            continue;
        }
        // These are the same shifts as cellOf, so a boxed record's corner cells agree with the
        // cells of point records.
        const int shiftLat = version == 1 ? 26 : 27, shiftLon = version == 1 ? 25 : 26;
        const std::uint32_t rowS = static_cast<std::uint32_t>(r.a >> shiftLat) & 31;
        const std::uint32_t rowN = static_cast<std::uint32_t>(r.b >> shiftLat) & 31;
        const std::uint32_t colW = static_cast<std::uint32_t>(r.c >> shiftLon) & 63;
        const std::uint32_t colE = static_cast<std::uint32_t>(r.d >> shiftLon) & 63;
        // The differences are masked, so a box wraps across the grid edge. For example, west
        // column 62 and east column 1 give ((1 - 62) & 63) + 1 = 4 columns: 62, 63, 0, 1.
        const std::uint32_t rows = ((rowN - rowS) & 31) + 1, cols = ((colE - colW) & 63) + 1;
        // The first cell visited (the south row, the west column) is the home cell, which holds
        // the full body.
        bool home = true;
        for (std::uint32_t i = 0; i < rows; ++i)
            for (std::uint32_t j = 0; j < cols; ++j) {
                const std::uint32_t cell = ((rowS + i) & 31) * 64 + ((colW + j) & 63);
                auto& list = blocks[{cell, r.kind}];
                if (!list.empty() && list.back().id == id) continue;  // version 1 folds cells
                list.push_back({id, home && true});
                home = false;
            }
    }
    // Order each block: sorted points, then boxes in the order given; note home locations.
    for (auto& [key, list] : blocks) {
        // A stable sort: points come first, ordered by latitude then longitude, and boxes keep
        // their insertion order after them.
        std::stable_sort(list.begin(), list.end(), [&](const Entry& x, const Entry& y) {
            const Record& a = records_[x.id];
            const Record& b = records_[y.id];
            if (a.boxed != b.boxed) return !a.boxed;
            if (a.boxed) return false;
            return a.a != b.a ? a.a < b.a : a.b < b.b;
        });
        // The block index is written as a u16 in references and in the identifier index.
        if (list.size() > 65536) return fail("block of more than 65,536 records");
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].home) locations_[list[i].id] = {key.first, static_cast<std::uint32_t>(i)};
    }

    // After this point a false return leaves a partial file in out; earlier failures leave out
    // untouched.
    out.clear();
    out += header.magic;
    put32(out, version);
    put32(out, header.flags);
    put16(out, header.effectiveYear);
    put8(out, header.effectiveMonth);
    put8(out, header.effectiveDay);
    // Only version 3 and above carry the end date and cycle.
    if (version >= 3) {
        put16(out, header.endYear);
        put8(out, header.endMonth);
        put8(out, header.endDay);
        put16(out, header.cycle);
    }
    const std::string title = header.title.substr(0, 255);
    put8(out, static_cast<std::uint32_t>(title.size()));
    out += title;
    // The 16 extra bytes are present only when flags bit 0 is set.
    if (header.flags & 1) out.append(reinterpret_cast<const char*>(header.extra.data()), 16);
    const std::size_t offsetsAt = out.size();
    // Zeroed slots: 2048 cell offsets, then the identifier index offset, four MORA offsets and,
    // from version 3, the shared table offset. A slot left at 0 marks an absent section.
    out.append(2048 * 4, '\0');
    const std::size_t identAt = out.size();
    out.append(4, '\0');
    const std::size_t moraAt = out.size();
    out.append(16, '\0');
    const std::size_t sharedAt = out.size();
    if (version >= 3) out.append(4, '\0');

    // Cells in number order.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>> cells;
    for (auto& [key, list] : blocks) {
        std::vector<std::array<GeoAngle32, 2>> points;
        std::vector<std::array<GeoAngle32, 4>> boxes;
        std::vector<std::vector<std::uint8_t>> bodies;
        for (const Entry& e : list) {
            const Record& r = records_[e.id];
            if (r.boxed) boxes.push_back({r.a, r.b, r.c, r.d});
            else points.push_back({r.a, r.b});
            // Home entries and the kinds without references get the record's full body.
            if (e.home || !isReferenceKind(r.kind)) {
                bodies.push_back(r.body);
            } else {
                const Location home = locations_[e.id];
                // The reference is a marker byte (0 for kind 13, 255 for the other reference
                // kinds), then the home cell and index as little-endian u16. Its length prefix is
                // added by blockBytes.
                std::vector<std::uint8_t> ref{static_cast<std::uint8_t>(r.kind == 13 ? 0 : 255)};
                ref.push_back(static_cast<std::uint8_t>(home.cell));
                ref.push_back(static_cast<std::uint8_t>(home.cell >> 8));
                ref.push_back(static_cast<std::uint8_t>(home.index));
                ref.push_back(static_cast<std::uint8_t>(home.index >> 8));
                bodies.push_back(std::move(ref));
            }
        }
        std::vector<std::uint8_t> bytes = blockBytes(static_cast<std::uint32_t>(list.size()),
                                                     static_cast<std::uint32_t>(boxes.size()), points, boxes, bodies);
        // The same limit is checked again below on the packed bytes.
        if (bytes.size() > kMaxBlock) return fail("block over 0xA00000 bytes");
        cells[key.first].push_back({key.second, std::move(bytes)});
    }
    // Creates empty entries for cells that hold only raw blocks, so those cells are still written
    // and given an offset.
    for (auto& [cell, list] : raw_) cells[cell];
    for (auto& [cell, list] : cells) {
        if (out.size() > kMaxFile) return fail("file over 2 GiB");
        // The cell's offset is where its block count byte begins.
        set32(out, offsetsAt + 4 * cell, static_cast<std::uint32_t>(out.size()));
        const auto raw = raw_.find(cell);
        const std::size_t rawCount = raw == raw_.end() ? 0 : raw->second.size();
        // The count covers both the cell's own blocks and its raw blocks, and is written as one
        // byte.
        put8(out, static_cast<std::uint32_t>(list.size() + rawCount));
        for (auto& [kind, bytes] : list) {
            const std::vector<std::uint8_t> packed = pack(bytes);
            if (packed.size() > kMaxBlock) return fail("block over 0xA00000 bytes");
            put8(out, kind);
            // Each block is written as kind, packed size, unpacked size, then the packed bytes.
            put32(out, static_cast<std::uint32_t>(packed.size()));
            put32(out, static_cast<std::uint32_t>(bytes.size()));
            out.append(packed.begin(), packed.end());
        }
        if (raw != raw_.end()) {
            for (const RawBlock& rb : raw->second) {
                // Stored bytes, when given, replace packing, and the declared sizes can replace
                // the real ones, so a raw block can contradict its own size fields.
                const std::vector<std::uint8_t> packed = rb.storedBytes ? *rb.storedBytes : pack(rb.unpacked);
                put8(out, rb.kind);
                put32(out, rb.declaredStored.value_or(static_cast<std::uint32_t>(packed.size())));
                put32(out, rb.declaredUnpacked.value_or(static_cast<std::uint32_t>(rb.unpacked.size())));
                out.append(packed.begin(), packed.end());
            }
        }
    }
    // A nav.db with airports, navaids or fixes always carries an index (empty when no entry was
    // given): the unit takes such a file without one for damaged.
    bool namedRecords = false;
    if (header.magic == "ZUVNAVDB")
        for (const Record& r : records_) namedRecords = namedRecords || r.kind == 0 || r.kind == 1 || r.kind == 9;
    // A raw index takes precedence over the entries, and the recordIdents_ entries are appended
    // after the entries given whole.
    if (rawIdentIndex || !identEntries_.empty() || !recordIdents_.empty() || namedRecords) {
        std::vector<std::uint8_t> unpacked;
        if (rawIdentIndex) {
            unpacked = rawIdentIndex->unpacked;
        } else {
            std::vector<IdentEntry> entries = identEntries_;
            for (const auto& [id, ident] : recordIdents_) {
                if (id >= records_.size()) return fail("identifier of an unknown record");
                // Entries added by record id take the home cell and index found by the sort above.
                entries.push_back({records_[id].kind, ident, locations_[id].cell, locations_[id].index});
            }
            unpacked = identIndexBytes(std::move(entries));
        }
        if (unpacked.size() > kMaxBlock) return fail("identifier index over 0xA00000 bytes");
        const std::vector<std::uint8_t> packed =
            rawIdentIndex && rawIdentIndex->storedBytes ? *rawIdentIndex->storedBytes : pack(unpacked);
        set32(out, identAt, static_cast<std::uint32_t>(out.size()));
        // Like raw blocks, the raw index may declare sizes that differ from its bytes.
        put32(out, rawIdentIndex && rawIdentIndex->declaredStored ? *rawIdentIndex->declaredStored
                                                                   : static_cast<std::uint32_t>(packed.size()));
        put32(out, rawIdentIndex && rawIdentIndex->declaredUnpacked ? *rawIdentIndex->declaredUnpacked
                                                                     : static_cast<std::uint32_t>(unpacked.size()));
        out.append(packed.begin(), packed.end());
    }
    for (int q = 0; q < 4; ++q) {
        if (mora_[q].empty()) continue;
        std::vector<std::uint8_t> bytes;
        for (std::int16_t v : mora_[q]) {
            // Each value is written as a little-endian int16: 16,200 values give 32,400 unpacked
            // bytes.
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF));
        }
        const std::vector<std::uint8_t> packed = pack(bytes);
        set32(out, moraAt + 4 * q, static_cast<std::uint32_t>(out.size()));
        // A MORA block stores only its packed size, with no unpacked size.
        put32(out, static_cast<std::uint32_t>(packed.size()));
        out.append(packed.begin(), packed.end());
    }
    // A shared table set on a file below version 3 is left out, since its offset slot exists only
    // from version 3.
    if (shared_ && version >= 3) {
        if (shared_->size() > kMaxBlock) return fail("shared table over 0xA00000 bytes");
        const std::vector<std::uint8_t> packed = pack(*shared_);
        set32(out, sharedAt, static_cast<std::uint32_t>(out.size()));
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(shared_->size()));
        out.append(packed.begin(), packed.end());
    }
    // Overrides are written last so they replace real offsets. An override of 0 marks the section
    // as absent even when its bytes were written.
    for (const auto& [cell, offset] : cellOffsetOverrides) set32(out, offsetsAt + 4 * cell, static_cast<std::uint32_t>(offset));
    if (identIndexOffsetOverride) set32(out, identAt, static_cast<std::uint32_t>(*identIndexOffsetOverride));
    for (int q = 0; q < 4; ++q)
        if (moraOffsetOverrides[q]) set32(out, moraAt + 4 * q, static_cast<std::uint32_t>(*moraOffsetOverrides[q]));
    if (sharedTableOffsetOverride && version >= 3) set32(out, sharedAt, static_cast<std::uint32_t>(*sharedTableOffsetOverride));
    // This last check covers the index, MORA and shared sections written after the per-cell
    // checks.
    if (out.size() > kMaxFile) return fail("file over 2 GiB");
    return true;
}
