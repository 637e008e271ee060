#pragma once
// water.db from GSHHG's shorelines and rivers and popplace.db from GeoNames' places
// (gshhg_bins.h, geonames_cities.h), for the sample area.
//
// water.db: every lake (level 2) whose outline closes among the segments given, its islands
// (level 3) as further parts; the sea shores (level 1) and every river as unnamed water lines.
// GSHHG names no feature: the records carry no name. Lakes cut at bin sides are joined again
// piece by piece; one whose pieces do not close within the segments given is left out.

#include "geonames_cities.h"
#include "gshhg_bins.h"

#include <string>
#include <vector>

struct GshhgWaterCounts {
    std::size_t lakes = 0, islands = 0, shoreLines = 0, rivers = 0, openLakes = 0;
};

bool buildGshhgWaterDb(const std::vector<GshhgSegment>& shorelines, const std::vector<GshhgSegment>& rivers,
                       std::string& out, std::string& error, GshhgWaterCounts* counts = nullptr);

// The places inside the box, names in capitals (Latin-1 letters folded to plain ones). The
// number of places written goes to `written`.
bool buildGeoNamesPlacesDb(const std::vector<GeoNamesCity>& cities, const GshhgBox& box, std::string& out,
                           std::string& error, std::size_t* written = nullptr);

// A place name as the map writes it: ASCII capitals, accented Latin letters folded, any other
// character a space.
std::string placeLabel(const std::string& utf8);
