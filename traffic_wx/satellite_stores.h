#pragma once
// Three products of the satellite weather receiver, each a store behind its global: AIRMET areas
// (gAirmetStore, product type 8), time-stamped lightning strike sets (gLightningStore, type 6) and
// radar image frames (gWeatherFrameStore, type 5). Like the METAR and TAF stores each offers the
// receiver begin (a product starts), feed (every run of payload bytes, any chunking), commit (after
// the product's CRC-32 matched) and clear (demo playback starts). The decoders are byte-at-a-time
// state machines; every multi-byte number is big-endian.
//
// Threads: begin, feed and commit run on the receiver's reader thread, which alone touches the
// decoders and the objects in progress. Commit, clear, the frame walk and release and the missing
// lists take the store's mutex; the overlays hold it while they read polygons or strike sets.
// Radio-controlled sizes are capped: 16 MiB a frame, and the strike count by the same bytes.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// ---- AIRMET ----------------------------------------------------------------------------------

struct AirmetVertex {
    std::int32_t latitude = 0;   // arc-seconds
    std::int32_t longitude = 0;  // arc-seconds
};

struct AirmetPolygon {
    std::uint8_t type = 0;
    std::vector<AirmetVertex> vertices;
    std::uint32_t vertexCount = 0;  // announced
    // Bounds (arc-seconds); a maximum latitude above 324000 (90 degrees) means not computed.
    std::int32_t maxLatitude = 327600, minLatitude = 0, maxLongitude = 0, minLongitude = 0;
};

class AirmetStore {
public:
    virtual ~AirmetStore();
    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void commit();
    void clear();
    static void computeBounds(AirmetPolygon& polygon);

    // Read under mutex.
    const std::vector<AirmetPolygon*>& current() const { return current_; }
    std::uint32_t currentVersion() const { return currentVersion_; }
    std::uint32_t generation() const { return generation_; }
    std::size_t arrivingCount() const { return arriving_.size(); }
    mutable std::mutex mutex;

private:
    static void freeSet(std::vector<AirmetPolygon*>& set);
    int state_ = 0;
    std::vector<AirmetPolygon*> current_;
    std::vector<AirmetPolygon*> arriving_;
    std::uint32_t polygonsLeft_ = 0;
    std::uint32_t verticesLeft_ = 0;
    AirmetPolygon* polygon_ = nullptr;
    std::uint32_t latitude_ = 0, longitude_ = 0;
    std::uint32_t arrivingVersion_ = 0;
    std::uint32_t currentVersion_ = 0;
    std::uint32_t generation_ = 0;
};
extern AirmetStore gAirmetStore;

// ---- lightning -------------------------------------------------------------------------------

struct StrikeSet {
    std::uint32_t time = 0;  // UTC seconds
    std::vector<std::pair<double, double>> strikes;  // latitude, longitude degrees
    bool hasArray = false;
    std::int32_t count = 0;    // announced
    std::uint32_t filled = 0;  // strikes filled
    StrikeSet* older = nullptr;
    StrikeSet* newer = nullptr;
};

class LightningStore {
public:
    // Strike counts beyond this (16 MiB of strikes) end the set unfinished.
    static constexpr std::int32_t kMaxStrikes = 16 * 1024 * 1024 / 16;

    virtual ~LightningStore();
    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void commit();
    void clear();
    // The given times (ascending) that no held set has: the count, with a new[] array in *out (null
    // when the count is 0).
    std::size_t missingTimes(const std::uint32_t* times, std::size_t count, std::uint32_t** out) const;

    // Read under mutex.
    const StrikeSet* oldest() const { return oldest_; }
    const StrikeSet* newest() const { return newest_; }
    std::uint64_t totalStrikes() const { return total_; }
    std::size_t setCount() const;
    mutable std::mutex mutex;

private:
    void freeAllLocked();
    int state_ = 0;
    std::uint32_t latitude_ = 0, longitude_ = 0;
    StrikeSet* inProgress_ = nullptr;
    StrikeSet* oldest_ = nullptr;
    StrikeSet* newest_ = nullptr;
    std::uint64_t total_ = 0;
};
extern LightningStore gLightningStore;

// ---- radar frames ----------------------------------------------------------------------------

struct RadarFrame {
    std::uint32_t refs = 1;  // under the store mutex
    std::uint32_t time = 0;
    std::int32_t rawLatitude = 0, rawLongitude = 0;
    double latitude = 0.0, longitude = 0.0;  // radians
    std::uint16_t key = 0;
    std::uint16_t columns = 0, rows = 0;
    std::int16_t referenceColumn = 0, referenceRow = 0;
    double xPixelSize = 0.0, yPixelSize = 0.0;
    std::uint8_t* pixels = nullptr;  // columns x rows levels 0-15
    RadarFrame* older = nullptr;
    RadarFrame* newer = nullptr;
    bool inList = false;
    ~RadarFrame() { delete[] pixels; }
};

struct RadarInventoryEntry {
    std::uint32_t time = 0;
    std::int32_t rawLatitude = 0, rawLongitude = 0;
    std::uint16_t key = 0;
};

class WeatherFrameStore {
public:
    static constexpr std::uint64_t kMaxFrameBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t kMaxFrames = 5;

    virtual ~WeatherFrameStore();
    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    void commit();
    void clear();
    RadarFrame* first();
    RadarFrame* next(RadarFrame* frame);
    void release(RadarFrame* frame);
    std::size_t missingFrames(const RadarInventoryEntry* entries, std::size_t count, std::uint32_t** out) const;

    std::size_t frameCount() const
    {
        std::lock_guard lock(mutex);
        return frameCount_;
    }
    mutable std::mutex mutex;

private:
    // Lowers the count; true when the caller must delete the frame (after the mutex).
    static bool dropLocked(RadarFrame* frame);
    void unlinkLocked(RadarFrame* frame);
    bool allocatePixels();
    int state_ = 0;
    bool stopped_ = false;
    RadarFrame* inProgress_ = nullptr;
    RadarFrame* oldest_ = nullptr;
    RadarFrame* newest_ = nullptr;
    std::uint8_t header_[26] = {};
    std::uint64_t pixelCount_ = 0;
    std::uint64_t pixelsFilled_ = 0;
    std::size_t frameCount_ = 0;
};
extern WeatherFrameStore gWeatherFrameStore;
