/*
 * Decodes, sizes and writes airspace and kind-16 area records, and computes an outline's bounding
 * box. The decoders look at the first byte: 255 starts a 5-byte reference resolved through the
 * context. Otherwise the byte selects a class whose stream constructor reads the rest and marks
 * the record loaded only when every step succeeds. serialise and size must choose between
 * reference and body in the same way, and bodies are written in the order they are read.
 */
#include "navdb/airspace_record.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// ((a + 540 - b) mod 360) - 180.
float boundsOffset(float a, float b)
{
    // Adding 540 keeps most inputs positive; the result is a's signed distance east of b in [-180,
    // 180). For example, a=-170 and b=170 give fmod(200, 360) - 180 = 20, so a lies 20 degrees
    // east.
    float d = std::fmod(a + 540.0f - b, 360.0f);
    // fmod keeps the dividend's sign, so a difference below -540 is moved back into range here.
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

void writeAltitude(ObjBufWriter& w, std::int32_t value, std::uint8_t code)
{
    w.writeI32(value);
    w.writeU8(code);
}

}  // namespace

void AreaReference::note(std::uint32_t cell, std::uint32_t index)
{
    // Only the first cell given becomes home; later calls move just the current cell, so
    // writesReference turns true once the record is noted from another cell.
    if (!set) {
        set = true;
        homeCell = cell;
        homeIndex = index;
    }
    currentCell = cell;
    currentIndex = index;
}

void AreaReference::write(ObjBufWriter& w) const
{
    // This is the 5-byte form the decoders below recognise by its leading 255.
    w.writeU8(255);
    w.writeU16(static_cast<std::uint16_t>(homeCell));
    w.writeU16(static_cast<std::uint16_t>(homeIndex));
}

const char* specialUseTypeText(std::int8_t letter)
{
    switch (letter) {
    case 'A': return "Alert";
    case 'C': return "Caution";
    case 'D': return "Danger";
    case 'M': return "Military Operations Area";
    case 'P': return "Prohibited";
    case 'R': return "Restricted";
    case 'T': return "Training";
    case 'W': return "Warning";
    default: return nullptr;
    }
}

float AirspaceRecord::latitude() const
{
    const BoundaryElement* e = elements_.at(0);
    return e ? e->latitude() : 0.0f;
}

float AirspaceRecord::longitude() const
{
    const BoundaryElement* e = elements_.at(0);
    return e ? e->longitude() : 0.0f;
}

void AirspaceRecord::serialise(ObjBufWriter& w) const
{
    // size makes the same writesReference test, so the count it gives always matches these bytes.
    if (reference_.writesReference())
        writeReference(w);
    else
        writeBody(w);
}

std::uint32_t AirspaceRecord::size() const { return reference_.writesReference() ? referenceSize() : bodySize(); }

void AirspaceRecord::writeBody(ObjBufWriter& w) const
{
    // The subtype comes first because decodeAirspaceRecord consumes it to pick the class.
    w.writeU8(static_cast<std::uint8_t>(subtype()));
    writeCommon(w);
}

std::uint32_t AirspaceRecord::bodySize() const { return commonSize(); }

int AirspaceRecord::numericCode() const
{
    const char* c = code_.get();
    if (!c || std::strlen(c) < 3) return 0;
    // Each character counts as a signed byte, so "ABC12" gives 65*66*67 = 287430, plus 12 from
    // strtoll, which is 287442.
    const long long product = static_cast<long long>(static_cast<std::int8_t>(c[0])) *
                              static_cast<std::int8_t>(c[1]) * static_cast<std::int8_t>(c[2]);
    errno = 0;
    // strtoll gives 0 when no digits follow; the number and the sum are each clamped to the int
    // range.
    long long number = std::strtoll(c + 3, nullptr, 10);
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    long long sum = product + number;
    if (sum > INT_MAX) sum = INT_MAX;
    if (sum < INT_MIN) sum = INT_MIN;
    return static_cast<int>(sum);
}

bool AirspaceRecord::addBoundaryElement(BoundaryElement* element)
{
    // The owner is set only after append succeeds, so a refused element is left to the caller.
    if (!element || !elements_.append(element)) return false;
    element->setOwner(this);
    return true;
}

void AirspaceRecord::computeBounds()
{
    if (elements_.count() != 0) bounds_ = outlineBounds();
}

BoundaryBox AirspaceRecord::outlineBounds() const
{
    const int n = elements_.count();
    if (n == 0) return {};
    BoundaryBox box = elements_.at(0)->boundingBox();
    for (int i = 1; i < n; ++i) {
        const BoundaryBox b = elements_.at(i)->boundingBox();
        // South and north are plain min and max. West and east use the wrapped offset, so with
        // box.west 170 an element west of -175 (15 degrees east of it) leaves 170 in place.
        if (b.south < box.south) box.south = b.south;
        if (b.north > box.north) box.north = b.north;
        if (boundsOffset(b.west, box.west) < 0) box.west = b.west;
        if (boundsOffset(b.east, box.east) > 0) box.east = b.east;
    }
    return box;
}

bool AirspaceRecord::readCommon(ObjBufReader& r)
{
    if (!readRecordText(r, ident_)) return false;
    codeLetter_ = static_cast<std::int8_t>(r.readU8());
    if (!readRecordText(r, secondText_)) return false;
    const std::uint8_t count = r.readU8();
    // Two slots: a body with more floats does not fit the record and gives none.
    if (count > kMaxFloats) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        floats_[i] = r.readFloat();
        // The count rises per float, so if readFloat throws mid-list, floatCount_ covers only the
        // floats stored.
        floatCount_ = static_cast<std::uint8_t>(i + 1);
    }
    ceiling_ = r.readI32();
    ceilingReference_ = r.readU8();
    floor_ = r.readI32();
    floorReference_ = r.readU8();
    return elements_.read(r);
}

bool AirspaceRecord::setValues(const char* code, const char* name, const char* ident, std::int8_t codeLetter,
                               const char* secondText, std::uint8_t floatCount, const float* floats,
                               std::int32_t ceiling, std::uint8_t ceilingReference, std::int32_t floor,
                               std::uint8_t floorReference)
{
    bool ok = true;
    code_ = copyRecordText(code, ok);
    name_ = copyRecordText(name, ok);
    ident_ = copyRecordText(ident, ok);
    secondText_ = copyRecordText(secondText, ok);
    codeLetter_ = codeLetter;
    // A null floats pointer gives no floats whatever the count; a count of 5 keeps 2.
    floatCount_ = floats ? (floatCount > kMaxFloats ? kMaxFloats : floatCount) : 0;
    for (std::uint32_t i = 0; i < floatCount_; ++i) floats_[i] = floats[i];
    ceiling_ = ceiling;
    ceilingReference_ = ceilingReference;
    floor_ = floor;
    floorReference_ = floorReference;
    return ok;
}

void AirspaceRecord::writeCommon(ObjBufWriter& w) const
{
    w.writeString(ident_.get());
    w.writeU8(static_cast<std::uint8_t>(codeLetter_));
    w.writeString(secondText_.get());
    w.writeU8(floatCount_);
    for (std::uint32_t i = 0; i < floatCount_; ++i) w.writeFloat(floats_[i]);
    writeAltitude(w, ceiling_, ceilingReference_);
    writeAltitude(w, floor_, floorReference_);
    elements_.write(w);
}

// The 10 is two altitudes of 5 bytes each, as writeAltitude emits them.
std::uint32_t AirspaceRecord::commonSize() const
{
    // Subtype, ident, code letter, second text, float count, floats, two limits, the outline.
    return 1 + stringFieldSize(ident_.get()) + 1 + stringFieldSize(secondText_.get()) + 1 + 4u * floatCount_ + 10 +
           elements_.streamSize();
}

ClassAirspaceRecord::ClassAirspaceRecord(ObjBufReader& r)
{
    // Returning early leaves the record not loaded.
    if (!readCommon(r)) return;
    byte1_ = r.readU8();
    class_ = static_cast<std::int8_t>(r.readU8());
    byte2_ = r.readU8();
    float_ = r.readFloat();
    setLoaded();
}

void ClassAirspaceRecord::writeBody(ObjBufWriter& w) const
{
    // The tail follows in read order: three bytes and a float, the 7 that bodySize adds.
    AirspaceRecord::writeBody(w);
    w.writeU8(byte1_);
    w.writeU8(static_cast<std::uint8_t>(class_));
    w.writeU8(byte2_);
    w.writeFloat(float_);
}

SpecialUseAirspaceRecord::SpecialUseAirspaceRecord(ObjBufReader& r)
{
    if (!readCommon(r)) return;
    // setLoaded is reached only when both tail texts were read.
    if (!readRecordText(r, tail1_)) return;
    type_ = static_cast<std::int8_t>(r.readU8());
    if (!readRecordText(r, tail2_)) return;
    setLoaded();
}

SpecialUseAirspaceRecord::SpecialUseAirspaceRecord(const char* code, const char* tailText, const char* name,
                                                   const char* ident, std::int8_t typeLetter, std::int8_t codeLetter,
                                                   const char* secondText, std::uint8_t floatCount,
                                                   const float* floats, std::int32_t ceiling,
                                                   std::uint8_t ceilingReference, std::int32_t floor,
                                                   std::uint8_t floorReference, const char* tailSecondText)
{
    // The tail copies share ok, so any failed copy leaves the record not loaded.
    bool ok = setValues(code, name, ident, codeLetter, secondText, floatCount, floats, ceiling, ceilingReference, floor,
                        floorReference);
    tail1_ = copyRecordText(tailText, ok);
    tail2_ = copyRecordText(tailSecondText, ok);
    type_ = typeLetter;
    if (ok) setLoaded();
}

void SpecialUseAirspaceRecord::writeBody(ObjBufWriter& w) const
{
    AirspaceRecord::writeBody(w);
    w.writeString(tail1_.get());
    w.writeU8(static_cast<std::uint8_t>(type_));
    w.writeString(tail2_.get());
}

std::uint32_t SpecialUseAirspaceRecord::bodySize() const
{
    return commonSize() + stringFieldSize(tail1_.get()) + 1 + stringFieldSize(tail2_.get());
}

Kind16AreaRecord::Kind16AreaRecord(ObjBufReader& r)
{
    for (RecordText& t : texts_)
        if (!readRecordText(r, t)) return;
    byte_ = r.readU8();
    for (AltitudePair& a : altitudes_) {
        a.value = r.readI32();
        a.code = r.readU8();
    }
    r.readBytes(raw_, 2);
    if (!elements_.read(r)) return;
    setLoaded();
}

float Kind16AreaRecord::latitude() const
{
    const BoundaryElement* e = elements_.at(0);
    return e ? e->latitude() : 0.0f;
}

float Kind16AreaRecord::longitude() const
{
    const BoundaryElement* e = elements_.at(0);
    return e ? e->longitude() : 0.0f;
}

void Kind16AreaRecord::serialise(ObjBufWriter& w) const
{
    if (reference_.writesReference())
        writeReference(w);
    else
        writeBody(w);
}

std::uint32_t Kind16AreaRecord::size() const { return reference_.writesReference() ? referenceSize() : bodySize(); }

void Kind16AreaRecord::writeBody(ObjBufWriter& w) const
{
    for (const RecordText& t : texts_) w.writeString(t.get());
    w.writeU8(byte_);
    for (const AltitudePair& a : altitudes_) writeAltitude(w, a.value, a.code);
    w.writeBytes(raw_, 2);
    elements_.write(w);
}

std::uint32_t Kind16AreaRecord::bodySize() const
{
    // The 16 is the carried byte plus three 5-byte altitude pairs.
    std::uint32_t n = 16 + 2;  // byte, three pairs, raw bytes
    for (const RecordText& t : texts_) n += stringFieldSize(t.get());
    return n + elements_.streamSize();
}

NavRecord* decodeAirspaceRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint8_t subtype = body.readU8();
    if (subtype == 255) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    // A nothrow new gives null if allocation fails, and any other subtype gives null below.
    if (subtype == kAirspaceClass) return new (std::nothrow) ClassAirspaceRecord(body);
    if (subtype == kAirspaceSpecialUse) return new (std::nothrow) SpecialUseAirspaceRecord(body);
    return nullptr;
}

NavRecord* decodeKind16AreaRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    // A first byte of 255 is a reference; any other is the first text's length byte.
    if (body.remaining() > 0 && body.position()[0] == 255) {
        // The peek does not advance the reader, so a non-255 byte stays for Kind16AreaRecord to
        // read as a length.
        body.readU8();
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    return new (std::nothrow) Kind16AreaRecord(body);
}
