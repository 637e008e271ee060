/*
 * Turns GMT's binned GSHHG netCDF files into segments of latitude/longitude points. readGshhgBins
 * loads the raw per-bin, per-segment and per-point arrays into GshhgBinnedArrays, and unpacks the
 * shoreline file's packed segment word so both kinds of file end up with the same fields.
 * decodeGshhgBins then checks those arrays against each other and converts the offsets of every
 * bin that meets a box into degrees. gshhgFile picks which file to read. Without RZ_HAVE_NETCDF,
 * readGshhgBins hands its error to withoutNetcdf.
 */
#include "gshhg_bins.h"

#include "tools/netcdf_file.h"

#include <filesystem>

bool decodeGshhgBins(const GshhgBinnedArrays& a, const GshhgBox& box, std::vector<GshhgSegment>& out,
                     std::string& error)
{
    out.clear();
    // The bins must tile the globe exactly: 60-minute bins need 360 columns and 180 rows. The
    // products are taken in 64 bits so that huge counts cannot overflow into a false match.
    if (a.binMinutes <= 0 || a.binsLongitude <= 0 || a.binsLatitude <= 0 ||
        static_cast<std::int64_t>(a.binMinutes) * a.binsLongitude != 360 * 60 ||
        static_cast<std::int64_t>(a.binMinutes) * a.binsLatitude != 180 * 60) {
        error = "the bins do not divide the globe";
        return false;
    }
    const std::size_t bins = static_cast<std::size_t>(a.binsLongitude) * static_cast<std::size_t>(a.binsLatitude);
    const std::size_t segments = a.firstPoint.size();
    // Every later index is checked only against these lengths, so they must agree first. Per-bin
    // arrays need one entry per bin, per-segment arrays as many entries as firstPoint, and dx and
    // dy must pair up point by point.
    if (a.firstSegment.size() != bins || a.segmentCount.size() != bins || a.pointCount.size() != segments ||
        a.level.size() != segments || a.whole.size() != segments || a.dx.size() != a.dy.size()) {
        error = "the arrays' lengths do not agree";
        return false;
    }
    // Written as negations so that a NaN edge fails too.
    if (!(box.south <= box.north) || !(box.west <= box.east)) {
        error = "bad box";
        return false;
    }
    const double side = a.binMinutes / 60.0;
    for (std::int32_t row = 0; row < a.binsLatitude; ++row) {
        // Row 0 is the band just below 90 N: with a side of 1 degree, row 0 spans 89 to 90 and row
        // 179 spans -90 to -89.
        const double south = 90.0 - (row + 1) * side;
        // Bins that only touch the box's edge are kept.
        if (south > box.north || south + side < box.south) continue;
        for (std::int32_t column = 0; column < a.binsLongitude; ++column) {
            double west = column * side;
            // Columns count east from 0 degrees, and those at 180 and beyond move to -180..0: with
            // a side of 1, column 200 starts at -160. A box that crosses 180 therefore finds only
            // one side.
            if (west >= 180.0) west -= 360.0;
            if (west > box.east || west + side < box.west) continue;
            const std::size_t bin = static_cast<std::size_t>(row) * static_cast<std::size_t>(a.binsLongitude) +
                                    static_cast<std::size_t>(column);
            const std::int64_t first = a.firstSegment[bin], count = a.segmentCount[bin];
            // An empty bin is skipped before the range check, so its first index is never
            // examined.
            if (count == 0) continue;
            // Any bad bin or segment discards everything gathered so far.
            if (first < 0 || count < 0 || first + count > static_cast<std::int64_t>(segments)) {
                out.clear();
                error = "bin " + std::to_string(bin) + " names segments outside the file";
                return false;
            }
            for (std::int64_t s = first; s < first + count; ++s) {
                const std::size_t si = static_cast<std::size_t>(s);
                const std::int64_t p0 = a.firstPoint[si], n = a.pointCount[si];
                // A segment needs at least one point, and its whole run must lie inside dx/dy.
                if (p0 < 0 || n <= 0 || p0 + n > static_cast<std::int64_t>(a.dx.size())) {
                    out.clear();
                    error = "segment " + std::to_string(s) + " names points outside the file";
                    return false;
                }
                GshhgSegment seg;
                seg.level = a.level[si];
                seg.whole = a.whole[si] != 0;
                seg.points.reserve(static_cast<std::size_t>(n));
                for (std::int64_t p = p0; p < p0 + n; ++p) {
                    const std::size_t pi = static_cast<std::size_t>(p);
                    // Offsets run from 0 to 65535 across the side: dy = 32767 in a 1-degree bin of
                    // row 0 gives about 89.5 N.
                    seg.points.emplace_back(south + a.dy[pi] * side / 65535.0, west + a.dx[pi] * side / 65535.0);
                }
                out.push_back(std::move(seg));
            }
        }
    }
    return true;
}

// Tries the resolutions from finest to coarsest and returns the first regular file; a filesystem
// error counts as no file.
std::string gshhgFile(const std::string& folder, const std::string& kind)
{
    std::error_code ec;
    for (const char* resolution : {"f", "h", "i", "l", "c"}) {
        const std::filesystem::path p = std::filesystem::path(folder) / ("binned_" + kind + "_" + resolution + ".nc");
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

#ifndef RZ_HAVE_NETCDF

bool readGshhgBins(const std::string&, bool, GshhgBinnedArrays&, std::string& error)
{
    return withoutNetcdf(error);
}

#else

namespace {

bool gshhgScalar(int nc, const char* name, std::int32_t& value)
{
    int var = 0;
    // Reads one integer scalar; false when the variable is missing or unreadable.
    return nc_inq_varid(nc, name, &var) == NC_NOERR && nc_get_var_int(nc, var, &value) == NC_NOERR;
}

// A one-dimensional variable whole, at most `limit` values.
template <typename T, typename Get>
bool gshhgArray(int nc, const char* name, std::vector<T>& values, Get get, std::size_t limit = 100000000)
{
    int var = 0, dims = 0, dim = 0;
    std::size_t len = 0;
    // Only a one-dimensional variable of at most limit values is accepted, which bounds the
    // allocation below.
    if (nc_inq_varid(nc, name, &var) != NC_NOERR || nc_inq_varndims(nc, var, &dims) != NC_NOERR || dims != 1 ||
        nc_inq_vardimid(nc, var, &dim) != NC_NOERR || nc_inq_dimlen(nc, dim, &len) != NC_NOERR || len > limit)
        return false;
    values.resize(len);
    // An empty variable succeeds without calling get.
    return len == 0 || get(nc, var, values.data()) == NC_NOERR;
}

// The 16-bit offsets are stored as signed shorts; their bits are the unsigned value.
bool gshhgOffsets(int nc, const char* name, std::vector<std::uint16_t>& values)
{
    std::vector<short> raw;
    if (!gshhgArray(nc, name, raw, nc_get_var_short)) return false;
    values.resize(raw.size());
    // The cast keeps the bits: a stored -1 becomes 65535.
    for (std::size_t i = 0; i < raw.size(); ++i) values[i] = static_cast<std::uint16_t>(raw[i]);
    return true;
}

}  // namespace

bool readGshhgBins(const std::string& path, bool river, GshhgBinnedArrays& a, std::string& error)
{
    NetcdfFile file;
    if (!file.open(path, error)) return false;
    const int nc = file.id;
    // The chain stops at the first failed read; the fields read before it stay in a.
    bool ok = gshhgScalar(nc, "Bin_size_in_minutes", a.binMinutes) &&
              gshhgScalar(nc, "N_bins_in_360_longitude_range", a.binsLongitude) &&
              gshhgScalar(nc, "N_bins_in_180_degree_latitude_range", a.binsLatitude) &&
              gshhgArray(nc, "Id_of_first_segment_in_a_bin", a.firstSegment, nc_get_var_int) &&
              gshhgArray(nc, "N_segments_in_a_bin", a.segmentCount, nc_get_var_int) &&
              gshhgArray(nc, "Id_of_first_point_in_a_segment", a.firstPoint, nc_get_var_int) &&
              gshhgOffsets(nc, "Relative_longitude_from_SW_corner_of_bin", a.dx) &&
              gshhgOffsets(nc, "Relative_latitude_from_SW_corner_of_bin", a.dy);
    // The river file stores level and point count as separate arrays. River segments are
    // polylines, so none is marked whole.
    if (ok && river) {
        ok = gshhgArray(nc, "Hierarchial_level_of_a_segment", a.level, nc_get_var_int) &&
             gshhgArray(nc, "N_points_for_a_segment", a.pointCount, nc_get_var_int);
        a.whole.assign(a.level.size(), 0);
    } else if (ok) {
        // Points, level, and the sides a piece enters and leaves its bin by (4: none, whole).
        std::vector<std::int32_t> info;
        ok = gshhgArray(nc, "Embedded_npts_levels_exit_entry_for_a_segment", info, nc_get_var_int);
        a.pointCount.resize(info.size());
        a.level.resize(info.size());
        a.whole.resize(info.size());
        for (std::size_t i = 0; ok && i < info.size(); ++i) {
            // Bits 9 and up are the point count, bits 6-8 the level, and bits 3-5 and 0-2 the two
            // sides. For example, (100 << 9) | (2 << 6) | (4 << 3) | 4 is a whole level-2 piece of
            // 100 points.
            const std::uint32_t v = static_cast<std::uint32_t>(info[i]);
            a.pointCount[i] = static_cast<std::int32_t>(v >> 9);
            a.level[i] = static_cast<std::int32_t>((v >> 6) & 7);
            a.whole[i] = ((v >> 3) & 7) == 4 && (v & 7) == 4;
        }
    }
    if (!ok) {
        // One message covers every missing or malformed variable.
        error = "no binned " + std::string(river ? "river" : "shoreline") + " arrays in " + path;
        return false;
    }
    return true;
}

#endif
