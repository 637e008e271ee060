#pragma once
// The outline elements of area records (airspaces, kind-16 areas): points, segments, circles,
// rings and arcs, positions in float degrees, radii in nautical miles, arc angles as bearings
// from the centre clockwise from true north. Each element reads and writes its own stream form
// (a type byte and the body) and gives its bounding box.

#include "navdb/obj_buf.h"

#include <cstdint>

class NavRecord;

enum BoundaryElementType : int {
    kBoundaryPoint = 0,
    kBoundarySegment = 1,
    kBoundaryCircle = 2,
    kBoundaryRing = 3,
    kBoundaryArc = 4,
};

// A box in degrees (west and east as longitudes; west may be above east across the date line).
struct BoundaryBox {
    float south = 0.0f, west = 0.0f, north = 0.0f, east = 0.0f;
};

class BoundaryElement {
public:
    virtual ~BoundaryElement() = default;
    BoundaryElement(const BoundaryElement&) = delete;
    BoundaryElement& operator=(const BoundaryElement&) = delete;

    // Writes the type byte and the body.
    virtual void serialise(ObjBufWriter& writer) const = 0;
    // Adds the stream size (type byte included) to counter.
    virtual void addSize(std::uint32_t& counter) const = 0;
    // A constant of the element interface, 4 for every type.
    virtual int elementConstant() const { return 4; }
    // The first or only position, or the centre.
    virtual float latitude() const = 0;
    virtual float longitude() const = 0;
    virtual int type() const = 0;
    virtual BoundaryBox boundingBox() const = 0;

    // The record the element was added to (null for elements read from a stream).
    const NavRecord* owner() const { return owner_; }
    void setOwner(const NavRecord* owner) { owner_ = owner; }
    bool loaded() const { return loaded_; }

protected:
    BoundaryElement() = default;
    void setLoaded() { loaded_ = true; }

private:
    const NavRecord* owner_ = nullptr;
    bool loaded_ = false;
};

class BoundaryPoint final : public BoundaryElement {
public:
    BoundaryPoint(float latitude, float longitude);
    explicit BoundaryPoint(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const override;
    void addSize(std::uint32_t& counter) const override { counter += 9; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    int type() const override { return kBoundaryPoint; }
    BoundaryBox boundingBox() const override;

private:
    float lat_ = 0.0f, lon_ = 0.0f;
};

class BoundarySegment final : public BoundaryElement {
public:
    BoundarySegment(float firstLatitude, float firstLongitude, float secondLatitude, float secondLongitude);
    explicit BoundarySegment(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const override;
    void addSize(std::uint32_t& counter) const override { counter += 17; }
    float latitude() const override { return lat1_; }
    float longitude() const override { return lon1_; }
    int type() const override { return kBoundarySegment; }
    BoundaryBox boundingBox() const override;
    virtual float firstLatitude() const { return lat1_; }
    virtual float firstLongitude() const { return lon1_; }
    virtual float secondLatitude() const { return lat2_; }
    virtual float secondLongitude() const { return lon2_; }

private:
    float lat1_ = 0.0f, lon1_ = 0.0f, lat2_ = 0.0f, lon2_ = 0.0f;
};

class BoundaryCircle final : public BoundaryElement {
public:
    BoundaryCircle(float latitude, float longitude, float radius);
    explicit BoundaryCircle(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const override;
    void addSize(std::uint32_t& counter) const override { counter += 13; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    int type() const override { return kBoundaryCircle; }
    BoundaryBox boundingBox() const override;
    float radius() const { return radius_; }

private:
    float lat_ = 0.0f, lon_ = 0.0f, radius_ = 0.0f;
};

class BoundaryRing final : public BoundaryElement {
public:
    BoundaryRing(float latitude, float longitude, float innerRadius, float outerRadius);
    explicit BoundaryRing(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const override;
    void addSize(std::uint32_t& counter) const override { counter += 17; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    int type() const override { return kBoundaryRing; }
    BoundaryBox boundingBox() const override;
    float innerRadius() const { return inner_; }
    float outerRadius() const { return outer_; }

private:
    float lat_ = 0.0f, lon_ = 0.0f, inner_ = 0.0f, outer_ = 0.0f;
};

class BoundaryArc final : public BoundaryElement {
public:
    // A direction of 1 or more is clockwise (bit 0 set), anything else counter-clockwise.
    BoundaryArc(float latitude, float longitude, float radius, float startAngle, float endAngle, int direction);
    explicit BoundaryArc(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const override;
    void addSize(std::uint32_t& counter) const override { counter += 22; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    int type() const override { return kBoundaryArc; }
    BoundaryBox boundingBox() const override;
    float radius() const { return radius_; }
    float startAngle() const { return start_; }
    float endAngle() const { return end_; }
    // +1 clockwise, -1 counter-clockwise.
    int direction() const { return (directionByte_ & 1) ? 1 : -1; }

private:
    float lat_ = 0.0f, lon_ = 0.0f, radius_ = 0.0f, start_ = 0.0f, end_ = 0.0f;
    std::uint8_t directionByte_ = 0;
};

// The element factory: reads the type byte and the element of that type (a new element, loaded),
// or null for a type above 4 or when memory runs out. Throws obj_buf_eof when the body ends early.
BoundaryElement* readBoundaryElement(ObjBufReader& reader);

// The point at a bearing (degrees) and distance (nautical miles, one minute of arc each) from a
// position (degrees), in double precision; the longitude normalised into -180..180.
void boundaryDestinationPoint(double latitude, double longitude, double bearingDeg, double distanceNm,
                              double& outLatitude, double& outLongitude);

// An owned array of elements with its count (at most 65,535), in stream order.
class BoundaryElementList {
public:
    static constexpr std::uint32_t kMinimumElementSize = 9;

    BoundaryElementList() = default;
    ~BoundaryElementList() { clear(); }
    BoundaryElementList(const BoundaryElementList&) = delete;
    BoundaryElementList& operator=(const BoundaryElementList&) = delete;

    std::uint16_t count() const { return count_; }
    // Null for an index outside 0..count - 1.
    BoundaryElement* at(int i) const { return i >= 0 && i < count_ ? items_[i] : nullptr; }
    // Reads the 2-byte count and the elements. False (the list empty, nothing kept) when an
    // element is refused or does not load, when memory runs out, or when the count's elements
    // could not fit the bytes left (checked before anything is allocated). Throws obj_buf_eof
    // (the list freed first) when the body ends early.
    bool read(ObjBufReader& reader);
    void write(ObjBufWriter& writer) const;
    std::uint32_t streamSize() const;  // the count's 2 bytes and every element
    // Appends, replacing the array by one a slot longer; false (the element not taken) when that
    // array cannot be allocated or the list is full.
    bool append(BoundaryElement* element);
    void clear();

private:
    BoundaryElement** items_ = nullptr;
    std::uint16_t count_ = 0;
};
