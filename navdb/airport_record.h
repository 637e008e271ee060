#pragma once
// Airport records (kind 0) of nav.db and their sub-records: AirportFrequency, Runway (two
// RunwayEnds), and in version-3 databases chains of AirportChainItem, SharedSubRecords and
// AirportEntryTables. Sub-records are owned by their airport (not reference-counted).
//
// A record keeps the nav.db version it was built for; serialise and size write the version-3
// parts only for version 3 and up. Fields whose meaning the system does not use are kept and
// written back unchanged.

#include "navdb/airport_codes.h"
#include "navdb/airport_v3_items.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"
#include "navdb/shared_sub_record.h"

#include <cstdint>
#include <memory>
#include <vector>

class AirportFrequency {
public:
    static constexpr std::uint32_t kInlineCount = 5;

    AirportFrequency() = default;
    // In memory: a type, a name (kept for types 8 and 9 only) and `count` frequencies in MHz.
    AirportFrequency(std::uint8_t type, const char* name, const float* mhz, std::uint8_t count);

    // Reads the stream form; loaded() stays false when an allocation fails. Throws obj_buf_eof.
    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;

    bool loaded() const { return loaded_; }
    std::uint8_t type() const { return type_; }
    const char* name() const { return name_.get(); }
    std::uint8_t count() const { return count_; }
    float frequency(std::uint32_t i) const { return i < count_ ? values()[i] : 0.0f; }
    // The type's text ("TWR"), "UNKNOWN" for codes outside the table.
    const char* typeName() const { return airportFrequencyTypeName(type_); }

private:
    static bool hasName(std::uint8_t type) { return type == kFreqRdo || type == kFreqUnicom; }
    const float* values() const { return count_ > kInlineCount ? heap_.get() : inline_; }
    float* values() { return count_ > kInlineCount ? heap_.get() : inline_; }

    bool loaded_ = false;
    RecordText name_;
    std::uint8_t type_ = 0;
    std::uint8_t count_ = 0;
    float inline_[kInlineCount] = {};
    std::unique_ptr<float[]> heap_;  // when count is above 5
};

// RunwayEnd flag bits.
enum RunwayEndFlags : std::uint16_t {
    kEndHasPosition = 0x001,
    kEndHasElevation = 0x002,
    kEndHasGradient = 0x004,
    kEndHasTouchdownZoneElevation = 0x008,
    kEndHasDisplacedThreshold = 0x010,
    kEndHasDisplacedThresholdElevation = 0x020,
    kEndHasGlidePath = 0x040,
    kEndHasLocalizer = 0x080,
    kEndHasFlightPathAlignmentPoint = 0x100,
    kEndRightTraffic = 0x200,
    kEndThresholdAtPosition = 0x800,  // set on loading (nav.db flag bit 1): the displaced distance is ignored
};

inline constexpr std::uint32_t kRunwayEndMaxLighting = 8;
inline constexpr std::uint16_t kDefaultGlidePathHundredths = 300;

class RunwayEnd {
public:
    RunwayEnd() = default;
    // In memory: lighting codes up to 8 bytes, stopping at a 0 byte (null: none); glide path 300;
    // no points. `ok` is false when a string could not be allocated (the end is then not loaded).
    RunwayEnd(const char* ident, std::uint16_t flags, float course, float latitude, float longitude, float elevation,
              float gradient, float touchdownZoneElevation, std::uint16_t displacedThresholdDistance,
              float displacedThresholdElevation, const char* lightingCodes, std::uint16_t carried1,
              std::uint16_t carried2);

    // Reads the stream form for a nav.db version and flags (bit 1 marks positioned ends with
    // 0x800). loaded() stays false with more than 8 lighting codes or a failed allocation.
    void read(ObjBufReader& reader, std::uint32_t navVersion, std::uint32_t navFlags);
    void serialise(ObjBufWriter& writer, std::uint32_t navVersion) const;
    std::uint32_t size(std::uint32_t navVersion) const;

    bool loaded() const { return loaded_; }
    const char* ident() const { return ident_.get(); }
    std::uint16_t flags() const { return flags_; }
    float course() const { return course_; }
    bool hasPosition() const { return (flags_ & kEndHasPosition) != 0; }
    float latitude() const { return latitude_; }
    float longitude() const { return longitude_; }
    float elevation() const { return elevation_; }
    float gradient() const { return gradient_; }
    float touchdownZoneElevation() const { return touchdownZoneElevation_; }
    std::uint16_t displacedThresholdDistance() const { return displacedThresholdDistance_; }
    float displacedThresholdElevation() const { return displacedThresholdElevation_; }
    std::uint16_t glidePathHundredths() const { return glidePathHundredths_; }
    bool rightTraffic() const { return (flags_ & kEndRightTraffic) != 0; }
    std::uint8_t lightingCount() const { return lightingCount_; }
    std::uint8_t lighting(std::uint32_t i) const { return i < lightingCount_ ? lighting_[i] : 0; }
    std::uint16_t carried1() const { return carried1_; }
    std::uint16_t carried2() const { return carried2_; }
    const std::vector<std::unique_ptr<RunwayEndPoint>>& points() const { return points_; }

    // Changes made to an end before its airport is shared (user airports on the nav worker); each
    // sets its flag bit.
    void setPosition(float latitude, float longitude);
    void setElevation(float elevation);
    void setTouchdownZoneElevation(float elevation);
    void setDisplacedThreshold(std::uint16_t distance);
    void setDisplacedThresholdElevation(float elevation);
    // Makes the code the end's only lighting code.
    void setLightingCode(std::uint8_t code);

    // Flag 64: the stored angle (hundredths) in degrees and true; else 3.0 and false.
    bool glidePathAngle(float& degrees) const;
    // Flag 128: the localizer's course, position and frequency (MHz), true; else the end's course,
    // its position when it has one (else 0, 0), frequency 0, false. `mhz` may be null.
    bool localizer(float& course, float& latitude, float& longitude, float* mhz) const;
    // Flag 128: the localizer frequency and true; else 0 and false.
    bool localizerFrequency(float& mhz) const;
    // Flag 0x100: the stored point and true; else the end's position (or 0, 0) and false.
    bool flightPathAlignmentPoint(float& latitude, float& longitude) const;

private:
    bool loaded_ = false;
    RecordText ident_;
    std::uint16_t flags_ = 0;
    bool thresholdFlagAdded_ = false;  // 0x800 set on loading (not written back)
    float course_ = 0;
    float latitude_ = 0, longitude_ = 0;
    float elevation_ = 0;
    float gradient_ = 0;
    float touchdownZoneElevation_ = 0;
    std::uint16_t displacedThresholdDistance_ = 0;
    float displacedThresholdElevation_ = 0;
    std::uint16_t glidePathHundredths_ = 0;
    float localizerCourse_ = 0, localizerLatitude_ = 0, localizerLongitude_ = 0, localizerFrequency_ = 0;
    float fapLatitude_ = 0, fapLongitude_ = 0;
    std::uint8_t lightingCount_ = 0;
    std::uint8_t lighting_[kRunwayEndMaxLighting] = {};
    std::uint16_t carried1_ = 0, carried2_ = 0;
    std::vector<std::unique_ptr<RunwayEndPoint>> points_;  // version 3
};

class Runway {
public:
    Runway() = default;
    // In memory: copies the strings, takes the two ends (loaded unless an allocation failed or an
    // end is missing or not loaded).
    Runway(const char* designator, const char* surface, std::uint16_t length, std::uint16_t width, int usable,
           std::unique_ptr<RunwayEnd> first, std::unique_ptr<RunwayEnd> second);

    void read(ObjBufReader& reader, std::uint32_t navVersion, std::uint32_t navFlags);
    void serialise(ObjBufWriter& writer, std::uint32_t navVersion) const;
    std::uint32_t size(std::uint32_t navVersion) const;

    bool loaded() const { return loaded_; }
    const char* designator() const { return designator_.get(); }
    const char* surface() const { return surface_.get(); }
    std::uint16_t length() const { return length_; }
    std::uint16_t width() const { return width_; }
    int usable() const { return usable_; }  // 0: unusable
    const RunwayEnd* firstEnd() const { return ends_[0].get(); }
    const RunwayEnd* secondEnd() const { return ends_[1].get(); }
    const RunwayEnd* end(int i) const { return (i == 0 || i == 1) ? ends_[i].get() : nullptr; }
    // For changes before the airport is shared.
    RunwayEnd* endForUpdate(int i) { return (i == 0 || i == 1) ? ends_[i].get() : nullptr; }
    // 2 hard, 1 soft, 0 unknown or absent.
    int surfaceClass() const { return runwaySurfaceClass(surface_.get()); }

private:
    bool loaded_ = false;
    RecordText designator_;
    RecordText surface_;
    std::uint16_t length_ = 0;
    std::uint16_t width_ = 0;
    int usable_ = 0;
    std::unique_ptr<RunwayEnd> ends_[2];
};

// Airport use codes.
inline constexpr std::uint8_t kAirportUsePrivate = 2;
inline constexpr std::uint8_t kAirportUseMilitary = 3;

class AirportRecord final : public NavRecord {
public:
    using Chain = std::vector<std::unique_ptr<AirportChainItem>>;

    // Stream constructor: position words from the point table, the body, the nav.db version and
    // flags. Throws obj_buf_eof when the body ends early (nothing leaks); loaded() only when
    // everything, each sub-record included, decoded.
    AirportRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
                  std::uint32_t navVersion, std::uint32_t navFlags);
    // In memory (user airports, tools): copies the strings; no frequencies, runways, codes or lists.
    // Loaded unless a string could not be allocated.
    AirportRecord(const char* spare, const char* name, const char* firstIdent, const char* secondIdent,
                  const char* stateCode, float latitude, float longitude, float magneticVariation,
                  std::int16_t elevation, std::uint8_t use, std::uint8_t secondValue, std::uint32_t navVersion = 3);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Airport); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    // Building in memory (before the record is shared).
    // Appends a runway; when the list cannot grow the runway is deleted.
    void addRunway(std::unique_ptr<Runway> runway);
    void addFrequency(std::unique_ptr<AirportFrequency> frequency);
    // Fuel and service code letters (copied); false when the copy cannot be allocated.
    bool setFuelCodes(const char* codes);
    bool setServiceCodes(const char* codes);
    void setPatternAltitude(std::uint16_t feet);
    void setCity(const char* city);

    const char* spare() const { return spare_.get(); }
    const char* name() const { return name_.get(); }
    const char* firstIdent() const { return firstIdent_.get(); }
    const char* secondIdent() const { return secondIdent_.get(); }
    const char* stateCode() const { return stateCode_.get(); }
    const char* city() const { return city_.get(); }  // the fifth string
    float magneticVariation() const { return magneticVariation_; }
    std::int16_t elevation() const { return elevation_; }
    std::uint8_t use() const { return use_; }
    std::uint8_t secondValue() const { return secondValue_; }
    std::uint32_t frequencyCount() const { return static_cast<std::uint32_t>(frequencies_.size()); }
    const AirportFrequency* frequency(std::uint32_t i) const { return i < frequencies_.size() ? frequencies_[i].get() : nullptr; }
    std::uint32_t runwayCount() const { return static_cast<std::uint32_t>(runways_.size()); }
    const Runway* runway(std::uint32_t i) const { return i < runways_.size() ? runways_[i].get() : nullptr; }
    // For changes before the airport is shared.
    Runway* runwayForUpdate(std::uint32_t i) { return i < runways_.size() ? runways_[i].get() : nullptr; }
    const char* fuelCodes() const { return fuelCodes_.get(); }
    std::uint32_t fuelCount() const { return fuelCount_; }
    const char* serviceCodes() const { return serviceCodes_.get(); }
    std::uint32_t serviceCount() const { return serviceCount_; }
    std::uint8_t patternFlags() const { return patternFlags_; }
    const std::vector<Chain>& chains() const { return chains_; }
    std::uint32_t chainItemCount() const;
    const SharedSubRecord* sharedSubRecords() const { return shared_.get(); }
    const std::vector<std::unique_ptr<AirportEntryTable>>& entryTables() const { return entryTables_; }
    std::uint32_t navVersion() const { return navVersion_; }

    // The identifier to show: the first when it has 4 characters or more; else the second unless it
    // is absent or "N"; else the first (possibly null).
    const char* displayIdent() const;
    // 2: a runway of 8100 ft or more; 1: one of 5000 ft or more, or a TWR frequency; else 0.
    int sizeClass() const;
    // The usable runway of greatest length (the first of equal ones), or null.
    const Runway* longestRunway() const;
    // True and the altitude when pattern flag bit 0 is set.
    bool patternAltitude(std::uint16_t& feet) const;
    // Null for an absent or empty state code; the state's name for a known number; else the text.
    const char* stateName() const;
    // The name of the i-th fuel code letter, null outside 0 .. fuel count - 1 or for unknown letters.
    const char* fuelTypeName(int i) const;
    // True when the service codes hold any of "JKMNPR" (oxygen service).
    bool hasServiceCode() const;

private:
    ~AirportRecord() override = default;
    bool readBody(ObjBufReader& reader, std::uint32_t navFlags);

    RecordText spare_;
    RecordText name_, firstIdent_, secondIdent_, stateCode_, city_;
    float latitude_ = 0, longitude_ = 0;
    float magneticVariation_ = 0;
    std::int16_t elevation_ = 0;
    std::uint8_t use_ = 0;
    std::uint8_t secondValue_ = 0;
    std::vector<std::unique_ptr<AirportFrequency>> frequencies_;
    std::vector<std::unique_ptr<Runway>> runways_;
    RecordText fuelCodes_;
    std::uint32_t fuelCount_ = 0;
    RecordText serviceCodes_;
    std::uint32_t serviceCount_ = 0;
    std::vector<Chain> chains_;                                      // version 3
    std::unique_ptr<SharedSubRecord> shared_;                        // version 3
    std::vector<std::unique_ptr<AirportEntryTable>> entryTables_;  // version 3
    std::uint8_t patternFlags_ = 0;
    std::uint16_t patternAltitude_ = 0;
    std::uint32_t navVersion_ = 3;
};

// The factory's decoder of kind 0.
NavRecord* decodeAirportRecord(const NavDecodeContext& context, ObjBufReader& body);
