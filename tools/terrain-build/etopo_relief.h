#pragma once
// The world relief of ETOPO5 (5-minute cells, metres; Debian's ferret-datasets ships it as
// etopo5.cdf, public domain) read with libnetcdf into a grid over a box, and the elevation that
// terrain-build samples from it. The 5-minute values are cell averages: peaks come out far lower
// than they are and may sit a cell or two away from their place (near Mount Rainier's 4,392 m
// summit the highest value is 2,704 m, about 7 nm west-north-west of it; at the summit 1,725 m). Relief for the picture only: it never feeds a clearance altitude.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kEtopo5DefaultPath = "/usr/share/ferret-vis/data/etopo5.cdf";

struct ReliefGrid {
    // Row r, column c lies at latitude lat0 + r * step, longitude lon0 + c * step (degrees, lon0
    // in -180..180); rows x columns values, row-major; NaN where the file has no value.
    double lat0 = 0, lon0 = 0, step = 0;
    std::size_t rows = 0, columns = 0;
    std::vector<float> metres;
};

// Feet at a point: the highest of the (at most four) grid values around it (of the one or two
// it lies on exactly), so that the sampled
// relief is never lower than the cells it lies between; sea and below sea level give 0. Nothing
// when the point lies outside the grid, no value around it is known, or the grid is inconsistent.
std::optional<double> reliefFeet(const ReliefGrid& grid, double latitude, double longitude);

// The grid values covering the box (degrees, west < east, not across 180) from a netCDF file of
// the ETOPO5 layout: coordinate variables ETOPO05_X (0..360 east, evenly spaced) and ETOPO05_Y
// (south to north), relief ROSE[Y][X] in metres, missing_value marking no data. False with a
// reason when the file cannot be read or does not have that layout.
bool readEtopoRelief(const std::string& path, double south, double north, double west, double east, ReliefGrid& grid,
                     std::string& error);
