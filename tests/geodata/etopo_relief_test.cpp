// ETOPO5's relief as ferret-datasets ships it (etopo5.cdf): the elevation sampled for Terrain.dat
// is the highest of the grid values around a point, the sea is 0 ft, no value is no data, and a
// tiny file of the package's layout written here with libnetcdf reads back over a box.

#include "tools/terrain-build/etopo_relief.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#ifdef RZ_HAVE_NETCDF
#include <netcdf.h>
#endif

namespace etopo_relief_test {

constexpr double kFeet = 1.0 / 0.3048;

TEST(EtopoRelief, TakesTheHighestValueAroundAPoint)
{
    // 3 x 3 values a degree apart from 47 N 123 W.
    ReliefGrid g{47.0, -123.0, 1.0, 3, 3, {100, 200, 300, -50, 1000, NAN, -20, -10, NAN}};
    struct Case {
        double lat, lon;
        std::optional<double> feet;
    } cases[] = {
        {47.0, -123.0, 100 * kFeet},   // on a value
        {47.5, -122.5, 1000 * kFeet},  // between four: the highest
        {48.5, -122.9, 1000 * kFeet},
        {49.0, -122.5, 0.0},           // below sea level
        {49.0, -121.0, std::nullopt},  // only no data around
        {46.9, -122.0, std::nullopt},  // outside
        {47.0, -120.9, std::nullopt},
        {NAN, -122.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
        const std::optional<double> f = reliefFeet(g, c.lat, c.lon);
        ASSERT_EQ(f.has_value(), c.feet.has_value());
        if (f) {
            EXPECT_NEAR(*f, *c.feet, 1e-6);
        }
    }
    ReliefGrid bad = g;
    bad.metres.pop_back();
    EXPECT_FALSE(reliefFeet(bad, 47.5, -122.5));
    bad = g;
    bad.step = 0;
    EXPECT_FALSE(reliefFeet(bad, 47.5, -122.5));
}

#ifdef RZ_HAVE_NETCDF

// The package's layout at 30-minute steps: X 0..359.5 east, Y 90 S..90 N, ROSE[Y][X] metres, the
// value at a cell its latitude x 10 + its column, one cell without data.
void writeEtopo(const std::string& path, bool withRelief)
{
    int nc = 0, dx = 0, dy = 0, vx = 0, vy = 0, vr = 0;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &nc), NC_NOERR);
    nc_def_dim(nc, "ETOPO05_X", 720, &dx);
    nc_def_dim(nc, "ETOPO05_Y", 361, &dy);
    nc_def_var(nc, "ETOPO05_X", NC_DOUBLE, 1, &dx, &vx);
    nc_def_var(nc, "ETOPO05_Y", NC_DOUBLE, 1, &dy, &vy);
    const int dims[2] = {dy, dx};
    const float missing = -1e34f;
    if (withRelief) {
        nc_def_var(nc, "ROSE", NC_FLOAT, 2, dims, &vr);
        nc_put_att_float(nc, vr, "missing_value", NC_FLOAT, 1, &missing);
    }
    nc_enddef(nc);
    std::vector<double> xs(720), ys(361);
    for (int i = 0; i < 720; ++i) xs[i] = std::round(i * 0.5 * 100) / 100;
    for (int i = 0; i < 361; ++i) ys[i] = -90 + i * 0.5;
    nc_put_var_double(nc, vx, xs.data());
    nc_put_var_double(nc, vy, ys.data());
    if (withRelief) {
        std::vector<float> rose(720 * 361);
        for (int r = 0; r < 361; ++r)
            for (int c = 0; c < 720; ++c) rose[r * 720 + c] = static_cast<float>(ys[r] * 10 + c);
        rose[(2 * 47 + 180) * 720 + 2 * 237] = missing;  // 47 N 123 W
        nc_put_var_float(nc, vr, rose.data());
    }
    nc_close(nc);
}

TEST(EtopoReliefFile, ReadsTheBoxOfThePackagesLayout)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / (std::string("etopo_relief_test-").append(std::to_string(::getpid())));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "etopo.cdf").string();
    writeEtopo(path, true);
    ReliefGrid g;
    std::string why;
    ASSERT_TRUE(readEtopoRelief(path, 46.0, 48.0, -124.0, -121.0, g, why)) << why;
    EXPECT_DOUBLE_EQ(g.step, 0.5);
    EXPECT_LE(g.lat0, 46.0);
    EXPECT_LE(g.lon0, -124.0);
    EXPECT_GE(g.lat0 + g.step * static_cast<double>(g.rows - 1), 48.0);
    EXPECT_GE(g.lon0 + g.step * static_cast<double>(g.columns - 1), -121.0);
    // 47.5 N 122 W lies on row 47.5 N, column 476 (238 E).
    EXPECT_NEAR(*reliefFeet(g, 47.5, -122.0), (475 + 476) * kFeet, 1e-3);
    EXPECT_NEAR(*reliefFeet(g, 47.25, -122.75), (475 + 475) * kFeet, 1e-3);
    // Between the value without data (47 N, column 474) and its east neighbour: the neighbour.
    EXPECT_NEAR(*reliefFeet(g, 47.0, -122.75), (470 + 475) * kFeet, 1e-3);

    struct Bad {
        const char* what;
        std::string file;
        double s, n, w, e;
    } bad[] = {{"no such file", (dir / "none.cdf").string(), 46, 48, -124, -121},
               {"a box across its own north", path, 48, 46, -124, -121},
               {"a box past the pole", path, 46, 91, -124, -121}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        ReliefGrid none;
        EXPECT_FALSE(readEtopoRelief(b.file, b.s, b.n, b.w, b.e, none, why));
        EXPECT_FALSE(why.empty());
    }
    writeEtopo(path, false);
    ReliefGrid none;
    EXPECT_FALSE(readEtopoRelief(path, 46, 48, -124, -121, none, why));
    EXPECT_NE(why.find("ROSE"), std::string::npos) << why;
    std::filesystem::remove_all(dir);
}

#endif

}  // namespace etopo_relief_test
