/*
 * Decodes a fix record body into an identifier, a flags byte, up to four value pairs and, for
 * version 3 or later, the shared and nav-fix sub-record lists, and writes it back in the same
 * order. size() counts exactly the bytes serialise() writes. The free helpers turn a flags byte
 * into the details page's category format and its two prefixes.
 */
#include "navdb/fix_record.h"

#include <new>

const char* fixCategoryFormat(std::uint8_t flags)
{
    // Only bits 6-7 choose the category: flags 0x70 mask to 0x40, an NDB fix, and with both
    // prefixes filled the text reads "Off-route Named NDB Fix".
    switch (flags & kFixCategoryMask) {
    case kFixCategoryNdb: return "%s%sNDB Fix";
    case kFixCategoryVfr: return "%s%sVFR Waypoint";
    case kFixCategoryIntersection: return "%s%sIntersection";
    default: return nullptr;
    }
}

const char* fixOffRoutePrefix(std::uint8_t flags) { return (flags & kFixOffRoute) ? "Off-route " : ""; }
const char* fixNamedPrefix(std::uint8_t flags) { return (flags & kFixNamed) ? "Named " : ""; }

// The angle words become float degrees, and the body is read through a reader over exactly length
// bytes.
FixRecord::FixRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
                     std::uint32_t navVersion)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude))),
      navVersion_(navVersion)
{
    ObjBufReader reader(body, length);
    // A failed read leaves the record unloaded and frees the partly read texts and sub-records, so
    // such a record holds none of them.
    if (readBody(reader)) {
        setLoaded();
    } else {
        ident_.reset();
        shared_.reset();
        navFix_.reset();
    }
}

bool FixRecord::readBody(ObjBufReader& r)
{
    if (!readRecordText(r, ident_)) return false;
    flags_ = r.readU8();
    const std::uint8_t count = r.readU8();
    // Four slots: a body with more pairs does not fit the record and gives none.
    if (count > kFixMaxPairs) return false;
    // pairCount_ grows with each pair, so if the reader throws part way through, only the complete
    // pairs count.
    for (std::uint32_t i = 0; i < count; ++i) {
        pairs_[i].first = r.readU16();
        pairs_[i].second = r.readU16();
        pairCount_ = static_cast<std::uint8_t>(i + 1);
    }
    // Older databases carry no sub-records, and serialise and size apply the same version test.
    if (navVersion_ >= 3) {
        if (!readSharedSubRecords(r, shared_)) return false;
        if (!readNavFixSubRecords(r, navFix_)) return false;
    }
    return true;
}

void FixRecord::serialise(ObjBufWriter& w) const
{
    w.writeString(ident_.get());
    w.writeU8(flags_);
    w.writeU8(pairCount_);
    for (std::uint32_t i = 0; i < pairCount_; ++i) {
        w.writeU16(pairs_[i].first);
        w.writeU16(pairs_[i].second);
    }
    if (navVersion_ >= 3) {
        writeSharedSubRecords(w, shared_.get());
        writeNavFixSubRecords(w, navFix_.get());
    }
}

std::uint32_t FixRecord::size() const
{
    // The identifier field, one byte each for flags and count, and four bytes per pair: three
    // pairs add 2 + 12 = 14.
    std::uint32_t n = stringFieldSize(ident_.get()) + 2 + 4u * pairCount_;
    if (navVersion_ >= 3) n += sharedSubRecordsSize(shared_.get()) + navFixSubRecordsSize(navFix_.get());
    return n;
}

NavRecord* decodeFixRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    // A failed allocation gives null, and the record reads from the reader's current position to
    // its end.
    return new (std::nothrow)
        FixRecord(context.latitude, context.longitude, body.position(), body.remaining(), context.navVersion);
}
