/*
 * Reads, writes and sizes StatesPolygon bodies. read turns a varint-counted tree of polygons,
 * parts and runs into owned arrays, refusing counts the remaining bytes cannot hold and run
 * indices outside the shared point table. serialise writes the same layout, or a 5-byte reference
 * to the home (cell, index) once the record is stored elsewhere, and size counts exactly those
 * bytes. setReference tracks where the record sits, keeping its first place as home.
 */
#include "navdb/states_record.h"

#include "navdb/layer_offset.h"
#include "navdb/obj_buf.h"

#include <new>

void releaseStateOutline(StatesRecord* record)
{
    // Null is accepted, so results of failed lookups can be released without a test.
    if (record) record->release();
}

StatesOutlinePart::StatesOutlinePart() = default;
StatesOutlinePart::~StatesOutlinePart() = default;
StatesOutlinePart::StatesOutlinePart(StatesOutlinePart&&) noexcept = default;
StatesOutlinePart& StatesOutlinePart::operator=(StatesOutlinePart&&) noexcept = default;

namespace {

// The fewest bytes an element can take: a count of 1 byte per polygon or part, 8 per run.
bool fits(std::uint32_t count, std::uint32_t bytesEach, const ObjBufReader& body)
{
    // The product is 64-bit so it cannot wrap: 0x20000000 runs at 8 bytes each need 2^32 bytes and
    // are refused, instead of passing as zero.
    return static_cast<std::uint64_t>(count) * bytesEach <= body.remaining();
}

}  // namespace

bool StatesPolygon::read(ObjBufReader& body, std::uint32_t sharedPointCount)
{
    const std::uint32_t polygons = body.readVarUInt();
    if (!fits(polygons, 1, body)) return false;
    // At least one element is allocated so a zero count still gives a non-null array; the count
    // field stays 0 in that case.
    polygons_.reset(new (std::nothrow) StatesPolygonEntry[polygons ? polygons : 1]);
    if (!polygons_) return false;
    polygonCount_ = polygons;
    for (std::uint32_t p = 0; p < polygons; ++p) {
        StatesPolygonEntry& polygon = polygons_[p];
        const std::uint32_t parts = body.readVarUInt();
        if (!fits(parts, 1, body)) return false;
        polygon.parts.reset(new (std::nothrow) StatesOutlinePart[parts ? parts : 1]);
        if (!polygon.parts) return false;
        polygon.partCount = parts;
        for (std::uint32_t q = 0; q < parts; ++q) {
            StatesOutlinePart& part = polygon.parts[q];
            const std::uint32_t runs = body.readVarUInt();
            if (!fits(runs, 8, body)) return false;
            part.runs.reset(new (std::nothrow) StatesRun[runs ? runs : 1]);
            if (!part.runs) return false;
            part.runCount = runs;
            for (std::uint32_t r = 0; r < runs; ++r) {
                StatesRun& run = part.runs[r];
                run.start = body.readU32();
                run.end = body.readU32();
                // Each run index must name an existing shared point; with an empty table every run
                // fails.
                if (run.start >= sharedPointCount || run.end >= sharedPointCount) return false;
            }
        }
    }
    setLoaded();
    return true;
}

void StatesPolygon::setReference(std::uint32_t cell, std::uint32_t index)
{
    // The current place always follows the latest call, while the home is fixed by the first call.
    currentCell_ = cell;
    currentIndex_ = index;
    if (!referenceSet_) {
        referenceSet_ = true;
        homeCell_ = cell;
        homeIndex_ = index;
    }
}

void StatesPolygon::serialise(ObjBufWriter& writer) const
{
    // A record away from its home is written as the reference mark plus the 16-bit home cell and
    // index, 5 bytes, matching what size returns.
    if (currentCell_ != homeCell_) {
        writer.writeU8(kReferenceMark);
        writer.writeU16(static_cast<std::uint16_t>(homeCell_));
        writer.writeU16(static_cast<std::uint16_t>(homeIndex_));
        return;
    }
    writer.writeU8(classByte_);
    writer.writeVarUInt(polygonCount_);
    for (std::uint32_t p = 0; p < polygonCount_; ++p) {
        const StatesPolygonEntry& polygon = polygons_[p];
        writer.writeVarUInt(polygon.partCount);
        for (std::uint32_t q = 0; q < polygon.partCount; ++q) {
            const StatesOutlinePart& part = polygon.parts[q];
            writer.writeVarUInt(part.runCount);
            for (std::uint32_t r = 0; r < part.runCount; ++r) {
                writer.writeU32(part.runs[r].start);
                writer.writeU32(part.runs[r].end);
            }
        }
    }
}

std::uint32_t StatesPolygon::size() const
{
    if (currentCell_ != homeCell_) return 5;
    // The 1 is for the class byte. varUIntSize adds each count's encoded length to n, and each run
    // adds 8 for its two 32-bit words.
    std::uint32_t n = 1;
    varUIntSize(n, polygonCount_);
    for (std::uint32_t p = 0; p < polygonCount_; ++p) {
        const StatesPolygonEntry& polygon = polygons_[p];
        varUIntSize(n, polygon.partCount);
        for (std::uint32_t q = 0; q < polygon.partCount; ++q) {
            varUIntSize(n, polygon.parts[q].runCount);
            n += 8 * polygon.parts[q].runCount;
        }
    }
    return n;
}
