#pragma once
// navdb-build: a nav.db from the public airport data (see navdb_build_main.cpp for use).
//
// Reads us-airports.csv, runways.csv, airport-frequencies.csv and navaids.csv of one folder and
// writes a version-3 container of airports (kind 0) and navaids (kind 1) through the container
// writer and the records' own serialisers, with an identifier index of both kinds (each airport's
// display identifier and its other identifier when it differs, each navaid's identifier).
// The same input gives the same bytes.
//
// The extract mode cuts the rows of the four files around a point (for the sample unit).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class NavDbWriter;

namespace navdbbuild {

// One CSV table: the column names, and each row's fields and its text as the file holds it (a
// quoted field may span lines), without the line end.
struct CsvTable {
    struct Row {
        std::vector<std::string> fields;
        std::string text;
    };
    std::string headerText;
    std::string lineEnd = "\n";  // the header's line end ("\r\n" or "\n")
    std::vector<std::string> columns;
    std::vector<Row> rows;

    // The index of a column, or -1.
    int column(std::string_view name) const;
};

// Parses comma-separated text with double-quoted fields ("" inside quotes is one quote). False
// with a reason when a quoted field does not end or the text has no header.
bool parseCsv(std::string_view text, CsvTable& table, std::string* error = nullptr);
// The header and rows as text again, each ended by the header's line end.
std::string formatCsv(const CsvTable& table);

// The four tables of the data folder.
struct SourceTables {
    CsvTable airports, runways, frequencies, navaids;
};
inline constexpr const char* kAirportsFile = "us-airports.csv";
inline constexpr const char* kRunwaysFile = "runways.csv";
inline constexpr const char* kFrequenciesFile = "airport-frequencies.csv";
inline constexpr const char* kNavaidsFile = "navaids.csv";

// Reads and parses the four files of a folder; false with a reason (a file missing, a column the
// builder needs missing, text that does not parse).
bool readSourceTables(const std::string& folder, SourceTables& tables, std::string* error = nullptr);

// A latitude and longitude box in degrees (west may be greater than east across the date line).
struct LatLonBox {
    double south = -90, north = 90, west = -180, east = 180;
    bool contains(double latitude, double longitude) const;
};
// "S,N,W,E" in degrees; false when the text is not of that form or south is above north.
bool parseBox(std::string_view text, LatLonBox& box);

struct Date {
    unsigned year = 0, month = 0, day = 0;
};
// "YYYY-MM-DD" (anything after the day is ignored); false when not of that form.
bool parseDate(std::string_view text, Date& date);

struct BuildOptions {
    std::optional<LatLonBox> box;      // only airports and navaids inside
    std::optional<Date> effectiveDate;  // default: the newest last_updated of the airports
    unsigned cycle = 0;
    bool inventedHazards = false;  // add the invented obstacles and airspaces (invented_hazards.cpp)
    // Airports (display identifier or the data's ident, any case) that go to userdb.xml instead of
    // nav.db; written only when buildNavDb is handed a place for the file.
    std::vector<std::string> userAirports;
};

// What went into the database.
struct BuildCounts {
    std::uint32_t airports = 0;
    std::uint32_t runways = 0;
    std::uint32_t frequencyGroups = 0;
    std::uint32_t navaids = 0;
    std::uint32_t skipped = 0;  // rows without a position (or a box outside): not written
    std::uint32_t obstacles = 0;  // invented
    std::uint32_t airspaces = 0;  // invented
    std::uint32_t userAirports = 0;  // written to userdb.xml instead
};

// The largest userdb.xml the unit's maintenance pages install.
inline constexpr std::size_t kUserDbXmlMaxBytes = 102400;

// The whole nav.db file; false with a reason when the container cannot be written. With userDb,
// the airports options.userAirports names are written there as a userdb.xml and left out of
// nav.db: `ident` their display identifier, `name` (at most 63 ASCII characters, others "?"),
// `lat`, `lon`, `elevation` (no `magvar`: the loader computes it with the same model); at most 8
// runways whose two ends have positions, with `length`, `width` and `surface` when it is a known
// surface code of at most 7 characters; each `runwayend` with `ident`, `lat`, `lon`,
// `elevation` when given, `dispthr` when above 0, `lights` "Y" when lighted. A file over
// kUserDbXmlMaxBytes fails the build.
bool buildNavDb(const SourceTables& tables, const BuildOptions& options, std::string& out,
                BuildCounts* counts = nullptr, std::string* error = nullptr, std::string* userDb = nullptr);
// Text escaped for an XML attribute value.
std::string xmlEscaped(std::string_view text);

// Invented obstacles and airspaces for the sample unit (none of them exists): obstacles along the
// climb-out of the simulated scripted flight, the first of them tall enough to threaten it, and two
// airspaces across that path: a class C ring (4 to 8 nm, 1500 to 4000 ft MSL) and a restricted
// area (surface to 3000 ft MSL).
struct InventedObstacle {
    const char* what;
    double latitude, longitude;
    int height, topElevation;  // feet above the ground, feet MSL
};
inline constexpr double kInventedClassCLatitude = 47.56;
inline constexpr double kInventedClassCLongitude = -122.18;
inline constexpr double kInventedRestrictedOutline[4][2] = {
    {47.515, -122.390}, {47.535, -122.390}, {47.535, -122.300}, {47.515, -122.300}};
std::span<const InventedObstacle> inventedObstacles();
// Adds them to a container (kind 2 and kind 3 records).
void addInventedHazards(::NavDbWriter& writer, BuildCounts& counts);

// The rows of the four tables within radiusNm (great circle) of a point: airports and navaids by
// their position, runways and frequencies of the airports kept.
SourceTables extractRegion(const SourceTables& tables, double latitude, double longitude, double radiusNm);

// The choices, as the builder makes them (exposed for tests).
// The identifier index holds identifiers of 1 to 5 characters.
bool indexableIdent(std::string_view ident);
// UTF-8 text as Latin-1: code points up to 0xFF as one byte; outside Latin-1 the nearest Latin-1
// text (letters of Latin Extended-A without their marks, dashes as "-", curly quotes straight, the
// ellipsis as "...", combining marks dropped); any other character (and every byte of a malformed
// sequence) '?'.
std::string toLatin1(std::string_view utf8);
// A surface text as a surface code: capitals, no spaces, no condition suffix (-E, -G, -F, -P),
// "/" made "-", GRVL made GVL and GRASS made GRS.
std::string surfaceCode(std::string_view surface);
// The frequency type code of a data type (compared in capitals), or -1 for types left out.
int frequencyTypeCode(std::string_view type);
// The navaid type code of a data type (VOR 1 ... DME 9), 0 for others.
std::uint8_t navaidTypeCode(std::string_view type);
// The two-digit state number of a region name ("Washington" "53"), empty when it names no state.
std::string stateCodeOfRegion(std::string_view regionName);

}  // namespace navdbbuild
