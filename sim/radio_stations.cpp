/*
 * Holds a fixed table of VOR stations, finds a station by exact frequency (the first match, or
 * null), and computes the magnetic radial a receiver reads from a station, or nothing beyond 130
 * nm.
 */
#include "sim/radio_stations.h"

#include "sim/traffic_scene.h"

#include <cmath>

namespace sim {
namespace {

constexpr double kServiceRangeNm = 130.0;

// From the public navaid data: ident, frequency, position, slaved variation.
constexpr RadioStation kStations[] = {
    {"SEA", 116800, 47.43539810180664, -122.30999755859375, 19.001},
    {"PAE", 110600, 47.9197998046875, -122.27799987792969, 20.001},
    {"OLM", 113400, 46.97159957885742, -122.9020004272461, 19.001},
    {"CVV", 117200, 48.24470138549805, -122.7239990234375, 19.01},
    {"TCM", 109600, 47.147701263427734, -122.4749984741211, 22.001},
};

}  // namespace

std::span<const RadioStation> radioStations() { return kStations; }

const RadioStation* findRadioStation(int frequencyKhz)
{
    for (const RadioStation& s : kStations)
        if (s.frequencyKhz == frequencyKhz) return &s;
    return nullptr;
}

std::optional<int> stationRadialTenths(const RadioStation& station, double latitudeDeg, double longitudeDeg)
{
    // Exactly 130 nm still counts as in range.
    if (sceneDistanceNm(station.latitudeDeg, station.longitudeDeg, latitudeDeg, longitudeDeg) > kServiceRangeNm)
        return std::nullopt;
    const double trueRadial = sceneBearingDeg(station.latitudeDeg, station.longitudeDeg, latitudeDeg, longitudeDeg);
    const long tenths = std::lround((trueRadial - station.variationDeg) * 10.0);
    // C++ % keeps the sign, hence the added 3600. A true bearing of 10.0 with variation 19.001
    // gives -90 tenths, reported as 3510.
    return static_cast<int>(((tenths % 3600) + 3600) % 3600);
}

}  // namespace sim
