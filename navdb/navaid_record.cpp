/*
 * Decodes, re-encodes and sizes nav.db navaid records. The constructor runs readBody over a
 * private reader, and serialise and size follow the same field order and flag tests, so the
 * written body is exactly size() bytes.
 */
#include "navdb/navaid_record.h"

#include <new>

const char* navaidTypeText(std::uint8_t navaidType)
{
    switch (navaidType) {
    case 1: return " VOR";
    case 2: return " VORTAC";
    case 3: return " TACAN";
    case 4: return " VOR/DME";
    case 5: return " NDB";
    case 7: return " NDB/DME";
    case 9: return " DME";
    default: return nullptr;
    }
}

NavaidRecord::NavaidRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
                           std::uint32_t navVersion)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude))),
      navVersion_(navVersion)
{
    ObjBufReader reader(body, length);
    if (readBody(reader)) {
        setLoaded();
    } else {
        // A body that failed on an allocation leaves no partial strings or sub-record lists
        // behind, and the record stays not loaded.
        ident_.reset();
        shared_.reset();
        navFix_.reset();
    }
}

bool NavaidRecord::readBody(ObjBufReader& r)
{
    if (!readRecordText(r, ident_)) return false;
    navaidType_ = r.readU8();
    value_ = r.readFloat();
    flags_ = r.readU8();
    if (flags_ & kNavaidHasFrequency) frequency_ = r.readFloat();
    // Bodies read for versions before 3 never carry sub-record lists, even when flag bits 1 and 2
    // are set.
    if (navVersion_ >= 3) {
        if ((flags_ & kNavaidHasSharedSubRecords) && !readSharedSubRecords(r, shared_)) return false;
        if ((flags_ & kNavaidHasNavFixSubRecords) && !readNavFixSubRecords(r, navFix_)) return false;
    }
    return true;
}

void NavaidRecord::serialise(ObjBufWriter& w) const
{
    w.writeString(ident_.get());
    w.writeU8(navaidType_);
    w.writeFloat(value_);
    w.writeU8(flags_);
    if (flags_ & kNavaidHasFrequency) w.writeFloat(frequency_);
    if (navVersion_ >= 3) {
        if (flags_ & kNavaidHasSharedSubRecords) writeSharedSubRecords(w, shared_.get());
        if (flags_ & kNavaidHasNavFixSubRecords) writeNavFixSubRecords(w, navFix_.get());
    }
}

std::uint32_t NavaidRecord::size() const
{
    // The 6 fixed bytes are the type byte, the 4-byte value and the flags byte.
    std::uint32_t n = stringFieldSize(ident_.get()) + 6;
    if (flags_ & kNavaidHasFrequency) n += 4;
    if (navVersion_ >= 3) {
        if (flags_ & kNavaidHasSharedSubRecords) n += sharedSubRecordsSize(shared_.get());
        if (flags_ & kNavaidHasNavFixSubRecords) n += navFixSubRecordsSize(navFix_.get());
    }
    return n;
}

bool NavaidRecord::frequency(float& mhz) const
{
    if (flags_ & kNavaidHasFrequency) {
        mhz = frequency_;
        return true;
    }
    mhz = 0;
    return false;
}

NavRecord* decodeNavaidRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    // The record reads its own cursor over the remaining bytes, so the caller's reader is not
    // advanced. A failed allocation returns null, while an obj_buf_eof from the constructor still
    // propagates.
    return new (std::nothrow)
        NavaidRecord(context.latitude, context.longitude, body.position(), body.remaining(), context.navVersion);
}
