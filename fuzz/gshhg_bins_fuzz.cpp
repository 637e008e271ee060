// The decoder of GSHHG's binned shoreline and river arrays (gmt-gshhg's netCDF files, whose
// arrays libnetcdf hands over as they are) over arbitrary arrays. Input: byte 0 picks the bin size (180, 90, 60 or 45 degrees, or a size that
// does not divide the globe), byte 1 the box; then per bin a first segment and a count (two
// bytes each), per segment a first point, a count, a level and the whole flag, per point two
// 16-bit offsets, the array lengths taken from the next bytes (and sometimes one short).
// Checked: nothing reads out of bounds (the sanitizers); a refusal gives a reason and no
// segment; every decoded point lies on the globe.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "tools/mapdb-build/gshhg_bins.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    static const std::int32_t kMinutes[] = {10800, 5400, 3600, 2700, 5000};
    const std::uint8_t pick = in.byte();
    GshhgBinnedArrays a;
    a.binMinutes = kMinutes[pick % 5];
    a.binsLongitude = 21600 / a.binMinutes;
    a.binsLatitude = 10800 / a.binMinutes;
    if (pick & 0x80) a.binsLatitude += 1;
    const std::uint8_t boxPick = in.byte();
    const GshhgBox box = boxPick % 2 ? GshhgBox{} : GshhgBox{-45.0 + boxPick % 40, 60.0, -130.0 + boxPick % 90, 100.0};
    const std::size_t bins = static_cast<std::size_t>(a.binsLongitude) * static_cast<std::size_t>(a.binsLatitude) -
                             (in.byte() & 1);
    for (std::size_t i = 0; i < bins; ++i) {
        a.firstSegment.push_back(static_cast<std::int16_t>(in.u16()));
        a.segmentCount.push_back(static_cast<std::int16_t>(in.u16()));
    }
    const std::size_t segments = in.byte() % 24;
    for (std::size_t i = 0; i < segments; ++i) {
        a.firstPoint.push_back(static_cast<std::int16_t>(in.u16()));
        a.pointCount.push_back(static_cast<std::int16_t>(in.u16()));
        const std::uint8_t b = in.byte();
        a.level.push_back(b & 7);
        a.whole.push_back(b >> 7);
    }
    if (in.byte() & 1 && !a.level.empty()) a.level.pop_back();
    const std::size_t points = in.byte() % 64;
    for (std::size_t i = 0; i < points; ++i) {
        a.dx.push_back(in.u16());
        a.dy.push_back(in.u16());
    }
    std::vector<GshhgSegment> segs;
    std::string error;
    if (!decodeGshhgBins(a, box, segs, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(segs.empty());
        return 0;
    }
    for (const GshhgSegment& s : segs) {
        FUZZ_CHECK(!s.points.empty());
        for (const auto& [lat, lon] : s.points) {
            FUZZ_CHECK(lat >= -90.0 && lat <= 90.0);
            FUZZ_CHECK(lon >= -180.0 && lon <= 180.0);
        }
    }
    return 0;
}
