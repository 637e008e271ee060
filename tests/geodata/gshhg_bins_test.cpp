// GSHHG's binned shorelines and rivers (gmt-gshhg's netCDF files): tiny files of the package's
// layout written here with libnetcdf read back into segments at the right places, inconsistent
// arrays refused with a reason, and water.db joins a lake cut at a bin side again, with its island.

#include "navdb/feature_record.h"
#include "navdb/nav_database.h"
#include "support/unit_root_fixture.h"
#include "tools/mapdb-build/gshhg_bins.h"
#include "tools/mapdb-build/real_map_dbs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#ifdef RZ_HAVE_NETCDF
#include <netcdf.h>
#endif

namespace gshhg_bins_test {

// Bins of 90 degrees: 4 x 2, row 0 north. The sample's bin (north-west, 0..90 N, 180..90 W) is
// row 0, column 2.
constexpr int kBinMinutes = 5400;

// Turns degrees into a bin into a 16-bit offset: the 90-degree width maps to 0..65535, rounded.
// For example, 45 becomes 32768 and 90 becomes 65535.
std::uint16_t off(double degreesIntoBin) { return static_cast<std::uint16_t>(degreesIntoBin / 90.0 * 65535.0 + 0.5); }

// One bin (row 0, column 2: SW corner 0 N, 180 W) holding the given segments; points in degrees.
struct Seg {
    int level;
    bool whole;
    std::vector<std::pair<double, double>> points;
};
// Builds the arrays for a grid of 4 × 2 bins in which only bins 2 and 3 (row 0, west edges 180 W
// and 90 W) hold segments. firstSegment indexes the segment arrays and firstPoint indexes the
// point arrays, each the count of entries before it.
GshhgBinnedArrays arraysOf(const std::vector<std::vector<Seg>>& binsRow0Columns2And3)
{
    GshhgBinnedArrays a;
    a.binMinutes = kBinMinutes;
    a.binsLongitude = 4;
    a.binsLatitude = 2;
    a.firstSegment.assign(8, 0);
    a.segmentCount.assign(8, 0);
    for (std::size_t k = 0; k < binsRow0Columns2And3.size(); ++k) {
        const std::size_t bin = 2 + k;
        const double west = k == 0 ? -180.0 : -90.0;
        a.firstSegment[bin] = static_cast<std::int32_t>(a.firstPoint.size());
        a.segmentCount[bin] = static_cast<std::int32_t>(binsRow0Columns2And3[k].size());
        for (const Seg& s : binsRow0Columns2And3[k]) {
            a.firstPoint.push_back(static_cast<std::int32_t>(a.dx.size()));
            a.pointCount.push_back(static_cast<std::int32_t>(s.points.size()));
            a.level.push_back(s.level);
            a.whole.push_back(s.whole ? 1 : 0);
            for (const auto& [lat, lon] : s.points) {
                a.dy.push_back(off(lat));
                // Longitude is stored from the bin's west edge and latitude from 0 N, which is the
                // south side of every row-0 bin.
                a.dx.push_back(off(lon - west));
            }
        }
    }
    return a;
}

// A square lake across the side at 90 W, cut in two, and an island whole in the west bin.
const std::vector<std::vector<Seg>> kLakeAcrossBins = {
    {{2, false, {{40, -90}, {40, -95}, {50, -95}, {50, -90}}},
     {3, true, {{44, -93}, {44, -92}, {46, -92}, {44, -93}}},
     {1, true, {{10, -170}, {10, -160}, {20, -160}, {10, -170}}}},
    {{2, false, {{50, -90}, {50, -85}, {40, -85}, {40, -90}}}},
};

TEST(GshhgBins, DecodesTheBinsOfTheBox)
{
    // The west bin holds the two lake pieces' west half, the island and the whole level-1 shore;
    // the east bin holds the lake's other half.
    const GshhgBinnedArrays a = arraysOf(kLakeAcrossBins);
    std::vector<GshhgSegment> out;
    std::string why;
    ASSERT_TRUE(decodeGshhgBins(a, {30, 60, -100, -91}, out, why)) << why;
    ASSERT_EQ(out.size(), 3u);  // the west bin only: the box ends before 90 W
    EXPECT_EQ(out[0].level, 2);
    EXPECT_FALSE(out[0].whole);
    EXPECT_NEAR(out[0].points[1].first, 40.0, 1e-3);
    EXPECT_NEAR(out[0].points[1].second, -95.0, 1e-3);
    EXPECT_TRUE(out[1].whole);
    // An empty box returns the segments of both filled bins, so out holds 4.
    ASSERT_TRUE(decodeGshhgBins(a, {}, out, why)) << why;
    EXPECT_EQ(out.size(), 4u);
}

TEST(GshhgBins, RefusesInconsistentArrays)
{
    const GshhgBinnedArrays good = arraysOf(kLakeAcrossBins);
    struct Case {
        const char* what;
        void (*damage)(GshhgBinnedArrays&);
    };
    // The damaged array is kept consistent with the rest on every other count: segmentCount[3] = 2
    // claims segments 3 and 4 where only 4 segments exist, and pointCount.back() = 5 runs past the
    // 4 points left.
    const Case cases[] = {
        {"bins that do not divide the globe", [](GshhgBinnedArrays& a) { a.binMinutes = 5000; }},
        {"no bins at all", [](GshhgBinnedArrays& a) { a.binsLongitude = 0; }},
        {"a bin array too short", [](GshhgBinnedArrays& a) { a.segmentCount.pop_back(); }},
        {"a segment array too short", [](GshhgBinnedArrays& a) { a.level.pop_back(); }},
        {"longitudes without latitudes", [](GshhgBinnedArrays& a) { a.dy.pop_back(); }},
        {"a bin's segments past the end", [](GshhgBinnedArrays& a) { a.segmentCount[3] = 2; }},
        {"a negative first segment", [](GshhgBinnedArrays& a) { a.firstSegment[2] = -1; }},
        {"a segment's points past the end", [](GshhgBinnedArrays& a) { a.pointCount.back() = 5; }},
        {"a segment without points", [](GshhgBinnedArrays& a) { a.pointCount[0] = 0; }},
        {"a huge first point", [](GshhgBinnedArrays& a) { a.firstPoint[0] = 0x7fffffff; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GshhgBinnedArrays a = good;
        c.damage(a);
        std::vector<GshhgSegment> out;
        std::string why;
        EXPECT_FALSE(decodeGshhgBins(a, {}, out, why));
        EXPECT_FALSE(why.empty());
        // A refused set of arrays must leave out empty, not partly filled.
        EXPECT_TRUE(out.empty());
    }
}

class GshhgWaterDbTest : public UnitRootFixture {};

TEST_F(GshhgWaterDbTest, JoinsALakeCutAtABinSideWithItsIsland)
{
    std::vector<GshhgSegment> shore;
    std::string why;
    ASSERT_TRUE(decodeGshhgBins(arraysOf(kLakeAcrossBins), {}, shore, why)) << why;
    // A lake whose second piece is missing stays out.
    std::vector<GshhgSegment> cut = shore;
    // Removing index 3, the east bin's half of the lake, leaves the lake unclosed, so it is
    // counted as open and not built.
    cut.erase(cut.begin() + 3);
    // A three-point line given to the builder as a river, far from the lake.
    const std::vector<GshhgSegment> river = {{4, false, {{47.0, -122.0}, {47.1, -122.1}, {47.2, -122.1}}}};
    std::string bytes;
    GshhgWaterCounts n;
    ASSERT_TRUE(buildGshhgWaterDb(cut, river, bytes, why, &n)) << why;
    EXPECT_EQ(n.lakes, 0u);
    EXPECT_EQ(n.openLakes, 1u);
    ASSERT_TRUE(buildGshhgWaterDb(shore, river, bytes, why, &n)) << why;
    EXPECT_EQ(n.lakes, 1u);
    // The whole level-3 segment becomes the lake's island, and the whole level-1 segment counts as
    // a shore line.
    EXPECT_EQ(n.islands, 1u);
    EXPECT_EQ(n.shoreLines, 1u);
    EXPECT_EQ(n.rivers, 1u);
    EXPECT_EQ(n.openLakes, 0u);

    put("water.db", bytes);
    host::File h = host::File::open(L"\\FlashFX Disk\\water.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    NavDatabase db;
    // The water database is opened with magic 5, which must match what buildGeoNamesWaterDb wrote
    // for the open to succeed.
    db.setMagic(mapDatabaseMagic(5));
    ASSERT_TRUE(db.open(h));
    EXPECT_TRUE(db.verify());
    auto query = [&](NavRecordKind kind, double n0, double w0, double s0, double e0, auto f) {
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(n0), geoAngleFromLongitude(w0), geoAngleFromLatitude(s0),
                                         geoAngleFromLongitude(e0), static_cast<std::uint32_t>(kind)));
        ASSERT_NE(r, nullptr);
        // A record that covers several cells comes up once per cell; seen passes it to f only the
        // first time.
        std::set<NavRecord*> seen;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) {
            NavRecord* rec = db.getRecord(it.cell(), static_cast<std::uint32_t>(kind), it.index());
            if (!rec) continue;
            if (seen.insert(rec).second) f(static_cast<FeatureRecord&>(*rec));
            rec->release();
        }
    };
    int lakes = 0, lines = 0;
    query(NavRecordKind::WaterArea, 55, -100, 35, -80, [&](FeatureRecord& r) {
        ++lakes;
        ASSERT_EQ(r.partCount(), 2u);            // the shore and the island
        // Each half has 4 points and the two share (50 N, 90 W) and (40 N, 90 W), so the joined
        // shore has 8 - 2 = 6 points. The island's 4 points repeat the first one, which leaves 3.
        EXPECT_EQ(r.part(0)->pointCount, 6u);  // the two pieces joined, the seam points once
        EXPECT_EQ(r.part(1)->pointCount, 3u);
        EXPECT_EQ(r.name(), nullptr);
    });
    query(NavRecordKind::WaterLine, 48, -123, 46, -121, [&](FeatureRecord&) { ++lines; });
    EXPECT_EQ(lakes, 1);
    EXPECT_EQ(lines, 1);
    host::File back = db.takeFileHandle();
}

#ifdef RZ_HAVE_NETCDF

// A binned file of the package's layout: scalars, bin, segment and point arrays.
struct NcWriter {
    int id = -1;
    // Failures are reported with EXPECT, not ASSERT, because ASSERT cannot be used in a
    // constructor.
    explicit NcWriter(const std::string& path) { EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), NC_NOERR); }
    ~NcWriter()
    {
        // Only a file whose creation succeeded is closed.
        if (id >= 0) nc_close(id);
    }
    int dim(const char* name, std::size_t len)
    {
        int d = 0;
        EXPECT_EQ(nc_def_dim(id, name, len, &d), NC_NOERR);
        return d;
    }
    void ints(const char* name, int d, const std::vector<std::int32_t>& v, nc_type type = NC_INT)
    {
        int var = 0;
        EXPECT_EQ(nc_def_var(id, name, type, 1, &d, &var), NC_NOERR);
        // netCDF converts the ints to the variable's type, which lets the same helper write the
        // NC_SHORT arrays.
        EXPECT_EQ(nc_put_var_int(id, var, v.data()), NC_NOERR);
    }
    void scalar(const char* name, int d, std::int32_t v) { ints(name, d, {v}); }
    void offsets(const char* name, int d, const std::vector<std::uint16_t>& v)
    {
        // The 16-bit offsets are stored as signed shorts, so values above 32767 go in negative,
        // and the reader must take them back as unsigned.
        std::vector<short> raw(v.begin(), v.end());
        int var = 0;
        EXPECT_EQ(nc_def_var(id, name, NC_SHORT, 1, &d, &var), NC_NOERR);
        EXPECT_EQ(nc_put_var_short(id, var, raw.data()), NC_NOERR);
    }
};

void writeBinned(const std::string& path, const GshhgBinnedArrays& a, bool river)
{
    NcWriter w(path);
    const int one = w.dim("Dimension_of_scalar", 1), bins = w.dim("Dimension_of_bin_arrays", a.firstSegment.size()),
              segs = w.dim("Dimension_of_segment_arrays", a.firstPoint.size()),
              pts = w.dim("Dimension_of_point_arrays", a.dx.size());
    w.scalar("Bin_size_in_minutes", one, a.binMinutes);
    w.scalar("N_bins_in_360_longitude_range", one, a.binsLongitude);
    w.scalar("N_bins_in_180_degree_latitude_range", one, a.binsLatitude);
    w.ints("Id_of_first_segment_in_a_bin", bins, a.firstSegment);
    w.ints("N_segments_in_a_bin", bins, a.segmentCount, NC_SHORT);
    w.ints("Id_of_first_point_in_a_segment", segs, a.firstPoint);
    // The river layout keeps level and point count in separate arrays; the shore layout packs them
    // into one word per segment.
    if (river) {
        w.ints("Hierarchial_level_of_a_segment", segs, a.level, NC_SHORT);
        w.ints("N_points_for_a_segment", segs, a.pointCount, NC_SHORT);
    } else {
        std::vector<std::int32_t> info;
        for (std::size_t i = 0; i < a.level.size(); ++i)
            info.push_back((a.pointCount[i] << 9) | (a.level[i] << 6) | (a.whole[i] ? (4 << 3) | 4 : (1 << 3) | 3));
        w.ints("Embedded_npts_levels_exit_entry_for_a_segment", segs, info);
    }
    w.offsets("Relative_longitude_from_SW_corner_of_bin", pts, a.dx);
    w.offsets("Relative_latitude_from_SW_corner_of_bin", pts, a.dy);
}

TEST(GshhgBinsFile, ReadsThePackagesLayout)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / (std::string("gshhg_bins_test-").append(std::to_string(::getpid())));
    std::filesystem::create_directories(dir);
    const GshhgBinnedArrays a = arraysOf(kLakeAcrossBins);
    writeBinned((dir / "binned_GSHHS_h.nc").string(), a, false);
    writeBinned((dir / "binned_river_h.nc").string(), a, true);
    EXPECT_EQ(gshhgFile(dir.string(), "GSHHS"), (dir / "binned_GSHHS_h.nc").string());
    // There is no file for this kind in the folder, so the lookup gives an empty path.
    EXPECT_EQ(gshhgFile(dir.string(), "border"), "");
    for (bool river : {false, true}) {
        SCOPED_TRACE(river ? "river" : "shore");
        GshhgBinnedArrays back;
        std::string why;
        ASSERT_TRUE(readGshhgBins(gshhgFile(dir.string(), river ? "river" : "GSHHS"), river, back, why)) << why;
        EXPECT_EQ(back.binMinutes, a.binMinutes);
        EXPECT_EQ(back.firstSegment, a.firstSegment);
        EXPECT_EQ(back.pointCount, a.pointCount);
        EXPECT_EQ(back.level, a.level);
        EXPECT_EQ(back.dx, a.dx);  // offsets above 32767 come back unsigned
        EXPECT_EQ(back.dy, a.dy);
        // The river layout has no word that marks whole segments, so all its segments come back as
        // not whole.
        EXPECT_EQ(back.whole, river ? std::vector<std::uint8_t>(a.whole.size(), 0) : a.whole);
    }
    GshhgBinnedArrays none;
    std::string why;
    // The river file lacks the packed word that the shore reader needs, so reading it as a shore
    // fails.
    EXPECT_FALSE(readGshhgBins((dir / "binned_river_h.nc").string(), false, none, why));  // no embedded word
    EXPECT_FALSE(readGshhgBins((dir / "missing.nc").string(), true, none, why));
    std::filesystem::remove_all(dir);
}

#endif

}  // namespace gshhg_bins_test
