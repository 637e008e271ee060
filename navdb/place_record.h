#pragma once
// Populated-place records (kind 5) of popplace.db: a name, a population and the place's position.
// The place layer measures the name's label once and keeps the width in the record (render
// thread only).

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"

#include <cstdint>

class PlaceRecord final : public NavRecord {
public:
    // Stream constructor: position words from the point table and the body (class byte, name,
    // population). Throws obj_buf_eof when the body ends early (the name is freed); loaded() only
    // when the name could be allocated.
    PlaceRecord(GeoAngle32 latitude, GeoAngle32 longitude, ObjBufReader& body);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Place); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override { return stringFieldSize(name_.get()) + 5; }

    const char* name() const { return name_.get(); }  // null when the place has none
    std::int32_t population() const { return population_; }
    std::uint8_t classByte() const { return class_; }
    GeoAngle32 latitudeWord() const { return latitudeWord_; }
    GeoAngle32 longitudeWord() const { return longitudeWord_; }

    // Width of the name label in pixels, 0 until the place layer measured it (render thread).
    std::int32_t labelWidth() const { return labelWidth_; }
    void setLabelWidth(std::int32_t width) { labelWidth_ = width; }

private:
    ~PlaceRecord() override = default;

    RecordText name_;
    GeoAngle32 latitudeWord_ = 0, longitudeWord_ = 0;
    float latitude_ = 0, longitude_ = 0;
    std::uint8_t class_ = 0;
    std::int32_t population_ = 0;
    std::int32_t labelWidth_ = 0;
};

// The factory's decoder of kind 5.
NavRecord* decodePlaceRecord(const NavDecodeContext& context, ObjBufReader& body);
