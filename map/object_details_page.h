#pragma once
// The object details page (ObjectDetails): everything known about the selected object (an
// airport with its frequencies, runways and information, a navaid, a fix, an airspace, a
// satellite-weather TFR or a FIS-B NOTAM), its TAF key, and the ordinal suffix of the weather
// pages. Drawn on the UI thread; the page keeps only gMapView's detailsScroll and detailsShowTaf.

#include <cstdint>
#include <string>
#include <vector>

namespace host { class DrawContext; }
class NavRecord;
class RunwayEnd;

void drawObjectDetailsPage(host::DrawContext& dc, int left, int top, int right, int bottom);
// The TAF key: records the page, shows the TAF page with no soft keys and an exit back.
int showTafPage(int = 0);
// "Lat: N47-30.00 Lon: W122-18.00": degrees and minutes to hundredths.
std::wstring positionLine(float lat, float lon);
// "st", "nd", "rd" or "th" for a day of the month.
const wchar_t* ordinalSuffix(int n);

// A frequency's values "%.3f" with up to two trailing zeros cut, separated by ", " ("N/A" for
// none): 118.300 -> 118.3, 118.000 -> 118.0, 122.950 -> 122.95.
std::wstring formatDetailsFrequencies(const float* mhz, int count);
// The usable length: the length less the larger displaced threshold of the ends that have one;
// never below 0.
unsigned usableRunwayLength(unsigned length, const RunwayEnd* first, const RunwayEnd* second);

// An airspace's values as the details page lists them.
struct AirspaceDetailValues {
    int subtype = 0;           // 1 special use, 0 class airspace
    char typeLetter = 0;       // special use
    char airspaceClass = 0;    // class airspace
    int ceilingReference = 0;  // 1 ft AMSL, 2 ft AGL, 3 unlimited, 4 flight level
    int ceilingAltitude = 0;
    int floorReference = 0;
    int floorAltitude = 0;
};
// The four lines of an airspace's details.
std::vector<std::wstring> airspaceDetailLines(const AirspaceDetailValues& values);
// Reads an airspace record's values; false (the page then shows the title alone) for a record of
// another kind.
bool readAirspaceDetailValues(const NavRecord& record, AirspaceDetailValues& values);
