/*
 * Decodes, re-encodes and measures airport records and their frequencies, runways and runway ends
 * in the nav.db stream form, and builds them in memory. Each read method fills fields in stream
 * order and sets its loaded flag only at the end, so a false loaded() marks a cut-short decode
 * whose already-created sub-records stay owned by their parent. Reads past the body throw
 * obj_buf_eof, from the reader or from the explicit checks. serialise writes the same fields in
 * the same order and size adds the same byte counts, so all three must change together. Optional
 * RunwayEnd fields appear only under their flag bits, and version-3 parts only when the record's
 * nav.db version is 3 or more.
 */
#include "navdb/airport_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Positions travel as 32-bit angle words of 4 bytes each, which is why a position counts 8 bytes
// in the size methods; float degrees are converted on the way out and back on the way in.
void writeGeoLatitude(ObjBufWriter& w, float degrees) { w.writeI32(geoAngleFromLatitude(degrees)); }
void writeGeoLongitude(ObjBufWriter& w, float degrees) { w.writeI32(geoAngleFromLongitude(degrees)); }
float readGeoLatitude(ObjBufReader& r) { return static_cast<float>(geoAngleToLatitude(r.readI32())); }
float readGeoLongitude(ObjBufReader& r) { return static_cast<float>(geoAngleToLongitude(r.readI32())); }

// Reads a string that is also counted (fuel and service codes).
bool readCodeLetters(ObjBufReader& r, RecordText& out, std::uint32_t& count)
{
    // The count is taken even when the read fails, and an absent text gives 0; a code string "LA"
    // gives count 2.
    const bool ok = readRecordText(r, out);
    count = out ? static_cast<std::uint32_t>(std::strlen(out.get())) : 0;
    return ok;
}

}  // namespace

// ---- AirportFrequency ----

AirportFrequency::AirportFrequency(std::uint8_t type, const char* name, const float* mhz, std::uint8_t count)
    : type_(type)
{
    bool ok = true;
    // Only RDO and UNICOM frequencies keep a name; for any other type the given name is ignored,
    // and nothing of it is written or sized.
    if (hasName(type)) name_ = copyRecordText(name, ok);
    // count_ is set only after the buffer exists, because values() picks the heap buffer from
    // count_; setting it first would point at a null buffer. On allocation failure the frequency
    // stays empty and not loaded.
    if (count > kInlineCount) {
        heap_.reset(new (std::nothrow) float[count]);
        if (!heap_) return;
    }
    count_ = count;
    // A null mhz gives count zeros.
    for (std::uint32_t i = 0; i < count; ++i) values()[i] = mhz ? mhz[i] : 0.0f;
    // ok is false only when the name copy failed.
    loaded_ = ok;
}

void AirportFrequency::read(ObjBufReader& r)
{
    type_ = r.readU8();
    if (hasName(type_) && !readRecordText(r, name_)) return;
    const std::uint8_t count = r.readU8();
    // The floats must be there before anything is allocated for them.
    if (r.remaining() < 4u * count) throw obj_buf_eof();
    if (count > kInlineCount) {
        heap_.reset(new (std::nothrow) float[count]);
        // An allocation failure returns with count 0 and loaded false, leaving the floats unread
        // in the reader.
        if (!heap_) return;
    }
    count_ = count;
    for (std::uint32_t i = 0; i < count; ++i) values()[i] = r.readFloat();
    loaded_ = true;
}

void AirportFrequency::serialise(ObjBufWriter& w) const
{
    w.writeU8(type_);
    if (hasName(type_)) w.writeString(name_.get());
    w.writeU8(count_);
    for (std::uint32_t i = 0; i < count_; ++i) w.writeFloat(values()[i]);
}

std::uint32_t AirportFrequency::size() const
{
    // Example: a TWR frequency (no name) with two values takes 1 + 0 + 1 + 8 = 10 bytes, the same
    // as serialise writes.
    return 1 + (hasName(type_) ? stringFieldSize(name_.get()) : 0) + 1 + 4u * count_;
}

// ---- RunwayEnd ----

RunwayEnd::RunwayEnd(const char* ident, std::uint16_t flags, float course, float latitude, float longitude,
                     float elevation, float gradient, float touchdownZoneElevation,
                     std::uint16_t displacedThresholdDistance, float displacedThresholdElevation,
                     const char* lightingCodes, std::uint16_t carried1, std::uint16_t carried2)
    : flags_(flags), course_(course), latitude_(latitude), longitude_(longitude), elevation_(elevation),
      gradient_(gradient), touchdownZoneElevation_(touchdownZoneElevation),
      displacedThresholdDistance_(displacedThresholdDistance),
      displacedThresholdElevation_(displacedThresholdElevation), glidePathHundredths_(kDefaultGlidePathHundredths),
      carried1_(carried1), carried2_(carried2)
{
    bool ok = true;
    ident_ = copyRecordText(ident, ok);
    // Lighting codes stop at a 0 byte or after 8 codes, so "ab" gives count 2 and a longer string
    // keeps only its first 8.
    if (lightingCodes)
        while (lightingCount_ < kRunwayEndMaxLighting && lightingCodes[lightingCount_] != 0) {
            lighting_[lightingCount_] = static_cast<std::uint8_t>(lightingCodes[lightingCount_]);
            ++lightingCount_;
        }
    // The end is loaded unless the ident copy failed.
    loaded_ = ok;
}

// Each setter also sets its flag bit, which makes serialise and size include the value, so value
// and flag always change together.
void RunwayEnd::setPosition(float latitude, float longitude)
{
    latitude_ = latitude;
    longitude_ = longitude;
    flags_ |= kEndHasPosition;
}

void RunwayEnd::setElevation(float elevation)
{
    elevation_ = elevation;
    flags_ |= kEndHasElevation;
}

void RunwayEnd::setTouchdownZoneElevation(float elevation)
{
    touchdownZoneElevation_ = elevation;
    flags_ |= kEndHasTouchdownZoneElevation;
}

void RunwayEnd::setDisplacedThreshold(std::uint16_t distance)
{
    displacedThresholdDistance_ = distance;
    flags_ |= kEndHasDisplacedThreshold;
}

void RunwayEnd::setDisplacedThresholdElevation(float elevation)
{
    displacedThresholdElevation_ = elevation;
    flags_ |= kEndHasDisplacedThresholdElevation;
}

// Replaces any existing codes; a code of 0 leaves the end with none.
void RunwayEnd::setLightingCode(std::uint8_t code)
{
    lighting_[0] = code;
    lightingCount_ = code != 0 ? 1 : 0;
}

void RunwayEnd::read(ObjBufReader& r, std::uint32_t navVersion, std::uint32_t navFlags)
{
    // Fields follow in a fixed order, each optional one present only under its flag bit; serialise
    // and size mirror this order exactly.
    if (!readRecordText(r, ident_)) return;
    flags_ = r.readU16();
    course_ = r.readFloat();
    if (flags_ & kEndHasPosition) {
        latitude_ = readGeoLatitude(r);
        longitude_ = readGeoLongitude(r);
    }
    if (flags_ & kEndHasElevation) elevation_ = r.readFloat();
    if (flags_ & kEndHasGradient) gradient_ = r.readFloat();
    if (flags_ & kEndHasTouchdownZoneElevation) touchdownZoneElevation_ = r.readFloat();
    if (flags_ & kEndHasDisplacedThreshold) displacedThresholdDistance_ = r.readU16();
    if (flags_ & kEndHasDisplacedThresholdElevation) displacedThresholdElevation_ = r.readFloat();
    if (flags_ & kEndHasGlidePath) glidePathHundredths_ = r.readU16();
    if (flags_ & kEndHasLocalizer) {
        localizerCourse_ = r.readFloat();
        localizerLatitude_ = readGeoLatitude(r);
        localizerLongitude_ = readGeoLongitude(r);
        localizerFrequency_ = r.readFloat();
    }
    if (flags_ & kEndHasFlightPathAlignmentPoint) {
        fapLatitude_ = readGeoLatitude(r);
        fapLongitude_ = readGeoLongitude(r);
    }
    // With nav.db flag bit 1 (value 2), an end that has a position and lacks 0x800 gets it, and
    // thresholdFlagAdded_ records this so serialise can clear it again.
    if ((flags_ & kEndHasPosition) && (navFlags & 2) && !(flags_ & kEndThresholdAtPosition)) {
        flags_ |= kEndThresholdAtPosition;
        thresholdFlagAdded_ = true;
    }
    const std::uint8_t lights = r.readU8();
    // More than 8 codes would overrun lighting_, so the end is left not loaded before any byte is
    // copied.
    if (lights > kRunwayEndMaxLighting) return;
    r.readBytes(lighting_, lights);
    lightingCount_ = lights;
    carried1_ = r.readU16();
    carried2_ = r.readU16();
    // Points exist only from version 3; each is stored before it is read, so a failed point is
    // still freed with the end.
    if (navVersion >= 3) {
        const std::uint32_t count = r.readU8();
        for (std::uint32_t i = 0; i < count; ++i) {
            points_.push_back(std::make_unique<RunwayEndPoint>());  // kept before reading: freed with the end
            RunwayEndPoint* point = points_.back().get();
            point->read(r);
            if (!point->loaded) return;
        }
    }
    loaded_ = true;
}

void RunwayEnd::serialise(ObjBufWriter& w, std::uint32_t navVersion) const
{
    w.writeString(ident_.get());
    // 0x800 added on loading from the open database's flags is not written back.
    w.writeU16(thresholdFlagAdded_ ? static_cast<std::uint16_t>(flags_ & ~kEndThresholdAtPosition) : flags_);
    w.writeFloat(course_);
    if (flags_ & kEndHasPosition) {
        writeGeoLatitude(w, latitude_);
        writeGeoLongitude(w, longitude_);
    }
    if (flags_ & kEndHasElevation) w.writeFloat(elevation_);
    if (flags_ & kEndHasGradient) w.writeFloat(gradient_);
    if (flags_ & kEndHasTouchdownZoneElevation) w.writeFloat(touchdownZoneElevation_);
    if (flags_ & kEndHasDisplacedThreshold) w.writeU16(displacedThresholdDistance_);
    if (flags_ & kEndHasDisplacedThresholdElevation) w.writeFloat(displacedThresholdElevation_);
    if (flags_ & kEndHasGlidePath) w.writeU16(glidePathHundredths_);
    if (flags_ & kEndHasLocalizer) {
        w.writeFloat(localizerCourse_);
        writeGeoLatitude(w, localizerLatitude_);
        writeGeoLongitude(w, localizerLongitude_);
        w.writeFloat(localizerFrequency_);
    }
    if (flags_ & kEndHasFlightPathAlignmentPoint) {
        writeGeoLatitude(w, fapLatitude_);
        writeGeoLongitude(w, fapLongitude_);
    }
    w.writeU8(lightingCount_);
    w.writeBytes(lighting_, lightingCount_);
    w.writeU16(carried1_);
    w.writeU16(carried2_);
    if (navVersion >= 3) {
        // The point count is one byte, so the stream form holds at most 255 points.
        w.writeU8(static_cast<std::uint8_t>(points_.size()));
        for (const auto& p : points_) p->serialise(w);
    }
}

std::uint32_t RunwayEnd::size(std::uint32_t navVersion) const
{
    // Fixed part: the ident text, 2 flag bytes and 4 for the course; each optional part adds what
    // serialise writes, e.g. a localizer adds 16 (course, two angle words, frequency).
    std::uint32_t n = stringFieldSize(ident_.get()) + 2 + 4;
    if (flags_ & kEndHasPosition) n += 8;
    if (flags_ & kEndHasElevation) n += 4;
    if (flags_ & kEndHasGradient) n += 4;
    if (flags_ & kEndHasTouchdownZoneElevation) n += 4;
    if (flags_ & kEndHasDisplacedThreshold) n += 2;
    if (flags_ & kEndHasDisplacedThresholdElevation) n += 4;
    if (flags_ & kEndHasGlidePath) n += 2;
    if (flags_ & kEndHasLocalizer) n += 16;
    if (flags_ & kEndHasFlightPathAlignmentPoint) n += 8;
    // 1 byte for the lighting count, the codes themselves, and 4 for carried1 and carried2.
    n += 1 + lightingCount_ + 4;
    if (navVersion >= 3) {
        n += 1;
        for (const auto& p : points_) n += p->size();
    }
    return n;
}

// Example: a stored 325 gives 3.25 degrees; without flag 64 the stored value is not consulted.
bool RunwayEnd::glidePathAngle(float& degrees) const
{
    if (flags_ & kEndHasGlidePath) {
        degrees = glidePathHundredths_ * 0.01f;
        return true;
    }
    degrees = 3.0f;
    return false;
}

bool RunwayEnd::localizer(float& course, float& latitude, float& longitude, float* mhz) const
{
    if (flags_ & kEndHasLocalizer) {
        course = localizerCourse_;
        latitude = localizerLatitude_;
        longitude = localizerLongitude_;
        if (mhz) *mhz = localizerFrequency_;
        return true;
    }
    // Without a localizer the end's own course and position stand in.
    course = course_;
    latitude = hasPosition() ? latitude_ : 0.0f;
    longitude = hasPosition() ? longitude_ : 0.0f;
    if (mhz) *mhz = 0;
    return false;
}

bool RunwayEnd::localizerFrequency(float& mhz) const
{
    mhz = (flags_ & kEndHasLocalizer) ? localizerFrequency_ : 0.0f;
    return (flags_ & kEndHasLocalizer) != 0;
}

bool RunwayEnd::flightPathAlignmentPoint(float& latitude, float& longitude) const
{
    if (flags_ & kEndHasFlightPathAlignmentPoint) {
        latitude = fapLatitude_;
        longitude = fapLongitude_;
        return true;
    }
    latitude = hasPosition() ? latitude_ : 0.0f;
    longitude = hasPosition() ? longitude_ : 0.0f;
    return false;
}

// ---- Runway ----

Runway::Runway(const char* designator, const char* surface, std::uint16_t length, std::uint16_t width, int usable,
               std::unique_ptr<RunwayEnd> first, std::unique_ptr<RunwayEnd> second)
    : length_(length), width_(width), usable_(usable)
{
    bool ok = true;
    designator_ = copyRecordText(designator, ok);
    surface_ = copyRecordText(surface, ok);
    ends_[0] = std::move(first);
    ends_[1] = std::move(second);
    // Both ends must be present and loaded, besides both string copies succeeding.
    loaded_ = ok && ends_[0] && ends_[1] && ends_[0]->loaded() && ends_[1]->loaded();
}

void Runway::read(ObjBufReader& r, std::uint32_t navVersion, std::uint32_t navFlags)
{
    if (!readRecordText(r, designator_)) return;
    if (!readRecordText(r, surface_)) return;
    length_ = r.readU16();
    width_ = r.readU16();
    // The byte is taken as signed, so 200 becomes -56; serialise casts it back to 200, and only 0
    // means unusable.
    usable_ = static_cast<std::int8_t>(r.readU8());
    for (std::unique_ptr<RunwayEnd>& end : ends_) {
        // A fresh end replaces any earlier one; an end that fails stays in ends_ and is freed with
        // the runway.
        end = std::make_unique<RunwayEnd>();
        end->read(r, navVersion, navFlags);
        if (!end->loaded()) return;
    }
    loaded_ = true;
}

void Runway::serialise(ObjBufWriter& w, std::uint32_t navVersion) const
{
    w.writeString(designator_.get());
    w.writeString(surface_.get());
    w.writeU16(length_);
    w.writeU16(width_);
    w.writeU8(static_cast<std::uint8_t>(usable_));
    for (const std::unique_ptr<RunwayEnd>& end : ends_) {
        if (end) {
            end->serialise(w, navVersion);
        } else {
            // A missing end is written as a default end, and size counts the same default, so the
            // stream always holds two ends.
            RunwayEnd().serialise(w, navVersion);
        }
    }
}

std::uint32_t Runway::size(std::uint32_t navVersion) const
{
    // 5 = 2 for length, 2 for width and 1 for the usable byte.
    std::uint32_t n = stringFieldSize(designator_.get()) + stringFieldSize(surface_.get()) + 5;
    for (const std::unique_ptr<RunwayEnd>& end : ends_) n += end ? end->size(navVersion) : RunwayEnd().size(navVersion);
    return n;
}

// ---- AirportRecord ----

AirportRecord::AirportRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
                             std::uint32_t navVersion, std::uint32_t navFlags)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude))),
      navVersion_(navVersion)
{
    // The body is decoded from its own reader; the position comes from the point-table words
    // passed in, not from the body.
    ObjBufReader reader(body, length);
    if (readBody(reader, navFlags)) setLoaded();
    // On failure (or an exception) the members free themselves with the record.
}

AirportRecord::AirportRecord(const char* spare, const char* name, const char* firstIdent, const char* secondIdent,
                             const char* stateCode, float latitude, float longitude, float magneticVariation,
                             std::int16_t elevation, std::uint8_t use, std::uint8_t secondValue,
                             std::uint32_t navVersion)
    : latitude_(latitude), longitude_(longitude), magneticVariation_(magneticVariation), elevation_(elevation),
      use_(use), secondValue_(secondValue), navVersion_(navVersion)
{
    bool ok = true;
    spare_ = copyRecordText(spare, ok);
    name_ = copyRecordText(name, ok);
    firstIdent_ = copyRecordText(firstIdent, ok);
    secondIdent_ = copyRecordText(secondIdent, ok);
    stateCode_ = copyRecordText(stateCode, ok);
    if (ok) setLoaded();
}

bool AirportRecord::readBody(ObjBufReader& r, std::uint32_t navFlags)
{
    // The order must match serialise: five texts, variation, elevation, use, second value, then
    // the counted frequency and runway lists, fuel and service codes, pattern flags and, from
    // version 3, chains, shared sub-records and entry tables.
    if (!readRecordText(r, name_) || !readRecordText(r, firstIdent_) || !readRecordText(r, secondIdent_) ||
        !readRecordText(r, stateCode_) || !readRecordText(r, city_))
        return false;
    magneticVariation_ = r.readFloat();
    elevation_ = r.readI16();
    use_ = r.readU8();
    secondValue_ = r.readU8();

    const std::uint32_t frequencyCount = r.readU8();
    for (std::uint32_t i = 0; i < frequencyCount; ++i) {
        frequencies_.push_back(std::make_unique<AirportFrequency>());  // kept before reading: freed with the record
        frequencies_.back()->read(r);
        if (!frequencies_.back()->loaded()) return false;
    }
    const std::uint32_t runwayCount = r.readU8();
    for (std::uint32_t i = 0; i < runwayCount; ++i) {
        // Like the frequencies, each runway is stored before reading, so a failed one is freed
        // with the record.
        runways_.push_back(std::make_unique<Runway>());
        runways_.back()->read(r, navVersion_, navFlags);
        if (!runways_.back()->loaded()) return false;
    }
    if (!readCodeLetters(r, fuelCodes_, fuelCount_)) return false;
    if (!readCodeLetters(r, serviceCodes_, serviceCount_)) return false;
    patternFlags_ = r.readU8();
    // The altitude is present only when pattern flag bit 0 is set.
    if (patternFlags_ & 1) patternAltitude_ = r.readU16();

    if (navVersion_ >= 3) {
        // The count is a variable-length integer covering items across all chains; chain
        // boundaries come only from the items' own flags.
        const std::uint32_t items = r.readVarUInt();
        bool openChain = false;
        for (std::uint32_t i = 0; i < items; ++i) {
            // Each item takes at least 63 bytes: a count beyond the body ends here, not in memory.
            if (r.remaining() < 63) throw obj_buf_eof();
            if (!openChain) {
                // A new chain starts with the first item and after each item that closed the
                // previous chain.
                chains_.emplace_back();
                openChain = true;
            }
            Chain& chain = chains_.back();
            chain.push_back(std::make_unique<AirportChainItem>());
            AirportChainItem& item = *chain.back();
            item.read(r);
            if (!item.loaded) return false;
            // A further item with bit 9 closes its chain; a chain's first item is not looked at.
            if (chain.size() > 1 && (item.flags & AirportChainItem::kClosesChain)) openChain = false;
        }
        if (!readSharedSubRecords(r, shared_)) return false;
        const std::uint32_t tables = r.readU8();
        for (std::uint32_t i = 0; i < tables; ++i) {
            entryTables_.push_back(std::make_unique<AirportEntryTable>());
            entryTables_.back()->read(r);
            if (!entryTables_.back()->loaded) return false;
        }
    }
    return true;
}

void AirportRecord::serialise(ObjBufWriter& w) const
{
    w.writeString(name_.get());
    w.writeString(firstIdent_.get());
    w.writeString(secondIdent_.get());
    w.writeString(stateCode_.get());
    w.writeString(city_.get());
    w.writeFloat(magneticVariation_);
    // Elevation goes out as its 16-bit pattern and is read back as signed, so -10 survives the
    // round trip.
    w.writeU16(static_cast<std::uint16_t>(elevation_));
    w.writeU8(use_);
    w.writeU8(secondValue_);
    // The frequency and runway counts are single bytes, so the stream form holds at most 255 of
    // each.
    w.writeU8(static_cast<std::uint8_t>(frequencies_.size()));
    for (const auto& f : frequencies_) f->serialise(w);
    w.writeU8(static_cast<std::uint8_t>(runways_.size()));
    for (const auto& rw : runways_) rw->serialise(w, navVersion_);
    w.writeString(fuelCodes_.get());
    w.writeString(serviceCodes_.get());
    w.writeU8(patternFlags_);
    if (patternFlags_ & 1) w.writeU16(patternAltitude_);
    if (navVersion_ >= 3) {
        // Chains are written flat under one total count; reading regroups them by each item's
        // closing flag.
        w.writeVarUInt(chainItemCount());
        for (const Chain& chain : chains_)
            for (const auto& item : chain) item->serialise(w);
        writeSharedSubRecords(w, shared_.get());
        w.writeU8(static_cast<std::uint8_t>(entryTables_.size()));
        for (const auto& t : entryTables_) t->serialise(w);
    }
}

std::uint32_t AirportRecord::size() const
{
    std::uint32_t n = stringFieldSize(name_.get()) + stringFieldSize(firstIdent_.get()) +
                      stringFieldSize(secondIdent_.get()) + stringFieldSize(stateCode_.get()) +
                      stringFieldSize(city_.get());
    // 4 for the variation, 2 elevation, 1 use, 1 second value; then 1 byte each for the frequency
    // and runway counts.
    n += 4 + 2 + 1 + 1;
    n += 1;
    for (const auto& f : frequencies_) n += f->size();
    n += 1;
    for (const auto& rw : runways_) n += rw->size(navVersion_);
    n += stringFieldSize(fuelCodes_.get()) + stringFieldSize(serviceCodes_.get());
    // 1 byte of pattern flags, plus 2 when the altitude is present.
    n += 1 + ((patternFlags_ & 1) ? 2 : 0);
    if (navVersion_ >= 3) {
        varUIntSize(n, chainItemCount());
        for (const Chain& chain : chains_)
            for (const auto& item : chain) n += item->size();
        n += sharedSubRecordsSize(shared_.get());
        n += 1;
        for (const auto& t : entryTables_) n += t->size();
    }
    return n;
}

std::uint32_t AirportRecord::chainItemCount() const
{
    std::uint32_t n = 0;
    for (const Chain& chain : chains_) n += static_cast<std::uint32_t>(chain.size());
    return n;
}

void AirportRecord::addRunway(std::unique_ptr<Runway> runway)
{
    if (!runway) return;
    try {
        runways_.push_back(std::move(runway));
    } catch (...) {
        // The list could not grow: the runway goes (deleted with the unique_ptr).
    }
}

// Like addRunway: a null frequency is ignored, and one that cannot be stored is dropped and freed
// with its unique_ptr.
void AirportRecord::addFrequency(std::unique_ptr<AirportFrequency> frequency)
{
    if (!frequency) return;
    try {
        frequencies_.push_back(std::move(frequency));
    } catch (...) {
    }
}

bool AirportRecord::setFuelCodes(const char* codes)
{
    bool ok = true;
    // An empty string is stored as no codes, so "" and null both give count 0.
    fuelCodes_ = copyRecordText(codes && *codes ? codes : nullptr, ok);
    fuelCount_ = fuelCodes_ ? static_cast<std::uint32_t>(std::strlen(fuelCodes_.get())) : 0;
    return ok;
}

bool AirportRecord::setServiceCodes(const char* codes)
{
    bool ok = true;
    serviceCodes_ = copyRecordText(codes && *codes ? codes : nullptr, ok);
    serviceCount_ = serviceCodes_ ? static_cast<std::uint32_t>(std::strlen(serviceCodes_.get())) : 0;
    return ok;
}

void AirportRecord::setPatternAltitude(std::uint16_t feet)
{
    // Setting bit 0 makes serialise write the altitude and size count its 2 bytes.
    patternFlags_ |= 1;
    patternAltitude_ = feet;
}

void AirportRecord::setCity(const char* city)
{
    bool ok = true;
    city_ = copyRecordText(city, ok);
}

const char* AirportRecord::displayIdent() const
{
    const char* first = firstIdent_.get();
    const char* second = secondIdent_.get();
    // Example: first "ABCD" is shown; first "AB" with second "XY" shows "XY"; with second "N" or
    // absent, "AB".
    if (first && std::strlen(first) >= 4) return first;
    if (second && std::strcmp(second, "N") != 0) return second;
    return first;
}

int AirportRecord::sizeClass() const
{
    bool atLeast5000 = false;
    for (const auto& rw : runways_) {
        // A runway of 8100 or more decides at once; 5000 is only remembered so a longer runway
        // later in the list still wins. Example: 6000 then 9000 gives 2; 6000 alone gives 1.
        if (rw->length() >= 8100) return 2;
        if (rw->length() >= 5000) atLeast5000 = true;
    }
    if (atLeast5000) return 1;
    for (const auto& f : frequencies_)
        if (f->type() == kFreqTwr) return 1;
    return 0;
}

const Runway* AirportRecord::longestRunway() const
{
    const Runway* best = nullptr;
    for (const auto& rw : runways_)
        if (rw->usable() != 0 && (!best || rw->length() > best->length())) best = rw.get();
    return best;
}

bool AirportRecord::patternAltitude(std::uint16_t& feet) const
{
    if (!(patternFlags_ & 1)) return false;
    feet = patternAltitude_;
    return true;
}

const char* AirportRecord::stateName() const
{
    const char* code = stateCode_.get();
    if (!code || !*code) return nullptr;
    // strtol reads the leading number, so code "53" looks up 53; when no name is found the code
    // text itself is returned.
    const char* name = stateNameOfNumber(std::strtol(code, nullptr, 10));
    return name ? name : code;
}

const char* AirportRecord::fuelTypeName(int i) const
{
    // fuelCount_ is the stored text's length, so i always lands on a letter of it.
    if (i < 0 || static_cast<std::uint32_t>(i) >= fuelCount_) return nullptr;
    return fuelCodeName(fuelCodes_.get()[i]);
}

bool AirportRecord::hasServiceCode() const
{
    const char* codes = serviceCodes_.get();
    // True when any of those letters appears anywhere in the codes; absent codes give false.
    return codes && std::strpbrk(codes, "JKMNPR") != nullptr;
}

NavRecord* decodeAirportRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    // nothrow new yields null when memory runs out; obj_buf_eof from the constructor still
    // propagates, and the language frees the memory. The body reader itself is not advanced here.
    return new (std::nothrow) AirportRecord(context.latitude, context.longitude, body.position(), body.remaining(),
                                            context.navVersion, context.navFlags);
}
