// The invented obstacles and airspaces navdb-build adds with --invented-hazards, so that the
// sample unit shows the obstacle layer, the obstacle alarm and the airspace layer. None of them
// exists: the obstacles stand along the climb-out of the simulated devices' scripted flight (from
// 47.45 N 122.31 W on a true track of 340 degrees), the tallest right on it, and the two airspaces
// cross that path.

#include "navdb_build.h"

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/writer/nav_db_writer.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace navdbbuild {

namespace {

// Little-endian body bytes as the record decoders read them.
class InventedBody {
public:
    InventedBody& u8(unsigned v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    InventedBody& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    InventedBody& i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        return u16(u & 0xFFFF).u16(u >> 16);
    }
    InventedBody& f32(float f)
    {
        std::int32_t bits;
        std::memcpy(&bits, &f, 4);
        return i32(bits);
    }
    InventedBody& text(const char* s)
    {
        const std::size_t n = s ? std::strlen(s) : 0;
        u8(static_cast<unsigned>(n));
        bytes.insert(bytes.end(), s, s + n);
        return *this;
    }
    InventedBody& position(double latitude, double longitude)
    {
        return i32(geoAngleFromLatitude(latitude)).i32(geoAngleFromLongitude(longitude));
    }
    std::vector<std::uint8_t> bytes;
};

const InventedObstacle kInventedObstacles[] = {
    {"tall mast on the climb-out", 47.4880, -122.3259, 1249, 1549},
    {"tower right of the climb-out", 47.4700, -122.3080, 349, 749},
    {"tower left of the climb-out", 47.4820, -122.3330, 499, 849},
    {"tower near the departure end", 47.4600, -122.3300, 199, 529},
    {"tower ahead of the turn", 47.5060, -122.3300, 649, 1049},
    {"tower west of the turn", 47.4950, -122.3560, 899, 1299},
};

// Latitude and longitude half-extents (degrees) of a circle of radius nm.
void circleBox(double latitude, double radiusNm, double& dLat, double& dLon)
{
    dLat = radiusNm / 60.0;
    dLon = radiusNm / (60.0 * std::cos(latitude * 3.14159265358979323846 / 180.0));
}

// The class C ring: 4 to 8 nm around its centre, 1500 ft to 4000 ft MSL.
std::vector<std::uint8_t> classCRingBody()
{
    InventedBody b;
    b.u8(0);                          // class airspace
    b.text("INVENTED C").u8('B').text(nullptr);
    b.u8(0);                          // no floats
    b.i32(4000).u8(1).i32(1500).u8(1);  // ceiling, floor: feet MSL
    b.u16(1).u8(3).position(kInventedClassCLatitude, kInventedClassCLongitude).f32(4.0f).f32(8.0f);
    b.u8(0).u8('C').u8(0).f32(0.0f);
    return b.bytes;
}

// The restricted area: a four-sided outline across the climb-out, surface to 3000 ft MSL.
std::vector<std::uint8_t> restrictedAreaBody()
{
    InventedBody b;
    b.u8(1);  // special-use airspace
    b.text("R-9901 INVENTED").u8('B').text(nullptr);
    b.u8(0);
    b.i32(3000).u8(1).i32(0).u8(1);
    b.u16(static_cast<unsigned>(std::size(kInventedRestrictedOutline)));
    for (const auto& p : kInventedRestrictedOutline) b.u8(0).position(p[0], p[1]);
    b.text("INV").u8('R').text(nullptr);
    return b.bytes;
}

}  // namespace

std::span<const InventedObstacle> inventedObstacles() { return kInventedObstacles; }

void addInventedHazards(NavDbWriter& writer, BuildCounts& counts)
{
    constexpr auto obstacle = static_cast<std::uint32_t>(NavRecordKind::Obstacle);
    constexpr auto airspace = static_cast<std::uint32_t>(NavRecordKind::Airspace);
    for (const InventedObstacle& o : kInventedObstacles) {
        InventedBody body;
        body.u16(static_cast<unsigned>(o.height)).u16(static_cast<unsigned>(o.topElevation));
        writer.addPointDegrees(obstacle, o.latitude, o.longitude, std::move(body.bytes));
        ++counts.obstacles;
    }
    double dLat = 0, dLon = 0;
    circleBox(kInventedClassCLatitude, 8.0, dLat, dLon);
    writer.addBoxDegrees(airspace, kInventedClassCLatitude - dLat, kInventedClassCLatitude + dLat,
                         kInventedClassCLongitude - dLon, kInventedClassCLongitude + dLon, classCRingBody());
    double south = 90, north = -90, west = 180, east = -180;
    for (const auto& p : kInventedRestrictedOutline) {
        south = std::fmin(south, p[0]);
        north = std::fmax(north, p[0]);
        west = std::fmin(west, p[1]);
        east = std::fmax(east, p[1]);
    }
    writer.addBoxDegrees(airspace, south, north, west, east, restrictedAreaBody());
    counts.airspaces += 2;
}

}  // namespace navdbbuild
