#pragma once
// Line and area feature records of the map databases: water areas (kind 10) and water lines
// (kind 11) of water.db, roads (kind 12) of roads.db and railroads (kind 13) of railroad.db. Each
// is a named outline of parts, each part a run of positions. A feature that crosses several cells
// is stored once in its home cell and as a 5-byte reference in the others (255, cell, index; a
// railroad marks it with a part count of 0); the loaders resolve the reference through the
// database, so every cell delivers the one record.
//
// The geometry and the name never change once decoded. The drawing state (FeatureDrawState and
// every part's projected points) belongs to the feature layers, which write it on the map render
// thread only; the record frees the projected points.
//
// Counts are checked against the bytes left before anything is allocated: a part takes at least
// one byte, a point eight.

#include "navdb/airspace_record.h"
#include "navdb/geo_angle.h"
#include "navdb/layer_offset.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"

#include <cstdint>
#include <memory>

// A position of a part as the stream holds it.
struct FeaturePosition {
    GeoAngle32 latitude = 0;
    GeoAngle32 longitude = 0;
};

// A projected point of the feature layer (fixed-point offsets from its layer origin).
using FeatureOffset = LayerOffset;

struct FeaturePart {
    std::uint32_t pointCount = 0;
    std::unique_ptr<FeaturePosition[]> points;     // pointCount entries (null for none)
    std::unique_ptr<FeatureOffset[]> projected;    // the layer's; null until it makes them
};

// What the feature layer keeps per record (render thread only).
struct FeatureDrawState {
    std::int32_t drawnFrame = 0;
    std::int32_t originGeneration = 0;
    std::int32_t labelX = 0, labelY = 0;
    std::int32_t labelWidth = 0;   // 0: not measured
    std::int32_t labelHeight = 0;  // not used by railroads
};

class FeatureRecord : public NavRecord {
public:
    // Anchor position (the record's position), in degrees.
    float latitude() const override;
    float longitude() const override;
    void setReference(std::uint32_t cell, std::uint32_t index) override { reference_.note(cell, index); }
    // The reference form when the current cell differs from the home cell, else the whole body.
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;
    virtual void writeReference(ObjBufWriter& writer) const = 0;
    std::uint32_t referenceSize() const { return 5; }

    const char* name() const { return name_.get(); }
    GeoAngle32 anchorLatitude() const { return anchorLatitude_; }
    GeoAngle32 anchorLongitude() const { return anchorLongitude_; }
    std::uint32_t partCount() const { return partCount_; }
    // Null when i is not below the count.
    const FeaturePart* part(std::uint32_t i) const { return i < partCount_ ? &parts_[i] : nullptr; }
    FeaturePart* part(std::uint32_t i) { return i < partCount_ ? &parts_[i] : nullptr; }
    const AreaReference& reference() const { return reference_; }

    FeatureDrawState& drawState() { return draw_; }
    const FeatureDrawState& drawState() const { return draw_; }

protected:
    FeatureRecord() = default;
    ~FeatureRecord() override = default;
    // The anchor words, the part count (unless countRead: railroads read it first and pass it),
    // the part array, the name and the parts. False when an allocation fails or a count cannot
    // fit in the bytes left; throws obj_buf_eof when the body ends early. What was read is freed
    // by the members' owners when the record is discarded.
    bool readOutline(ObjBufReader& reader, bool countRead, std::uint32_t partCount);
    void writeAnchor(ObjBufWriter& writer) const;
    void writeNameAndParts(ObjBufWriter& writer) const;
    std::uint32_t partsSize() const;
    virtual void writeBody(ObjBufWriter& writer) const = 0;
    virtual std::uint32_t bodySize() const = 0;

    RecordText name_;
    AreaReference reference_;
    GeoAngle32 anchorLatitude_ = 0, anchorLongitude_ = 0;
    std::uint32_t partCount_ = 0;
    std::unique_ptr<FeaturePart[]> parts_;
    FeatureDrawState draw_;
};

// Water areas, water lines and roads: one layout, a class byte (0 to 254) first.
class ClassedFeatureRecord : public FeatureRecord {
public:
    std::uint8_t classByte() const { return class_; }
    void writeReference(ObjBufWriter& writer) const override { reference_.write(writer); }

protected:
    // Stream constructor over the body after its class byte.
    ClassedFeatureRecord(std::uint8_t classByte, ObjBufReader& reader);
    ~ClassedFeatureRecord() override = default;
    void writeBody(ObjBufWriter& writer) const override;
    std::uint32_t bodySize() const override;

private:
    std::uint8_t class_ = 0;
};

class WaterAreaRecord final : public ClassedFeatureRecord {
public:
    WaterAreaRecord(std::uint8_t classByte, ObjBufReader& reader) : ClassedFeatureRecord(classByte, reader) {}
    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::WaterArea); }

private:
    ~WaterAreaRecord() override = default;
};

class WaterLineRecord final : public ClassedFeatureRecord {
public:
    WaterLineRecord(std::uint8_t classByte, ObjBufReader& reader) : ClassedFeatureRecord(classByte, reader) {}
    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::WaterLine); }

private:
    ~WaterLineRecord() override = default;
};

class RoadRecord final : public ClassedFeatureRecord {
public:
    RoadRecord(std::uint8_t classByte, ObjBufReader& reader) : ClassedFeatureRecord(classByte, reader) {}
    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Road); }

private:
    ~RoadRecord() override = default;
};

// Railroads: the part count (at least 1) first, no class byte.
class RailroadRecord final : public FeatureRecord {
public:
    // Stream constructor over the body after its part count.
    RailroadRecord(std::uint32_t partCount, ObjBufReader& reader);
    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Railroad); }
    // A variable-length 0, then the home cell and index (2 bytes each).
    void writeReference(ObjBufWriter& writer) const override;

private:
    ~RailroadRecord() override = default;
    void writeBody(ObjBufWriter& writer) const override;
    std::uint32_t bodySize() const override;
};

// The factory's decoders of kinds 10 to 13.
NavRecord* decodeWaterAreaRecord(const NavDecodeContext& context, ObjBufReader& body);
NavRecord* decodeWaterLineRecord(const NavDecodeContext& context, ObjBufReader& body);
NavRecord* decodeRoadRecord(const NavDecodeContext& context, ObjBufReader& body);
NavRecord* decodeRailroadRecord(const NavDecodeContext& context, ObjBufReader& body);
