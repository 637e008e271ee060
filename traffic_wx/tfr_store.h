#pragma once
// The satellite weather receiver's temporary flight restrictions (product type 10). A set arrives as
// one record per frame, each carrying the set time, the set's record count and the record's index;
// the store gathers them in slots and installs the set only when every slot is filled and the set is
// newer than the installed one. Records that did not change keep their objects, and with them the
// TFR overlay's drawing cache.
//
// Threads: only the reader thread decodes and commits; the header fields, the slot array and the
// record being received are its own. The installed array, its count and its records change only
// under the store mutex, and readers (the TFR overlay, the map cursor, DETAILS, the "TFR" item) hold
// the mutex while they use records: no reader keeps a record pointer after releasing it.

#include <mutex>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A point of a TFR outline. kind = kindByte >> 2; the low two bits are shape flags of the overlay.
//  kind 0, circle: values[0..1] centre latitude, longitude, values[2] radius (u32, 1/65536 nm)
//  kind 1, arc: values[0] direction byte, values[1..2] centre, values[3..4] start of the arc
//  kind 2, vertex: values[0..1] latitude, longitude
// Latitudes: 2^32 units per 180 degrees; longitudes: 2^32 units per 360 degrees (signed).
struct TfrPoint {
    std::uint8_t kindByte = 0;
    std::uint32_t values[5] = {};
    int kind() const { return kindByte >> 2; }
    // The point's main position in degrees: the circle's centre, the arc's start, the vertex.
    void position(float& latitudeDeg, float& longitudeDeg) const;
};

// One entry of the overlay's drawing cache (owned by the overlay's code; freed with the record).
struct TfrDrawingCache;
void freeTfrDrawingCache(TfrDrawingCache* cache, std::uint32_t count);

struct TfrRecord {
    std::uint32_t id = 0;
    // Identifier, name and type: zero-terminated, null when their length was 0.
    char* texts[3] = {nullptr, nullptr, nullptr};
    // Bit 0 lower limit AGL, bit 1 lower AMSL, bit 2 upper AGL, bit 3 upper AMSL.
    std::uint8_t altitudeFlags = 0;
    std::int32_t lowerAltitude = 0, upperAltitude = 0;  // feet
    // Created, modified, activated, expires (UTC seconds; 0 = not given).
    std::uint32_t times[4] = {};
    std::uint8_t outlineWidth = 0;
    std::uint32_t outlineColour = 0;
    std::uint8_t outlineStyle = 0;
    std::uint32_t fillColour = 0;
    std::uint8_t fillPattern[8] = {};
    TfrPoint* points = nullptr;
    std::uint32_t pointCount = 0;  // at most 255
    TfrDrawingCache* cache = nullptr;
    std::uint32_t cacheCount = 0;

    TfrRecord() = default;
    ~TfrRecord();
    TfrRecord(const TfrRecord&) = delete;
    TfrRecord& operator=(const TfrRecord&) = delete;
    // A text or "" when it is null.
    const char* text(int i) const { return (i >= 0 && i < 3 && texts[i]) ? texts[i] : ""; }
    std::uint32_t modified() const { return times[1]; }
};

class TfrStore {
public:
    TfrStore() = default;
    virtual ~TfrStore();
    TfrStore(const TfrStore&) = delete;
    TfrStore& operator=(const TfrStore&) = delete;

    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void commit();
    void clear();

    // Readers, under the mutex: the installed records in ascending ID.
    std::uint32_t count() const { return count_; }
    TfrRecord* const* records() const { return installed_; }
    // The record with that identifier, or null (under the mutex).
    const TfrRecord* find(std::uint32_t id) const;
    // The installed set's time that is compared and shown (0 after clear), and the other copy.
    std::uint32_t setTime() const { return installedTime_.load(std::memory_order_relaxed); }
    std::uint32_t installedSetTime() const { return installedTimeKept_; }
    std::uint32_t generation() const { return generation_.load(std::memory_order_relaxed); }
    // The reader thread's decoder (tests): complete, stopped on a bad point.
    bool decoderComplete() const { return state_ == kComplete && receiving_ != nullptr; }
    std::uint32_t slotsFilled() const { return filled_; }

    mutable std::mutex mutex;

private:
    static constexpr std::uint32_t kComplete = 98;
    static constexpr std::uint32_t kStopped = 99;
    void freeSlots();
    void setText(int which);

    TfrRecord** installed_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t headerTime_ = 0;
    std::uint32_t slotTime_ = 0;
    TfrRecord** slots_ = nullptr;
    std::uint16_t headerCount_ = 0;
    std::uint32_t slotCount_ = 0;
    std::uint16_t headerIndex_ = 0;
    std::uint32_t state_ = 0;
    std::uint32_t textLength_ = 0, textIndex_ = 0;
    std::uint32_t pointIndex_ = 0;
    std::uint32_t filled_ = 0;
    TfrRecord* receiving_ = nullptr;
    std::uint32_t installedTimeKept_ = 0;
    std::atomic<std::uint32_t> installedTime_{0};
    std::atomic<std::uint32_t> generation_{0};
    // Decoder scratch (reader thread).
    std::uint32_t word_ = 0;
    std::uint32_t wordBytes_ = 0;
    int textWhich_ = 0;
    bool textDropped_ = false;
    std::uint32_t valueIndex_ = 0;
};

extern TfrStore gTfrStore;
