/*
 * Turns the airport's METAR and TAF reports into display lines for the details and TAF pages. Each
 * lookup wrapper passes its report type, store and ADSB member pointers to one template, which
 * tries the airport's station by identifier and then the nearest station; the FoundReport it
 * returns must later be handed to releaseFound. metarDetailLines then builds the page's lines in
 * order: the station line, the time line (dated by the clock or by the store's product time), and
 * either the raw text or the translated lines. Each translated line comes from its own formatter.
 * Formatters with nothing to show return an empty string, and the callers skip those.
 */
#include "map/weather_text.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/geo/geodesy.h"
#include "host/format.h"
#include "map/object_details_page.h"
#include "settings/units.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;

const wchar_t* const kMonthNames[12] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                        L"July",    L"August",   L"September", L"October", L"November", L"December"};

const wchar_t* const kDescriptorWords[9] = {L"",        L"mist",    L"partial",      L"patches", L"drifting",
                                            L"blowing", L"showers", L"thunderstorm", L"freezing"};

const wchar_t* const kPhenomenonWords[23] = {L"",         L"drizzle",     L"rain",         L"snow",
                                             L"snow grains", L"ice crystals", L"ice pellets", L"hail",
                                             L"small hail",  L"unknown",      L"mist",        L"fog",
                                             L"smoke",       L"ash",          L"dust",        L"sand",
                                             L"haze",        L"spray",        L"whirl",       L"squall",
                                             L"funnel",      L"sand storm",   L"dust storm"};

// Shared by the METAR and TAF lookups; the member pointers pick the ADSB list's find,
// station-resolve and nearest calls for the report type, and Store supplies the matching satellite
// calls.
template <class Report, class Store>
FoundReport<Report> lookup(const char* displayIdent, float latitude, float longitude, Store& store,
                           Report* (ADSB::*find)(const char*) const, void (ADSB::*resolve)(),
                           Report* (ADSB::*nearest)(float, float) const)
{
    FoundReport<Report> f;
    ADSB* adsb = gAdsb;
    char station[8];
    // A valid identifier tries the FIS-B list before the satellite store; only a satellite hit
    // sets satellite.
    if (weatherStationIdent(displayIdent, station)) {
        if (adsb && (f.report = (adsb->*find)(station)) != nullptr) return f;
        if ((f.report = store.find(station)) != nullptr) {
            f.satellite = true;
            return f;
        }
    }
    // nearest is set before either nearest search, so it stays true even when both searches find
    // nothing and report is null.
    f.nearest = true;
    // The store's stations are resolved before nearest() is called; the ADSB list gets the same
    // order below.
    store.resolveStations();
    if ((f.report = store.nearest(latitude, longitude)) != nullptr) {
        f.satellite = true;
        return f;
    }
    if (adsb) {
        (adsb->*resolve)();
        f.report = (adsb->*nearest)(latitude, longitude);
    }
    return f;
}

// Whole minutes between observed and now, with the division truncating; an observation in the
// future counts as 0 minutes.
std::wstring ageText(std::uint32_t now, std::uint32_t observed)
{
    const unsigned long minutes = observed > now ? 0ul : static_cast<unsigned long>((now - observed) / 60);
    return host::format(L" (%lu min old)", minutes);
}

}  // namespace

bool weatherStationIdent(const char* displayIdent, char (&station)[8])
{
    // The station is cleared first, so callers see an empty string whenever false is returned.
    station[0] = '\0';
    if (!displayIdent) return false;
    const std::size_t n = std::strlen(displayIdent);
    if (n == 4) {
        // Copies 5 bytes: the four characters and their terminator.
        std::memcpy(station, displayIdent, 5);
        return true;
    }
    if (n == 3) {
        station[0] = 'K';
        // Copies the three characters and their terminator after the 'K', so "ABC" becomes "KABC".
        std::memcpy(station + 1, displayIdent, 4);
        return true;
    }
    return false;
}

FoundMetar lookupAirportMetar(const char* displayIdent, float latitude, float longitude)
{
    return lookup<MetarReport>(displayIdent, latitude, longitude, gMetarStore, &ADSB::findMetar,
                               &ADSB::resolveMetarStations, &ADSB::nearestMetar);
}

FoundTaf lookupAirportTaf(const char* displayIdent, float latitude, float longitude)
{
    return lookup<TafReport>(displayIdent, latitude, longitude, gTafStore, &ADSB::findTaf, &ADSB::resolveTafStations,
                             &ADSB::nearestTaf);
}

void releaseFound(FoundMetar& found)
{
    // The reference goes back to the store before the pointer is cleared, so calling this twice
    // releases null the second time.
    gMetarStore.release(found.report);
    found.report = nullptr;
}

void releaseFound(FoundTaf& found)
{
    gTafStore.release(found.report);
    found.report = nullptr;
}

std::wstring weatherStationLine(const char* station, bool nearest, float airportLat, float airportLon,
                                float reportLat, float reportLon, const char* displayIdent, int unit)
{
    std::wstring s = host::format(L"Weather Station: %hs", station ? station : "");
    if (!nearest) return s;
    double course = 0.0;
    // distance is used as nautical miles; the other units scale it by the statute-mile (1.1507795)
    // and kilometre (1.852) factors.
    const auto distance = static_cast<float>(computeGreatCircle(airportLat, airportLon, reportLat, reportLon, &course));
    if (unit == kWeatherUnitStatute)
        s += host::format(L" (%.1f mi", static_cast<double>(distance * 1.1507795f));
    else if (unit == kWeatherUnitMetric)
        s += host::format(L" (%.1f km", static_cast<double>(distance * 1.852f));
    else
        s += host::format(L" (%.1f nmi", static_cast<double>(distance));
    // 2.5π is a full turn plus π/2, so bearing is π/2 minus course, folded into [0, 2π); for
    // example, a course of 0 gives π/2, printed as 090.
    double bearing = std::fmod(2.5 * 3.141592653589793 - course, kTwoPi);
    if (bearing < 0.0) bearing += kTwoPi;
    s += host::format(L" / %03d\u00b0 from %hs)", static_cast<int>(roundHeadingRad(static_cast<float>(bearing))),
                      displayIdent ? displayIdent : "");
    return s;
}

std::wstring reportTimeLine(bool taf, bool satellite, unsigned day, unsigned hour, unsigned minute,
                            std::uint32_t productTime, bool haveNow, std::uint32_t now)
{
    // FIS-B reports give only day, hour and minute. The date is completed from the current clock
    // time, with its month and year kept and day, hour and minute replaced by the report's.
    if (!satellite) {
        std::wstring s = host::format(taf ? L"Issued: %u:%02u UTC on the %u%s" : L"Observed: %u:%02u UTC on the %u%s",
                                      hour, minute, day, ordinalSuffix(static_cast<int>(day)));
        if (!haveNow) return s;
        CalendarTime c;
        secondsToCalendar(now, c);
        c.minutes = static_cast<int>(minute);
        c.hours = static_cast<int>(hour);
        // A day of 0 keeps today's day of the month.
        if (day != 0) c.dayOfMonth = static_cast<int>(day);
        std::uint32_t observed = calendarToSeconds(c);
        // A time later than now must belong to the previous month. For example, now is 1 March
        // 00:30 and the report says the 28th at 23:50: 28 March is in the future, so 28 February
        // is used, giving "40 min old".
        if (observed > now) {
            if (c.month == 0) {
                c.month = 11;
                --c.yearsSince1900;
            } else {
                --c.month;
            }
            observed = calendarToSeconds(c);
        }
        // Reports more than a day older than now keep the time line but get no age; the widening
        // to 64 bits keeps the +86400 from wrapping.
        if (static_cast<std::uint64_t>(observed) + 86400 < now) return s;  // too old to date
        return s + ageText(now, observed);
    }
    CalendarTime c;
    secondsToCalendar(productTime, c);
    const unsigned productDay = static_cast<unsigned>(c.dayOfMonth);
    // The month comes from the product time, adjusted where the report's day cannot fall in that
    // month. A day more than one past the product's day belongs to the previous month (product 2
    // March, day 28 gives February). Day 1 with a product day of 28 or later belongs to the next
    // month (product 31 January, day 1 gives February).
    if (day > productDay + 1) {
        if (c.month == 0) {
            c.month = 11;
            --c.yearsSince1900;
        } else {
            --c.month;
        }
    } else if (day == 1 && productDay >= 28) {
        if (c.month == 11) {
            c.month = 0;
            ++c.yearsSince1900;
        } else {
            ++c.month;
        }
    }
    std::wstring s = host::format(taf ? L"Issued: %u:%02u UTC %u %s %u" : L"Observed: %u:%02u UTC %u %s %u", hour,
                                  minute, day, monthName(c.month), static_cast<unsigned>(c.yearsSince1900 + 1900));
    if (!haveNow) return s;
    // The age here is computed without the one-day cutoff of the FIS-B path, and the seconds are
    // zeroed.
    c.dayOfMonth = static_cast<int>(day);
    c.hours = static_cast<int>(hour);
    c.minutes = static_cast<int>(minute);
    c.seconds = 0;
    return s + ageText(now, calendarToSeconds(c));
}

std::wstring reportTimeLine(bool taf, bool satellite, unsigned day, unsigned hour, unsigned minute)
{
    std::uint32_t now = 0;
    const bool haveNow = gUtcClock.now(now);
    // The product time is fetched even when the report is not from the satellite store; only the
    // satellite path reads it.
    const std::uint32_t product = taf ? gTafStore.productTime() : gMetarStore.productTime();
    return reportTimeLine(taf, satellite, day, hour, minute, product, haveNow, now);
}

std::wstring rawReportLine(const wchar_t* label, const std::string& text)
{
    std::wstring s = label;
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return s;
    // Copying starts at the space itself, so the result reads label, space, text. Each byte widens
    // to one wchar_t, and a trailing '=' is cut off.
    for (std::size_t i = space; i < text.size() && text[i] != '=' && text[i] != '\0'; ++i)
        s += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return s;
}

const wchar_t* metarRawLabel(const MetarReport& report)
{
    // Kind 0 is SPECI; every other kind is labelled METAR.
    return report.reportKind == 0 ? L"Raw: SPECI" : L"Raw: METAR";
}

std::wstring temperatureLine(int celsius)
{
    // For example, 20 °C gives 68.0 °F.
    const float f = static_cast<float>(celsius) * 1.8f + 32.0f;
    return host::format(L"Temperature: %d\u00b0C (%.1f\u00b0F)", celsius, static_cast<double>(f));
}

std::wstring dewpointLine(int dewpoint, int temperature)
{
    const float f = static_cast<float>(dewpoint) * 1.8f + 32.0f;
    const double d = dewpoint, t = temperature;
    // The Magnus-type approximation of relative humidity from dewpoint and temperature; equal
    // values give exactly 100.
    const double rh = 100.0 * std::exp(17.27 * (d / (d + 237.3) - t / (t + 237.3)));
    return host::format(L"Dewpoint: %d\u00b0C (%.1f\u00b0F) [RH=%.0f%%]", dewpoint, static_cast<double>(f), rh);
}

std::wstring altimeterLine(unsigned hundredthsInHg)
{
    // For example, 2992 gives 29.92 inHg, which is 1013.2 mb at 33.86388 mb per inHg.
    const float inches = static_cast<float>(hundredthsInHg) * 0.01f;
    return host::format(L"Altimeter: %.2f (%.1f mb)", static_cast<double>(inches),
                        static_cast<double>(inches * 33.86388f));
}

unsigned speedInUnit(unsigned knots, int unit)
{
    // The cast truncates: 10 kts gives 11.5 and so 11 mph.
    if (unit == kWeatherUnitStatute) return static_cast<unsigned>(static_cast<float>(knots) * 1.1507795f);
    if (unit == kWeatherUnitMetric) return static_cast<unsigned>(static_cast<float>(knots) * 1.852f);
    return knots;
}

std::wstring speedText(unsigned knots, int unit)
{
    const unsigned v = speedInUnit(knots, unit);
    return host::format(unit == kWeatherUnitStatute ? L"%u mph" : unit == kWeatherUnitMetric ? L"%u kmh" : L"%u kts", v);
}

std::wstring gustText(unsigned knots, int unit)
{
    return L"gusts to " + speedText(knots, unit);
}

std::wstring windWords(const MetarWind& wind, int unit)
{
    std::wstring s;
    // "variable" alone appears only when there is no variable range; with a range, the range text
    // replaces it. For example, 270 variable 240 to 300 at 10 gusting 20 in nautical units reads
    // "270 variable 240 to 300 / 10 kts gusts to 20 kts".
    if (wind.direction == kWindVariable && wind.variableFrom == kWindNone)
        s = L"variable";
    else if (wind.direction < kWindNone)
        s = host::format(L"%u", static_cast<unsigned>(wind.direction));
    if (wind.variableFrom != kWindNone) {
        if (!s.empty()) s += L' ';
        s += host::format(L"variable %u to %u", static_cast<unsigned>(wind.variableFrom),
                          static_cast<unsigned>(wind.variableTo));
    }
    if (wind.speedKt != 0) {
        if (!s.empty()) s += L" / ";
        s += speedText(wind.speedKt, unit);
    }
    if (wind.gustKt != 0) {
        if (!s.empty()) s += L' ';
        s += gustText(wind.gustKt, unit);
    }
    return s;
}

std::wstring windsLine(const MetarWind& wind, int unit)
{
    const std::wstring w = windWords(wind, unit);
    return w.empty() ? std::wstring() : L"Winds: " + w;
}

std::wstring visibilityLine(std::uint8_t kind, std::int64_t whole, std::int64_t numerator, std::int64_t denominator,
                            int unit)
{
    if (kind == kVisibilityNone) return {};
    // Metre visibility is carried in numerator and ignores the unit setting.
    if (kind == kVisibilityMetres) return host::format(L"Visibility: %u meters", static_cast<unsigned>(numerator));
    const wchar_t* prefix = kind == kVisibilityLessThanMiles ? L"under " : L"";
    if (unit == kWeatherUnitMetric) {
        // The metric path converts the miles to km; a fraction is added only when its denominator
        // is at least 1. For example, 1 1/2 miles gives 2.4 km.
        float miles = static_cast<float>(whole);
        if (denominator >= 1) miles += static_cast<float>(numerator) / static_cast<float>(denominator);
        return host::format(L"Visibility: %s%.1f km", prefix, static_cast<double>(miles * 1.609344f));
    }
    const auto u = [](std::int64_t v) { return static_cast<unsigned>(v); };
    // Whole number and fraction form "1 1/2 miles"; a fraction alone forms "1/2 miles", or "3
    // miles" when its denominator is 1; a zero or missing value on all three gives no line.
    if (whole >= 1 && numerator >= 1 && denominator >= 1)
        return host::format(L"Visibility: %s%u %u/%u miles", prefix, u(whole), u(numerator), u(denominator));
    if (numerator >= 1) {
        if (denominator > 1) return host::format(L"Visibility: %s%u/%u miles", prefix, u(numerator), u(denominator));
        return host::format(L"Visibility: %s%u miles", prefix, u(numerator));
    }
    if (whole >= 1) return host::format(L"Visibility: %s%u miles", prefix, u(whole));
    return {};
}

std::wstring skyLayerWords(const SkyLayer& layer, bool tafTable)
{
    const wchar_t* word = nullptr;
    switch (layer.cover) {
    // Plain clear has no height; clear-with-height is printed with its base like the other covers.
    case kSkyCoverClear: return L"clear";
    case kSkyCoverClearWithHeight: word = L"clear"; break;
    case kSkyCoverFew: word = L"few"; break;
    case kSkyCoverScattered: word = L"scattered"; break;
    case kSkyCoverBroken: word = L"broken"; break;
    case kSkyCoverOvercast: word = L"overcast"; break;
    // Unknown cover codes give an empty string, which skyLayersText skips without adding a
    // separator.
    default: return {};
    }
    const unsigned feet = static_cast<unsigned>(layer.baseHundredsFt) * 100u;
    return host::format(tafTable ? L"%s %u'" : L"%s %u' AGL", word, feet);
}

std::wstring skyLayersText(const std::vector<SkyLayer>& layers, bool tafTable)
{
    std::wstring s;
    for (const SkyLayer& layer : layers) {
        const std::wstring w = skyLayerWords(layer, tafTable);
        if (w.empty()) continue;
        if (!s.empty()) s += L", ";
        s += w;
    }
    return s;
}

int skyCeilingHundreds(const std::vector<SkyLayer>& layers)
{
    int ceiling = -1;
    // Only broken and overcast layers count; the first one found sets the ceiling, and each later
    // one replaces it only if lower.
    for (const SkyLayer& layer : layers)
        if ((layer.cover == kSkyCoverBroken || layer.cover == kSkyCoverOvercast) &&
            (ceiling < 0 || layer.baseHundredsFt < ceiling))
            ceiling = layer.baseHundredsFt;
    return ceiling;
}

std::wstring weatherGroupsText(const std::vector<WeatherGroup>& groups)
{
    std::wstring s;
    for (const WeatherGroup& g : groups) {
        if (!s.empty()) s += L", ";
        switch (g.intensity) {
        case 1: s += L"light "; break;
        case 2: s += L"heavy "; break;
        case 3: s += L"nearby "; break;
        default: break;
        }
        // Out-of-range codes add no word, guarding the table lookup; the space is added only when
        // both the descriptor and the phenomenon have words. For example, intensity 1, descriptor
        // 6 and phenomenon 2 give "light showers rain".
        if (g.descriptor < 9) s += kDescriptorWords[g.descriptor];
        if (g.descriptor != 0 && g.phenomenon != 0) s += L' ';
        if (g.phenomenon < 23) s += kPhenomenonWords[g.phenomenon];
    }
    return s;
}

const wchar_t* monthName(int month)
{
    return month >= 0 && month < 12 ? kMonthNames[month] : L"";
}

std::vector<std::wstring> metarDetailLines(const FoundMetar& found, const char* displayIdent, float airportLat,
                                           float airportLon, int unit, int textMode)
{
    std::vector<std::wstring> lines;
    const MetarReport* r = found.report;
    // A null report gives no lines at all, not even the station line.
    if (!r) return lines;
    lines.push_back(weatherStationLine(r->station.c_str(), found.nearest, airportLat, airportLon, r->latitude,
                                       r->longitude, displayIdent, unit));
    lines.push_back(reportTimeLine(false, found.satellite, r->day, r->hour, r->minute));
    // Text mode 1 shows the raw report in place of the translated lines.
    if (textMode == 1) {
        lines.push_back(rawReportLine(metarRawLabel(*r), r->text));
        return lines;
    }
    // A value the report does not give (the decoders' missing marks) has no line rather than a
    // made-up figure.
    if (r->temperatureC != kTemperatureMissing) lines.push_back(temperatureLine(r->temperatureC));
    if (r->dewpointC != kTemperatureMissing && r->temperatureC != kTemperatureMissing)
        lines.push_back(dewpointLine(r->dewpointC, r->temperatureC));
    // An altimeter of 0 is treated as not given.
    if (r->altimeterHundredthsInHg != 0) lines.push_back(altimeterLine(r->altimeterHundredthsInHg));
    std::wstring s = windsLine(r->wind, unit);
    if (!s.empty()) lines.push_back(s);
    s = visibilityLine(r->visibilityKind, r->visibilityWhole, r->visibilityNumerator, r->visibilityDenominator, unit);
    if (!s.empty()) lines.push_back(s);
    const int ceiling = skyCeilingHundreds(r->skyLayers);
    // The ceiling is stored in hundreds of feet; a ceiling of 40 prints as "Ceiling: 4000' AGL".
    if (ceiling >= 0) lines.push_back(host::format(L"Ceiling: %d' AGL", ceiling * 100));
    s = skyLayersText(r->skyLayers, false);
    if (!s.empty()) lines.push_back(L"Clouds: " + s);
    s = weatherGroupsText(r->weather);
    if (!s.empty()) lines.push_back(L"Weather: " + s);
    return lines;
}
