/*
 * Decodes kind 14 and kind 15 record bodies field by field into their classes, and writes them
 * back in exactly the order they were read, so serialise and size agree with the constructors.
 * Each constructor reads every field even after a text fails. It marks the record loaded only when
 * all its texts have read, and resets them otherwise.
 */
#include "navdb/kind14_15_records.h"

#include <new>

Kind14Record::Kind14Record(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude)))
{
    ObjBufReader r(body, length);
    // ok is combined after each text is read, so a failed text does not stop the reads that follow
    // it.
    bool ok = readRecordText(r, first_);
    ok = readRecordText(r, second_) && ok;
    valueA_ = r.readU16();
    codeA_ = r.readU8();
    valueB_ = r.readI32();
    r.readBytes(code3_, 3);
    // Signed one-byte fields travel as u8 and are cast back, which keeps their bits.
    codeB_ = static_cast<std::int8_t>(r.readU8());
    valueC_ = r.readFloat();
    valueD_ = r.readU32();
    codeD_ = static_cast<std::int8_t>(r.readU8());
    valueE_ = r.readU32();
    codeE_ = r.readU8();
    valueF_ = r.readU32();
    codeF_ = r.readU8();
    ok = readRecordText(r, third_) && ok;
    r.readBytes(code2_, 2);
    codeG_ = static_cast<std::int8_t>(r.readU8());
    codeH_ = static_cast<std::int8_t>(r.readU8());
    ok = readRecordText(r, fourth_) && ok;
    // Without setLoaded, the database's decode releases the record and reports none.
    if (ok) {
        setLoaded();
    } else {
        first_.reset();
        second_.reset();
        third_.reset();
        fourth_.reset();
    }
}

// The field order must match the constructor's reads byte for byte.
void Kind14Record::serialise(ObjBufWriter& w) const
{
    w.writeString(first_.get());
    w.writeString(second_.get());
    w.writeU16(valueA_);
    w.writeU8(codeA_);
    w.writeI32(valueB_);
    w.writeBytes(code3_, 3);
    w.writeU8(static_cast<std::uint8_t>(codeB_));
    w.writeFloat(valueC_);
    w.writeU32(valueD_);
    w.writeU8(static_cast<std::uint8_t>(codeD_));
    w.writeU32(valueE_);
    w.writeU8(codeE_);
    w.writeU32(valueF_);
    w.writeU8(codeF_);
    w.writeString(third_.get());
    w.writeBytes(code2_, 2);
    w.writeU8(static_cast<std::uint8_t>(codeG_));
    w.writeU8(static_cast<std::uint8_t>(codeH_));
    w.writeString(fourth_.get());
}

std::uint32_t Kind14Record::size() const
{
    // The fixed part is 34 bytes, 2 + 1 + 4 + 3 + 1 + 4 (float) + 4 + 1 + 4 + 1 + 4 + 1 + 2 + 1 +
    // 1, and the four text fields come on top.
    return stringFieldSize(first_.get()) + stringFieldSize(second_.get()) + stringFieldSize(third_.get()) +
           stringFieldSize(fourth_.get()) + 34;
}

Kind15Record::Kind15Record(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude)))
{
    ObjBufReader r(body, length);
    bool ok = readRecordText(r, first_);
    r.readBytes(code2_, 2);
    codeA_ = r.readU8();
    r.readBytes(code4_, 4);
    valueB_ = r.readFloat();
    valueC_ = r.readU32();
    valueD_ = r.readU16();
    r.readBytes(code3_, 3);
    ok = readRecordText(r, second_) && ok;
    if (ok) {
        setLoaded();
    } else {
        first_.reset();
        second_.reset();
    }
}

void Kind15Record::serialise(ObjBufWriter& w) const
{
    w.writeString(first_.get());
    w.writeBytes(code2_, 2);
    w.writeU8(codeA_);
    w.writeBytes(code4_, 4);
    w.writeFloat(valueB_);
    w.writeU32(valueC_);
    w.writeU16(valueD_);
    w.writeBytes(code3_, 3);
    w.writeString(second_.get());
}

// The fixed part is 20 bytes, 2 + 1 + 4 + 4 (float) + 4 + 2 + 3, and the two text fields come on
// top.
std::uint32_t Kind15Record::size() const { return stringFieldSize(first_.get()) + stringFieldSize(second_.get()) + 20; }

NavRecord* decodeKind14Record(const NavDecodeContext& context, ObjBufReader& body)
{
    // Gives null on a failed allocation, and the body runs from the reader's position to its end.
    return new (std::nothrow) Kind14Record(context.latitude, context.longitude, body.position(), body.remaining());
}

NavRecord* decodeKind15Record(const NavDecodeContext& context, ObjBufReader& body)
{
    return new (std::nothrow) Kind15Record(context.latitude, context.longitude, body.position(), body.remaining());
}
