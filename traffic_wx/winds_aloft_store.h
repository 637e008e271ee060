#pragma once
// The satellite weather receiver's winds aloft (product type 9): one gridded wind field per level,
// each record replacing the older record of its level. The reader thread fills it by begin, feed
// (payload pieces of any size) and commit; the wind overlay takes a level's record with findLevel
// and gives it back with release; the inventory handling asks selectMissing which levels to request.
//
// Threads: the record being received and the decoder are the reader thread's own. The installed list,
// its count and the reference counts change only under the store mutex; a reference keeps a replaced
// or cleared record alive until it is released.

#include <mutex>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct WindsAloftRecord {
    std::uint32_t refs = 1;  // under the store mutex once installed
    std::uint32_t time = 0;  // UTC seconds
    std::uint8_t attribute = 0;
    std::uint8_t level = 0;  // thousands of feet, 0 = surface
    std::int32_t firstLatitude = 0;    // thousandths of a degree
    std::int32_t firstLongitude = 0;   // thousandths of a degree, 180 and above west (minus 360)
    std::int32_t tangentLatitude = 0;  // Lambert conformal conic projection
    std::int32_t orientationLongitude = 0;
    std::uint32_t spacing = 0;  // metres
    std::uint32_t secondSpacing = 0;
    std::uint16_t columns = 0, rows = 0;
    std::int8_t* east = nullptr;   // columns x rows knots, row by row
    std::int8_t* north = nullptr;  // columns x rows knots, row by row
    WindsAloftRecord* previous = nullptr;
    WindsAloftRecord* next = nullptr;

    // Longitudes in degrees with the west rule applied.
    static double longitudeDegrees(std::int32_t thousandths);
};

// An inventory's winds entry: level and record time.
struct WindsInventoryEntry {
    std::uint8_t level = 0;
    std::uint32_t time = 0;
};

class WindsAloftStore {
public:
    // A record of more cells is treated as one whose grids cannot be allocated (the receiver sends
    // far fewer; the sizes come from the sender).
    static constexpr std::uint32_t kMaxCells = 1048576;
    // Decoder states: the header bytes (0..33), the cells, complete.
    static constexpr std::uint32_t kHeaderBytes = 34;

    WindsAloftStore();
    virtual ~WindsAloftStore();
    WindsAloftStore(const WindsAloftStore&) = delete;
    WindsAloftStore& operator=(const WindsAloftStore&) = delete;

    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void commit();
    void clear();
    // The levels of the inventory (ascending level) to request: their count, with a new[] list in
    // *out (null with 0).
    std::size_t selectMissing(const WindsInventoryEntry* entries, std::size_t count, std::uint8_t** out) const;
    // The first installed record at or above the level, with one more reference; null when none.
    WindsAloftRecord* findLevel(std::uint8_t level);
    void release(WindsAloftRecord* record);

    std::uint32_t count() const { return count_.load(std::memory_order_relaxed); }
    std::uint32_t newestTime() const { return newestTime_.load(std::memory_order_relaxed); }
    // True once the record being received has all its cells (reader thread and tests).
    bool decoderComplete() const { return receiving_ != nullptr && state_ == kComplete; }
    bool receiving() const { return receiving_ != nullptr; }
    // Installed levels in list order (tests and the status page; takes the mutex).
    std::size_t levels(std::uint8_t* out, std::size_t maximum) const;

    mutable std::mutex mutex;

private:
    static constexpr std::uint32_t kCells = kHeaderBytes;       // receiving cells
    static constexpr std::uint32_t kComplete = kHeaderBytes + 1;
    static void destroy(WindsAloftRecord* record);
    // Lowers the count under the mutex; true when the record must be freed.
    static bool dropLocked(WindsAloftRecord* record);
    void discardReceiving();

    WindsAloftRecord* receiving_ = nullptr;
    std::uint32_t state_ = 0;
    std::uint32_t cellCount_ = 0;
    std::uint32_t cellIndex_ = 0;
    bool cellNorth_ = false;
    std::uint8_t header_[kHeaderBytes] = {};
    std::atomic<std::uint32_t> count_{0};
    std::atomic<std::uint32_t> newestTime_{0};
    WindsAloftRecord* first_ = nullptr;
    WindsAloftRecord* last_ = nullptr;
};

extern WindsAloftStore gWindsAloftStore;
