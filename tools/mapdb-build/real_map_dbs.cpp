/*
 * Turns decoded GSHHG segments and GeoNames places into the water and populated-place databases
 * through NavDbWriter. For water, ringsOfLevel rebuilds closed lake and island outlines, and
 * insideRing attaches each island to the lake that holds its first point. Lakes, sea-shore lines
 * and rivers are then added as boxed records whose bodies come from classedFeatureBody. For
 * places, each city inside the box becomes a point record, with its name turned into a capitals
 * label by placeLabel. Both builders finish by serialising the writer into out.
 */
#include "real_map_dbs.h"

#include "navdb/writer/map_feature_bodies.h"
#include "navdb/writer/nav_db_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using WaterRing = FeaturePartDegrees;

// Pieces of one polygon meet where one bin's side cuts them: at the same place to within a few
// of the offsets' steps.
constexpr double kJoinDegrees = 1e-4;

// Both coordinates must lie within 1e-4 degree. With 60-minute bins one offset step is 1/65535
// degree, so this allows about six steps.
bool sameJoinPlace(const std::pair<double, double>& a, const std::pair<double, double>& b)
{
    return std::abs(a.first - b.first) <= kJoinDegrees && std::abs(a.second - b.second) <= kJoinDegrees;
}

// The closed rings of one level: whole segments as they are, pieces joined end to end.
std::vector<WaterRing> ringsOfLevel(const std::vector<GshhgSegment>& segments, int level, std::size_t& open)
{
    std::vector<WaterRing> rings;
    std::vector<const GshhgSegment*> pieces;
    for (const GshhgSegment& s : segments) {
        if (s.level != level || s.points.empty()) continue;
        if (!s.whole) {
            pieces.push_back(&s);
            continue;
        }
        WaterRing ring = s.points;
        // A whole segment may repeat its first point at the end; that copy is dropped, and fewer
        // than three remaining points make no ring.
        if (ring.size() > 1 && sameJoinPlace(ring.back(), ring.front())) ring.pop_back();
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    std::vector<bool> used(pieces.size(), false);
    // Each unused piece starts a chain that greedily takes any unused piece meeting its end:
    // forward when that piece starts there, reversed when it ends there. This goes on until the
    // chain's end returns to its start or nothing more fits.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        WaterRing ring = pieces[i]->points;
        bool closed = false;
        for (;;) {
            // Four points are needed before closing counts, so a triangle still carries its
            // repeated first point. A lone piece whose ends already meet closes at once.
            if (ring.size() >= 4 && sameJoinPlace(ring.back(), ring.front())) {
                closed = true;
                break;
            }
            bool grown = false;
            for (std::size_t j = 0; j < pieces.size() && !grown; ++j) {
                if (used[j]) continue;
                const WaterRing& p = pieces[j]->points;
                if (sameJoinPlace(p.front(), ring.back())) {
                    // The added piece's first point in the direction taken is the shared join, so
                    // it is skipped.
                    ring.insert(ring.end(), p.begin() + 1, p.end());
                } else if (sameJoinPlace(p.back(), ring.back())) {
                    ring.insert(ring.end(), p.rbegin() + 1, p.rend());
                } else {
                    continue;
                }
                used[j] = grown = true;
            }
            if (!grown) break;
        }
        if (!closed) {
            // open is only incremented, so callers pass a fresh counter. The pieces of an open
            // chain stay marked used and are dropped.
            ++open;
            continue;
        }
        // The last point repeats the first to within kJoinDegrees.
        ring.pop_back();
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
}

// Even-odd rule.
bool insideRing(const WaterRing& ring, const std::pair<double, double>& p)
{
    // Casts a ray from p toward larger longitude and flips on each edge that crosses it; the
    // half-open latitude test counts a vertex on the ray once. Needs at least one point; the
    // callers pass rings of three or more.
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto& a = ring[i];
        const auto& b = ring[j];
        if ((a.first > p.first) != (b.first > p.first) &&
            p.second < (b.second - a.second) * (p.first - a.first) / (b.first - a.first) + a.second)
            in = !in;
    }
    return in;
}

NavDbWriter realMapWriter(const char* magic, const char* title)
{
    NavDbWriter w;
    w.header.magic = magic;
    w.header.version = 2;
    w.header.title = title;
    return w;
}

void addWaterLine(NavDbWriter& w, std::uint8_t classByte, WaterRing line)
{
    // Lines of fewer than two points are dropped; the record's box spans the line, and the body's
    // centre is the middle of the box.
    if (line.size() < 2) return;
    const std::vector<FeaturePartDegrees> parts = {std::move(line)};
    const FeatureBoxDegrees b = featureBox(parts);
    w.addBoxDegrees(11, b.south, b.north, b.west, b.east,
                    classedFeatureBody(classByte, (b.south + b.north) / 2, (b.west + b.east) / 2, "", parts));
}

}  // namespace

bool buildGshhgWaterDb(const std::vector<GshhgSegment>& shorelines, const std::vector<GshhgSegment>& rivers,
                       std::string& out, std::string& error, GshhgWaterCounts* counts)
{
    GshhgWaterCounts n;
    NavDbWriter w = realMapWriter("ZUVWATERDB", "GSHHG LAKES, SHORES, WDBII RIVERS");
    // Level 2 gives lakes and level 3 gives islands in lakes; the islands' open count is not
    // reported.
    const std::vector<WaterRing> lakes = ringsOfLevel(shorelines, 2, n.openLakes);
    std::size_t openIslands = 0;
    const std::vector<WaterRing> islands = ringsOfLevel(shorelines, 3, openIslands);
    std::vector<std::vector<FeaturePartDegrees>> lakeParts;
    for (const WaterRing& lake : lakes) lakeParts.push_back({lake});
    for (const WaterRing& island : islands) {
        for (std::vector<FeaturePartDegrees>& parts : lakeParts) {
            // Only the island's first point is tested, against each lake's outer ring. The first
            // lake containing it takes the island, and an island in no lake is left out.
            if (insideRing(parts.front(), island.front())) {
                parts.push_back(island);
                ++n.islands;
                break;
            }
        }
    }
    for (const std::vector<FeaturePartDegrees>& parts : lakeParts) {
        const FeatureBoxDegrees b = featureBox(parts);
        w.addBoxDegrees(10, b.south, b.north, b.west, b.east,
                        classedFeatureBody(1, (b.south + b.north) / 2, (b.west + b.east) / 2, "", parts));
        ++n.lakes;
    }
    for (const GshhgSegment& s : shorelines) {
        if (s.level != 1) continue;
        WaterRing line = s.points;
        // A whole shore segment is closed by repeating its first point; cut pieces stay open
        // lines.
        if (s.whole && !line.empty() && !sameJoinPlace(line.back(), line.front())) line.push_back(line.front());
        addWaterLine(w, 0, std::move(line));
        ++n.shoreLines;
    }
    for (const GshhgSegment& s : rivers) {
        // A river level outside 1..254 is written as class 0 so that it fits the class byte: level
        // 3 stays 3, and 300 becomes 0.
        addWaterLine(w, static_cast<std::uint8_t>(s.level > 0 && s.level < 255 ? s.level : 0), s.points);
        ++n.rivers;
    }
    // The counts are stored before build, so they are set even when building fails.
    if (counts != nullptr) *counts = n;
    return w.build(out, &error);
}

// ASCII letters are upper-cased and control characters become spaces. Each multibyte sequence
// yields one character: a table entry for U+00C0 to U+00FF, otherwise a space.
std::string placeLabel(const std::string& utf8)
{
    // U+00C0 to U+00FF, folded.
    static const char kFold[] = "AAAAAAACEEEEIIIIDNOOOOO OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO OUUUUYTY";
    // Holds one entry per code point from U+00C0 to U+00FF, plus the string's terminator.
    static_assert(sizeof(kFold) == 65);
    std::string label;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            label += static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : (b < 0x20 || b == 0x7f ? ' ' : b));
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte or an invalid lead
        // counts as one byte. A sequence cut short by the end of the string shrinks to what is
        // left.
        std::size_t len = (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 1;
        if (i + len > utf8.size()) len = utf8.size() - i;
        if (len == 2 && (static_cast<unsigned char>(utf8[i + 1]) & 0xc0) == 0x80) {
            // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is table index 0x29.
            const unsigned cp = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
            label += cp >= 0xc0 && cp <= 0xff ? kFold[cp - 0xc0] : ' ';
        } else {
            label += ' ';
        }
        i += len;
    }
    // Each character adds exactly one byte, so this caps the label at 255 characters.
    if (label.size() > 255) label.resize(255);
    return label;
}

bool buildGeoNamesPlacesDb(const std::vector<GeoNamesCity>& cities, const GshhgBox& box, std::string& out,
                           std::string& error, std::size_t* written)
{
    NavDbWriter w = realMapWriter("ZUVPOPPLACEDB", "GEONAMES PLACES (CC BY 4.0)");
    std::size_t count = 0;
    for (const GeoNamesCity& c : cities) {
        // Points on the box's edges count as inside.
        if (c.latitude < box.south || c.latitude > box.north || c.longitude < box.west || c.longitude > box.east) continue;
        // Populations above the int32 range are clamped: 3,000,000,000 becomes 2,147,483,647.
        const std::int32_t population = static_cast<std::int32_t>(std::min<std::uint32_t>(c.population, 0x7fffffff));
        w.addPointDegrees(5, c.latitude, c.longitude, placeFeatureBody(1, placeLabel(c.name), population));
        ++count;
    }
    if (written != nullptr) *written = count;
    return w.build(out, &error);
}
