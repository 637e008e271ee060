#pragma once
// Obstacle records (kind 2) of nav.db: towers and other structures, with their height above the
// ground and the elevation of their top. The ground elevation under an obstacle is
// topElevation - height.

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"

#include <cstdint>

class ObstacleRecord final : public NavRecord {
public:
    // Stream constructor: position words from the point table and the 4-byte body. Throws
    // obj_buf_eof when the body ends early; loaded() once both values were read.
    ObstacleRecord(GeoAngle32 latitude, GeoAngle32 longitude, ObjBufReader& body);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Obstacle); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override { return 4; }

    std::int16_t height() const { return height_; }              // feet above the ground
    std::int16_t topElevation() const { return topElevation_; }  // feet above mean sea level
    int groundElevation() const { return static_cast<int>(topElevation_) - height_; }

private:
    ~ObstacleRecord() override = default;

    float latitude_ = 0, longitude_ = 0;
    std::int16_t height_ = 0;
    std::int16_t topElevation_ = 0;
};

// The factory's decoder of kind 2.
NavRecord* decodeObstacleRecord(const NavDecodeContext& context, ObjBufReader& body);
