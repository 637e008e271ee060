#include "traffic_wx/metar_store.h"

#include "app/geo/geodesy.h"
#include "app/geo/units.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "settings/map_settings.h"

#include <cstring>
#include <new>

MetarStore gMetarStore;
TafStore gTafStore;

// ---- reports ----

MetarReport* MetarReport::create() { return new (std::nothrow) MetarReport(); }

void MetarReport::reset()
{
    std::string().swap(text);
    std::vector<RunwayRange>().swap(runwayRanges);
    std::vector<WeatherGroup>().swap(weather);
    std::vector<SkyLayer>().swap(skyLayers);
    located = 0;
    parseErrors = 0;
}

bool MetarReport::releaseRef(MetarReport* report)
{
    if (!report || !report->refCount.drop()) return false;
    delete report;
    return true;
}

TafReport* TafReport::create() { return new (std::nothrow) TafReport(); }

void TafReport::reset()
{
    std::string().swap(text);
    std::vector<TafGroup>().swap(groups);
    located = 0;
    parseErrors = 0;
}

bool TafReport::releaseRef(TafReport* report)
{
    if (!report || !report->refCount.drop()) return false;
    delete report;
    return true;
}

bool TafReport::effectiveGroup(const TafReport& report, std::size_t index, TafConditions& out)
{
    if (index >= report.groups.size()) return false;
    const TafGroup& source = report.groups[index];
    out.group = source;
    out.group.weather.clear();
    out.group.skyLayers.clear();
    out.weather = &source.weather;
    out.skyLayers = &source.skyLayers;
    if (source.kind == kTafFrom) return true;
    bool haveWind = !(source.wind.direction == kWindNone && source.wind.variableFrom == kWindNone);
    bool haveShear = source.windShearHeight != 0;
    bool haveVisibility = source.visibilityKind != kVisibilityNone;
    bool haveSky = !source.skyLayers.empty();
    bool haveWeather = !source.weather.empty();
    for (std::size_t k = index; k-- > 0;) {
        const TafGroup& g = report.groups[k];
        if (g.kind == kTafTempo || g.kind == kTafProb) continue;
        if (!haveWind && !(g.wind.direction == kWindNone && g.wind.variableFrom == kWindNone)) {
            out.group.wind = g.wind;
            haveWind = true;
        }
        if (!haveShear && g.windShearHeight != 0) {
            out.group.windShearHeight = g.windShearHeight;
            out.group.windShear = g.windShear;
            haveShear = true;
        }
        if (!haveVisibility && g.visibilityKind != kVisibilityNone) {
            out.group.visibilityKind = g.visibilityKind;
            out.group.visibilityWhole = g.visibilityWhole;
            out.group.visibilityNumerator = g.visibilityNumerator;
            out.group.visibilityDenominator = g.visibilityDenominator;
            haveVisibility = true;
        }
        if (!haveSky && !g.skyLayers.empty()) {
            out.skyLayers = &g.skyLayers;
            haveSky = true;
        }
        if (!haveWeather && !g.weather.empty()) {
            out.weather = &g.weather;
            haveWeather = true;
        }
        if (g.kind == kTafFrom || g.kind == kTafInitial) break;
    }
    return true;
}

void appendRunwayRange(std::vector<RunwayRange>& list, const RunwayRange& item) { list.push_back(item); }
void appendWeather(std::vector<WeatherGroup>& list, const WeatherGroup& item) { list.push_back(item); }
void appendSkyLayer(std::vector<SkyLayer>& list, const SkyLayer& item) { list.push_back(item); }
void appendForecastGroup(std::vector<TafGroup>& list, TafGroup&& group) { list.push_back(std::move(group)); }

// ---- the shared store ----

namespace {

constexpr std::size_t kResolvePerCall = 50;
constexpr float kResolveReferenceLat = 37.250557f;
constexpr float kResolveReferenceLon = -96.35833f;

template <class Report>
void releaseReport(Report* r)
{
    Report::releaseRef(r);
}

template <class Report>
const char* stationOf(const Report* r)
{
    return r->station.c_str();
}

// Looks the station up, retrying without a leading K; fills lat/lon on success.
bool lookUpStation(NavDatabase* db, const std::string& station, float refLat, float refLon, float& lat, float& lon)
{
    NavRecord* record = nullptr;
    bool found = findNearestAirportByIdent(db, record, station.c_str(), refLat, refLon) && record;
    if (!found && !station.empty() && station[0] == 'K')
        found = findNearestAirportByIdent(db, record, station.c_str() + 1, refLat, refLon) && record;
    if (!found) return false;
    lat = record->latitude();
    lon = record->longitude();
    record->release();
    return true;
}

}  // namespace

template <class Report>
ReportProductStore<Report>::~ReportProductStore()
{
    for (Report* r : current_) releaseReport(r);
    for (Report* r : arriving_) releaseReport(r);
}

template <class Report>
std::size_t ReportProductStore<Report>::count() const
{
    std::lock_guard lock(mutex_);
    return current_.size();
}

template <class Report>
std::size_t ReportProductStore<Report>::resolveCursor() const
{
    std::lock_guard lock(mutex_);
    return resolveCursor_;
}

template <class Report>
void ReportProductStore<Report>::freeArriving()
{
    for (Report* r : arriving_) releaseReport(r);
    std::vector<Report*>().swap(arriving_);
}

template <class Report>
void ReportProductStore<Report>::beginArriving(std::size_t capacity)
{
    arriving_.reserve(capacity);  // may throw bad_alloc: the caller stops the decoder
}

template <class Report>
void ReportProductStore<Report>::takeArriving(Report* report)
{
    arriving_.push_back(report);
}

template <class Report>
void ReportProductStore<Report>::commit()
{
    std::vector<Report*> dropped;
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t current = currentVersion_.load(std::memory_order_relaxed);
        if (takeAny_ || arrivingVersion_ > current || (takeDiffering_ && arrivingVersion_ != current)) {
            takeAny_ = takeDiffering_ = false;
            dropped.swap(current_);
            current_.swap(arriving_);
            currentVersion_.store(arrivingVersion_, std::memory_order_release);
        } else {
            dropped.swap(arriving_);
        }
        std::vector<Report*>().swap(arriving_);
        resolveCursor_ = 0;
        for (Report* r : dropped) releaseReport(r);
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
}

template <class Report>
void ReportProductStore<Report>::adoptSet(std::vector<Report*> reports, std::uint32_t version)
{
    {
        std::lock_guard lock(mutex_);
        freeArriving();
        arriving_ = std::move(reports);
        arrivingVersion_ = version;
    }
    commit();
}

template <class Report>
void ReportProductStore<Report>::clear()
{
    std::lock_guard lock(mutex_);
    for (Report* r : current_) releaseReport(r);
    std::vector<Report*>().swap(current_);
    currentVersion_.store(0, std::memory_order_release);
    takeAny_ = true;
    resolveCursor_ = 0;
}

template <class Report>
void ReportProductStore<Report>::receiverRestarted()
{
    std::lock_guard lock(mutex_);
    takeDiffering_ = true;
}

template <class Report>
std::ptrdiff_t ReportProductStore<Report>::searchLocked(const char* station) const
{
    if (!station) return -1;
    std::size_t low = 0, high = current_.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const int c = std::strcmp(station, stationOf(current_[middle]));
        if (c < 0)
            high = middle;
        else if (c > 0)
            low = middle + 1;
        else
            return static_cast<std::ptrdiff_t>(middle);
    }
    return -1;
}

template <class Report>
bool ReportProductStore<Report>::containsLocked(const char* station) const
{
    return searchLocked(station) >= 0;
}

template <class Report>
Report* ReportProductStore<Report>::find(const char* station)
{
    std::lock_guard lock(mutex_);
    const std::ptrdiff_t at = searchLocked(station);
    if (at < 0) return nullptr;
    Report* r = current_[static_cast<std::size_t>(at)];
    r->addRef();
    return r;
}

template <class Report>
void ReportProductStore<Report>::release(Report* report)
{
    if (!report) return;
    std::lock_guard lock(mutex_);
    releaseReport(report);
}

template <class Report>
void ReportProductStore<Report>::resolveStations()
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    std::unique_lock lock(mutex_);
    std::size_t index = resolveCursor_ < current_.size() ? resolveCursor_ : 0;
    std::size_t lookups = 0;
    while (index < current_.size() && lookups < kResolvePerCall) {
        Report* r = current_[index];
        if (!r->located) {
            r->addRef();
            const std::string station = r->station;
            lock.unlock();
            float lat = 0.0f, lon = 0.0f;
            const bool found = lookUpStation(db, station, kResolveReferenceLat, kResolveReferenceLon, lat, lon);
            lock.lock();
            if (found) {
                r->latitude = lat;
                r->longitude = lon;
                r->located = 1;
            }
            releaseReport(r);
            ++lookups;
        }
        ++index;
    }
    resolveCursor_ = index >= current_.size() ? 0 : index;
}

template <class Report>
Report* ReportProductStore<Report>::nearest(float latitude, float longitude)
{
    double limit = convertDistanceFromUser(static_cast<float>(gAlternateMetarTafRange.load(std::memory_order_relaxed)));
    std::lock_guard lock(mutex_);
    Report* best = nullptr;
    for (Report* r : current_) {
        if (!r->located) continue;
        const double d = computeFlatRange(latitude, longitude, r->latitude, r->longitude, nullptr);
        if (d < limit) {
            limit = d;
            best = r;
        }
    }
    if (best) best->addRef();
    return best;
}

template class ReportProductStore<MetarReport>;
template class ReportProductStore<TafReport>;

// ---- METAR product decoder ----

MetarStore::~MetarStore() { MetarReport::releaseRef(inProgress_); }

bool MetarStore::contains(const char* station) const
{
    std::lock_guard lock(mutex_);
    return containsLocked(station);
}

void MetarStore::beginUpdate()
{
    freeArriving();
    state_ = 0;
    acc_ = 0;
}

void MetarStore::finishReport()
{
    dropUnusableVisibility(*inProgress_);
    takeArriving(inProgress_);
    inProgress_ = nullptr;
    state_ = (--reportsLeft_ == 0) ? kStopState : 6;
}

void MetarStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t k = 0;
    try {
        while (k < count && state_ != kStopState) {
            if (state_ == 8) {  // text: as much as the chunk holds
                const std::size_t n = std::min<std::size_t>(count - k, textLength_ - textCopied_);
                inProgress_->text.append(reinterpret_cast<const char*>(bytes + k), n);
                textCopied_ += static_cast<std::uint32_t>(n);
                k += n;
                if (textCopied_ == textLength_) state_ = 9;
                continue;
            }
            const std::uint8_t b = bytes[k++];
            const std::uint32_t word = ((acc_ << 8) | b) & 0xFFFFu;
            MetarReport* r = inProgress_;
            switch (state_) {
            case 0: case 1: case 2: case 4: case 6: case 18: case 20: case 22: case 24: case 26: case 38: case 40:
            case 45: case 53:
                if (state_ == 6) {
                    if (inProgress_)
                        inProgress_->reset();
                    else if (!(inProgress_ = MetarReport::create()))
                        throw std::bad_alloc();
                }
                acc_ = (state_ <= 2) ? ((acc_ << 8) | b) : b;
                ++state_;
                break;
            case 3:
                arrivingVersion_ = (acc_ << 8) | b;
                acc_ = 0;
                state_ = 4;
                break;
            case 5:
                reportsLeft_ = static_cast<std::uint16_t>(word);
                if (reportsLeft_ == 0) {
                    state_ = kStopState;
                } else {
                    beginArriving(reportsLeft_);
                    state_ = 6;
                }
                break;
            case 7:
                textLength_ = word;
                textCopied_ = 0;
                r->text.reserve(textLength_);
                state_ = textLength_ ? 8 : 9;
                break;
            case 9: r->reportKind = b; state_ = 10; break;
            case 10: r->station.assign(1, static_cast<char>(b)); state_ = 11; break;
            case 11: case 12: case 13: r->station.push_back(static_cast<char>(b)); ++state_; break;
            case 14: r->day = b; state_ = 15; break;
            case 15: r->hour = b; state_ = 16; break;
            case 16: r->minute = b; state_ = 17; break;
            case 17: r->modifier = b; state_ = 18; break;
            case 19: r->wind.direction = static_cast<std::uint16_t>(word); state_ = 20; break;
            case 21: r->wind.speedKt = static_cast<std::uint16_t>(word); state_ = 22; break;
            case 23: r->wind.gustKt = static_cast<std::uint16_t>(word); state_ = 24; break;
            case 25: r->wind.variableFrom = static_cast<std::uint16_t>(word); state_ = 26; break;
            case 27: r->wind.variableTo = static_cast<std::uint16_t>(word); state_ = 28; break;
            case 28: r->visibilityKind = b; state_ = 29; break;
            case 29: r->visibilityWhole = b; state_ = 30; break;
            case 30: r->visibilityNumerator = b; state_ = 31; break;
            case 31: r->visibilityDenominator = b; state_ = 32; break;
            case 32:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? 33 : 42;
                break;
            case 33: range_.runway[0] = static_cast<char>(b); state_ = 34; break;
            case 34: range_.runway[1] = static_cast<char>(b); state_ = 35; break;
            case 35: range_.runway[2] = static_cast<char>(b); range_.runway[3] = 0; state_ = 36; break;
            case 36: range_.lowQualifier = b; state_ = 37; break;
            case 37: range_.form = b; state_ = 38; break;
            case 39: range_.lowFt = static_cast<std::uint16_t>(word); state_ = 40; break;
            case 41:
                range_.highFt = static_cast<std::uint16_t>(word);
                appendRunwayRange(r->runwayRanges, range_);
                state_ = --itemsLeft_ ? 33 : 42;
                break;
            case 42:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? 43 : 47;
                break;
            case 43: sky_.cover = b; state_ = 44; break;
            case 44: sky_.cloudType = b; state_ = 45; break;
            case 46:
                sky_.baseHundredsFt = static_cast<std::uint16_t>(word);
                appendSkyLayer(r->skyLayers, sky_);
                state_ = --itemsLeft_ ? 43 : 47;
                break;
            case 47:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? 48 : 51;
                break;
            case 48: weather_.intensity = b; state_ = 49; break;
            case 49: weather_.descriptor = b; state_ = 50; break;
            case 50:
                weather_.phenomenon = b;
                appendWeather(r->weather, weather_);
                state_ = --itemsLeft_ ? 48 : 51;
                break;
            case 51: r->temperatureC = static_cast<std::int8_t>(b); state_ = 52; break;
            case 52: r->dewpointC = static_cast<std::int8_t>(b); state_ = 53; break;
            case 54:
                r->altimeterHundredthsInHg = static_cast<std::uint16_t>(word);
                finishReport();
                break;
            default:
                state_ = kStopState;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        state_ = kStopState;
    }
}

// ---- TAF product decoder ----

TafStore::~TafStore() { TafReport::releaseRef(inProgress_); }

void TafStore::beginUpdate()
{
    freeArriving();
    state_ = 0;
    acc_ = 0;
}

void TafStore::finishReport()
{
    takeArriving(inProgress_);
    inProgress_ = nullptr;
    state_ = (--reportsLeft_ == 0) ? kStopState : 6;
}

void TafStore::afterGroupCount()
{
    if (groupsLeft_ != 0) {
        state_ = 20;
        return;
    }
    // A report without groups is not stored; the report in progress is reused by the next one.
    inProgress_->reset();
    state_ = (--reportsLeft_ == 0) ? kStopState : 6;
}

void TafStore::finishGroup()
{
    dropUnusableVisibility(group_);
    appendForecastGroup(inProgress_->groups, std::move(group_));
    group_ = TafGroup{};
    if (--groupsLeft_ == 0)
        finishReport();
    else
        state_ = 20;
}

void TafStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t k = 0;
    try {
        while (k < count && state_ != kStopState) {
            if (state_ == 8) {
                const std::size_t n = std::min<std::size_t>(count - k, textLength_ - textCopied_);
                inProgress_->text.append(reinterpret_cast<const char*>(bytes + k), n);
                textCopied_ += static_cast<std::uint32_t>(n);
                k += n;
                if (textCopied_ == textLength_) state_ = 9;
                continue;
            }
            const std::uint8_t b = bytes[k++];
            const std::uint32_t word = ((acc_ << 8) | b) & 0xFFFFu;
            TafReport* r = inProgress_;
            // Two-byte fields: the first byte is kept, the second completes the value.
            switch (state_) {
            case 0: case 1: case 2: case 4: case 6: case 21: case 23: case 26: case 28: case 30: case 32: case 34:
            case 36: case 38: case 40: case 42: case 44: case 46: case 55:
                if (state_ == 6) {
                    if (inProgress_)
                        inProgress_->reset();
                    else if (!(inProgress_ = TafReport::create()))
                        throw std::bad_alloc();
                    group_ = TafGroup{};
                }
                acc_ = (state_ <= 2) ? ((acc_ << 8) | b) : b;
                ++state_;
                break;
            case 3:
                arrivingVersion_ = (acc_ << 8) | b;
                acc_ = 0;
                state_ = 4;
                break;
            case 5:
                reportsLeft_ = static_cast<std::uint16_t>(word);
                if (reportsLeft_ == 0) {
                    state_ = kStopState;
                } else {
                    beginArriving(reportsLeft_);
                    state_ = 6;
                }
                break;
            case 7:
                textLength_ = word;
                textCopied_ = 0;
                r->text.reserve(textLength_);
                state_ = textLength_ ? 8 : 9;
                break;
            case 9: r->station.assign(1, static_cast<char>(b)); state_ = 10; break;
            case 10: case 11: case 12: r->station.push_back(static_cast<char>(b)); ++state_; break;
            case 13: r->issueDay = b; state_ = 14; break;
            case 14: r->issueHour = b; state_ = 15; break;
            case 15: r->issueMinute = b; r->amFlag = 0; state_ = 16; break;
            case 16: r->validFromDay = b; state_ = 17; break;
            case 17: r->validFromHour = b; state_ = 18; break;
            case 18: r->validToHour = b; r->validToDay = 0; state_ = 19; break;
            case 19:
                groupsLeft_ = b;
                afterGroupCount();
                break;
            case 20: group_.kind = b; state_ = 21; break;
            case 22: group_.fromTime = static_cast<std::uint16_t>(word); state_ = 23; break;
            case 24: group_.toTime = static_cast<std::uint16_t>(word); state_ = 25; break;
            case 25: group_.probability = b; state_ = 26; break;
            case 27: group_.wind.direction = static_cast<std::uint16_t>(word); state_ = 28; break;
            case 29: group_.wind.speedKt = static_cast<std::uint16_t>(word); state_ = 30; break;
            case 31: group_.wind.gustKt = static_cast<std::uint16_t>(word); state_ = 32; break;
            case 33: group_.wind.variableFrom = static_cast<std::uint16_t>(word); state_ = 34; break;
            case 35: group_.wind.variableTo = static_cast<std::uint16_t>(word); state_ = 36; break;
            case 37: group_.windShearHeight = static_cast<std::uint16_t>(word); state_ = 38; break;
            case 39: group_.windShear.direction = static_cast<std::uint16_t>(word); state_ = 40; break;
            case 41: group_.windShear.speedKt = static_cast<std::uint16_t>(word); state_ = 42; break;
            case 43: group_.windShear.gustKt = static_cast<std::uint16_t>(word); state_ = 44; break;
            case 45: group_.windShear.variableFrom = static_cast<std::uint16_t>(word); state_ = 46; break;
            case 47: group_.windShear.variableTo = static_cast<std::uint16_t>(word); state_ = 48; break;
            case 48: group_.visibilityKind = b; state_ = 49; break;
            case 49: group_.visibilityWhole = b; state_ = 50; break;
            case 50: group_.visibilityNumerator = b; state_ = 51; break;
            case 51: group_.visibilityDenominator = b; state_ = 52; break;
            case 52:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? 53 : 57;
                break;
            case 53: sky_.cover = b; state_ = 54; break;
            case 54: sky_.cloudType = b; state_ = 55; break;
            case 56:
                sky_.baseHundredsFt = static_cast<std::uint16_t>(word);
                appendSkyLayer(group_.skyLayers, sky_);
                state_ = --itemsLeft_ ? 53 : 57;
                break;
            case 57:
                itemsLeft_ = b;
                if (itemsLeft_)
                    state_ = 58;
                else
                    finishGroup();
                break;
            case 58: weather_.intensity = b; state_ = 59; break;
            case 59: weather_.descriptor = b; state_ = 60; break;
            case 60:
                weather_.phenomenon = b;
                appendWeather(group_.weather, weather_);
                if (--itemsLeft_)
                    state_ = 58;
                else
                    finishGroup();
                break;
            default:
                state_ = kStopState;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        state_ = kStopState;
    }
}
