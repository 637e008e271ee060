#pragma once
// Navaid records (kind 1) of nav.db: identifier, type, position, frequency and, in version-3
// databases, the sub-record lists their flags announce.

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"
#include "navdb/shared_sub_record.h"

#include <cstdint>
#include <memory>

enum class NavaidType : std::uint8_t {
    Vor = 1,
    Vortac = 2,
    Tacan = 3,
    VorDme = 4,
    Ndb = 5,
    NdbDme = 7,
    Dme = 9,
};

// The details page's text of a type code (" VOR", " VORTAC", ...), null for codes without one.
const char* navaidTypeText(std::uint8_t navaidType);
// True for the VOR family (1, 2, 4), the types the navigation radios' lists take.
constexpr bool isVorFamily(std::uint8_t navaidType) { return navaidType == 1 || navaidType == 2 || navaidType == 4; }

// Navaid flag bits.
inline constexpr std::uint8_t kNavaidHasFrequency = 0x01;
inline constexpr std::uint8_t kNavaidHasSharedSubRecords = 0x02;  // version 3
inline constexpr std::uint8_t kNavaidHasNavFixSubRecords = 0x04;  // version 3

class NavaidRecord final : public NavRecord {
public:
    // Stream constructor: position words from the point table, the body, and the nav.db version the
    // body is read (and later written) for. Throws obj_buf_eof when the body ends early (nothing
    // leaks); loaded() only when everything decoded.
    NavaidRecord(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length,
                 std::uint32_t navVersion);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Navaid); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    const char* ident() const { return ident_.get(); }
    std::uint8_t navaidType() const { return navaidType_; }
    float value() const { return value_; }
    std::uint8_t flags() const { return flags_; }
    // The frequency in MHz (NDBs below 1.0) and true when flag bit 0 is set; else 0 and false.
    bool frequency(float& mhz) const;
    const SharedSubRecord* sharedSubRecords() const { return shared_.get(); }
    const NavFixSubRecord* navFixSubRecords() const { return navFix_.get(); }
    std::uint32_t navVersion() const { return navVersion_; }

private:
    ~NavaidRecord() override = default;
    bool readBody(ObjBufReader& reader);

    RecordText ident_;
    std::uint8_t navaidType_ = 0;
    float latitude_ = 0, longitude_ = 0;
    float value_ = 0;
    std::uint8_t flags_ = 0;
    float frequency_ = 0;
    std::unique_ptr<SharedSubRecord> shared_;
    std::unique_ptr<NavFixSubRecord> navFix_;
    std::uint32_t navVersion_ = 3;
};

// The factory's decoder of kind 1.
NavRecord* decodeNavaidRecord(const NavDecodeContext& context, ObjBufReader& body);
