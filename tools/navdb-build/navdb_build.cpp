/*
 * Builds nav.db, and optionally userdb.xml text, from four CSV tables: airports, runways,
 * frequencies and navaids. readSourceTables reads each file, parses it with parseCsv and rejects a
 * table that lacks a required column. buildNavDb then groups runway and frequency rows by
 * airport_ref, makes one AirportRecord per usable airport row, serialises it and adds it to a
 * NavDbWriter with its index idents. Navaids and the optional invented hazards follow, and
 * writer.build runs last. Airports the options name for the user database go into the XML instead
 * of nav.db. extractRegion cuts the tables down to a circle while keeping each row's raw text, so
 * formatCsv can write them back unchanged.
 */
#include "navdb_build.h"

#include "base/geo/geodesy.h"
#include "navdb/airport_codes.h"
#include "navdb/airport_record.h"
#include "navdb/geo_angle.h"
#include "navdb/navaid_record.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "sensors/geomag_model.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace navdbbuild {

namespace {

// Both the airport's magnetic variation and any runway course computed from positions go through
// this factor, so both come out in the same degrees.
constexpr double kBuildRadToDeg = 57.295776;  // as the user airport loader converts
// makeEnd passes this as a one-character lighting string for both ends of a runway whose lighted
// column is nonzero.
constexpr std::uint8_t kLightingLit = 55;     // the code userdb.xml's "Y" gives

// Each byte is cast to unsigned char before toupper, so bytes above 0x7F from UTF-8 text are valid
// arguments; those bytes come back unchanged.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The result views the same characters as s, so it is valid only while the caller's text is alive.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A number that fills the field (spaces around it allowed); nothing for an empty field or text.
std::optional<double> number(std::string_view field)
{
    // The trimmed field is copied so that strtod gets a terminated string.
    const std::string text(trim(field));
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Text after the number, overflow and non-finite results all give nothing: "12ft" stops at
    // 'f', "1e999" sets ERANGE, and "nan" parses but fails isfinite.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Held to [lo, hi] and truncated toward zero.
long clampedWhole(double v, long lo, long hi)
{
    // The negated test also sends NaN to lo. For example, 70000.7 with hi 65535 gives 65535, and
    // -3.9 with lo -32768 gives -3.
    if (!(v > static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

// Degrees in [0, 360).
double normalisedCourse(double degrees)
{
    // fmod keeps the sign of its input, so -10 gives -10 and then becomes 350.
    double c = std::fmod(degrees, 360.0);
    if (c < 0) c += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0, which is folded to 0 to keep
    // the half-open range.
    if (c >= 360.0) c = 0;
    return c;
}

// The fields of one table row by column name.
class RowView {
public:
    // The view holds references, so the table and the row must outlive it. Each get looks the
    // column up by name again.
    RowView(const CsvTable& table, const CsvTable::Row& row) : table_(table), row_(row) {}
    std::string_view get(std::string_view column) const
    {
        // A missing column or a row shorter than the header gives an empty field, which num then
        // turns into nothing.
        const int i = table_.column(column);
        if (i < 0 || static_cast<std::size_t>(i) >= row_.fields.size()) return {};
        return row_.fields[static_cast<std::size_t>(i)];
    }
    std::optional<double> num(std::string_view column) const { return number(get(column)); }

private:
    const CsvTable& table_;
    const CsvTable::Row& row_;
};

// A record's body through its own serialiser.
std::vector<std::uint8_t> serialised(const NavRecord& record)
{
    // record.size() is taken as enough room for the serialiser. The buffer is then shrunk to the
    // bytes the writer actually advanced over.
    std::vector<std::uint8_t> body(record.size());
    ObjBufWriter writer(body.data());
    record.serialise(writer);
    body.resize(static_cast<std::size_t>(writer.position() - body.data()));
    return body;
}

const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// One frequency group of an airport: its type code, a name (kept only for the radio and unicom
// types) and its frequencies in MHz.
struct BuildFrequencyGroup {
    std::uint8_t type = 0;
    std::string name;
    std::vector<float> mhz;
};

// The frequency groups of one airport, in order of first appearance.
std::vector<BuildFrequencyGroup> frequencyGroupsOf(const CsvTable& table, const std::vector<std::size_t>& rows)
{
    std::vector<BuildFrequencyGroup> groups;
    for (std::size_t r : rows) {
        const RowView row(table, table.rows[r]);
        const int type = frequencyTypeCode(row.get("type"));
        const std::optional<double> mhz = row.num("frequency_mhz");
        // Rows with an unknown type, or with no positive frequency, add nothing.
        if (type < 0 || !mhz || !(*mhz > 0)) continue;
        // Because the name is part of the key, two UNICOM rows with different descriptions form
        // two groups. Two TWR rows, say 118.3 and 120.95, form one group with two frequencies.
        const bool named = type == kFreqRdo || type == kFreqUnicom;
        const std::string name = named ? toLatin1(trim(row.get("description"))) : std::string();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const BuildFrequencyGroup& g) {
            return g.type == type && g.name == name;
        });
        if (it == groups.end()) {
            // Groups beyond 255, and frequencies beyond 255 in one group, are dropped without
            // notice, because each count is stored in one byte.
            if (groups.size() == 255) continue;  // a count byte
            groups.push_back({static_cast<std::uint8_t>(type), name, {}});
            it = groups.end() - 1;
        }
        if (it->mhz.size() < 255) it->mhz.push_back(static_cast<float>(*mhz));
    }
    return groups;
}

// One runway end as read from the le_ or he_ columns of a runway row; every value may be absent.
struct BuildEndInput {
    std::string ident;
    std::optional<double> latitude, longitude, elevation, heading, displaced;
    bool positioned() const { return latitude && longitude; }
};

// The prefix is joined to each column name, so "le_" reads le_ident, le_latitude_deg and so on.
BuildEndInput endInput(const RowView& row, const char* prefix)
{
    const std::string p(prefix);
    BuildEndInput e;
    e.ident = toLatin1(trim(row.get(p + "ident")));
    e.latitude = row.num(p + "latitude_deg");
    e.longitude = row.num(p + "longitude_deg");
    e.elevation = row.num(p + "elevation_ft");
    e.heading = row.num(p + "heading_degT");
    e.displaced = row.num(p + "displaced_threshold_ft");
    return e;
}

// The end's course: the data's true heading, else the true course to the other positioned end,
// else the designator's number x 10 plus the variation, else 0.
float endCourse(const BuildEndInput& end, const BuildEndInput& other, double variation)
{
    // A heading given in the data is used as it stands, ahead of any derived course.
    if (end.heading) return static_cast<float>(*end.heading);
    if (end.positioned() && other.positioned()) {
        // Only reached when both ends have a position; other is the opposite end of the same
        // runway.
        const double angle = computeInitialCourse(static_cast<float>(*end.latitude), static_cast<float>(*end.longitude),
                                                  static_cast<float>(*other.latitude),
                                                  static_cast<float>(*other.longitude));
        // The angle is turned into degrees as pi/2 minus it, folded into [0, 2 pi). Adding 2 pi
        // keeps the fmod argument positive for angles up to 2.5 pi. An angle of 0 gives 90
        // degrees, and pi/2 gives 0.
        double bearing = std::fmod(2.5 * M_PI - angle, 2 * M_PI);
        if (bearing < 0) bearing += 2 * M_PI;
        return static_cast<float>(bearing * kBuildRadToDeg);
    }
    // Counts the leading digits of the designator: "09L" has 2 and "H1" has none.
    std::size_t digits = 0;
    while (digits < end.ident.size() && std::isdigit(static_cast<unsigned char>(end.ident[digits]))) ++digits;
    // One to three leading digits count as a runway number. "27R" with a variation of 14.5 gives
    // 270 + 14.5 = 284.5, and "36" with -5 gives 355. An ident with no leading digits, or with
    // four or more, falls through to 0.
    if (digits > 0 && digits <= 3) {
        const int n = std::atoi(end.ident.substr(0, digits).c_str());
        return static_cast<float>(normalisedCourse(n * 10.0 + variation));
    }
    return 0.0f;
}

// Each flag is set only for a value the data has; absent values are written as 0. lit applies to
// both ends of the runway.
std::unique_ptr<RunwayEnd> makeEnd(const BuildEndInput& end, const BuildEndInput& other, double variation, bool lit)
{
    std::uint16_t flags = 0;
    float lat = 0, lon = 0, elevation = 0;
    std::uint16_t displaced = 0;
    if (end.positioned()) {
        flags |= kEndHasPosition;
        lat = static_cast<float>(*end.latitude);
        lon = static_cast<float>(*end.longitude);
    }
    if (end.elevation) {
        flags |= kEndHasElevation;
        elevation = static_cast<float>(*end.elevation);
    }
    // A zero or negative displaced threshold leaves the flag clear. Larger values are clamped to
    // 65535 ft.
    if (end.displaced && *end.displaced > 0) {
        flags |= kEndHasDisplacedThreshold;
        displaced = static_cast<std::uint16_t>(clampedWhole(*end.displaced, 0, 65535));
    }
    const char lighting[2] = {static_cast<char>(kLightingLit), 0};
    return std::make_unique<RunwayEnd>(orNull(end.ident), flags, endCourse(end, other, variation), lat, lon, elevation,
                                       0.0f, 0.0f, displaced, 0.0f, lit ? lighting : nullptr, 0, 0);
}

// The designator joins the two idents with "/", for example "09/27". If both idents are empty it
// is just "/".
std::unique_ptr<Runway> makeRunway(const RowView& row, double variation)
{
    const BuildEndInput low = endInput(row, "le_");
    const BuildEndInput high = endInput(row, "he_");
    const std::string designator = low.ident + "/" + high.ident;
    const std::string surface = surfaceCode(row.get("surface"));
    const auto length = row.num("length_ft");
    const auto width = row.num("width_ft");
    const auto closed = row.num("closed");
    const auto lighted = row.num("lighted");
    // A missing or zero lighted value leaves both ends without lighting. A missing closed value is
    // treated as open, so 1 is passed unless closed is nonzero.
    const bool lit = lighted && *lighted != 0;
    return std::make_unique<Runway>(designator.c_str(), orNull(surface),
                                    static_cast<std::uint16_t>(length ? clampedWhole(*length, 0, 65535) : 0),
                                    static_cast<std::uint16_t>(width ? clampedWhole(*width, 0, 65535) : 0),
                                    (closed && *closed != 0) ? 0 : 1, makeEnd(low, high, variation, lit),
                                    makeEnd(high, low, variation, lit));
}

// Writes the navaid body as: ident string, type byte, variation float, flags byte, and the
// frequency float only when there is one.
std::vector<std::uint8_t> navaidBody(const RowView& row)
{
    const std::string ident = toLatin1(trim(row.get("ident")));
    const std::uint8_t type = navaidTypeCode(row.get("type"));
    const auto khz = row.num("frequency_khz");
    const bool hasFrequency = khz && *khz > 0;
    // The 10 bytes after the string are 1 type + 4 variation + 1 flags + 4 frequency, which is the
    // largest body. The buffer is shrunk afterwards when there is no frequency.
    std::vector<std::uint8_t> body(stringFieldSize(orNull(ident)) + 10);
    ObjBufWriter w(body.data());
    w.writeString(orNull(ident));
    w.writeU8(type);
    // The variation the station's radials are aligned to (east positive, as an airport's): the
    // one it is slaved to where the data gives it, else the local magnetic variation. A radial
    // from the navaid is turned into a true bearing with it.
    auto variation = row.num("slaved_variation_deg");
    if (!variation) variation = row.num("magnetic_variation_deg");
    // With neither column usable, the variation is written as 0.
    w.writeFloat(variation && std::isfinite(*variation) ? static_cast<float>(*variation) : 0.0f);
    w.writeU8(hasFrequency ? kNavaidHasFrequency : 0);
    if (hasFrequency) w.writeFloat(static_cast<float>(*khz / 1000.0));
    // The frequency is stored as kHz / 1000, so 115300 kHz becomes 115.3 and 350 kHz becomes 0.35.
    body.resize(static_cast<std::size_t>(w.position() - body.data()));
    return body;
}

// Row indices of a table grouped by its airport_ref.
std::unordered_map<std::string, std::vector<std::size_t>> rowsByAirport(const CsvTable& table)
{
    // Keys are trimmed airport_ref texts, and row indices keep their table order within each list.
    std::unordered_map<std::string, std::vector<std::size_t>> out;
    const int col = table.column("airport_ref");
    // Without the column the map is empty, so every airport gets no rows from this table.
    if (col < 0) return out;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const auto& f = table.rows[i].fields;
        if (static_cast<std::size_t>(col) < f.size()) out[std::string(trim(f[static_cast<std::size_t>(col)]))].push_back(i);
    }
    return out;
}

bool readFile(const std::string& path, std::string& out)
{
    // Opening at the end lets tellg report the size. Binary mode keeps "\r\n" intact for parseCsv
    // to detect.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(out.data(), size);
    // A short read counts as failure even though out has already been resized.
    return in.gcount() == size;
}

// The userdb.xml text of one airport as built for nav.db.
std::string userDbNumberText(double v)
{
    // %.9g gives at most nine significant digits, which is enough for a float value to read back
    // exactly.
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Keeps at most 63 characters and turns every byte outside printable ASCII into '?'. So a Latin-1
// 0xFC made by toLatin1 becomes "?", and a null name gives an empty string.
std::string userDbName(const char* name)
{
    std::string out;
    for (const char* p = name ? name : ""; *p && out.size() < 63; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

void appendUserDbAirport(std::string& xml, const AirportRecord& airport)
{
    xml += "  <airport ident=\"" + xmlEscaped(airport.displayIdent() ? airport.displayIdent() : "") + "\" name=\"" +
           xmlEscaped(userDbName(airport.name())) + "\" lat=\"" + userDbNumberText(airport.latitude()) + "\" lon=\"" +
           userDbNumberText(airport.longitude()) + "\" elevation=\"" + std::to_string(airport.elevation()) + "\">\n";
    // Only runways with both ends present and positioned are written, and only those count toward
    // the limit of 8.
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < airport.runwayCount() && written < 8; ++i) {
        const Runway* runway = airport.runway(i);
        if (!runway || !runway->firstEnd() || !runway->secondEnd() || !runway->firstEnd()->hasPosition() ||
            !runway->secondEnd()->hasPosition())
            continue;
        ++written;
        xml += "    <runway";
        if (runway->length() > 0) xml += " length=\"" + std::to_string(runway->length()) + "\"";
        if (runway->width() > 0) xml += " width=\"" + std::to_string(runway->width()) + "\"";
        const char* surface = runway->surface();
        // The surface is written only when it is 1 to 7 characters long and runwaySurfaceClass
        // gives it a nonzero class.
        if (surface && std::strlen(surface) <= 7 && runwaySurfaceClass(surface) != 0)
            xml += " surface=\"" + xmlEscaped(surface) + "\"";
        xml += ">\n";
        for (int e = 0; e < 2; ++e) {
            const RunwayEnd* end = runway->end(e);
            xml += "      <runwayend ident=\"" + xmlEscaped(end->ident() ? end->ident() : "") + "\" lat=\"" +
                   userDbNumberText(end->latitude()) + "\" lon=\"" + userDbNumberText(end->longitude()) + "\"";
            // Optional attributes appear only when set: elevation when flagged, dispthr above 0,
            // and lights when the end has any lighting.
            if (end->flags() & kEndHasElevation) xml += " elevation=\"" + userDbNumberText(end->elevation()) + "\"";
            if (end->displacedThresholdDistance() > 0)
                xml += " dispthr=\"" + std::to_string(end->displacedThresholdDistance()) + "\"";
            if (end->lightingCount() > 0) xml += " lights=\"Y\"";
            xml += "/>\n";
        }
        xml += "    </runway>\n";
    }
    xml += "  </airport>\n";
}

// Matching ignores case and surrounding spaces. Each wanted name is compared with the record's
// display ident and with the raw ident column, so "kbfi" matches "KBFI". Blank names in the list
// never match.
bool namedForUserDb(const BuildOptions& options, const AirportRecord& airport, std::string_view dataIdent)
{
    const std::string display = upper(airport.displayIdent() ? airport.displayIdent() : "");
    const std::string data = upper(trim(dataIdent));
    for (const std::string& name : options.userAirports) {
        const std::string wanted = upper(trim(name));
        if (!wanted.empty() && (wanted == display || wanted == data)) return true;
    }
    return false;
}

}  // namespace

// Replaces the five characters XML reserves, so the result can go inside a double-quoted
// attribute. All other bytes, including non-ASCII ones, pass unchanged.
std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Exact, case-sensitive match on the first column with that name; -1 when there is none.
int CsvTable::column(std::string_view name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<int>(i);
    return -1;
}

// The first line becomes the header. Every later non-empty line becomes a row that keeps its
// parsed fields and its raw text without the line end, which formatCsv needs to reproduce it.
bool parseCsv(std::string_view text, CsvTable& table, std::string* error)
{
    // The table is reset first, so a failed parse leaves it partly filled and never holding older
    // data.
    table = CsvTable{};
    std::size_t pos = 0;
    bool header = true;
    std::size_t line = 1;
    std::vector<std::string> fields;
    // Each turn of this loop reads one line. A quoted field may run over several lines.
    while (pos < text.size()) {
        const std::size_t start = pos;
        fields.clear();
        std::size_t end = text.size(), next = text.size();
        // One field per turn: quoted (a "" inside is one quote) or plain up to a comma or line end.
        for (;;) {
            std::string field;
            // After a quoted field, any plain text up to the comma is appended to it, so "ab"c
            // gives abc.
            if (pos < text.size() && text[pos] == '"') {
                ++pos;
                for (;;) {
                    const std::size_t q = text.find('"', pos);
                    if (q == std::string_view::npos) {
                        if (error) *error = "line " + std::to_string(line) + ": a quoted field does not end";
                        return false;
                    }
                    field.append(text.substr(pos, q - pos));
                    pos = q + 1;
                    // A doubled quote adds one quote character and the quoted part goes on.
                    if (pos < text.size() && text[pos] == '"') {
                        field += '"';
                        ++pos;
                        continue;
                    }
                    break;
                }
            }
            // Plain text (or what follows a closing quote) up to the field's end.
            std::size_t stop = text.find_first_of(",\n", pos);
            // The last line may end without a newline.
            if (stop == std::string_view::npos) stop = text.size();
            std::size_t plainEnd = stop;
            // A carriage return before the newline, or at the very end of the text, is not part of
            // the field. After a quoted field that ends just before "\r\n", this leaves the plain
            // part empty.
            if (stop < text.size() && text[stop] == '\n' && stop > pos && text[stop - 1] == '\r') --plainEnd;
            else if (stop == text.size() && stop > pos && text[stop - 1] == '\r') --plainEnd;
            field.append(text.substr(pos, plainEnd - pos));
            fields.push_back(std::move(field));
            // A comma starts the next field on the same line; anything else ends the line.
            if (stop < text.size() && text[stop] == ',') {
                pos = stop + 1;
                continue;
            }
            // end excludes the line end and its carriage return, while next points past the
            // newline.
            end = plainEnd;
            next = stop < text.size() ? stop + 1 : stop;
            break;
        }
        // Newlines are counted over the whole span just consumed, including those inside quoted
        // fields, so later error messages give the right line.
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                                    text.begin() + static_cast<std::ptrdiff_t>(next), '\n'));
        const std::string_view raw = text.substr(start, end - start);
        // The header's own line end decides the line end formatCsv writes for every line.
        if (header) {
            table.headerText = std::string(raw);
            table.lineEnd = (end < text.size() && text[end] == '\r') ? "\r\n" : "\n";
            table.columns = fields;
            header = false;
        } else if (!raw.empty()) {
            table.rows.push_back({fields, std::string(raw)});
        }
        pos = next;
    }
    // Empty text never reaches a header line.
    if (header) {
        if (error) *error = "no header line";
        return false;
    }
    return true;
}

std::string formatCsv(const CsvTable& table)
{
    // Every line, including the last, gets the header's line end. Rows keep their raw text, so
    // quoting and inner newlines come back as they were read.
    std::string out = table.headerText + table.lineEnd;
    for (const auto& row : table.rows) out += row.text + table.lineEnd;
    return out;
}

bool readSourceTables(const std::string& folder, SourceTables& tables, std::string* error)
{
    struct Need {
        const char* file;
        CsvTable* table;
        std::vector<const char*> columns;
    };
    // Each file must be readable, must parse, and must have every listed column. Extra columns are
    // allowed.
    const Need needs[] = {
        {kAirportsFile, &tables.airports,
         {"id", "ident", "name", "latitude_deg", "longitude_deg", "elevation_ft", "region_name", "municipality",
          "icao_code", "local_code", "last_updated"}},
        {kRunwaysFile, &tables.runways,
         {"airport_ref", "length_ft", "width_ft", "surface", "lighted", "closed", "le_ident", "le_latitude_deg",
          "le_longitude_deg", "le_elevation_ft", "le_heading_degT", "le_displaced_threshold_ft", "he_ident",
          "he_latitude_deg", "he_longitude_deg", "he_elevation_ft", "he_heading_degT", "he_displaced_threshold_ft"}},
        {kFrequenciesFile, &tables.frequencies, {"airport_ref", "type", "description", "frequency_mhz"}},
        {kNavaidsFile, &tables.navaids, {"ident", "type", "frequency_khz", "latitude_deg", "longitude_deg"}},
    };
    // Tables are filled in order and the first failure stops the loop, so earlier tables stay
    // filled.
    for (const Need& need : needs) {
        const std::string path = folder + "/" + need.file;
        std::string text, why;
        if (!readFile(path, text)) {
            if (error) *error = path + ": cannot be read";
            return false;
        }
        if (!parseCsv(text, *need.table, &why)) {
            if (error) *error = path + ": " + why;
            return false;
        }
        for (const char* c : need.columns) {
            if (need.table->column(c) < 0) {
                if (error) *error = path + ": no column " + c;
                return false;
            }
        }
    }
    return true;
}

bool LatLonBox::contains(double latitude, double longitude) const
{
    // Edges count as inside.
    if (latitude < south || latitude > north) return false;
    // Normal case: west is not greater than east.
    if (west <= east) return longitude >= west && longitude <= east;
    // A west edge greater than the east edge means the box crosses 180 degrees. West 170 with east
    // -170 accepts 175 and -175 but not 0.
    return longitude >= west || longitude <= east;
}

bool parseBox(std::string_view text, LatLonBox& box)
{
    double v[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth value takes the rest of the text, so a fifth comma leaves "4,5" there, which
        // number rejects.
        const std::size_t comma = i < 3 ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos) return false;
        const auto n = number(text.substr(start, comma - start));
        if (!n) return false;
        v[i] = *n;
        start = comma + 1;
    }
    // Order is south, north, west, east. West may exceed east to cross 180 degrees; south may not
    // exceed north.
    if (v[0] > v[1] || v[0] < -90 || v[1] > 90 || v[2] < -180 || v[2] > 180 || v[3] < -180 || v[3] > 180) return false;
    box = {v[0], v[1], v[2], v[3]};
    return true;
}

bool parseDate(std::string_view text, Date& date)
{
    text = trim(text);
    // Needs YYYY-MM-DD at the start, after trimming.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    // Text after the day, such as a time part, is allowed unless it starts with a digit.
    if (text.size() > 10 && std::isdigit(static_cast<unsigned char>(text[10]))) return false;
    const std::string s(text.substr(0, 10));
    // atoi stops at each '-', so the three calls read year, month and day.
    Date d{static_cast<unsigned>(std::atoi(s.c_str())), static_cast<unsigned>(std::atoi(s.c_str() + 5)),
           static_cast<unsigned>(std::atoi(s.c_str() + 8))};
    // Only ranges are checked: any day from 1 to 31 passes in any month.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
    date = d;
    return true;
}

namespace {

// The nearest Latin-1 text of a character outside Latin-1 that place names use: the letters of
// Latin Extended-A without their marks, dashes, quotes and the ellipsis; combining marks vanish.
// Anything else stays "?".
std::string nearestLatin1(std::uint32_t cp)
{
    // Holds one character for each code point from U+0100 to U+017F, indexed by cp - 0x100.
    static constexpr char kExtendedA[] =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static_assert(sizeof kExtendedA == 0x80 + 1);
    if (cp >= 0x100 && cp < 0x180) {
        // The two ligatures need two letters, so they are handled before the table.
        if (cp == 0x152) return "OE";
        if (cp == 0x153) return "oe";
        return std::string(1, kExtendedA[cp - 0x100]);
    }
    // Combining marks in U+0300 to U+036F give nothing, so a base letter followed by its mark
    // keeps only the letter.
    if (cp >= 0x300 && cp < 0x370) return {};
    if (cp >= 0x2010 && cp <= 0x2015) return "-";
    if (cp == 0x2212) return "-";
    if (cp >= 0x2018 && cp <= 0x201B) return "'";
    if (cp >= 0x201C && cp <= 0x201F) return "\"";
    if (cp == 0x2026) return "...";
    return "?";
}

}  // namespace

std::string toLatin1(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII bytes pass unchanged.
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length. A stray continuation byte, or any byte that is
        // not a lead byte, gets length 0.
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t cp = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        // A sequence cut short by the end of the text, or with a bad continuation byte, gives '?'.
        // Only the lead byte is consumed, so the next byte is examined again.
        bool ok = len != 0 && i + len <= utf8.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        // Code points U+0080 to U+00FF become one Latin-1 byte: C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9. The same code points in a longer encoding go to nearestLatin1, which gives "?".
        if (cp >= 0x80 && cp <= 0xFF && len == 2) {
            out += static_cast<char>(cp);
        } else {
            out += nearestLatin1(cp);
        }
        i += len;
    }
    return out;
}

std::string surfaceCode(std::string_view surface)
{
    std::string s;
    for (char c : upper(surface))
        if (!std::isspace(static_cast<unsigned char>(c))) s += c;
    // A final "-E", "-G", "-F" or "-P" is dropped, so "Asphalt - G" becomes "ASPHALT".
    if (s.size() > 2 && s[s.size() - 2] == '-') {
        const char c = s.back();
        if (c == 'E' || c == 'G' || c == 'F' || c == 'P') s.resize(s.size() - 2);
    }
    // Slashes become dashes, so "grass/dirt" gives "GRASS-DIRT".
    std::replace(s.begin(), s.end(), '/', '-');
    if (s == "GRVL") return "GVL";
    if (s == "GRASS") return "GRS";
    return s;
}

int frequencyTypeCode(std::string_view type)
{
    static const std::map<std::string, int, std::less<>> codes = {
        {"FSS", 0},  {"CNTR", 1},  {"CTR", 1},  {"ARTC", 1},    {"APP", 2},        {"APPR", 2},  {"APRCH", 2},
        {"DEP", 3},  {"A/D", 4},   {"APP/DEP", 4}, {"CTAF", 5}, {"CTAF/UNICOM", 5}, {"TWR", 6},   {"GND", 7},
        {"RDO", 8},  {"RCO", 8},   {"UNIC", 9}, {"UNICOM", 9},  {"CLD", 10},       {"CLRD", 10}, {"ATIS", 11},
        {"ASOS", 12}, {"MULT", 14}, {"ACC", 15}, {"ARR", 16},   {"GCO", 20},       {"INFO", 21},
    };
    const std::string t = upper(trim(type));
    // Every type that starts with AWOS maps to one code.
    if (t.rfind("AWOS", 0) == 0) return kFreqAwos;  // AWOS, AWOS-3, AWOS-3P ...
    const auto it = codes.find(t);
    // -1 marks an unknown type, and frequencyGroupsOf skips such rows.
    return it == codes.end() ? -1 : it->second;
}

std::uint8_t navaidTypeCode(std::string_view type)
{
    const std::string t = upper(trim(type));
    if (t == "VOR") return 1;
    if (t == "VORTAC") return 2;
    if (t == "TACAN") return 3;
    if (t == "VOR-DME") return 4;
    if (t == "NDB") return 5;
    if (t == "NDB-DME") return 7;
    if (t == "DME") return 9;
    return 0;
}

std::string stateCodeOfRegion(std::string_view regionName)
{
    const std::string name = upper(trim(regionName));
    // An empty region name, or one stateNumberOfName does not give a positive number for, yields
    // an empty code, which orNull later passes as null.
    const int n = name.empty() ? 0 : stateNumberOfName(name.c_str());
    if (n <= 0) return {};
    // The number is zero-padded to two digits, so 5 becomes "05".
    char text[12];  // any int
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

bool indexableIdent(std::string_view ident) { return !ident.empty() && ident.size() <= 5; }

std::vector<std::string> airportIndexIdents(const AirportRecord& airport)
{
    std::vector<std::string> out;
    const char* display = airport.displayIdent();
    // The display ident comes first when it is 1 to 5 characters long.
    if (display && indexableIdent(display)) out.emplace_back(display);
    const char* first = airport.firstIdent();
    const char* second = airport.secondIdent();
    // A second ident of "N" is not indexed.
    if (second && std::string_view(second) == "N") second = nullptr;
    // The pointer comparison picks whichever ident is not the display one. The other ident is
    // added only if its text differs, so at most two idents are returned.
    const char* other = display == first ? second : first;
    if (other && indexableIdent(other) && (!display || std::string_view(other) != display)) out.emplace_back(other);
    return out;
}

bool buildNavDb(const SourceTables& tables, const BuildOptions& options, std::string& out, BuildCounts* countsOut,
                std::string* error, std::string* userDb)
{
    // Outputs are written only at the end, after writer.build succeeds. A failure leaves userDb
    // and countsOut untouched.
    BuildCounts counts;
    std::string userXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zuvuserdb>\n";
    NavDbWriter writer;
    writer.header.version = 3;
    writer.header.flags = 0;
    writer.header.title = "OurAirports";
    writer.header.endYear = writer.header.endMonth = writer.header.endDay = 0;
    writer.header.cycle = options.cycle;

    // The fallback when neither the options nor any parseable last_updated value gives a date.
    Date effective{2000, 1, 1};  // a file without dates
    if (options.effectiveDate) {
        effective = *options.effectiveDate;
    } else {
        bool any = false;
        const int col = tables.airports.column("last_updated");
        for (const auto& row : tables.airports.rows) {
            Date d;
            if (col < 0 || static_cast<std::size_t>(col) >= row.fields.size() ||
                !parseDate(row.fields[static_cast<std::size_t>(col)], d))
                continue;
            // The tuples compare year, then month, then day, so the latest date among the rows
            // wins.
            if (!any || std::tie(d.year, d.month, d.day) > std::tie(effective.year, effective.month, effective.day))
                effective = d;
            any = true;
        }
    }
    writer.header.effectiveYear = effective.year;
    writer.header.effectiveMonth = effective.month;
    writer.header.effectiveDay = effective.day;

    // Both maps are built once. find returns the list for a trimmed airport id, or the empty none
    // list for an airport without rows.
    const auto runwaysOf = rowsByAirport(tables.runways);
    const auto frequenciesOf = rowsByAirport(tables.frequencies);
    const std::vector<std::size_t> none;
    const auto find = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& m,
                          const std::string& id) -> const std::vector<std::size_t>& {
        const auto it = m.find(id);
        return it == m.end() ? none : it->second;
    };

    for (const auto& r : tables.airports.rows) {
        const RowView row(tables.airports, r);
        const auto lat = row.num("latitude_deg");
        const auto lon = row.num("longitude_deg");
        // Rows with an unusable position, or outside the optional box, are skipped. The same
        // skipped count also takes navaids.
        if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180 ||
            (options.box && !options.box->contains(*lat, *lon))) {
            ++counts.skipped;
            continue;
        }
        const auto elevationFt = row.num("elevation_ft");
        const double elevation = elevationFt ? *elevationFt : 0.0;
        // The declination is taken at the model's own epoch year and converted to degrees. It
        // becomes the airport's variation and the offset for runway courses built from designator
        // numbers.
        const double variation =
            gGeomagModel.computeDeclination(gGeomagModel.epochYear, *lat, *lon, elevation) * kBuildRadToDeg;
        const std::string name = toLatin1(trim(row.get("name")));
        const std::string icao = toLatin1(trim(row.get("icao_code")));
        // The second ident is local_code, or the ident column when local_code is empty.
        std::string second = toLatin1(trim(row.get("local_code")));
        if (second.empty()) second = toLatin1(trim(row.get("ident")));
        const std::string state = stateCodeOfRegion(row.get("region_name"));
        const std::string city = toLatin1(trim(row.get("municipality")));

        // The record is released on every path below before the loop goes on or the function
        // returns.
        AirportRecord* airport = new AirportRecord(
            nullptr, orNull(name), orNull(icao), orNull(second), orNull(state), static_cast<float>(*lat),
            static_cast<float>(*lon), static_cast<float>(variation),
            static_cast<std::int16_t>(clampedWhole(elevation, -32768, 32767)), 0, 0, 3);
        if (!city.empty()) airport->setCity(city.c_str());

        const std::string id(trim(row.get("id")));
        // Frequency groups are added before runways, in order of their first row.
        for (const BuildFrequencyGroup& g : frequencyGroupsOf(tables.frequencies, find(frequenciesOf, id))) {
            airport->addFrequency(std::make_unique<AirportFrequency>(g.type, orNull(g.name), g.mhz.data(),
                                                                     static_cast<std::uint8_t>(g.mhz.size())));
            ++counts.frequencyGroups;
        }
        for (std::size_t i : find(runwaysOf, id)) {
            // No more than 255 runways per airport, because the count is stored in one byte.
            if (airport->runwayCount() == 255) break;  // a count byte
            airport->addRunway(makeRunway(RowView(tables.runways, tables.runways.rows[i]), variation));
            ++counts.runways;
        }
        // loaded is read before release so it can decide both the user database choice and the
        // error below.
        const bool loaded = airport->loaded();
        if (userDb && loaded && namedForUserDb(options, *airport, row.get("ident"))) {
            appendUserDbAirport(userXml, *airport);
            ++counts.userAirports;
            // An airport sent to the XML is not in nav.db, so its runways and frequency groups are
            // taken back out of the counts, and it gets no index idents.
            counts.runways -= airport->runwayCount();  // counted for nav.db above: not there
            counts.frequencyGroups -= airport->frequencyCount();
            airport->release();
            continue;
        }
        // The body and idents are taken while the record still exists, since both read from it.
        std::vector<std::uint8_t> body = serialised(*airport);
        const std::vector<std::string> idents = airportIndexIdents(*airport);
        // Releasing before the loaded check means the error return does not skip the release.
        airport->release();
        if (!loaded) {
            if (error) *error = "airport " + second + ": the record could not be made";
            return false;
        }
        // The id the writer returns ties the index idents to this record.
        const std::size_t recordId =
            writer.addPointDegrees(static_cast<std::uint32_t>(NavRecordKind::Airport), *lat, *lon, std::move(body));
        for (const std::string& ident : idents) writer.addIdent(recordId, ident);
        ++counts.airports;
    }

    for (const auto& r : tables.navaids.rows) {
        const RowView row(tables.navaids, r);
        const auto lat = row.num("latitude_deg");
        const auto lon = row.num("longitude_deg");
        if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180 ||
            (options.box && !options.box->contains(*lat, *lon))) {
            ++counts.skipped;
            continue;
        }
        const std::size_t id =
            writer.addPointDegrees(static_cast<std::uint32_t>(NavRecordKind::Navaid), *lat, *lon, navaidBody(row));
        const std::string ident = toLatin1(trim(row.get("ident")));
        // The navaid record is added even when its ident is empty or longer than 5 characters;
        // such an ident is just not indexed.
        if (indexableIdent(ident)) writer.addIdent(id, ident);
        ++counts.navaids;
    }

    // Invented hazards go in after all real airports and navaids.
    if (options.inventedHazards) addInventedHazards(writer, counts);

    if (userDb) {
        userXml += "</zuvuserdb>\n";
        // The size limit is checked before build, so an oversized XML fails the whole build.
        if (userXml.size() > kUserDbXmlMaxBytes) {
            if (error) *error = "userdb.xml would be " + std::to_string(userXml.size()) + " bytes (at most " +
                                std::to_string(kUserDbXmlMaxBytes) + ")";
            return false;
        }
    }
    // out is filled by the writer; the other outputs follow only on success.
    if (!writer.build(out, error)) return false;
    if (userDb) *userDb = std::move(userXml);
    if (countsOut) *countsOut = counts;
    return true;
}

SourceTables extractRegion(const SourceTables& tables, double latitude, double longitude, double radiusNm)
{
    SourceTables out;
    // All four tables keep their header text, line end and columns even when no rows survive.
    for (auto [from, to] : {std::pair{&tables.airports, &out.airports}, std::pair{&tables.runways, &out.runways},
                            std::pair{&tables.frequencies, &out.frequencies}, std::pair{&tables.navaids, &out.navaids}}) {
        to->headerText = from->headerText;
        to->lineEnd = from->lineEnd;
        to->columns = from->columns;
    }
    // Airports and navaids both have latitude_deg and longitude_deg columns. A row without a
    // numeric position is never within, and the edge distance counts as inside.
    const auto within = [&](const CsvTable& table, const CsvTable::Row& r) {
        const RowView row(table, r);
        const auto lat = row.num("latitude_deg");
        const auto lon = row.num("longitude_deg");
        return lat && lon &&
               computeGreatCircle(static_cast<float>(latitude), static_cast<float>(longitude), static_cast<float>(*lat),
                                  static_cast<float>(*lon), nullptr) <= radiusNm;
    };
    // Used as a set of the trimmed ids of kept airports.
    std::unordered_map<std::string, bool> kept;
    for (const auto& r : tables.airports.rows) {
        if (!within(tables.airports, r)) continue;
        out.airports.rows.push_back(r);
        kept[std::string(trim(RowView(tables.airports, r).get("id")))] = true;
    }
    // Runway and frequency rows follow their airport through airport_ref, whatever their own
    // position. Navaids are chosen by distance only.
    for (auto [from, to] : {std::pair{&tables.runways, &out.runways}, std::pair{&tables.frequencies, &out.frequencies}}) {
        for (const auto& r : from->rows)
            if (kept.count(std::string(trim(RowView(*from, r).get("airport_ref"))))) to->rows.push_back(r);
    }
    for (const auto& r : tables.navaids.rows)
        if (within(tables.navaids, r)) out.navaids.rows.push_back(r);
    return out;
}

}  // namespace navdbbuild
