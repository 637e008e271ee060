/*
 * Builds the bytes of five invented map databases in memory: four NavDbWriter files made from
 * generated shapes, and one StatesDbWriter file whose two outlines share a single border.
 * ellipse() and bentLine() return point lists in degrees. addFeature() boxes a list of parts and
 * adds it with its body, and finish() builds the file into the caller's string.
 * buildSampleMapDatabases() runs the builders in a fixed order and stops at the first that returns
 * false, so later strings are left untouched and error holds that builder's reason.
 */
#include "navdb/writer/sample_map_dbs.h"

#include "navdb/writer/map_feature_bodies.h"
#include "navdb/writer/nav_db_writer.h"
#include "navdb/writer/states_db_writer.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// An ellipse of n points (not closed), radii in degrees.
FeaturePartDegrees ellipse(double lat, double lon, double latRadius, double lonRadius, int n, double wobble)
{
    FeaturePartDegrees part;
    for (int i = 0; i < n; ++i) {
        // The angles step evenly over a full turn, so a point n would repeat point 0; with n = 4
        // the angles are 0, 90, 180 and 270 degrees.
        const double a = 2 * kPi * i / n;
        // The radius is scaled by 1 + wobble·sin(3a), giving three lobes per turn; a wobble of
        // 0.12 keeps the radius between 0.88 and 1.12 times the given one, and 0 gives a plain
        // ellipse.
        const double k = 1.0 + wobble * std::sin(3 * a);
        part.emplace_back(lat + latRadius * k * std::cos(a), lon + lonRadius * k * std::sin(a));
    }
    return part;
}

// A line from one point to another in n steps, bent sideways by a sine of `bend` degrees.
FeaturePartDegrees bentLine(double lat0, double lon0, double lat1, double lon1, int n, double bend)
{
    FeaturePartDegrees part;
    // i runs to n inclusive, so n steps give n + 1 points and both end points are included.
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        // The offset is zero at both ends and at the middle (f = 0, 0.5, 1) and reaches ±bend at f
        // = 0.25 and 0.75; it moves the longitude by side and the latitude by 0.3·side, and bend 0
        // gives a straight line.
        const double side = bend * std::sin(f * 2 * kPi);
        part.emplace_back(lat0 + (lat1 - lat0) * f + side * 0.3, lon0 + (lon1 - lon0) * f + side);
    }
    return part;
}

void addFeature(NavDbWriter& w, std::uint32_t kind, std::vector<std::uint8_t> body,
                const std::vector<FeaturePartDegrees>& parts)
{
    // One box is made for the whole list of parts, not one per part.
    const FeatureBoxDegrees b = featureBox(parts);
    w.addBoxDegrees(kind, b.south, b.north, b.west, b.east, std::move(body));
}

// Every map file here has version 2; only the magic and the title differ.
NavDbWriter mapWriter(const char* magic, const char* title)
{
    NavDbWriter w;
    w.header.magic = magic;
    w.header.version = 2;
    w.header.title = title;
    return w;
}

bool finish(NavDbWriter& w, std::string& out, std::string* error) { return w.build(out, error); }

bool buildWater(std::string& out, std::string* error)
{
    NavDbWriter w = mapWriter("ZUVWATERDB", "SAMPLE WATER (INVENTED)");
    // Both rings are parts of one feature: the outer, wobbled lake ring and a small round ring
    // (wobble 0) inside it, centred 0.015 degree south of the lake's centre.
    const std::vector<FeaturePartDegrees> lake = {ellipse(47.53, -122.20, 0.045, 0.035, 28, 0.12),
                                                  ellipse(47.515, -122.205, 0.008, 0.010, 10, 0.0)};
    addFeature(w, 10, classedFeatureBody(1, 47.55, -122.20, "SAMPLE LAKE", lake), lake);
    // The stream starts at 47.485 N 122.20 W, the lake's southernmost point (47.53 − 0.045, where
    // sin(3a) is 0), and ends to the south-east.
    const std::vector<FeaturePartDegrees> stream = {bentLine(47.485, -122.20, 47.33, -122.05, 14, 0.02)};
    addFeature(w, 11, classedFeatureBody(1, 47.40, -122.12, "CEDAR CREEK", stream), stream);
    return finish(w, out, error);
}

bool buildRoads(std::string& out, std::string* error)
{
    NavDbWriter w = mapWriter("ZUVROADDB", "SAMPLE ROADS (INVENTED)");
    const std::vector<FeaturePartDegrees> north = {bentLine(47.15, -122.36, 47.85, -122.33, 20, 0.015)};
    addFeature(w, 12, classedFeatureBody(1, 47.60, -122.345, "HIGHWAY 5", north), north);
    // The two parts join end to end: the second starts where the first ends, at 47.37 N 121.95 W,
    // and is straight (bend 0).
    const std::vector<FeaturePartDegrees> east = {bentLine(47.39, -122.65, 47.37, -121.95, 18, 0.01),
                                                  bentLine(47.37, -121.95, 47.30, -121.70, 6, 0.0)};
    addFeature(w, 12, classedFeatureBody(2, 47.385, -122.50, "ROUTE 18", east), east);
    return finish(w, out, error);
}

bool buildRailroad(std::string& out, std::string* error)
{
    NavDbWriter w = mapWriter("ZUVRAILDB", "SAMPLE RAILROAD (INVENTED)");
    const std::vector<FeaturePartDegrees> line = {bentLine(47.20, -122.45, 47.75, -122.27, 24, 0.02)};
    addFeature(w, 13, railroadFeatureBody(47.45, -122.40, "MAIN LINE", line), line);
    return finish(w, out, error);
}

bool buildPlaces(std::string& out, std::string* error)
{
    NavDbWriter w = mapWriter("ZUVPOPPLACEDB", "SAMPLE PLACES (INVENTED)");
    struct Place {
        const char* name;
        double lat, lon;
        std::int32_t population;
    };
    static const Place kPlaces[] = {
        {"HARBOUR CITY", 47.61, -122.33, 240000}, {"RIVERTON", 47.48, -122.25, 52000},
        {"MILLBROOK", 47.38, -122.23, 31000},     {"LAKEVIEW", 47.57, -122.17, 18500},
        {"PINE HILL", 47.31, -122.30, 12400},     {"FAIRHAVEN", 47.44, -122.40, 10100},
        {"CEDAR FALLS", 47.36, -122.05, 9800},    {"WESTPORT", 47.52, -122.48, 7200},
        {"OAKDALE", 47.26, -122.40, 4100},        {"STONEBRIDGE", 47.66, -122.12, 2600},
        {"GREENACRE", 47.42, -122.60, 1500},      {"ASHFORD", 47.70, -122.45, 900},
        {"ELK PRAIRIE", 47.22, -122.15, 450},     {"BIRCH BAY", 47.80, -122.25, 15200},
    };
    // Each place becomes a kind-5 point record at its own coordinates.
    for (const Place& p : kPlaces) w.addPointDegrees(5, p.lat, p.lon, placeFeatureBody(1, p.name, p.population));
    return finish(w, out, error);
}

}  // namespace

bool buildSyntheticStatesDb(std::string& out, std::string* error)
{
    StatesDbWriter w;
    w.header.title = "SAMPLE STATES (INVENTED)";
    // The shared border, north to south, winding: 160 points stored once.
    std::vector<std::uint32_t> border;
    for (int i = 0; i < 160; ++i) {
        // f runs from 0 to 1 over the 160 points (i / 159), so the border goes from 49.0 N down to
        // 45.5 N while its longitude swings up to 0.15 degree either side of 121.1 W.
        const double f = i / 159.0;
        border.push_back(w.addSharedPointDegrees(49.0 - 3.5 * f, -121.1 + 0.15 * std::sin(f * 9 * kPi)));
    }
    // Only the ends are kept, because a run names its first and last shared point and covers every
    // index between them.
    const std::uint32_t first = border.front(), last = border.back();
    // Index 0 is the south-west corner and index 1 the north-west corner; the east pair is stored
    // in the same south-then-north order.
    const std::uint32_t westCorners[2] = {w.addSharedPointDegrees(45.5, -125.0), w.addSharedPointDegrees(49.0, -125.0)};
    const std::uint32_t eastCorners[2] = {w.addSharedPointDegrees(45.5, -117.0), w.addSharedPointDegrees(49.0, -117.0)};
    using Run = StatesDbWriter::Run;
    // West: down the border, then the south-west and north-west corners.
    w.addOutline(0, {{{Run{first, last}, Run{westCorners[0], westCorners[1]}}}});
    // East: up the border (walked backwards), then the north-east and south-east corners.
    w.addOutline(0, {{{Run{last, first}, Run{eastCorners[1], eastCorners[0]}}}});
    // Both outlines use the same 160 border points, so the shared table holds 164 points in all.
    return w.build(out, error);
}

bool buildSampleMapDatabases(SampleMapDatabases& out, std::string* error)
{
    return buildWater(out.water, error) && buildRoads(out.roads, error) && buildRailroad(out.railroad, error) &&
           buildPlaces(out.places, error) && buildSyntheticStatesDb(out.states, error);
}
