/*
 * Decodes and re-encodes the line and area feature records of the map databases. readOutline fills
 * the anchor, the parts and the name from a record body. The write helpers emit the same fields,
 * and the size helpers count exactly the bytes those writers produce. The decoders read the
 * leading field first to tell a reference to a home-cell record from a full body.
 */
#include "navdb/feature_record.h"

#include <new>

namespace {

// Two 4-byte coordinate words per point.
constexpr std::uint32_t kFeaturePointBytes = 8;

}  // namespace

float FeatureRecord::latitude() const { return static_cast<float>(geoAngleToLatitude(anchorLatitude_)); }
float FeatureRecord::longitude() const { return static_cast<float>(geoAngleToLongitude(anchorLongitude_)); }

bool FeatureRecord::readOutline(ObjBufReader& r, bool countRead, std::uint32_t partCount)
{
    anchorLatitude_ = r.readI32();
    anchorLongitude_ = r.readI32();
    if (!countRead) partCount = r.readVarUInt();
    // Every part takes at least its point count byte.
    if (partCount > r.remaining()) return false;
    if (partCount > 0) {
        // With a zero count, parts_ stays null; part() and the loops are guarded by partCount_.
        parts_.reset(new (std::nothrow) FeaturePart[partCount]);
        if (!parts_) return false;
    }
    // Set only once the array exists, so writers and the destructor never walk past allocated
    // parts.
    partCount_ = partCount;
    if (!readRecordText(r, name_)) return false;
    for (std::uint32_t i = 0; i < partCount_; ++i) {
        FeaturePart& part = parts_[i];
        const std::uint32_t n = r.readVarUInt();
        // The product is taken in 64 bits so a huge count cannot wrap: 0x20000000 points times 8
        // would be 0 in 32 bits.
        if (static_cast<std::uint64_t>(n) * kFeaturePointBytes > r.remaining()) return false;
        if (n > 0) {
            part.points.reset(new (std::nothrow) FeaturePosition[n]);
            if (!part.points) return false;
        }
        // Set after the allocation succeeds; a part left unread keeps its default count of 0.
        part.pointCount = n;
        for (std::uint32_t k = 0; k < n; ++k) {
            part.points[k].latitude = r.readI32();
            part.points[k].longitude = r.readI32();
        }
    }
    return true;
}

void FeatureRecord::serialise(ObjBufWriter& w) const
{
    if (reference_.writesReference())
        writeReference(w);
    else
        writeBody(w);
}

std::uint32_t FeatureRecord::size() const { return reference_.writesReference() ? referenceSize() : bodySize(); }

void FeatureRecord::writeAnchor(ObjBufWriter& w) const
{
    w.writeI32(anchorLatitude_);
    w.writeI32(anchorLongitude_);
}

void FeatureRecord::writeNameAndParts(ObjBufWriter& w) const
{
    w.writeString(name_.get());
    for (std::uint32_t i = 0; i < partCount_; ++i) {
        const FeaturePart& part = parts_[i];
        w.writeVarUInt(part.pointCount);
        for (std::uint32_t k = 0; k < part.pointCount; ++k) {
            w.writeI32(part.points[k].latitude);
            w.writeI32(part.points[k].longitude);
        }
    }
}

std::uint32_t FeatureRecord::partsSize() const
{
    std::uint32_t n = stringFieldSize(name_.get());
    for (std::uint32_t i = 0; i < partCount_; ++i) {
        // Adds the encoded length of the point count to n, mirroring writeVarUInt in
        // writeNameAndParts.
        varUIntSize(n, parts_[i].pointCount);
        n += kFeaturePointBytes * parts_[i].pointCount;
    }
    return n;
}

ClassedFeatureRecord::ClassedFeatureRecord(std::uint8_t classByte, ObjBufReader& reader) : class_(classByte)
{
    if (readOutline(reader, false, 0)) setLoaded();
}

void ClassedFeatureRecord::writeBody(ObjBufWriter& w) const
{
    w.writeU8(class_);
    writeAnchor(w);
    w.writeVarUInt(partCount_);
    writeNameAndParts(w);
}

std::uint32_t ClassedFeatureRecord::bodySize() const
{
    // The class byte plus the two 4-byte anchor words; the part count's varint is added next.
    std::uint32_t n = 9;
    varUIntSize(n, partCount_);
    return n + partsSize();
}

RailroadRecord::RailroadRecord(std::uint32_t partCount, ObjBufReader& reader)
{
    if (readOutline(reader, true, partCount)) setLoaded();
}

void RailroadRecord::writeReference(ObjBufWriter& w) const
{
    // A part count of 0 is what decodeRailroadRecord reads as a reference.
    w.writeVarUInt(0);
    w.writeU16(static_cast<std::uint16_t>(reference_.homeCell));
    w.writeU16(static_cast<std::uint16_t>(reference_.homeIndex));
}

void RailroadRecord::writeBody(ObjBufWriter& w) const
{
    w.writeVarUInt(partCount_);
    writeAnchor(w);
    writeNameAndParts(w);
}

std::uint32_t RailroadRecord::bodySize() const
{
    // The two anchor words; railroads have no class byte.
    std::uint32_t n = 8;
    varUIntSize(n, partCount_);
    return n + partsSize();
}

namespace {

template <class Record>
NavRecord* decodeClassedFeature(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint8_t first = body.readU8();
    // 255 marks a reference (cell and index), so a real class byte is at most 254.
    if (first == 255) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    // Null when memory runs out; a body that fails to read still yields a record, but one never
    // marked loaded.
    return new (std::nothrow) Record(first, body);
}

}  // namespace

NavRecord* decodeWaterAreaRecord(const NavDecodeContext& c, ObjBufReader& b)
{
    return decodeClassedFeature<WaterAreaRecord>(c, b);
}

NavRecord* decodeWaterLineRecord(const NavDecodeContext& c, ObjBufReader& b)
{
    return decodeClassedFeature<WaterLineRecord>(c, b);
}

NavRecord* decodeRoadRecord(const NavDecodeContext& c, ObjBufReader& b) { return decodeClassedFeature<RoadRecord>(c, b); }

NavRecord* decodeRailroadRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint32_t partCount = body.readVarUInt();
    // A part count of 0 marks a reference; a real railroad body has at least one part.
    if (partCount == 0) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    return new (std::nothrow) RailroadRecord(partCount, body);
}
