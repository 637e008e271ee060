/*
 * Builds a states database from a netCDF file of scaled coordinate arrays. Every variable named
 * like "USxx_lon" names a state whose longitude and latitude arrays are read, decoded and split
 * into rings at a separator value. Each point is snapped to a 1/256-degree grid and looked up in a
 * map that lives across all states, so a border point two states share gets one index in the
 * writer's shared point table. Each ring's index list is then packed into runs of consecutive
 * indices before the state's outline goes to the writer, whose build produces the output.
 */
#include "dcw_states.h"

#include "navdb/writer/states_db_writer.h"
#include "tools/netcdf_file.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#ifndef RZ_HAVE_NETCDF

// Without libnetcdf the signature stays, and the function passes error to withoutNetcdf and
// returns its result.
bool buildDcwStatesDb(const std::string&, std::string&, std::string& error)
{
    return withoutNetcdf(error);
}

#else

namespace {

// Points are kept as lround(degrees * 256), so latitude 40.5 becomes 10368, and two copies of a
// point that round to the same cell coincide.
constexpr double kSnap = 256.0;            // grid of the snapped positions, per degree
// A longitude value of 65535 is never decoded as a coordinate; it only closes the ring being
// collected.
constexpr unsigned short kSeparator = 65535;  // ends a ring in the longitude variable

// One coordinate variable, scaled: value / scale + min.
bool readCoordinates(int nc, const std::string& name, std::vector<unsigned short>& raw, double& min, double& scale)
{
    int var = 0, dim = 0;
    std::size_t len = 0;
    if (nc_inq_varid(nc, name.c_str(), &var) != NC_NOERR) return false;
    if (nc_inq_vardimid(nc, var, &dim) != NC_NOERR || nc_inq_dimlen(nc, dim, &len) != NC_NOERR) return false;
    if (nc_get_att_double(nc, var, "min", &min) != NC_NOERR) return false;
    // !(scale > 0) also rejects NaN, since every comparison with NaN is false, and a zero scale
    // would divide by zero when decoding.
    if (nc_get_att_double(nc, var, "scale", &scale) != NC_NOERR || !(scale > 0)) return false;
    raw.resize(len);
    // An empty variable skips the read, so the data pointer of an empty vector is never handed to
    // netCDF.
    return len == 0 || nc_get_var_ushort(nc, var, raw.data()) == NC_NOERR;
}

using SnappedPoint = std::pair<std::int32_t, std::int32_t>;  // 1/256 degree of latitude, longitude

}  // namespace

bool buildDcwStatesDb(const std::string& path, std::string& out, std::string& error)
{
    NetcdfFile file;
    if (!file.open(path, error)) return false;
    int count = 0;
    nc_inq_nvars(file.id, &count);
    std::vector<std::string> states;
    for (int i = 0; i < count; ++i) {
        char name[NC_MAX_NAME + 1] = {};
        if (nc_inq_varname(file.id, i, name) != NC_NOERR) continue;
        const std::string n = name;
        // The name must be exactly eight characters, "US", two more, then "_lon": "USCA_lon"
        // yields "USCA". Matching only the longitude variable lists each state once.
        if (n.size() == 8 && n.compare(0, 2, "US") == 0 && n.compare(4, 4, "_lon") == 0) states.push_back(n.substr(0, 4));
    }
    if (states.empty()) {
        error = "no US state outlines in " + path;
        return false;
    }
    StatesDbWriter w;
    w.header.title = "US STATES (DCW, GMT)";
    // Shared by all states, so the second state to reach a snapped point reuses the first one's
    // index.
    std::map<SnappedPoint, std::uint32_t> shared;
    for (const std::string& state : states) {
        std::vector<unsigned short> lonRaw, latRaw;
        double lonMin = 0, lonScale = 0, latMin = 0, latScale = 0;
        if (!readCoordinates(file.id, state + "_lon", lonRaw, lonMin, lonScale) ||
            !readCoordinates(file.id, state + "_lat", latRaw, latMin, latScale) || lonRaw.size() != latRaw.size()) {
            error = "cannot read " + state;
            return false;
        }
        StatesDbWriter::Outline outline;
        std::vector<std::uint32_t> ring;
        auto closeRing = [&] {
            while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
            if (ring.size() >= 3) {
                // Consecutive indices (either way) form one run.
                std::vector<StatesDbWriter::Run> runs;
                // Example: indices 5 6 7 3 2 give runs {5,7} and {3,2}. A single-index run may
                // grow up or down, after which it keeps that direction.
                for (std::uint32_t index : ring) {
                    if (!runs.empty()) {
                        StatesDbWriter::Run& r = runs.back();
                        const bool single = r.start == r.end;
                        if ((single || r.end > r.start) && index == r.end + 1) {
                            r.end = index;
                            continue;
                        }
                        // r.end > 0 keeps r.end - 1 from wrapping around the unsigned range.
                        if ((single || r.end < r.start) && r.end > 0 && index == r.end - 1) {
                            r.end = index;
                            continue;
                        }
                    }
                    runs.push_back({index, index});
                }
                outline.push_back({runs});
            }
            ring.clear();
        };
        for (std::size_t i = 0; i < lonRaw.size(); ++i) {
            if (lonRaw[i] == kSeparator) {
                closeRing();
                continue;
            }
            // Decoded as raw / scale + min: min -125, scale 100 and raw 550 give -119.5.
            double lon = lonMin + lonRaw[i] / lonScale;
            const double lat = latMin + latRaw[i] / latScale;
            // Longitudes given in 0..360 are moved into -180..180, so 190 becomes -170.
            if (lon > 180.0) lon -= 360.0;
            const SnappedPoint p{static_cast<std::int32_t>(std::lround(lat * kSnap)),
                                 static_cast<std::int32_t>(std::lround(lon * kSnap))};
            auto found = shared.find(p);
            std::uint32_t index = 0;
            if (found == shared.end()) {
                // The stored position is the snapped one, so every state using this point sees
                // identical coordinates.
                index = w.addSharedPointDegrees(p.first / kSnap, p.second / kSnap);
                shared.emplace(p, index);
            } else {
                index = found->second;
            }
            // Snapping can map neighbouring points to one cell; the repeat is dropped so a ring
            // never holds the same index twice in a row.
            if (ring.empty() || ring.back() != index) ring.push_back(index);
        }
        // The final ring need not end in a separator, so it is closed here.
        closeRing();
        // A state whose rings were all discarded adds no outline.
        if (!outline.empty()) w.addOutline(0, outline);
    }
    return w.build(out, &error);
}

#endif
