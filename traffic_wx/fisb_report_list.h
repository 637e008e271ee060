#pragma once
// One FIS-B report list of the ADS-B receiver (METAR or TAF): report pointers sorted by station
// identifier, one report per station, grown by 256 entries. The list holds one reference on each
// report. Only the receiver's reader thread inserts; the map's threads search, resolve and take
// the nearest report under the list's mutex. Reports do not age here: a newer report for the same
// station replaces the old one.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

template <class Report>
class FisbReportList {
public:
    static constexpr std::size_t kGrowth = 256;
    static constexpr std::size_t kLookupsPerPass = 50;

    FisbReportList() = default;
    ~FisbReportList();
    FisbReportList(const FisbReportList&) = delete;
    FisbReportList& operator=(const FisbReportList&) = delete;

    // Takes over the caller's reference. False (the caller keeps its reference) when the list
    // could not grow.
    bool insert(Report* report);
    // The station's report with its count raised, or null.
    Report* find(const char* station) const;
    bool has(const char* station) const;
    // Locates up to 50 unlocated reports, starting at the resolve cursor.
    void resolveStations();
    // The located report nearest to the point below "Alternate METAR/TAF Range", count raised.
    Report* nearest(float latitude, float longitude) const;
    // Gives back a reference handed out by find or nearest.
    void release(Report* report) const;

    std::size_t count() const { return count_.load(std::memory_order_acquire); }
    std::size_t resolveCursor() const;

private:
    // Index of the station, or the insertion position with found false.
    std::size_t search(const char* station, bool& found) const;

    mutable std::mutex mutex_;
    std::vector<Report*> reports_;
    std::atomic<std::size_t> count_{0};
    std::size_t cursor_ = 0;
};
