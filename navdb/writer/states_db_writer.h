#pragma once
// Writes state outline databases (states.db) for tests, tools and the database builders. Not part
// of the display application.
//
// The file: header (magic, version, flags, the date and title block), the 2048 cell offsets, the
// shared point table offset, the cells and the shared point table. Outlines are boxed kind-0
// records listed in every cell their box overlaps: the body in the first of them (the home cell,
// from the south-west) and the 255 reference form {255, u16 cell, u16 index} in the others. Point
// records go to the cell of their point. build() refuses a body of 2^21 bytes or more, a block
// over 0xA00000 bytes, a block of more than 65,536 records and a shared point table over
// 0xA00000 bytes.
//
// Bodies are given as bytes, or made by outlineBody() from the body's byte table (not by the
// record's own serialise, so that a mistake cannot hide in both).
//
// Damage for tests: raw blocks, overridden cell and table offsets, shared point table sizes.

#include "navdb/geo_angle.h"
#include "navdb/writer/nav_db_writer.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class StatesDbWriter {
public:
    struct Header {
        std::string magic = "ZUVSTATESDB";
        std::uint32_t version = 1;
        std::uint32_t flags = 0;
        unsigned year = 2024, month = 1, day = 25;
        std::string title;
    };
    struct Run {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    // Polygons, each a list of outline parts, each a list of runs.
    using Outline = std::vector<std::vector<std::vector<Run>>>;
    using Location = NavDbWriter::Location;

    Header header;

    // Appends a shared point; returns its index.
    std::uint32_t addSharedPoint(GeoAngle32 latitude, GeoAngle32 longitude);
    std::uint32_t addSharedPointDegrees(double latitude, double longitude);
    std::uint32_t sharedPointCount() const { return static_cast<std::uint32_t>(points_.size()); }
    // Written with offset 0 (no table) when false; the default writes the table whenever it has points.
    std::optional<bool> writeSharedTable;

    // A kind-0 outline whose box is the box of the shared points its runs reach; returns its id
    // (for location()). The runs must index existing shared points.
    std::size_t addOutline(std::uint8_t classByte, const Outline& outline);
    // A boxed record of any kind with the body as given.
    std::size_t addBox(std::uint32_t kind, GeoAngle32 south, GeoAngle32 north, GeoAngle32 west, GeoAngle32 east,
                       std::vector<std::uint8_t> body);
    std::size_t addBoxDegrees(std::uint32_t kind, double south, double north, double west, double east,
                              std::vector<std::uint8_t> body);
    // A point record of any kind.
    std::size_t addPoint(std::uint32_t kind, GeoAngle32 latitude, GeoAngle32 longitude, std::vector<std::uint8_t> body);

    // The kind-0 body of an outline: class byte, polygon count, per polygon its part count, per
    // part its run count and (start, end) as two u32 each; counts as variable-length integers.
    static std::vector<std::uint8_t> outlineBody(std::uint8_t classByte, const Outline& outline);
    // The reference form to (cell, index).
    static std::vector<std::uint8_t> referenceBody(std::uint32_t cell, std::uint32_t index);

    // Damage.
    void addRawBlock(std::uint32_t cell, NavDbWriter::RawBlock block);
    std::map<std::uint32_t, std::uint32_t> cellOffsetOverrides;
    std::optional<std::uint32_t> sharedTableOffsetOverride;
    std::optional<std::uint32_t> sharedCountOverride;   // the table's declared count C
    std::optional<std::uint32_t> sharedStoredOverride;  // its declared stored size S
    std::optional<std::vector<std::uint8_t>> sharedStoredBytes;  // instead of packing the points

    // The whole file; false with a reason when a limit is exceeded.
    bool build(std::string& out, std::string* error = nullptr);
    // Where a record was put (after build): its home cell and index.
    Location location(std::size_t id) const { return locations_.at(id); }
    // Byte offset of a part of the last file built (for damage in tests).
    std::size_t cellOffsetsAt() const { return cellOffsetsAt_; }

    static std::uint32_t cellOf(GeoAngle32 latitude, GeoAngle32 longitude);

private:
    struct Record {
        std::uint32_t kind;
        bool boxed;
        GeoAngle32 a, b, c, d;  // lat, lon or south, north, west, east
        std::vector<std::uint8_t> body;
    };
    std::vector<std::array<GeoAngle32, 2>> points_;
    std::vector<Record> records_;
    std::vector<Location> locations_;
    std::map<std::uint32_t, std::vector<NavDbWriter::RawBlock>> raw_;
    std::size_t cellOffsetsAt_ = 0;
};
