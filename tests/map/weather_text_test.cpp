// Weather report texts (lookup order, station, time, raw and translated lines), the airport page's
// METAR lines, the TAF page and the station model, through tables and the drawing recorder.

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "map/airport_layer.h"
#include "map/airport_station_model.h"
#include "map/flight_category.h"
#include "map/map_view.h"
#include "map/object_details_page.h"
#include "map/taf_page.h"
#include "map/weather_text.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/navaid_record.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace weather_text_test {

// Builds a UTC second count from a calendar date and time by filling a CalendarTime (year counted
// from 1900, month from 0, seconds zero) and converting it; for example, utc(2026, 12, 15, 0, 10)
// stores month 11, day 15, 00:10.
std::uint32_t utc(int year, int month, int day, int hour, int minute)
{
    CalendarTime c;
    c.yearsSince1900 = year - 1900;
    c.month = month - 1;
    c.dayOfMonth = day;
    c.hours = hour;
    c.minutes = minute;
    c.seconds = 0;
    return calendarToSeconds(c);
}

// Returns a fresh METAR whose raw text carries the same values as its fields (day 12, 18:53Z,
// 20/10, A2992), so the translated and raw lines of a page describe one report. It is marked
// located at the given position (the origin by default), so nearest-station searches can find it.
MetarReport* newMetar(const char* station, float lat = 0.0f, float lon = 0.0f)
{
    MetarReport* r = MetarReport::create();
    r->station = station;
    // The trailing '=' is kept here because rawReportLine is expected to drop it.
    r->text = std::string("METAR ") + station + " 121853Z 27015KT 10SM CLR 20/10 A2992=";
    r->day = 12;
    r->hour = 18;
    r->minute = 53;
    r->temperatureC = 20;
    r->dewpointC = 10;
    r->altimeterHundredthsInHg = 2992;
    r->located = 1;
    r->latitude = lat;
    r->longitude = lon;
    return r;
}

// Returns a fresh TAF whose issue time (15th 11:30) and validity (15th 12:00 to 16th 12:00) match
// the "151130Z 1512/1612" groups of its raw text.
TafReport* newTaf(const char* station)
{
    TafReport* r = TafReport::create();
    r->station = station;
    r->text = std::string("TAF ") + station + " 151130Z 1512/1612 27015KT P6SM FEW040=";
    r->issueDay = 15;
    r->issueHour = 11;
    r->issueMinute = 30;
    r->validFromDay = 15;
    r->validFromHour = 12;
    r->validToDay = 16;
    r->validToHour = 12;
    r->located = 1;
    return r;
}

// ---- Pure texts ----

TEST(WeatherText, StationIdentifiers)
{
    // Eight chars hold a four-letter ident plus its terminator.
    char s[8];
    // A three-character ident gains a leading K, a four-character one is kept, and two or five
    // characters or a null pointer are refused.
    EXPECT_TRUE(weatherStationIdent("LAX", s));
    EXPECT_STREQ(s, "KLAX");
    EXPECT_TRUE(weatherStationIdent("KSEA", s));
    EXPECT_STREQ(s, "KSEA");
    EXPECT_TRUE(weatherStationIdent("1O2", s));
    EXPECT_STREQ(s, "K1O2");
    EXPECT_FALSE(weatherStationIdent("BF", s));
    EXPECT_FALSE(weatherStationIdent("KSEAX", s));
    EXPECT_FALSE(weatherStationIdent(nullptr, s));
}

TEST(WeatherText, NearestStationLineGivesDistanceAndBearingInTheUnit)
{
    // Ten arc-minutes of longitude on the equator are ten nautical miles due east, so the expected
    // bearing is 090 and the other units are 10 nm converted: 11.5 mi and 18.5 km.
    const float lon = 10.0f / 60.0f;  // 10 nm east along the equator
    EXPECT_EQ(weatherStationLine("KABC", true, 0.0f, 0.0f, 0.0f, lon, "KXYZ", kWeatherUnitNautical),
              L"Weather Station: KABC (10.0 nmi / 090\u00b0 from KXYZ)");
    EXPECT_EQ(weatherStationLine("KABC", true, 0.0f, 0.0f, 0.0f, lon, "KXYZ", kWeatherUnitStatute),
              L"Weather Station: KABC (11.5 mi / 090\u00b0 from KXYZ)");
    EXPECT_EQ(weatherStationLine("KABC", true, 0.0f, 0.0f, 0.0f, lon, "KXYZ", kWeatherUnitMetric),
              L"Weather Station: KABC (18.5 km / 090\u00b0 from KXYZ)");
    // With the flag false the distance and bearing are left out, though the positions still
    // differ.
    EXPECT_EQ(weatherStationLine("KXYZ", false, 0.0f, 0.0f, 0.0f, lon, "KXYZ", kWeatherUnitNautical),
              L"Weather Station: KXYZ");
}

// One row of the time-line table: taf picks "Issued" over "Observed", satellite picks the full
// date form built from the product time, and haveNow with now decides whether an age is appended.
struct TimeCase {
    const char* name;
    bool taf, satellite;
    unsigned day, hour, minute;
    std::uint32_t product;
    bool haveNow;
    std::uint32_t now;
    const wchar_t* text;
};

TEST(WeatherText, TimeLinesAndAges)
{
    // Worked rows: day 14 23:50 against 15 Dec 00:10 gives 20 min across midnight, and day 31
    // against 1 Aug falls back into July. Day 10 against the 15th gets no age at all. A satellite
    // day later than the product's day goes into the month before it, and a later one-o'clock
    // report shows 0 min old.
    const TimeCase cases[] = {
        {"FisbAcrossMidnight", false, false, 14, 23, 50, 0, true, utc(2026, 12, 15, 0, 10),
         L"Observed: 23:50 UTC on the 14th (20 min old)"},
        {"FisbMonthBack", false, false, 31, 23, 50, 0, true, utc(2026, 8, 1, 0, 10),
         L"Observed: 23:50 UTC on the 31st (20 min old)"},
        {"FisbYearBack", true, false, 31, 23, 50, 0, true, utc(2027, 1, 1, 0, 10),
         L"Issued: 23:50 UTC on the 31st (20 min old)"},
        {"FisbTooOld", false, false, 10, 12, 0, 0, true, utc(2026, 12, 15, 0, 10), L"Observed: 12:00 UTC on the 10th"},
        {"FisbNoClock", false, false, 14, 23, 50, 0, false, 0, L"Observed: 23:50 UTC on the 14th"},
        {"FisbNoDay", false, false, 0, 0, 5, 0, true, utc(2026, 12, 15, 0, 10),
         L"Observed: 0:05 UTC on the 0th (5 min old)"},
        {"SatelliteMonthBefore", false, true, 31, 12, 0, utc(2026, 3, 1, 6, 0), false, 0,
         L"Observed: 12:00 UTC 31 February 2026"},
        {"SatelliteMonthAfter", false, true, 1, 0, 30, utc(2026, 11, 30, 23, 0), false, 0,
         L"Observed: 0:30 UTC 1 December 2026"},
        {"SatelliteIntoTheNextYear", true, true, 1, 0, 30, utc(2026, 12, 31, 23, 0), false, 0,
         L"Issued: 0:30 UTC 1 January 2027"},
        {"SatelliteIntoTheYearBefore", false, true, 30, 22, 0, utc(2027, 1, 2, 0, 0), false, 0,
         L"Observed: 22:00 UTC 30 December 2026"},
        {"SatelliteAged", false, true, 14, 23, 50, utc(2026, 12, 15, 0, 5), true, utc(2026, 12, 15, 0, 10),
         L"Observed: 23:50 UTC 14 December 2026 (20 min old)"},
        {"SatelliteFuture", false, true, 15, 1, 0, utc(2026, 12, 15, 0, 5), true, utc(2026, 12, 15, 0, 10),
         L"Observed: 1:00 UTC 15 December 2026 (0 min old)"},
    };
    // The row name is streamed so a failing expectation names its case.
    for (const TimeCase& c : cases)
        EXPECT_EQ(reportTimeLine(c.taf, c.satellite, c.day, c.hour, c.minute, c.product, c.haveNow, c.now), c.text)
            << c.name;
}

TEST(WeatherText, WindsSpeedsAndVisibility)
{
    // Packs the five wind numbers into the 16-bit fields of a MetarWind.
    auto wind = [](unsigned d, unsigned s, unsigned g, unsigned vf, unsigned vt) {
        MetarWind w;
        w.direction = static_cast<std::uint16_t>(d);
        w.speedKt = static_cast<std::uint16_t>(s);
        w.gustKt = static_cast<std::uint16_t>(g);
        w.variableFrom = static_cast<std::uint16_t>(vf);
        w.variableTo = static_cast<std::uint16_t>(vt);
        return w;
    };
    // A variable-from value of 361 means no variable range, direction 362 prints "variable", and
    // direction 361 with zero speed yields no line. The last argument is the unit: 20 kt of gust
    // becomes 23 mph with unit 1.
    EXPECT_EQ(windsLine(wind(270, 15, 25, 361, 0), 0), L"Winds: 270 / 15 kts gusts to 25 kts");
    EXPECT_EQ(windsLine(wind(362, 3, 0, 361, 0), 0), L"Winds: variable / 3 kts");
    EXPECT_EQ(windsLine(wind(250, 10, 0, 220, 280), 0), L"Winds: 250 variable 220 to 280 / 10 kts");
    EXPECT_EQ(windsLine(wind(0, 0, 0, 361, 0), 0), L"Winds: 0");
    EXPECT_EQ(windsLine(wind(361, 0, 0, 361, 0), 0), L"");
    EXPECT_EQ(windsLine(wind(361, 0, 20, 361, 0), 1), L"Winds: gusts to 23 mph");
    // 10 kt is 11.5 mph and 18.5 km/h, shown as 11 and 18, so the fractional part is dropped.
    EXPECT_EQ(speedText(10, kWeatherUnitStatute), L"11 mph");
    EXPECT_EQ(speedText(10, kWeatherUnitMetric), L"18 kmh");
    EXPECT_EQ(gustText(10, kWeatherUnitNautical), L"gusts to 10 kts");

    // The arguments are kind, whole miles, numerator, denominator and unit. Kind 2 prefixes
    // "under", kind 3 prints metres, and unit 2 converts 10 miles to 16.1 km. Kind 0, or a zero
    // value, gives an empty line.
    EXPECT_EQ(visibilityLine(1, 1, 1, 2, 0), L"Visibility: 1 1/2 miles");
    EXPECT_EQ(visibilityLine(2, 0, 3, 4, 0), L"Visibility: under 3/4 miles");
    EXPECT_EQ(visibilityLine(4, 10, 0, 1, 0), L"Visibility: 10 miles");
    EXPECT_EQ(visibilityLine(1, 10, 0, 1, 2), L"Visibility: 16.1 km");
    EXPECT_EQ(visibilityLine(3, 0, 9999, 0, 0), L"Visibility: 9999 meters");
    EXPECT_EQ(visibilityLine(1, 0, 5, 1, 0), L"Visibility: 5 miles");
    EXPECT_EQ(visibilityLine(1, 0, 0, 1, 0), L"");
    EXPECT_EQ(visibilityLine(0, 10, 0, 1, 0), L"");
}

TEST(WeatherText, SkyWeatherFiguresAndRawText)
{
    // Each layer's first two values are the cover code and the height in hundreds of feet. The
    // ceiling is the lowest broken (5) or overcast (6) layer, here 4000 ft. The code-86 layer adds
    // no text, and a layer list with only "few" (3) has no ceiling, giving -1.
    const std::vector<SkyLayer> sky = {{3, 25, 0}, {5, 40, 0}, {6, 80, 0}, {86, 5, 0}};
    EXPECT_EQ(skyCeilingHundreds(sky), 40);
    EXPECT_EQ(skyLayersText(sky, false), L"few 2500' AGL, broken 4000' AGL, overcast 8000' AGL");
    EXPECT_EQ(skyLayersText(sky, true), L"few 2500', broken 4000', overcast 8000'");
    EXPECT_EQ(skyLayersText({{0, 0, 0}, {2, 120, 0}}, false), L"clear, clear 12000' AGL");
    EXPECT_EQ(skyCeilingHundreds({{3, 25, 0}}), -1);

    // Each group appears to read as intensity, descriptor and phenomenon, going by the expected
    // words: {1, 6, 2} gives light showers rain and {2, 7, 0} gives heavy thunderstorm. A group
    // whose codes give no words produces an empty string.
    EXPECT_EQ(weatherGroupsText({{1, 6, 2}, {0, 0, 10}}), L"light showers rain, mist");
    EXPECT_EQ(weatherGroupsText({{2, 7, 0}}), L"heavy thunderstorm");
    EXPECT_EQ(weatherGroupsText({{3, 0, 11}, {0, 0, 0}}), L"nearby fog, ");  // a wordless group keeps its place
    EXPECT_EQ(weatherGroupsText({{0, 0, 0}, {3, 0, 11}}), L"nearby fog");
    EXPECT_EQ(weatherGroupsText({{0, 9, 0}, {0, 0, 30}}), L"");

    // 20 °C is 68.0 °F, dewpoint 10 with temperature 20 gives a relative humidity of 53%, and 2992
    // hundredths of an inch is 29.92 inHg, or 1013.2 mb.
    EXPECT_EQ(temperatureLine(20), L"Temperature: 20\u00b0C (68.0\u00b0F)");
    EXPECT_EQ(dewpointLine(10, 20), L"Dewpoint: 10\u00b0C (50.0\u00b0F) [RH=53%]");
    EXPECT_EQ(altimeterLine(2992), L"Altimeter: 29.92 (1013.2 mb)");
    // The report's leading word is not repeated after the label, and the trailing '=' is dropped.
    // A report of that word alone leaves just the label.
    EXPECT_EQ(rawReportLine(L"Raw: METAR", "METAR KXYZ 121853Z 27015KT 10SM CLR 20/10 A2992="),
              L"Raw: METAR KXYZ 121853Z 27015KT 10SM CLR 20/10 A2992");
    EXPECT_EQ(rawReportLine(L"Raw: TAF", "TAF"), L"Raw: TAF");
    // Report kind 0 takes the SPECI label.
    MetarReport speci;
    speci.reportKind = 0;
    EXPECT_STREQ(metarRawLabel(speci), L"Raw: SPECI");
    // Month indexes run from 0 to 11; 12 gives an empty name.
    EXPECT_STREQ(monthName(0), L"January");
    EXPECT_STREQ(monthName(11), L"December");
    EXPECT_STREQ(monthName(12), L"");
}

// ---- Lookups and pages (reports held in the FIS-B lists and the satellite stores) ----

class WeatherPagesTest : public ::testing::Test {
protected:
    // Each test starts with empty satellite stores and a live ADSB object published through gAdsb.
    // It also gets a 400×240 drawing context whose calls are recorded, a non-null navigation
    // database pointer, and a clock set to 2001.
    void SetUp() override
    {
        // Stale satellite reports from another test would change which report a lookup returns.
        gMetarStore.clear();
        gTafStore.clear();
        adsb_ = std::make_unique<ADSB>();
        gAdsb = adsb_.get();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        // The pages draw with the shared GDI resources, so they are created for this context
        // before any page is drawn.
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        // The address of a local int only makes the database pointer non-null; the last TAF test
        // shows that a null pointer leaves the page blank.
        gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord_));
        savedTime_ = host::systemTime();
        host::SystemTime t;
        t.year = 2001;  // no trusted clock: time lines carry no age
        ASSERT_TRUE(host::setSystemTime(t));
        gUtcClock.syncFromSystem();
    }
    // Undoes every global change that SetUp or a test makes. The selection is cleared first so its
    // record is released, and the system time is restored and resynced last.
    void TearDown() override
    {
        clearMapSelection();
        gNavDatabase.store(nullptr);
        gMapView.detailsScroll = 0;
        gMapView.detailsShowTaf = 0;
        gDistanceUnit = 0;
        gMetarText = 0;
        gTafText = 0;
        deleteGdiResources();
        // gAdsb is cleared before the object it points to is destroyed.
        gAdsb = nullptr;
        adsb_.reset();
        gMetarStore.clear();
        gTafStore.clear();
        host::setSystemTime(savedTime_);
        gUtcClock.syncFromSystem();
    }
    // Draws one page and returns its visible strings in drawing order. drawTextInRect calls
    // flagged kCalcRect only measure, so they are skipped to count each text once; empty strings
    // are skipped too.
    std::vector<std::wstring> texts(bool taf)
    {
        recorder_->clear();
        if (taf)
            drawTafPage(*dc_, 0, 0, 399, 239);
        else
            drawObjectDetailsPage(*dc_, 0, 0, 399, 239);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextAt" || (c.name == "drawTextInRect" && !(c.args.back() & host::dt::kCalcRect))) &&
                !c.text.empty())
                out.push_back(c.text);
        return out;
    }
    static bool has(const std::vector<std::wstring>& t, const std::wstring& s)
    {
        return std::find(t.begin(), t.end(), s) != t.end();
    }
    // An airport selected on the map (the selection holds the reference).
    static void selectAirport(const char* ident, float lat, float lon)
    {
        // The record starts with one reference; selectMapRecord takes its own, and the release
        // leaves the selection as the only holder.
        auto* a = new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f, 100, 0, 0, 2);
        selectMapRecord(a);
        a->release();
    }

    // Only its address is used, as the fake database pointer.
    int fakeDatabaseWord_ = 0;
    host::SystemTime savedTime_;
    std::unique_ptr<ADSB> adsb_;
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

// An exact ident match in the FIS-B list wins over the satellite copy of the same station.
TEST_F(WeatherPagesTest, LookupTakesFisbFirstByIdentAndSatelliteFirstWhenNearest)
{
    MetarReport* fisb = newMetar("KXYZ");
    MetarReport* satellite = newMetar("KXYZ");
    ASSERT_TRUE(adsb_->insertMetar(fisb));
    gMetarStore.adoptSet({satellite}, 10);
    FoundMetar f = lookupAirportMetar("XYZ", 0.0f, 0.0f);
    EXPECT_EQ(f.report, fisb);
    EXPECT_FALSE(f.nearest);
    EXPECT_FALSE(f.satellite);
    // Two references while found: the ADSB list's and the FoundMetar's. releaseFound drops one and
    // nulls the pointer.
    EXPECT_EQ(fisb->refCount.value(), 2u);
    releaseFound(f);
    EXPECT_EQ(fisb->refCount.value(), 1u);
    EXPECT_EQ(f.report, nullptr);

    // A two-letter ident gives no station, so the search goes by position: 0.01° east of the
    // origin, where both reports lie.
    f = lookupAirportMetar("XY", 0.0f, 0.01f);  // no station: straight to the nearest searches
    EXPECT_EQ(f.report, satellite);
    EXPECT_TRUE(f.nearest);
    EXPECT_TRUE(f.satellite);
    releaseFound(f);

    // An unheld ident also falls back to the nearest report, and the satellite store is searched
    // before the FIS-B list.
    f = lookupAirportMetar("KABC", 0.0f, 0.01f);  // not held: nearest, satellite first
    EXPECT_EQ(f.report, satellite);
    EXPECT_TRUE(f.nearest);
    releaseFound(f);
    // The nearest-search references are all released again.
    EXPECT_EQ(satellite->refCount.value(), 1u);

    gMetarStore.clear();
    f = lookupAirportMetar("KABC", 0.0f, 0.01f);  // then the FIS-B list's nearest
    EXPECT_EQ(f.report, fisb);
    EXPECT_TRUE(f.nearest);
    EXPECT_FALSE(f.satellite);
    releaseFound(f);

    // Forty degrees of latitude away, neither report is in range, so nothing is found.
    f = lookupAirportMetar("KABC", 40.0f, 0.0f);  // beyond the alternate range: none
    EXPECT_EQ(f.report, nullptr);

    TafReport* taf = newTaf("KXYZ");
    gTafStore.adoptSet({taf}, 3);
    FoundTaf t = lookupAirportTaf("XYZ", 0.0f, 0.0f);
    EXPECT_EQ(t.report, taf);
    // The TAF exists only in the satellite store, so it is found there by ident.
    EXPECT_TRUE(t.satellite);
    releaseFound(t);
    EXPECT_EQ(taf->refCount.value(), 1u);
}

// The airport page ends with the translated METAR lines. A broken layer at 40 hundred feet yields
// both the ceiling and the cloud line, and with the 2001 clock the time line carries no age.
TEST_F(WeatherPagesTest, DetailsPageEndsWithTheMetarLinesTranslatedOrRaw)
{
    MetarReport* m = newMetar("KXYZ");
    m->wind.direction = 270;
    m->wind.speedKt = 15;
    m->visibilityKind = 1;
    m->visibilityWhole = 10;
    m->visibilityDenominator = 1;
    m->skyLayers = {{5, 40, 0}};
    m->weather = {{1, 0, 2}};
    ASSERT_TRUE(adsb_->insertMetar(m));
    selectAirport("XYZ", 0.0f, 0.0f);
    std::vector<std::wstring> t = texts(false);
    for (const wchar_t* line :
         {L"Weather Station: KXYZ", L"Observed: 18:53 UTC on the 12th", L"Temperature: 20\u00b0C (68.0\u00b0F)",
          L"Dewpoint: 10\u00b0C (50.0\u00b0F) [RH=53%]", L"Altimeter: 29.92 (1013.2 mb)", L"Winds: 270 / 15 kts",
          L"Visibility: 10 miles", L"Ceiling: 4000' AGL", L"Clouds: broken 4000' AGL", L"Weather: light rain"})
        EXPECT_TRUE(has(t, line)) << std::string(line, line + std::wcslen(line));
    // The page's lookup reference is released once the frame is drawn.
    EXPECT_EQ(m->refCount.value(), 1u);  // released at the end of the frame

    // Setting gMetarText to 1 replaces the translated lines with the raw one.
    gMetarText = 1;
    t = texts(false);
    EXPECT_TRUE(has(t, L"Raw: METAR KXYZ 121853Z 27015KT 10SM CLR 20/10 A2992"));
    EXPECT_FALSE(has(t, L"Temperature: 20\u00b0C (68.0\u00b0F)"));
}

// A TAF group with only its kind set and every other field at its default.
TafGroup tafGroup(std::uint8_t kind)
{
    TafGroup g;
    g.kind = kind;
    return g;
}

// Four periods: the initial forecast, an FM, a BECMG and a PROB.
TafReport* fourPeriodTaf()
{
    // The FM group sets its time as minutes after midnight (18 × 60 + 30 shows as 18:30) and its
    // wind-shear height in hundreds of feet (20 shows as 2000ft). The PROB group uses 9999 m of
    // visibility.
    TafReport* r = newTaf("KXYZ");
    TafGroup initial = tafGroup(kTafInitial);
    initial.wind = {270, 15, 25, 240, 300};
    initial.visibilityKind = kVisibilityMoreThanMiles;
    initial.visibilityWhole = 6;
    initial.visibilityDenominator = 1;
    initial.skyLayers = {{5, 15, 0}, {6, 30, 0}};
    TafGroup fm = tafGroup(kTafFrom);
    fm.fromTime = 18 * 60 + 30;
    fm.wind = {362, 3, 0, 361, 0};
    fm.visibilityKind = kVisibilityLessThanMiles;
    fm.visibilityNumerator = 1;
    fm.visibilityDenominator = 4;
    fm.skyLayers = {{6, 8, 0}};
    fm.weather = {{0, 0, 11}};
    fm.windShearHeight = 20;
    fm.windShear = {250, 40, 0, 361, 0};
    TafGroup becmg = tafGroup(kTafBecoming);
    becmg.fromDay = 15;
    becmg.toDay = 15;
    becmg.fromTime = 18 * 60;
    becmg.toTime = 20 * 60;
    becmg.wind = {310, 10, 0, 361, 0};
    TafGroup prob = tafGroup(kTafProb);
    prob.fromDay = 16;
    prob.toDay = 16;
    prob.fromTime = 2 * 60;
    prob.toTime = 6 * 60;
    prob.probability = 30;
    prob.visibilityKind = kVisibilityMetres;
    prob.visibilityNumerator = 9999;
    prob.weather = {{2, 7, 2}};
    r->groups = {initial, fm, becmg, prob};
    return r;
}

// The first nine strings are the title, the station, the issue line, the overall period and the
// five column headers. The expected strings after them pair each period's cells with its extra
// lines: the initial wind's range and gust on a "Winds:" line, and the FM's direction 362 as
// "vrb/3".
TEST_F(WeatherPagesTest, TafPageTableOfFourPeriods)
{
    TafReport* taf = fourPeriodTaf();
    ASSERT_TRUE(adsb_->insertTaf(taf));
    selectAirport("KXYZ", 0.0f, 0.0f);
    std::vector<std::wstring> t = texts(true);
    const std::vector<std::wstring> head(t.begin(), t.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::wstring>{L"TAF", L"Weather Station: KXYZ", L"Issued: 11:30 UTC on the 15th",
                                               L"Overall Period: 12:00 on the 15th to 12:00 on the 16th", L"Period",
                                               L"Wind (kts)", L"Vis (mi)", L"Ceil (AGL)", L"Clouds (AGL)"}));
    for (const wchar_t* s : {L"15 12:00", L"270\u00b0/15", L">6", L"1500'", L"broken 1500', overcast 3000'",
                             L"Winds: variable 240 to 300, gusts to 25 kts", L"18:30", L"vrb/3", L"<1/4", L"800'",
                             L"Wind shear at 2000ft: 250 / 40 kts", L"Weather: fog", L"15 18:00-", L"15 20:00",
                             L"(Gradual)", L"310\u00b0/10", L"16 02:00-", L"16 06:00", L"30% chc", L"6",
                             L"Weather: heavy thunderstorm rain"})
        EXPECT_TRUE(has(t, s)) << std::string(s, s + std::wcslen(s)) << " " << t.size();
    // The BECMG period keeps the FM period's visibility and sky (filled in), the PROB its own.
    EXPECT_EQ(std::count(t.begin(), t.end(), std::wstring(L"<1/4")), 2);
    // Drawing the page leaves no reference of its own on the report.
    EXPECT_EQ(taf->refCount.value(), 1u);

    // In metric the visibility header and values change (9999 m shows as 10.0 km) and the 25 kt
    // gust becomes 46 kmh, while the wind column stays in knots.
    gDistanceUnit = kWeatherUnitMetric;
    t = texts(true);
    EXPECT_TRUE(has(t, L"Vis (km)"));
    EXPECT_TRUE(has(t, L"10.0"));
    EXPECT_TRUE(has(t, L"Wind (kts)"));  // the header stays in knots
    EXPECT_TRUE(has(t, L"Winds: variable 240 to 300, gusts to 46 kmh"));
    gDistanceUnit = 0;

    // detailsScroll counts lines. Three lines scrolls away the station, issue and period lines but
    // keeps the title and column header; at four the header is gone too.
    gMapView.detailsScroll = 3;
    t = texts(true);
    EXPECT_EQ(t[0], L"TAF");
    EXPECT_EQ(t[1], L"Period");
    gMapView.detailsScroll = 4;
    t = texts(true);
    EXPECT_EQ(t[1], L"15 12:00");
    // Scrolled into the BECMG period: its later lines move up, the row's cells stay hidden.
    gMapView.detailsScroll = 10;
    t = texts(true);
    EXPECT_EQ(t[1], L"15 20:00");
    EXPECT_EQ(t[2], L"(Gradual)");
    EXPECT_EQ(std::count(t.begin(), t.end(), std::wstring(L"310\u00b0/10")), 1);  // the PROB row's, filled in
}

// The period column is the only text drawn with drawTextAt, so those calls give each period line
// with its y position. The line height H is the gap between the BECMG's first two lines.
TEST_F(WeatherPagesTest, TafPageRowsMoveByTheLinesTheyTake)
{
    TafReport* taf = newTaf("KXYZ");
    TafGroup becmg = tafGroup(kTafBecoming);
    becmg.fromDay = 15;
    becmg.toDay = 15;
    becmg.fromTime = 18 * 60;
    becmg.toTime = 20 * 60;
    TafGroup fm = tafGroup(kTafFrom);
    fm.fromTime = 21 * 60;
    fm.wind = {361, 10, 0, 361, 0};  // speed alone (an FM period takes nothing from earlier ones)
    taf->groups = {tafGroup(kTafInitial), becmg, fm};
    ASSERT_TRUE(adsb_->insertTaf(taf));
    selectAirport("KXYZ", 0.0f, 0.0f);
    recorder_->clear();
    drawTafPage(*dc_, 0, 0, 399, 239);
    std::vector<std::pair<std::wstring, long long>> at;  // period column texts and their rows
    for (const host::DrawCall& c : recorder_->calls())
        if (c.name == "drawTextAt") at.emplace_back(c.text, c.args[1]);
    // Five period lines: one for the initial forecast, three for the BECMG (from, to and
    // "(Gradual)") and one for the FM.
    ASSERT_EQ(at.size(), 5u);
    const long long H = at[2].second - at[1].second;
    ASSERT_GT(H, 0);
    EXPECT_EQ(at[1].first, L"15 18:00-");
    EXPECT_EQ(at[3].first, L"(Gradual)");
    EXPECT_EQ(at[3].second, at[1].second + 2 * H);
    EXPECT_EQ(at[4].first, L"21:00");  // an FM period without a day
    EXPECT_EQ(at[4].second, at[1].second + 3 * H);
    // The FM row's wind cell must hold the bare speed "10" at the same y as the FM's period line.
    bool speedAlone = false;
    for (const host::DrawCall& c : recorder_->calls())
        if (c.name == "drawTextInRect" && c.text == L"10" && c.args[1] == at[4].second) speedAlone = true;
    EXPECT_TRUE(speedAlone);
}

// With no TAF held the page shows only its title and "TAF not available.". gTafText switches the
// page to the raw line. A zero valid-to day changes the overall-period wording. A navaid selection
// leaves only the title, and a null database draws nothing.
TEST_F(WeatherPagesTest, TafPageFailuresRawSettingAndNavaid)
{
    selectAirport("KXYZ", 0.0f, 0.0f);
    EXPECT_EQ(texts(true), (std::vector<std::wstring>{L"TAF", L"TAF not available."}));

    TafReport* taf = fourPeriodTaf();
    ASSERT_TRUE(adsb_->insertTaf(taf));
    gTafText = 1;
    EXPECT_EQ(texts(true), (std::vector<std::wstring>{L"TAF", L"Weather Station: KXYZ", L"Issued: 11:30 UTC on the 15th",
                                                      L"Raw: TAF KXYZ 151130Z 1512/1612 27015KT P6SM FEW040"}));
    gTafText = 0;
    taf->validToDay = 0;
    EXPECT_TRUE(has(texts(true), L"Overall Period: 15th, 12:00 to 12:00"));

    const std::vector<std::uint8_t> body{3, 'X', 'Y', 'Z', 1, 0, 0, 0, 0, 0};
    // A navaid built from a small record body is selected in place of the airport.
    auto* navaid = new NavaidRecord(geoAngleFromLatitude(0.0), geoAngleFromLongitude(0.0), body.data(),
                                   static_cast<std::uint32_t>(body.size()), 2);
    selectMapRecord(navaid);
    navaid->release();
    EXPECT_EQ(texts(true), std::vector<std::wstring>{L"TAF"});

    gNavDatabase.store(nullptr);
    EXPECT_TRUE(texts(true).empty());
}

// ---- Station model ----

class StationModelTest : public WeatherPagesTest {
protected:
    // Builds a layer cache from a temporary airport at the origin; the record is released at once
    // and caches_ owns the cache until the test ends.
    AirportLayerCache* cache(const char* ident)
    {
        auto* a = new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr, 0.0f, 0.0f, 0.0f, 100, 0, 0, 2);
        AirportLayerCache* c = makeAirportLayerCache(*a);
        a->release();
        caches_.emplace_back(c);
        return c;
    }
    // Inserts a METAR with the given wind into the ADSB list and returns it for further edits; the
    // insert must succeed.
    MetarReport* hold(const char* station, unsigned direction, unsigned speed)
    {
        MetarReport* m = newMetar(station);
        m->wind.direction = static_cast<std::uint16_t>(direction);
        m->wind.speedKt = static_cast<std::uint16_t>(speed);
        EXPECT_TRUE(adsb_->insertMetar(m));
        return m;
    }
    static std::vector<host::Point> points(const AirportStationModel& m)
    {
        return {m.points, m.points + m.pointCount};
    }
    std::vector<std::unique_ptr<AirportLayerCache>> caches_;
};

// A 65 kt wind draws as a pennant (50), a full barb (10) and a half barb (5). That is a 2-point
// staff from (0,0) to (0,-33), a 3-point pennant at its tip, then 2-point barbs at -27 and -24,
// giving counts {2, 3, 2, 2}. The direction is kept in radians.
TEST_F(StationModelTest, BarbsPennantsAndTexts)
{
    hold("KBBB", 270, 65);
    AirportLayerCache* c = cache("BBB");  // looked up as KBBB
    buildAirportStationModel(*c);
    const AirportStationModel& m = c->stationModel;
    EXPECT_EQ(points(m), (std::vector<host::Point>{{0, 0}, {0, -33}, {0, -33}, {-8, -33}, {0, -30}, {0, -27}, {-8, -27},
                                                   {0, -24}, {-4, -24}}));
    EXPECT_EQ(m.polygonCount, 4);
    EXPECT_EQ(std::vector<int>(m.polygonCounts, m.polygonCounts + 4), (std::vector<int>{2, 3, 2, 2}));
    EXPECT_FLOAT_EQ(m.windDirection, 270.0f * 0.017453292f);
    EXPECT_STREQ(m.ceilingText, L"U");  // no layers
    EXPECT_EQ(m.ceilingLength, 1);
    EXPECT_EQ(m.visibilityLength, 0);
    EXPECT_EQ(c->symbolBrush, kCategoryBrushUnknown);

    // A 250 kt wind is drawn as 200 kt, so four 3-point pennants plus the staff give 14 points and
    // five polygons. A broken layer at 8 hundred feet with 3 miles of visibility gives ceiling "8"
    // and the IFR brush.
    MetarReport* fast = hold("KCCC", 90, 250);
    fast->skyLayers = {{5, 8, 0}};
    fast->visibilityKind = 1;
    fast->visibilityWhole = 3;
    fast->visibilityDenominator = 1;
    AirportLayerCache* f = cache("KCCC");
    buildAirportStationModel(*f);
    EXPECT_EQ(f->stationModel.pointCount, 2 + 4 * 3);  // drawn as 200 kt: four pennants
    EXPECT_EQ(f->stationModel.polygonCount, 5);
    EXPECT_STREQ(f->stationModel.ceilingText, L"8");
    EXPECT_STREQ(f->stationModel.visibilityText, L"3");
    EXPECT_EQ(f->symbolBrush, kCategoryBrushIfr);

    // A 4 kt wind, or direction 361, gives no barb points, though the ceiling text is still set.
    for (const auto& [direction, speed] : {std::pair{180u, 4u}, std::pair{361u, 20u}}) {
        hold("KDDD", direction, speed);
        AirportLayerCache* d = cache("KDDD");
        buildAirportStationModel(*d);
        EXPECT_EQ(d->stationModel.pointCount, 0) << direction << " " << speed;
        EXPECT_STREQ(d->stationModel.ceilingText, L"U");
    }

    // Without a report the model is left untouched: no ceiling text, and the brush stays -1.
    AirportLayerCache* none = cache("KEEE");  // no report: nothing changes
    buildAirportStationModel(*none);
    EXPECT_EQ(none->stationModel.ceilingLength, 0);
    EXPECT_EQ(none->symbolBrush, -1);
}

// A "few" layer sets no ceiling, so 10 miles of visibility is enough for VFR.
TEST_F(StationModelTest, MissingCeilingIsNotIfr)
{
    MetarReport* m = hold("KFFF", 0, 0);
    m->visibilityKind = 1;
    m->visibilityWhole = 10;
    m->visibilityDenominator = 1;
    m->skyLayers = {{3, 25, 0}};
    AirportLayerCache* c = cache("KFFF");
    buildAirportStationModel(*c);
    EXPECT_EQ(c->symbolBrush, kCategoryBrushVfr);
    EXPECT_STREQ(c->stationModel.ceilingText, L"U");
    EXPECT_STREQ(c->stationModel.visibilityText, L"10");
}

// With no map rotation, a 270° wind draws its 33-pixel staff west from the symbol at (200,120),
// the pennant at its end. The ceiling text sits left of the symbol: from 175 to 195 across and
// from 114 to 124 down.
TEST_F(StationModelTest, StaffPointsAlongTheWindOnTheMap)
{
    hold("KBBB", 270, 65);
    AirportLayerCache* c = cache("KBBB");
    buildAirportStationModel(*c);
    c->screenX = 200;
    c->screenY = 120;
    c->labelWidth = 20;
    c->labelHeight = 10;
    c->symbolFlags = kAirportShapeSmall;
    gMapView.airportSymbolInnerRadius = 4;
    recorder_->clear();
    drawAirportStationModel(*dc_, *c, 0.0f);
    std::vector<host::DrawCall> figures, textCalls;
    for (const host::DrawCall& call : recorder_->calls()) {
        if (call.name == "polyline" || call.name == "polygon") figures.push_back(call);
        if (call.name == "drawTextInRect") textCalls.push_back(call);
    }
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[0].name, "polyline");
    EXPECT_EQ(figures[0].args, (std::vector<long long>{200, 120, 167, 120}));  // the staff to the west
    EXPECT_EQ(figures[1].name, "polygon");
    EXPECT_EQ(figures[1].args, (std::vector<long long>{167, 120, 167, 127, 170, 120}));
    ASSERT_EQ(textCalls.size(), 1u);  // the ceiling "U"; no visibility
    EXPECT_EQ(textCalls[0].text, L"U");
    EXPECT_EQ(std::vector<long long>(textCalls[0].args.begin(), textCalls[0].args.begin() + 4),
              (std::vector<long long>{200 - 20 - 4 - 1, 125 - 10 - 1, 200 - 4 - 1, 125 - 1}));
    // Restores the global radius so later tests are unaffected.
    gMapView.airportSymbolInnerRadius = 0;
}

}  // namespace weather_text_test
