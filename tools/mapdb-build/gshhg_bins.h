#pragma once
// The shorelines and rivers of GSHHG as GMT packages them (Debian's gmt-gshhg: binned_GSHHS_X.nc
// and binned_river_X.nc for the resolutions f, h, i, l, c; LGPL-3+), read with libnetcdf.
//
// Both files divide the globe into square bins (row 0 along 90 N, column 0 east of 0 degrees);
// each bin names a run of segments, each segment a run of points stored as unsigned 16-bit offsets
// from the bin's south-west corner in 1/65535 of the bin's side. A shoreline segment is a piece
// of a polygon: whole when it lies inside its bin, else cut at the bin's sides (the pieces of
// the neighbouring bins continue it); its level is 1 land, 2 lake, 3 island in a lake, 4 pond on
// such an island. A river segment is a polyline with the river's class as its level.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kGshhgDefaultFolder = "/usr/share/gmt-gshhg";

// The arrays of one binned file, as the file holds them.
struct GshhgBinnedArrays {
    std::int32_t binMinutes = 0, binsLongitude = 0, binsLatitude = 0;
    std::vector<std::int32_t> firstSegment, segmentCount;  // per bin
    std::vector<std::int32_t> firstPoint, pointCount, level;  // per segment
    std::vector<std::uint8_t> whole;  // per segment: 1 when a shoreline piece lies whole in its bin
    std::vector<std::uint16_t> dx, dy;  // per point
};

struct GshhgSegment {
    int level = 0;
    bool whole = false;
    std::vector<std::pair<double, double>> points;  // (latitude, longitude) degrees, longitude -180..180
};

struct GshhgBox {
    double south = -90, north = 90, west = -180, east = 180;
};

// The segments of every bin that meets the box (not across 180). False with a reason when the
// arrays are inconsistent (bin layout, a run outside its array, a segment without points); then
// `out` holds nothing.
bool decodeGshhgBins(const GshhgBinnedArrays& arrays, const GshhgBox& box, std::vector<GshhgSegment>& out,
                     std::string& error);

// The file of a kind ("GSHHS" or "river") at the finest resolution present in the folder
// (f, h, i, l, c); empty when there is none.
std::string gshhgFile(const std::string& folder, const std::string& kind);

// Reads a binned shoreline file (river = false) or river file (river = true). False with a reason.
bool readGshhgBins(const std::string& path, bool river, GshhgBinnedArrays& arrays, std::string& error);
