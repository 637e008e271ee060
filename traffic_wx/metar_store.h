#pragma once
// The satellite weather receiver's METAR and TAF stores. A product (METAR type 7, TAF type 11)
// arrives as beginUpdate, any number of feeds in chunks of any size, then commit once its CRC
// matched. Readers see only the current set, swapped whole under the mutex at commit. Lookups
// search the set by halving and rely on the product's ascending station order. Every report a
// lookup hands out carries a raised count and goes back through the same store's release.

#include "traffic_wx/metar_report.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// What MetarStore and TafStore share: the sets, the versions, the mutex and the resolve cursor.
template <class Report>
class ReportProductStore {
public:
    ReportProductStore() = default;
    virtual ~ReportProductStore();
    ReportProductStore(const ReportProductStore&) = delete;
    ReportProductStore& operator=(const ReportProductStore&) = delete;

    // Under the mutex: a newer (unsigned greater) arriving version replaces the current set,
    // anything else is discarded; either way the arriving set empties and the generation rises.
    // The first product after start or clear is taken whatever its version (0 included), the
    // first after the receiver restarted whenever its version differs from the current one.
    void commit();
    // Under the mutex: frees the current set, version 0 (the next product is taken whatever its
    // version).
    void clear();
    // The receiver started again: its versions may start over below the current one, so the next
    // product whose version differs from the current one is taken.
    void receiverRestarted();
    // The station's report with its count raised, or null.
    Report* find(const char* station);
    // Under the mutex: drops one reference, frees the report at the last.
    void release(Report* report);
    // Locates up to 50 unlocated reports in the navigation database, going on where the last
    // call stopped (wrapping to the first report).
    void resolveStations();
    // The located report nearest to the point within "Alternate METAR/TAF Range", count raised.
    Report* nearest(float latitude, float longitude);
    // Takes over reports already decoded (sorted by station, one reference each) as a product of
    // that version, committed as a decoded product would be (tests and tools).
    void adoptSet(std::vector<Report*> reports, std::uint32_t version);

    // The current version (UTC seconds of the product's issue time; 0 after clear). Read without
    // the mutex by the satellite receiver.
    std::uint32_t productTime() const { return currentVersion_.load(std::memory_order_acquire); }
    // Raised by every commit, accepted or not.
    std::uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
    std::size_t count() const;
    bool hasReports() const { return count() != 0; }
    // Arriving reports so far (tests).
    std::size_t arrivingCount() const { return arriving_.size(); }
    std::size_t resolveCursor() const;

protected:
    bool containsLocked(const char* station) const;
    std::ptrdiff_t searchLocked(const char* station) const;
    void freeArriving();
    void takeArriving(Report* report);
    void beginArriving(std::size_t capacity);

    // The product decoder. Both products begin alike: a 4-byte version and a 2-byte report count,
    // then per report a 2-byte text length and the text; these are the shared states, and each
    // product's own fields follow from kFirstField on. Two-byte fields take two states: the first
    // keeps the high byte in acc_, the second completes the value.
    enum SharedState : int {
        kVersionByte1 = 0,
        kVersionByte2,
        kVersionByte3,
        kVersionByte4,
        kCountHigh,
        kCountLow,
        kReportStart,    // a report begins: the high byte of its text length
        kTextLengthLow,
        kText,
        kFirstField,
    };
    // Runs the shared state at bytes[k] (advancing k: one byte, or the text run the chunk holds)
    // and answers true; answers false in a product state. A report count of 0 goes to stopState.
    // Throws bad_alloc when no report can be allocated.
    bool feedShared(const std::uint8_t* bytes, std::size_t count, std::size_t& k, int stopState);
    // The report done: into the arriving set, then the next report or stopState.
    void finishReport(int stopState);

    mutable std::mutex mutex_;
    std::vector<Report*> current_;
    std::vector<Report*> arriving_;
    std::uint32_t arrivingVersion_ = 0;
    std::atomic<std::uint32_t> currentVersion_{0};
    bool takeAny_ = true;         // no product taken since start or clear
    bool takeDiffering_ = false;  // the receiver restarted since the last product taken
    std::atomic<std::uint32_t> generation_{0};
    std::size_t resolveCursor_ = 0;

    int state_ = kVersionByte1;
    std::uint32_t acc_ = 0;  // the multi-byte field being assembled
    std::uint16_t reportsLeft_ = 0;
    Report* inProgress_ = nullptr;
    std::uint32_t textLength_ = 0;
    std::uint32_t textCopied_ = 0;
};

class MetarStore : public ReportProductStore<MetarReport> {
public:
    static constexpr int kStopState = 55;
    ~MetarStore() override;

    // Frees the arriving set and restarts the product decoder.
    void beginUpdate();
    // Runs the product decoder over the bytes; the state carries over between calls.
    void feed(const std::uint8_t* bytes, std::size_t count);
    bool contains(const char* station) const;
    int decoderState() const { return state_; }

private:
    std::uint8_t itemsLeft_ = 0;
    RunwayRange range_{};
    SkyLayer sky_{};
    WeatherGroup weather_{};
};

class TafStore : public ReportProductStore<TafReport> {
public:
    static constexpr int kStopState = 61;
    ~TafStore() override;

    void beginUpdate();
    void feed(const std::uint8_t* bytes, std::size_t count);
    int decoderState() const { return state_; }

private:
    void afterGroupCount();
    void finishGroup();
    std::uint8_t groupsLeft_ = 0;
    std::uint8_t itemsLeft_ = 0;
    TafGroup group_{};
    SkyLayer sky_{};
    WeatherGroup weather_{};
};

extern MetarStore gMetarStore;
extern TafStore gTafStore;

// A visibility whose denominator is 0 cannot be used: such amounts are stored as kind 0.
template <class T>
void dropUnusableVisibility(T& target)
{
    if (target.visibilityKind != kVisibilityNone && target.visibilityDenominator == 0) {
        target.visibilityKind = kVisibilityNone;
        target.visibilityWhole = 0;
        target.visibilityNumerator = 0;
    }
}
