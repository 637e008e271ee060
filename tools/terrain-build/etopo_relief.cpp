/*
 * Reads a box of an ETOPO5-layout netCDF file into a ReliefGrid, and samples that grid in feet.
 * readEtopoRelief checks the box, reads both coordinate axes whole, requires them to be evenly
 * spaced with one shared step, checks that ROSE is shaped [Y][X] to match them, and reads only the
 * rows and columns around the box with a margin. Missing, fill and non-finite values become NaN,
 * and the grid origin is moved back into -180..180. reliefFeet maps a point into that grid and
 * returns the highest known value around it. A build without netCDF returns withoutNetcdf's error.
 */
#include "etopo_relief.h"

#include "tools/netcdf_file.h"

#include <algorithm>
#include <cmath>

namespace {

// An international foot is exactly 0.3048 m.
constexpr double kFeetPerMetre = 1.0 / 0.3048;

}  // namespace

std::optional<double> reliefFeet(const ReliefGrid& grid, double latitude, double longitude)
{
    // The size check keeps every index below inside `metres`; `!(step > 0)` also rejects a NaN
    // step.
    if (!(grid.step > 0) || grid.rows == 0 || grid.columns == 0 || grid.metres.size() != grid.rows * grid.columns ||
        !std::isfinite(latitude) || !std::isfinite(longitude))
        return std::nullopt;
    // Fractional row and column. Example: lat0 45, step 1/12, latitude 45.125 gives r = 1.5, so r0
    // = 1 and r1 = 2.
    const double r = (latitude - grid.lat0) / grid.step;
    const double c = (longitude - grid.lon0) / grid.step;
    const double lastRow = static_cast<double>(grid.rows - 1), lastColumn = static_cast<double>(grid.columns - 1);
    constexpr double kEdge = 1e-9;
    // kEdge lets a point lying on the first or last row or column count as inside despite
    // rounding.
    if (r < -kEdge || c < -kEdge || r > lastRow + kEdge || c > lastColumn + kEdge) return std::nullopt;
    // The clamp keeps r0 and c0 in range when r or c is a hair below 0 or past the last row or
    // column.
    const std::size_t r0 = static_cast<std::size_t>(std::clamp(std::floor(r), 0.0, lastRow));
    const std::size_t c0 = static_cast<std::size_t>(std::clamp(std::floor(c), 0.0, lastColumn));
    // On a row or column exactly, that one alone.
    const std::size_t r1 = r - static_cast<double>(r0) > kEdge ? std::min(r0 + 1, grid.rows - 1) : r0;
    const std::size_t c1 = c - static_cast<double>(c0) > kEdge ? std::min(c0 + 1, grid.columns - 1) : c0;
    std::optional<double> highest;
    // When r1 equals r0, or c1 equals c0, the same value is read twice, which leaves the maximum
    // unchanged.
    for (std::size_t row : {r0, r1})
        for (std::size_t column : {c0, c1}) {
            const float m = grid.metres[row * grid.columns + column];
            if (std::isfinite(m) && (!highest || m > *highest)) highest = m;
        }
    if (!highest) return std::nullopt;
    // Values below sea level are raised to 0 before conversion; 1000 m gives about 3280.8 ft.
    return std::max(0.0, *highest) * kFeetPerMetre;
}

#ifndef RZ_HAVE_NETCDF

bool readEtopoRelief(const std::string&, double, double, double, double, ReliefGrid&, std::string& error)
{
    return withoutNetcdf(error);
}

#else

namespace {

// A one-dimensional coordinate variable whole.
bool readEtopoAxis(int nc, const char* name, std::vector<double>& values)
{
    // The length must be at least 2, so etopoEvenStep never divides by zero, and at most
    // 1,000,000, which bounds the allocation.
    int var = 0, dims = 0, dim = 0;
    std::size_t len = 0;
    if (nc_inq_varid(nc, name, &var) != NC_NOERR || nc_inq_varndims(nc, var, &dims) != NC_NOERR || dims != 1 ||
        nc_inq_vardimid(nc, var, &dim) != NC_NOERR || nc_inq_dimlen(nc, dim, &len) != NC_NOERR || len < 2 ||
        len > 1000000)
        return false;
    values.resize(len);
    return nc_get_var_double(nc, var, values.data()) == NC_NOERR;
}

// The even step of an axis from its ends; 0 when its values do not follow it within a fifth of it
// (the file's values are rounded).
double etopoEvenStep(const std::vector<double>& axis)
{
    // Example: an axis 0, 0.5, 1.0 gives step 0.5; a value more than 0.1 from its even place gives
    // 0.
    const double step = (axis.back() - axis.front()) / static_cast<double>(axis.size() - 1);
    // A descending axis, a zero step or a NaN all give 0.
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (std::abs(axis[i] - (axis.front() + step * static_cast<double>(i))) > step * 0.2) return 0;
    return step;
}

}  // namespace

bool readEtopoRelief(const std::string& path, double south, double north, double west, double east, ReliefGrid& grid,
                     std::string& error)
{
    if (!(south < north) || !(west < east) || south < -90 || north > 90 || west < -180 || east > 180) {
        error = "bad box";
        return false;
    }
    // The file closes on every return below when `file` goes out of scope.
    NetcdfFile file;
    if (!file.open(path, error)) return false;
    std::vector<double> xs, ys;
    if (!readEtopoAxis(file.id, "ETOPO05_X", xs) || !readEtopoAxis(file.id, "ETOPO05_Y", ys)) {
        error = "no ETOPO05_X and ETOPO05_Y axes in " + path;
        return false;
    }
    const double xStep = etopoEvenStep(xs), yStep = etopoEvenStep(ys);
    // Both axes must share one step to within 0.1%, because a single `step` is used for rows and
    // columns below.
    if (xStep == 0 || yStep == 0 || std::abs(xStep - yStep) > xStep * 1e-3 || xs.front() < -180 || xs.back() > 360 ||
        ys.front() < -90.001 || ys.back() > 90.001) {
        error = "the axes of " + path + " are not an even grid of degrees";
        return false;
    }
    int var = 0, dims = 0, dimIds[2] = {};
    std::size_t ny = 0, nx = 0;
    // ROSE must have Y first and X second, with lengths equal to the axes, so row-major reads line
    // up with ys and xs.
    if (nc_inq_varid(file.id, "ROSE", &var) != NC_NOERR || nc_inq_varndims(file.id, var, &dims) != NC_NOERR ||
        dims != 2 || nc_inq_vardimid(file.id, var, dimIds) != NC_NOERR ||
        nc_inq_dimlen(file.id, dimIds[0], &ny) != NC_NOERR || nc_inq_dimlen(file.id, dimIds[1], &nx) != NC_NOERR ||
        ny != ys.size() || nx != xs.size()) {
        error = "no relief ROSE[ETOPO05_Y][ETOPO05_X] in " + path;
        return false;
    }
    // The rows and columns covering the box, one more on each side (longitudes east of 0..360).
    const double step = xStep;
    auto rowOf = [&](double lat) { return std::floor((lat - ys.front()) / step); };
    // The box is in -180..180 but the axis runs east from its first value; with an axis starting
    // at 0, west -124.5 becomes 235.5.
    const double west360 = west < xs.front() ? west + 360 : west;
    const double colWest = std::floor((west360 - xs.front()) / step);
    // Rows are clamped to the grid: one below the south cell, and the north cell plus two. Columns
    // are not clamped, so a box whose margin runs off the axis is refused.
    const double rowLo = std::max(0.0, rowOf(south) - 1), rowHi = std::min(double(ny - 1), rowOf(north) + 2);
    // Example with an axis from 0 and step 1/12: colWest = 2826, the 5-degree width adds 60 cells,
    // so the columns run from 2825 to 2888.
    const double colLo = colWest - 1, colHi = colWest + std::ceil((east - west) / step) + 2;
    if (rowLo > rowHi || colLo < 0 || colHi > double(nx - 1)) {
        error = "the box is not inside the grid of " + path;
        return false;
    }
    const std::size_t start[2] = {static_cast<std::size_t>(rowLo), static_cast<std::size_t>(colLo)};
    const std::size_t count[2] = {static_cast<std::size_t>(rowHi - rowLo) + 1, static_cast<std::size_t>(colHi - colLo) + 1};
    std::vector<float> values(count[0] * count[1]);
    if (nc_get_vara_float(file.id, var, start, count, values.data()) != NC_NOERR) {
        error = "cannot read the relief of " + path;
        return false;
    }
    // Either attribute may be absent; a value is blanked only when its attribute was read and the
    // value matches it.
    float missing = 0;
    const bool hasMissing = nc_get_att_float(file.id, var, "missing_value", &missing) == NC_NOERR;
    float fill = 0;
    const bool hasFill = nc_get_att_float(file.id, var, "_FillValue", &fill) == NC_NOERR;
    for (float& v : values)
        if ((hasMissing && v == missing) || (hasFill && v == fill) || !std::isfinite(v)) v = NAN;
    // The origin is the first cell read; longitudes from 180 up are moved back by 360, so 235.4167
    // becomes -124.5833.
    grid.lat0 = ys.front() + step * static_cast<double>(start[0]);
    grid.lon0 = xs.front() + step * static_cast<double>(start[1]);
    if (grid.lon0 >= 180) grid.lon0 -= 360;
    grid.step = step;
    grid.rows = count[0];
    grid.columns = count[1];
    grid.metres = std::move(values);
    return true;
}

#endif
