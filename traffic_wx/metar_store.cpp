/*
 * Holds the decoded METAR and TAF sets that several threads read, and the byte decoders that build
 * those sets from products. A product starts with beginUpdate, and feed may then be given it in
 * chunks of any size. feedShared parses the shared header (version, report count, each report's
 * text), and the METAR or TAF state machine parses the type-specific fields. Finished reports
 * collect in the arriving set, and commit swaps it in as the current set when its version
 * qualifies. Readers take counted references through find and nearest and give them back with
 * release; resolveStations fills in positions a few at a time.
 */
#include "traffic_wx/metar_store.h"

#include "base/geo/geodesy.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "settings/map_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cstring>
#include <new>

MetarStore gMetarStore;
TafStore gTafStore;

// ---- reports ----

MetarReport* MetarReport::create() { return new (std::nothrow) MetarReport(); }

void MetarReport::reset()
{
    // Swapping with empty objects frees their storage, not just their contents, so a report reused
    // by the decoder starts small.
    std::string().swap(text);
    std::vector<RunwayRange>().swap(runwayRanges);
    std::vector<WeatherGroup>().swap(weather);
    std::vector<SkyLayer>().swap(skyLayers);
    // The reference count is untouched; the decoder resets only the in-progress report, which it
    // holds alone.
    located = 0;
    parseErrors = 0;
}

bool MetarReport::releaseRef(MetarReport* report)
{
    // A null report is accepted and ignored; only the call that drops the last reference deletes.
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
    // An out-of-range index leaves out unchanged and returns false.
    if (index >= report.groups.size()) return false;
    const TafGroup& source = report.groups[index];
    // The copy's own lists are emptied. out.weather and out.skyLayers point into the report's
    // groups instead, so the view lives only as long as the report does.
    out.group = source;
    out.group.weather.clear();
    out.group.skyLayers.clear();
    out.weather = &source.weather;
    out.skyLayers = &source.skyLayers;
    // An FM group replaces all conditions, so it is taken as it stands.
    if (source.kind == kTafFrom) return true;
    // Wind counts as present unless both the direction and the variable sector's start are
    // kWindNone.
    bool haveWind = !(source.wind.direction == kWindNone && source.wind.variableFrom == kWindNone);
    bool haveShear = source.windShearHeight != 0;
    bool haveVisibility = source.visibilityKind != kVisibilityNone;
    bool haveSky = !source.skyLayers.empty();
    bool haveWeather = !source.weather.empty();
    // Walks back from the group just before index, taking each still-missing item from the nearest
    // earlier group that has it. TEMPO and PROB groups never lend; an FM or initial group lends
    // and then ends the walk. Example: for groups initial (wind), FM (visibility), BECMG (sky),
    // the BECMG view takes visibility from the FM group and stops there, so it has no wind.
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

// At most this many station lookups happen per resolveStations call; reports already located do
// not count.
constexpr std::size_t kResolvePerCall = 50;
// Both values are passed as the position the ident lookup searches nearest to, and the same point
// is used for every report.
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
    // A station such as KABC with no match is tried again as ABC.
    if (!found && !station.empty() && station[0] == 'K')
        found = findNearestAirportByIdent(db, record, station.c_str() + 1, refLat, refLon) && record;
    if (!found) return false;
    lat = record->latitude();
    lon = record->longitude();
    // The record is released once its coordinates are copied.
    record->release();
    return true;
}

}  // namespace

template <class Report>
ReportProductStore<Report>::~ReportProductStore()
{
    // Each set gives back only the store's reference; reports still held by readers stay alive
    // until they are released.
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
    // Swapping with an empty vector frees its storage after each report's reference is dropped.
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
    // Collects whichever set loses, and its references are dropped while the lock is still held.
    std::vector<Report*> dropped;
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t current = currentVersion_.load(std::memory_order_relaxed);
        // The new set is taken when clear asked for any set, when its version is newer, or, after
        // receiverRestarted, when it merely differs. Otherwise it is dropped whole. Example: with
        // current 7, an arriving 7 is dropped, but after a receiver restart an arriving 3 replaces
        // 7.
        if (takeAny_ || arrivingVersion_ > current || (takeDiffering_ && arrivingVersion_ != current)) {
            takeAny_ = takeDiffering_ = false;
            dropped.swap(current_);
            current_.swap(arriving_);
            currentVersion_.store(arrivingVersion_, std::memory_order_release);
        } else {
            dropped.swap(arriving_);
        }
        std::vector<Report*>().swap(arriving_);
        // The cursor restarts because indices into the old set no longer apply.
        resolveCursor_ = 0;
        for (Report* r : dropped) releaseReport(r);
        // Bumped on every commit, whether the set was taken or dropped.
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
}

template <class Report>
void ReportProductStore<Report>::adoptSet(std::vector<Report*> reports, std::uint32_t version)
{
    {
        std::lock_guard lock(mutex_);
        // Any partly decoded arriving set is released first. The given set then goes through the
        // same version test as a decoded product.
        freeArriving();
        arriving_ = std::move(reports);
        arrivingVersion_ = version;
    }
    // commit takes mutex_ itself, so it runs after this scope has let go of the lock.
    commit();
}

template <class Report>
void ReportProductStore<Report>::clear()
{
    std::lock_guard lock(mutex_);
    for (Report* r : current_) releaseReport(r);
    std::vector<Report*>().swap(current_);
    currentVersion_.store(0, std::memory_order_release);
    // With the current set gone, the next commit accepts any version, including an older one.
    takeAny_ = true;
    resolveCursor_ = 0;
}

template <class Report>
void ReportProductStore<Report>::receiverRestarted()
{
    std::lock_guard lock(mutex_);
    // Lets the next commit take a set whose version differs from the current one, even if it is
    // lower.
    takeDiffering_ = true;
}

template <class Report>
std::ptrdiff_t ReportProductStore<Report>::searchLocked(const char* station) const
{
    if (!station) return -1;
    // Binary search by strcmp on station. commit and adoptSet keep the order as received, so
    // lookups hold only when reports come sorted by station. A null station finds nothing.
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
    // The reference is taken under the lock, so a commit that drops the store's reference cannot
    // free the report before the caller has its own. The caller gives it back with release.
    r->addRef();
    return r;
}

template <class Report>
void ReportProductStore<Report>::release(Report* report)
{
    if (!report) return;
    std::lock_guard lock(mutex_);
    // The drop runs under mutex_, as the store's own drops in commit and clear do.
    releaseReport(report);
}

template <class Report>
void ReportProductStore<Report>::resolveStations()
{
    // Without a navigation database nothing can be located, and the cursor stays where it is.
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    std::unique_lock lock(mutex_);
    // Resumes at the saved cursor; a cursor left past the end of a smaller set restarts at 0.
    std::size_t index = resolveCursor_ < current_.size() ? resolveCursor_ : 0;
    std::size_t lookups = 0;
    while (index < current_.size() && lookups < kResolvePerCall) {
        Report* r = current_[index];
        if (!r->located) {
            // The extra reference and the copied station let the lookup run without the lock. The
            // reference keeps the report alive if a commit drops it meanwhile.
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
    // Reaching the end wraps the cursor to 0. Example: 120 unlocated reports take three calls,
    // looking up 0..49, 50..99 and 100..119, after which the cursor is back at 0.
    resolveCursor_ = index >= current_.size() ? 0 : index;
}

template <class Report>
Report* ReportProductStore<Report>::nearest(float latitude, float longitude)
{
    // The radius starts at the alternate range setting converted by convertDistanceFromUser and
    // shrinks to each closer report's distance. The result is the nearest located report strictly
    // inside that radius, or null.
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
    // The winner gets a reference under the lock, which the caller gives back with release.
    if (best) best->addRef();
    return best;
}

// Consumes the header states shared by both report types, one byte per call except for text. It
// returns false once state_ reaches the first type-specific field, so the caller decodes that byte
// itself. k is advanced past whatever was consumed.
template <class Report>
bool ReportProductStore<Report>::feedShared(const std::uint8_t* bytes, std::size_t count, std::size_t& k, int stopState)
{
    if (state_ == kText) {  // as much of the text as the chunk holds
        // Text may span chunks, so each call copies what this chunk holds, up to the declared
        // length. Example: a length of 100 with 60 bytes left in the chunk copies 60, and the next
        // chunk supplies the other 40.
        const std::size_t n = std::min<std::size_t>(count - k, textLength_ - textCopied_);
        inProgress_->text.append(reinterpret_cast<const char*>(bytes + k), n);
        textCopied_ += static_cast<std::uint32_t>(n);
        k += n;
        if (textCopied_ == textLength_) state_ = kFirstField;
        return true;
    }
    if (state_ >= kFirstField) return false;
    const std::uint8_t b = bytes[k++];
    switch (state_) {
    case kVersionByte1:
    case kVersionByte2:
    case kVersionByte3:
        // The version is big-endian, so bytes 00 00 01 02 give 258. The ++state_ relies on the
        // version-byte states being consecutive.
        acc_ = (acc_ << 8) | b;
        ++state_;
        break;
    case kVersionByte4:
        arrivingVersion_ = (acc_ << 8) | b;
        acc_ = 0;
        state_ = kCountHigh;
        break;
    case kCountHigh:
        acc_ = b;
        state_ = kCountLow;
        break;
    case kCountLow:
        // The report count is big-endian 16-bit; a count of 0 ends the product at once with
        // nothing arriving.
        reportsLeft_ = static_cast<std::uint16_t>(((acc_ << 8) | b) & 0xFFFFu);
        if (reportsLeft_ == 0) {
            state_ = stopState;
        } else {
            // Reserves room for every report up front; a bad_alloc here stops the decoder in the
            // caller's handler.
            beginArriving(reportsLeft_);
            state_ = kReportStart;
        }
        break;
    case kReportStart:
        // A report left over by an earlier product, or one a group-less TAF did not use, is reset
        // and reused. Otherwise a new one is created, and a failed creation becomes bad_alloc for
        // the same handler.
        if (inProgress_)
            inProgress_->reset();
        else if (!(inProgress_ = Report::create()))
            throw std::bad_alloc();
        acc_ = b;
        state_ = kTextLengthLow;
        break;
    case kTextLengthLow:
        // The text length is big-endian 16-bit; a length of 0 skips the text state entirely.
        textLength_ = ((acc_ << 8) | b) & 0xFFFFu;
        textCopied_ = 0;
        inProgress_->text.reserve(textLength_);
        state_ = textLength_ ? kText : kFirstField;
        break;
    default: break;
    }
    return true;
}

template <class Report>
void ReportProductStore<Report>::finishReport(int stopState)
{
    // The finished report moves into the arriving set with its creation reference, and the next
    // report gets a fresh one.
    takeArriving(inProgress_);
    inProgress_ = nullptr;
    // After the last report the decoder parks in stopState and ignores further bytes until
    // beginUpdate.
    state_ = (--reportsLeft_ == 0) ? stopState : kReportStart;
}

template class ReportProductStore<MetarReport>;
template class ReportProductStore<TafReport>;

// ---- METAR product decoder ----

namespace metar_state {
// The METAR report's fields after its text (two-byte fields: high byte, then the value).
enum : int {
    kReportKind = 9,
    kStationFirst,
    kStation2,
    kStation3,
    kStation4,
    kDay,
    kHour,
    kMinute,
    kModifier,
    kWindDirectionHigh,
    kWindDirection,
    kWindSpeedHigh,
    kWindSpeed,
    kWindGustHigh,
    kWindGust,
    kVariableFromHigh,
    kVariableFrom,
    kVariableToHigh,
    kVariableTo,
    kVisibilityKind,
    kVisibilityWhole,
    kVisibilityNumerator,
    kVisibilityDenominator,
    kRunwayRangeCount,
    kRunway1,
    kRunway2,
    kRunway3,
    kRangeLowQualifier,
    kRangeForm,
    kRangeLowHigh,
    kRangeLow,
    kRangeHighHigh,
    kRangeHigh,
    kSkyCount,
    kSkyCover,
    kSkyCloudType,
    kSkyBaseHigh,
    kSkyBase,
    kWeatherCount,
    kWeatherIntensity,
    kWeatherDescriptor,
    kWeatherPhenomenon,
    kTemperature,
    kDewpoint,
    kAltimeterHigh,
    kAltimeter,
    kStop,
};
}  // namespace metar_state

// Keeps the enum's end in step with the stop constant that feed and finishReport use.
static_assert(metar_state::kStop == MetarStore::kStopState);

// The base destructor then releases the current and arriving sets.
MetarStore::~MetarStore() { MetarReport::releaseRef(inProgress_); }

bool MetarStore::contains(const char* station) const
{
    std::lock_guard lock(mutex_);
    return containsLocked(station);
}

void MetarStore::beginUpdate()
{
    // Releases any half-received set from a product that was cut off; inProgress_ is kept for
    // reuse.
    freeArriving();
    state_ = kVersionByte1;
    acc_ = 0;
}

void MetarStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    using namespace metar_state;
    // The first METAR field must be the state at which feedShared hands over, or the shared header
    // would run into the wrong case.
    static_assert(static_cast<int>(kReportKind) == static_cast<int>(kFirstField));
    std::size_t k = 0;
    try {
        while (k < count && state_ != kStopState) {
            if (feedShared(bytes, count, k, kStopState)) continue;
            const std::uint8_t b = bytes[k++];
            // Built for every byte, but meaningful only in the low-byte states, where acc_ holds
            // the high byte saved by the matching High state. Example: 01 then 0E gives a wind
            // direction of 270.
            const std::uint16_t word = static_cast<std::uint16_t>((acc_ << 8) | b);
            MetarReport* r = inProgress_;
            switch (state_) {
            // Each High state stores its byte and steps to the next enum value, which is the
            // matching low-byte state.
            case kWindDirectionHigh: case kWindSpeedHigh: case kWindGustHigh: case kVariableFromHigh:
            case kVariableToHigh: case kRangeLowHigh: case kRangeHighHigh: case kSkyBaseHigh: case kAltimeterHigh:
                acc_ = b;
                ++state_;
                break;
            case kReportKind: r->reportKind = b; state_ = kStationFirst; break;
            case kStationFirst: r->station.assign(1, static_cast<char>(b)); state_ = kStation2; break;
            case kStation2: case kStation3: case kStation4: r->station.push_back(static_cast<char>(b)); ++state_; break;
            case kDay: r->day = b; state_ = kHour; break;
            case kHour: r->hour = b; state_ = kMinute; break;
            case kMinute: r->minute = b; state_ = kModifier; break;
            case kModifier: r->modifier = b; state_ = kWindDirectionHigh; break;
            case kWindDirection: r->wind.direction = word; state_ = kWindSpeedHigh; break;
            case kWindSpeed: r->wind.speedKt = word; state_ = kWindGustHigh; break;
            case kWindGust: r->wind.gustKt = word; state_ = kVariableFromHigh; break;
            case kVariableFrom: r->wind.variableFrom = word; state_ = kVariableToHigh; break;
            case kVariableTo: r->wind.variableTo = word; state_ = kVisibilityKind; break;
            case kVisibilityKind: r->visibilityKind = b; state_ = kVisibilityWhole; break;
            case kVisibilityWhole: r->visibilityWhole = b; state_ = kVisibilityNumerator; break;
            case kVisibilityNumerator: r->visibilityNumerator = b; state_ = kVisibilityDenominator; break;
            case kVisibilityDenominator: r->visibilityDenominator = b; state_ = kRunwayRangeCount; break;
            case kRunwayRangeCount:
                itemsLeft_ = b;
                // A zero count skips the whole list; the same holds for sky layers and weather.
                state_ = itemsLeft_ ? kRunway1 : kSkyCount;
                break;
            case kRunway1: range_.runway[0] = static_cast<char>(b); state_ = kRunway2; break;
            case kRunway2: range_.runway[1] = static_cast<char>(b); state_ = kRunway3; break;
            // The designator keeps its third byte as sent and gets a terminating zero.
            case kRunway3: range_.runway[2] = static_cast<char>(b); range_.runway[3] = 0; state_ = kRangeLowQualifier; break;
            case kRangeLowQualifier: range_.lowQualifier = b; state_ = kRangeForm; break;
            case kRangeForm: range_.form = b; state_ = kRangeLowHigh; break;
            case kRangeLow: range_.lowFt = word; state_ = kRangeHighHigh; break;
            case kRangeHigh:
                range_.highFt = word;
                // range_, sky_ and weather_ are scratch items reused for each entry, and the
                // append copies them.
                appendRunwayRange(r->runwayRanges, range_);
                state_ = --itemsLeft_ ? kRunway1 : kSkyCount;
                break;
            case kSkyCount:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? kSkyCover : kWeatherCount;
                break;
            case kSkyCover: sky_.cover = b; state_ = kSkyCloudType; break;
            case kSkyCloudType: sky_.cloudType = b; state_ = kSkyBaseHigh; break;
            case kSkyBase:
                sky_.baseHundredsFt = word;
                appendSkyLayer(r->skyLayers, sky_);
                state_ = --itemsLeft_ ? kSkyCover : kWeatherCount;
                break;
            case kWeatherCount:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? kWeatherIntensity : kTemperature;
                break;
            case kWeatherIntensity: weather_.intensity = b; state_ = kWeatherDescriptor; break;
            case kWeatherDescriptor: weather_.descriptor = b; state_ = kWeatherPhenomenon; break;
            case kWeatherPhenomenon:
                weather_.phenomenon = b;
                appendWeather(r->weather, weather_);
                state_ = --itemsLeft_ ? kWeatherIntensity : kTemperature;
                break;
            case kTemperature: r->temperatureC = static_cast<std::int8_t>(b); state_ = kDewpoint; break;
            case kDewpoint: r->dewpointC = static_cast<std::int8_t>(b); state_ = kAltimeterHigh; break;
            case kAltimeter:
                r->altimeterHundredthsInHg = word;
                dropUnusableVisibility(*r);
                // The altimeter is the last field, so the report goes to the arriving set and the
                // next report or the stop state follows.
                finishReport(kStopState);
                break;
            default:
                // Any state without a case stops the product.
                state_ = kStopState;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere stops this product. Reports already finished stay in the
        // arriving set until commit or beginUpdate.
        state_ = kStopState;
    }
}

// ---- TAF product decoder ----

namespace taf_state {
// The TAF report's fields after its text, then each forecast group's.
enum : int {
    kStationFirst = 9,
    kStation2,
    kStation3,
    kStation4,
    kIssueDay,
    kIssueHour,
    kIssueMinute,
    kValidFromDay,
    kValidFromHour,
    kValidToHour,
    kGroupCount,
    kGroupKind,
    kFromTimeHigh,
    kFromTime,
    kToTimeHigh,
    kToTime,
    kProbability,
    kWindDirectionHigh,
    kWindDirection,
    kWindSpeedHigh,
    kWindSpeed,
    kWindGustHigh,
    kWindGust,
    kVariableFromHigh,
    kVariableFrom,
    kVariableToHigh,
    kVariableTo,
    kShearHeightHigh,
    kShearHeight,
    kShearDirectionHigh,
    kShearDirection,
    kShearSpeedHigh,
    kShearSpeed,
    kShearGustHigh,
    kShearGust,
    kShearVariableFromHigh,
    kShearVariableFrom,
    kShearVariableToHigh,
    kShearVariableTo,
    kVisibilityKind,
    kVisibilityWhole,
    kVisibilityNumerator,
    kVisibilityDenominator,
    kSkyCount,
    kSkyCover,
    kSkyCloudType,
    kSkyBaseHigh,
    kSkyBase,
    kWeatherCount,
    kWeatherIntensity,
    kWeatherDescriptor,
    kWeatherPhenomenon,
    kStop,
};
}  // namespace taf_state

static_assert(taf_state::kStop == TafStore::kStopState);

TafStore::~TafStore() { TafReport::releaseRef(inProgress_); }

void TafStore::beginUpdate()
{
    freeArriving();
    state_ = kVersionByte1;
    acc_ = 0;
    group_ = TafGroup{};  // a product cut off inside a group leaves none behind
}

void TafStore::afterGroupCount()
{
    if (groupsLeft_ != 0) {
        state_ = taf_state::kGroupKind;
        return;
    }
    // A report without groups is not stored; the report in progress is reused by the next one.
    inProgress_->reset();
    // The report still counts toward reportsLeft_, so a product of only group-less reports ends in
    // stopState with nothing arriving.
    state_ = (--reportsLeft_ == 0) ? kStopState : kReportStart;
}

void TafStore::finishGroup()
{
    dropUnusableVisibility(group_);
    // The group is moved into the report and group_ is reset to defaults, so no field of one group
    // leaks into the next.
    appendForecastGroup(inProgress_->groups, std::move(group_));
    group_ = TafGroup{};
    if (--groupsLeft_ == 0)
        finishReport(kStopState);
    else
        state_ = taf_state::kGroupKind;
}

void TafStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    using namespace taf_state;
    static_assert(static_cast<int>(kStationFirst) == static_cast<int>(kFirstField));
    std::size_t k = 0;
    try {
        while (k < count && state_ != kStopState) {
            if (feedShared(bytes, count, k, kStopState)) continue;
            const std::uint8_t b = bytes[k++];
            const std::uint16_t word = static_cast<std::uint16_t>((acc_ << 8) | b);
            TafReport* r = inProgress_;
            switch (state_) {
            case kFromTimeHigh: case kToTimeHigh: case kWindDirectionHigh: case kWindSpeedHigh: case kWindGustHigh:
            case kVariableFromHigh: case kVariableToHigh: case kShearHeightHigh: case kShearDirectionHigh:
            case kShearSpeedHigh: case kShearGustHigh: case kShearVariableFromHigh: case kShearVariableToHigh:
            case kSkyBaseHigh:
                acc_ = b;
                ++state_;
                break;
            case kStationFirst: r->station.assign(1, static_cast<char>(b)); state_ = kStation2; break;
            case kStation2: case kStation3: case kStation4: r->station.push_back(static_cast<char>(b)); ++state_; break;
            case kIssueDay: r->issueDay = b; state_ = kIssueHour; break;
            case kIssueHour: r->issueHour = b; state_ = kIssueMinute; break;
            // amFlag is not in the product and is always cleared here.
            case kIssueMinute: r->issueMinute = b; r->amFlag = 0; state_ = kValidFromDay; break;
            case kValidFromDay: r->validFromDay = b; state_ = kValidFromHour; break;
            case kValidFromHour: r->validFromHour = b; state_ = kValidToHour; break;
            // Only the valid-to hour is sent; validToDay 0 marks the six-digit period form.
            case kValidToHour: r->validToHour = b; r->validToDay = 0; state_ = kGroupCount; break;
            case kGroupCount:
                groupsLeft_ = b;
                // A count of 0 discards the report instead of storing it.
                afterGroupCount();
                break;
            case kGroupKind: group_.kind = b; state_ = kFromTimeHigh; break;
            case kFromTime: group_.fromTime = word; state_ = kToTimeHigh; break;
            case kToTime: group_.toTime = word; state_ = kProbability; break;
            case kProbability: group_.probability = b; state_ = kWindDirectionHigh; break;
            case kWindDirection: group_.wind.direction = word; state_ = kWindSpeedHigh; break;
            case kWindSpeed: group_.wind.speedKt = word; state_ = kWindGustHigh; break;
            case kWindGust: group_.wind.gustKt = word; state_ = kVariableFromHigh; break;
            case kVariableFrom: group_.wind.variableFrom = word; state_ = kVariableToHigh; break;
            case kVariableTo: group_.wind.variableTo = word; state_ = kShearHeightHigh; break;
            case kShearHeight: group_.windShearHeight = word; state_ = kShearDirectionHigh; break;
            case kShearDirection: group_.windShear.direction = word; state_ = kShearSpeedHigh; break;
            case kShearSpeed: group_.windShear.speedKt = word; state_ = kShearGustHigh; break;
            case kShearGust: group_.windShear.gustKt = word; state_ = kShearVariableFromHigh; break;
            case kShearVariableFrom: group_.windShear.variableFrom = word; state_ = kShearVariableToHigh; break;
            case kShearVariableTo: group_.windShear.variableTo = word; state_ = kVisibilityKind; break;
            case kVisibilityKind: group_.visibilityKind = b; state_ = kVisibilityWhole; break;
            case kVisibilityWhole: group_.visibilityWhole = b; state_ = kVisibilityNumerator; break;
            case kVisibilityNumerator: group_.visibilityNumerator = b; state_ = kVisibilityDenominator; break;
            case kVisibilityDenominator: group_.visibilityDenominator = b; state_ = kSkyCount; break;
            case kSkyCount:
                itemsLeft_ = b;
                state_ = itemsLeft_ ? kSkyCover : kWeatherCount;
                break;
            case kSkyCover: sky_.cover = b; state_ = kSkyCloudType; break;
            case kSkyCloudType: sky_.cloudType = b; state_ = kSkyBaseHigh; break;
            case kSkyBase:
                sky_.baseHundredsFt = word;
                appendSkyLayer(group_.skyLayers, sky_);
                state_ = --itemsLeft_ ? kSkyCover : kWeatherCount;
                break;
            case kWeatherCount:
                itemsLeft_ = b;
                // A group with no weather ends at its weather count byte.
                if (itemsLeft_)
                    state_ = kWeatherIntensity;
                else
                    finishGroup();
                break;
            case kWeatherIntensity: weather_.intensity = b; state_ = kWeatherDescriptor; break;
            case kWeatherDescriptor: weather_.descriptor = b; state_ = kWeatherPhenomenon; break;
            case kWeatherPhenomenon:
                weather_.phenomenon = b;
                appendWeather(group_.weather, weather_);
                if (--itemsLeft_)
                    state_ = kWeatherIntensity;
                else
                    finishGroup();
                break;
            default:
                state_ = kStopState;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // As for METAR, an allocation failure stops this product.
        state_ = kStopState;
    }
}
