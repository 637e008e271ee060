#pragma once
// Weather reports of an airport in words: the station lookup (FIS-B list of gAdsb, satellite
// stores), the weather-station, time and raw lines, the METAR's translated lines, and the word
// tables of sky layers and weather groups that the TAF page shares. Runs on the UI thread inside
// the details and TAF pages' drawing; every report looked up goes back through release().

#include "traffic_wx/metar_report.h"

#include <cstdint>
#include <string>
#include <vector>

// Distance units of gDistanceUnit (they choose the speed unit too).
inline constexpr int kWeatherUnitNautical = 0;
inline constexpr int kWeatherUnitStatute = 1;
inline constexpr int kWeatherUnitMetric = 2;

// The station of an airport's display identifier: four characters as they stand, three with "K"
// in front; false (no station) for any other length or a null identifier.
bool weatherStationIdent(const char* displayIdent, char (&station)[8]);

// A report found for an airport: counted reference (null when none), found as the nearest
// station or by identifier, from the satellite store or the FIS-B list.
template <class Report>
struct FoundReport {
    Report* report = nullptr;
    bool nearest = false;
    bool satellite = false;
};
using FoundMetar = FoundReport<MetarReport>;
using FoundTaf = FoundReport<TafReport>;

// By identifier: the FIS-B list, then the satellite store. Otherwise (no identifier, or not held)
// the satellite store's nearest located station, then the FIS-B list's.
FoundMetar lookupAirportMetar(const char* displayIdent, float latitude, float longitude);
FoundTaf lookupAirportTaf(const char* displayIdent, float latitude, float longitude);
// Gives the reference back (MetarStore::release / TafStore::release) and clears it.
void releaseFound(FoundMetar& found);
void releaseFound(FoundTaf& found);

// "Weather Station: KXYZ", and for a nearest station " (10.0 nmi / 090° from KABC)" with the
// great-circle distance and bearing from the airport.
std::wstring weatherStationLine(const char* station, bool nearest, float airportLat, float airportLon,
                                float reportLat, float reportLon, const char* displayIdent, int unit);

// The observation (METAR) or issue (TAF) line. FIS-B reports date themselves from the clock;
// satellite reports take month and year from the store's product time. haveNow false: no age.
std::wstring reportTimeLine(bool taf, bool satellite, unsigned day, unsigned hour, unsigned minute,
                            std::uint32_t productTime, bool haveNow, std::uint32_t now);
// The same with the unit's UTC clock and the store's product time.
std::wstring reportTimeLine(bool taf, bool satellite, unsigned day, unsigned hour, unsigned minute);

// "Raw: METAR" (kind 0: "Raw: SPECI") or "Raw: TAF", then the text from its first space up to the
// first '=' (a text without a space gives the label alone).
std::wstring rawReportLine(const wchar_t* label, const std::string& text);
const wchar_t* metarRawLabel(const MetarReport& report);

std::wstring temperatureLine(int celsius);
std::wstring dewpointLine(int dewpoint, int temperature);
std::wstring altimeterLine(unsigned hundredthsInHg);

// "%u kts" / "%u mph" / "%u kmh" and the gust forms "gusts to ..." in the unit.
unsigned speedInUnit(unsigned knots, int unit);
std::wstring speedText(unsigned knots, int unit);
std::wstring gustText(unsigned knots, int unit);

// The words of a wind group after "Winds: " (empty when there are none).
std::wstring windWords(const MetarWind& wind, int unit);
// "Winds: ..." or empty.
std::wstring windsLine(const MetarWind& wind, int unit);
// "Visibility: ..." or empty.
std::wstring visibilityLine(std::uint8_t kind, std::int64_t whole, std::int64_t numerator, std::int64_t denominator,
                            int unit);

// One layer's words (details page: "broken 4000' AGL"; TAF table: "broken 4000'"); empty for
// codes without words.
std::wstring skyLayerWords(const SkyLayer& layer, bool tafTable);
// The layers' words joined by ", ".
std::wstring skyLayersText(const std::vector<SkyLayer>& layers, bool tafTable);
// Lowest base of the broken and overcast layers (hundreds of feet), -1 when none.
int skyCeilingHundreds(const std::vector<SkyLayer>& layers);
// The groups' words after "Weather: " ("light showers rain, mist").
std::wstring weatherGroupsText(const std::vector<WeatherGroup>& groups);
// "January" to "December" for 0 to 11; "" otherwise.
const wchar_t* monthName(int month);

// The METAR lines of the airport page, in index order: station, time, then raw or translated.
std::vector<std::wstring> metarDetailLines(const FoundMetar& found, const char* displayIdent, float airportLat,
                                           float airportLon, int unit, int textMode);
