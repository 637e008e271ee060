// The ADS-B receiver's FIS-B METAR and TAF lists and the entry of product 413's text records.
#include "traffic_wx/adsb.h"

#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "settings/map_settings.h"
#include "settings/units.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// The reference position of station lookups while no position is valid.
constexpr float kDefaultLookupLat = 37.25055694580078f;
constexpr float kDefaultLookupLon = -96.35832977294922f;

}  // namespace

template <class Report>
FisbReportList<Report>::~FisbReportList()
{
    for (Report* r : reports_) Report::releaseRef(r);
}

template <class Report>
std::size_t FisbReportList<Report>::search(const char* station, bool& found) const
{
    // Binary search over reports_, which is kept sorted by strcmp on station. It returns the
    // match's index with found set, or else the index where the station would go to keep the
    // order. Example: with "KABQ" and "KDEN", searching "KBOS" gives middle 1 (less, so high 1),
    // then middle 0 (greater, so low 1), and returns 1.
    std::size_t low = 0, high = reports_.size();
    found = false;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const int c = std::strcmp(station, reports_[middle]->station.c_str());
        if (c < 0) {
            high = middle;
        } else if (c > 0) {
            low = middle + 1;
        } else {
            found = true;
            return middle;
        }
    }
    return low;
}

template <class Report>
bool FisbReportList<Report>::insert(Report* report)
{
    if (!report) return false;
    bool found = false;
    // Only the reader thread writes the list, so it may search without the mutex.
    const std::size_t at = search(report->station.c_str(), found);
    std::lock_guard lock(mutex_);
    // A duplicate station replaces the older report in place, so the list holds one report per
    // station. The older report loses the list's reference.
    if (found) {
        Report* old = reports_[at];
        reports_[at] = report;
        Report::releaseRef(old);
        return true;
    }
    try {
        // Capacity grows kGrowth entries at a time. A bad_alloc from reserve or insert leaves the
        // list as it was and returns false, so the caller still holds its reference and releases
        // it.
        if (reports_.size() == reports_.capacity()) reports_.reserve(reports_.capacity() + kGrowth);
        reports_.insert(reports_.begin() + static_cast<std::ptrdiff_t>(at), report);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Published with release ordering so count() can be read without the mutex.
    count_.store(reports_.size(), std::memory_order_release);
    return true;
}

template <class Report>
Report* FisbReportList<Report>::find(const char* station) const
{
    if (!station) return nullptr;
    std::lock_guard lock(mutex_);
    bool found = false;
    const std::size_t at = search(station, found);
    if (!found) return nullptr;
    // The reference is raised while the mutex is held, so an insert replacing this entry cannot
    // drop it first. The caller gives it back with release.
    reports_[at]->addRef();
    return reports_[at];
}

template <class Report>
bool FisbReportList<Report>::has(const char* station) const
{
    if (!station) return false;
    std::lock_guard lock(mutex_);
    bool found = false;
    search(station, found);
    return found;
}

template <class Report>
void FisbReportList<Report>::release(Report* report) const
{
    if (!report) return;
    std::lock_guard lock(mutex_);
    // Taking the mutex orders this release with insert's replacements and the resolver's releases.
    Report::releaseRef(report);
}

template <class Report>
std::size_t FisbReportList<Report>::resolveCursor() const
{
    std::lock_guard lock(mutex_);
    return cursor_;
}

template <class Report>
void FisbReportList<Report>::resolveStations()
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    // Lookups are ranked by distance from the own position when it is valid, else from the fixed
    // default point.
    float refLat = kDefaultLookupLat, refLon = kDefaultLookupLon;
    if (gPositionValid.load(std::memory_order_relaxed)) {
        refLat = gOwnLat.load(std::memory_order_relaxed);
        refLon = gOwnLon.load(std::memory_order_relaxed);
    }
    std::unique_lock lock(mutex_);
    // Resumes at cursor_, and starts over at 0 when the cursor is at or past the end.
    std::size_t index = cursor_ < reports_.size() ? cursor_ : 0;
    std::size_t lookups = 0;
    // Only unlocated reports count toward kLookupsPerPass. Located ones are stepped over, so one
    // pass may scan many more entries than that.
    while (index < reports_.size() && lookups < kLookupsPerPass) {
        Report* r = reports_[index];
        if (!r->located) {
            // The report is pinned and its station copied before unlocking, so the database
            // lookups run without the mutex.
            r->addRef();
            const std::string station = r->station;
            lock.unlock();
            NavRecord* record = nullptr;
            bool found = findNearestAirportByIdent(db, record, station.c_str(), refLat, refLon) && record;
            // When the full ident fails and it begins with 'K', the rest is tried: "KDEN" falls
            // back to "DEN".
            if (!found && station.size() > 1 && station[0] == 'K')
                found = findNearestAirportByIdent(db, record, station.c_str() + 1, refLat, refLon) && record;
            float lat = 0.0f, lon = 0.0f;
            if (found) {
                lat = record->latitude();
                lon = record->longitude();
                record->release();
            }
            lock.lock();
            // The position goes to the pinned report even if insert replaced it meanwhile. A
            // failed lookup leaves it unlocated, so a later pass tries it again.
            if (found) {
                r->latitude = lat;
                r->longitude = lon;
                r->located = 1;
            }
            Report::releaseRef(r);
            ++lookups;
        }
        ++index;
    }
    // Past the end the cursor wraps to 0. Otherwise the next pass begins at the first index this
    // pass did not reach.
    cursor_ = index >= reports_.size() ? 0 : index;
}

template <class Report>
Report* FisbReportList<Report>::nearest(float latitude, float longitude) const
{
    // The radius starts at the alternate METAR/TAF range, converted from user units. It shrinks to
    // each closer located report, so the result is the nearest one inside that range, or null. On
    // equal distances the strict comparison keeps the earlier report.
    double radius = convertDistanceFromUser(static_cast<float>(gAlternateMetarTafRange.load(std::memory_order_relaxed)));
    std::lock_guard lock(mutex_);
    Report* best = nullptr;
    for (Report* r : reports_) {
        if (!r->located) continue;
        const double d = computeFlatRange(latitude, longitude, r->latitude, r->longitude, nullptr);
        if (d < radius) {
            radius = d;
            best = r;
        }
    }
    // Only the chosen report gets a reference, raised before the mutex is released.
    if (best) best->addRef();
    return best;
}

// Explicit instantiations, because the members of these two lists are defined only in this file.
template class FisbReportList<MetarReport>;
template class FisbReportList<TafReport>;

bool ADSB::insertMetar(MetarReport* report) { return metarList_.insert(report); }
bool ADSB::insertTaf(TafReport* report) { return tafList_.insert(report); }
bool ADSB::hasMetar(const char* station) const { return metarList_.has(station); }
MetarReport* ADSB::findMetar(const char* station) const { return metarList_.find(station); }
TafReport* ADSB::findTaf(const char* station) const { return tafList_.find(station); }
void ADSB::resolveMetarStations() { metarList_.resolveStations(); }
void ADSB::resolveTafStations() { tafList_.resolveStations(); }
MetarReport* ADSB::nearestMetar(float latitude, float longitude) const { return metarList_.nearest(latitude, longitude); }
TafReport* ADSB::nearestTaf(float latitude, float longitude) const { return tafList_.nearest(latitude, longitude); }

void ADSB::addFisbMetar(const char* text, std::size_t length)
{
    if (!text) return;
    MetarReport* report = MetarReport::create();
    if (!report) return;
    try {
        // A failed copy of the text releases the new report before anything else sees it.
        report->text.assign(text, length);
    } catch (const std::bad_alloc&) {
        MetarReport::releaseRef(report);
        return;
    }
    metarParser_.setReport(report);
    // A nonzero parse result or a full list releases the report. On success the list keeps the
    // reference that create returned.
    if (metarParser_.parse() != 0 || !insertMetar(report)) MetarReport::releaseRef(report);
}

void ADSB::addFisbTaf(const char* text, std::size_t length)
{
    if (!text) return;
    TafReport* report = TafReport::create();
    if (!report) return;
    try {
        report->text.assign(text, length);
    } catch (const std::bad_alloc&) {
        TafReport::releaseRef(report);
        return;
    }
    tafParser_.setReport(report);
    // Same rule as for METAR: a rejected or uninsertable TAF is released here, and an inserted one
    // belongs to the list.
    if (tafParser_.parse() != 0 || !insertTaf(report)) TafReport::releaseRef(report);
}
