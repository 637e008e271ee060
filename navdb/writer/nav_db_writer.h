#pragma once
// Writes database container files (nav.db and the map feature databases), versions 1 to 3, for
// tests, tools and the database builders. Not part of the display application.
//
// Records are given as kind, point or box and body bytes. A point record goes to the cell of its
// point; a boxed record is listed in every cell its box overlaps, its body in the first of them
// (the home cell, from the south-west) and the kind's reference form in the others. Each block's
// point table is sorted by latitude, then longitude (signed). build() refuses a body of 2^21 bytes
// or more, a block over 0xA00000 bytes and a block of more than 65,536 records.
//
// Damage for tests: raw blocks (any bytes, any declared sizes) and overridden offsets.

#include "navdb/geo_angle.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class NavDbWriter {
public:
    struct Header {
        std::string magic = "ZUVNAVDB";
        std::uint32_t version = 3;
        std::uint32_t flags = 0;
        unsigned effectiveYear = 2024, effectiveMonth = 1, effectiveDay = 25;
        unsigned endYear = 0, endMonth = 0, endDay = 0;
        unsigned cycle = 0;
        std::string title;
        std::array<std::uint8_t, 16> extra{};  // written when flags bit 0 is set
    };
    struct Location {
        std::uint32_t cell = 0;
        std::uint32_t index = 0;
    };

    Header header;

    // Adds a record; returns its id (for location()).
    std::size_t addPoint(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude, std::vector<std::uint8_t> body);
    std::size_t addBox(std::uint32_t kind, GeoAngle32 south, GeoAngle32 north, GeoAngle32 west, GeoAngle32 east,
                       std::vector<std::uint8_t> body);
    std::size_t addPointDegrees(std::uint32_t kind, double latitude, double longitude, std::vector<std::uint8_t> body);
    std::size_t addBoxDegrees(std::uint32_t kind, double south, double north, double west, double east,
                              std::vector<std::uint8_t> body);

    // A grid-MORA quadrant (0 NW, 1 NE, 2 SW, 3 SE): 90 x 180 values, hundreds of feet.
    void setMoraQuadrant(int quadrant, std::vector<std::int16_t> values);
    // Identifier index entries (kind, identifier of 1 to 5 characters, no NUL, cell, index); others are
    // left out. The index groups them by kind and length class (L = 3 for 1 to 3 characters,
    // NUL-padded, 4 and 5), runs by prefix, both in ascending byte order. A nav.db (its magic)
    // holding airports, navaids or fixes gets an index even with no entries (an empty one);
    // identIndexOffsetOverride = 0 writes one without.
    struct IdentEntry {
        std::uint32_t kind = 0;
        std::string ident;
        std::uint32_t cell = 0;
        std::uint32_t index = 0;
    };
    // An entry for an added record, placed at its home cell and index when the file is built.
    void addIdent(std::size_t recordId, std::string ident);
    // An entry given whole.
    void addIdentEntry(IdentEntry entry);
    // The unpacked identifier index of a set of entries.
    static std::vector<std::uint8_t> identIndexBytes(std::vector<IdentEntry> entries);
    // Damage: unpacked index bytes written instead of the entries', declared sizes, stored bytes.
    struct RawIdentIndex {
        std::vector<std::uint8_t> unpacked;
        std::optional<std::uint32_t> declaredStored;
        std::optional<std::uint32_t> declaredUnpacked;
        std::optional<std::vector<std::uint8_t>> storedBytes;
    };
    std::optional<RawIdentIndex> rawIdentIndex;

    // The shared table's unpacked bytes (version 3).
    void setSharedTable(std::vector<std::uint8_t> unpacked);

    // Damage: a block written as given (the unpacked bytes are packed; the declared sizes may be
    // overridden), after the cell's own blocks.
    struct RawBlock {
        std::uint32_t kind = 0;
        std::vector<std::uint8_t> unpacked;
        std::optional<std::uint32_t> declaredStored;
        std::optional<std::uint32_t> declaredUnpacked;
        std::optional<std::vector<std::uint8_t>> storedBytes;  // instead of packing `unpacked`
    };
    void addRawBlock(std::uint32_t cell, RawBlock block);
    std::map<std::uint32_t, std::int32_t> cellOffsetOverrides;
    std::optional<std::int32_t> identIndexOffsetOverride;
    std::array<std::optional<std::int32_t>, 4> moraOffsetOverrides;
    std::optional<std::int32_t> sharedTableOffsetOverride;

    // The whole file; false with a reason when a limit is exceeded.
    bool build(std::string& out, std::string* error = nullptr);
    // Where a record was put (after build): its home cell and index.
    Location location(std::size_t id) const { return locations_.at(id); }

    // Cell of a position by a version's formula.
    static std::uint32_t cellOf(std::uint32_t version, GeoAngle32 latitude, GeoAngle32 longitude);
    // Unpacked block bytes from points, boxes and bodies (for raw blocks in tests).
    static std::vector<std::uint8_t> blockBytes(std::uint32_t n, std::uint32_t b,
                                                const std::vector<std::array<GeoAngle32, 2>>& points,
                                                const std::vector<std::array<GeoAngle32, 4>>& boxes,
                                                const std::vector<std::vector<std::uint8_t>>& bodies);

private:
    struct Record {
        std::uint32_t kind;
        bool boxed;
        GeoAngle32 a, b, c, d;  // lat, lon or south, north, west, east
        std::vector<std::uint8_t> body;
    };
    std::vector<Record> records_;
    std::vector<Location> locations_;
    std::array<std::vector<std::int16_t>, 4> mora_;
    std::optional<std::vector<std::uint8_t>> shared_;
    std::map<std::uint32_t, std::vector<RawBlock>> raw_;
    std::vector<std::pair<std::size_t, std::string>> recordIdents_;
    std::vector<IdentEntry> identEntries_;
};
