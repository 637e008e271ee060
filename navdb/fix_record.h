#pragma once
// Fix records (kind 9) of nav.db: identifier, flags, position, up to four carried value pairs and,
// in version-3 databases, both sub-record lists.

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"
#include "navdb/shared_sub_record.h"

#include <cstdint>
#include <memory>

// FixFlags: bits 0-5 single meanings, bits 6-7 the category.
enum FixFlags : std::uint8_t {
    kFixEnrouteLow = 0x01,
    kFixEnrouteHigh = 0x02,
    kFixRnav = 0x04,
    kFixTerminal = 0x08,
    kFixOffRoute = 0x10,
    kFixNamed = 0x20,
    kFixCategoryMask = 0xC0,
    kFixCategoryNdb = 0x40,
    kFixCategoryVfr = 0x80,
    kFixCategoryIntersection = 0xC0,
};

// The details page's category format of a flags byte ("%s%sNDB Fix", "%s%sVFR Waypoint",
// "%s%sIntersection"; filled with fixOffRoutePrefix and fixNamedPrefix), null for category 0.
const char* fixCategoryFormat(std::uint8_t flags);
const char* fixOffRoutePrefix(std::uint8_t flags);  // "Off-route " or ""
const char* fixNamedPrefix(std::uint8_t flags);     // "Named " or ""

inline constexpr std::uint8_t kFixMaxPairs = 4;

class FixRecord final : public NavRecord {
public:
    struct ValuePair {
        std::uint16_t first = 0;
        std::uint16_t second = 0;
    };

    // Stream constructor (see NavaidRecord). A body whose pair count is above 4 does not load.
    FixRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
              std::uint32_t navVersion);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Fix); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    const char* ident() const { return ident_.get(); }
    std::uint8_t flags() const { return flags_; }
    std::uint8_t pairCount() const { return pairCount_; }
    ValuePair pair(std::uint32_t i) const { return i < pairCount_ ? pairs_[i] : ValuePair{}; }
    const SharedSubRecord* sharedSubRecords() const { return shared_.get(); }
    const NavFixSubRecord* navFixSubRecords() const { return navFix_.get(); }
    std::uint32_t navVersion() const { return navVersion_; }

private:
    ~FixRecord() override = default;
    bool readBody(ObjBufReader& reader);

    RecordText ident_;
    std::uint8_t flags_ = 0;
    float latitude_ = 0, longitude_ = 0;
    ValuePair pairs_[kFixMaxPairs];
    std::uint8_t pairCount_ = 0;
    std::unique_ptr<SharedSubRecord> shared_;
    std::unique_ptr<NavFixSubRecord> navFix_;
    std::uint32_t navVersion_ = 3;
};

// The factory's decoder of kind 9.
NavRecord* decodeFixRecord(const NavDecodeContext& context, ObjBufReader& body);
