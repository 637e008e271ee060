#pragma once
// State outline records (states.db): reference-counted like the navigation records, but a class
// tree of their own. A StatesPolygon is a multi-polygon whose outline parts are runs of indices
// into the database's shared point table, so that a border two states share is stored once.
//
// Records are immutable once loaded, apart from the drawing fields that the state outline layer
// writes on the map render thread (drawn-frame mark, origin generation, projected points).

#include "navdb/nav_record.h"

#include <cstdint>
#include <memory>

class ObjBufReader;
class ObjBufWriter;
struct LayerOffset;

class StatesRecord : public RefCounted {
public:
    virtual std::uint32_t kind() const = 0;
    // Notes the (cell, index) the record is stored under; the first call also its home.
    virtual void setReference(std::uint32_t cell, std::uint32_t index) = 0;
    // Writes the body in exactly the form the loader reads.
    virtual void serialise(ObjBufWriter& writer) const = 0;
    // Bytes serialise writes.
    virtual std::uint32_t size() const = 0;

    bool loaded() const { return loaded_; }
    NavRecordAttachment* attachment() const { return attachment_.load(std::memory_order_acquire); }
    // Hangs a new attachment on the record (the old one is deleted); the record owns it.
    void setAttachment(NavRecordAttachment* attachment)
    {
        delete attachment_.exchange(attachment, std::memory_order_acq_rel);
    }

protected:
    ~StatesRecord() override { delete attachment_.load(std::memory_order_acquire); }
    void setLoaded() { loaded_ = true; }

private:
    std::atomic<NavRecordAttachment*> attachment_{nullptr};
    bool loaded_ = false;
};

// Drops one reference of a state outline record; the last one destroys it. Null does nothing.
void releaseStateOutline(StatesRecord* record);

// Walked from start to end, in either direction; both below the shared point count.
struct StatesRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct StatesOutlinePart {
    std::uint32_t runCount = 0;
    std::unique_ptr<StatesRun[]> runs;
    // The state outline layer's (render thread): 0 and null until it projects the part.
    std::uint32_t projectedCount = 0;
    std::unique_ptr<LayerOffset[]> projected;

    StatesOutlinePart();
    ~StatesOutlinePart();
    StatesOutlinePart(StatesOutlinePart&&) noexcept;
    StatesOutlinePart& operator=(StatesOutlinePart&&) noexcept;
};

struct StatesPolygonEntry {
    std::uint32_t partCount = 0;
    std::unique_ptr<StatesOutlinePart[]> parts;
};

class StatesPolygon final : public StatesRecord {
public:
    static constexpr std::uint8_t kReferenceMark = 255;

    explicit StatesPolygon(std::uint8_t classByte) : classByte_(classByte) {}

    // Reads the polygons after the class byte. Counts that the bytes left cannot hold, and run
    // indices at or above `sharedPointCount`, refuse the body before anything is allocated for
    // them. True (and loaded) when the whole body read; a short body throws obj_buf_eof. What was
    // read so far is freed by the destructor either way.
    bool read(ObjBufReader& body, std::uint32_t sharedPointCount);

    std::uint32_t kind() const override { return 0; }
    void setReference(std::uint32_t cell, std::uint32_t index) override;
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    std::uint8_t classByte() const { return classByte_; }
    std::uint32_t polygonCount() const { return polygonCount_; }
    StatesPolygonEntry& polygon(std::uint32_t i) { return polygons_[i]; }
    const StatesPolygonEntry& polygon(std::uint32_t i) const { return polygons_[i]; }

    bool referenceSet() const { return referenceSet_; }
    std::uint32_t homeCell() const { return homeCell_; }
    std::uint32_t homeIndex() const { return homeIndex_; }
    std::uint32_t currentCell() const { return currentCell_; }
    std::uint32_t currentIndex() const { return currentIndex_; }

    // Drawing state of the state outline layer (render thread only).
    std::int32_t drawnFrameMark = 0;
    std::int32_t originGeneration = 0;

private:
    ~StatesPolygon() override = default;

    bool referenceSet_ = false;
    std::uint32_t homeCell_ = 0, homeIndex_ = 0;
    std::uint32_t currentCell_ = 0, currentIndex_ = 0;
    std::uint8_t classByte_ = 0;
    std::uint32_t polygonCount_ = 0;
    std::unique_ptr<StatesPolygonEntry[]> polygons_;
};
