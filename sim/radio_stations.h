#pragma once
// The VOR stations a simulated NAV radio can receive: the VORs around the sample flight (Seattle),
// with their positions and the magnetic variation their radials are aligned to (the station's
// slaved variation, as the public navaid data gives it), and the radial a
// receiver at a position reads from one of them.

#include <optional>
#include <span>

namespace sim {

struct RadioStation {
    const char* ident;
    int frequencyKhz;
    double latitudeDeg;
    double longitudeDeg;
    double variationDeg;  // east positive: magnetic north lies this far east of true north
};

// The stations the simulated radios know.
std::span<const RadioStation> radioStations();
// The station on a frequency (kHz), or null.
const RadioStation* findRadioStation(int frequencyKhz);
// The radial (tenths of a degree magnetic, by the station's variation, 0..3599) of a receiver at
// the position, or nothing when it is farther than the station's service range (130 nm).
std::optional<int> stationRadialTenths(const RadioStation& station, double latitudeDeg, double longitudeDeg);

}  // namespace sim
