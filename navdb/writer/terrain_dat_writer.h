#pragma once
// Writes Terrain.dat files for tests, tools and the benchmark. Not part of the display application.
//
// Quarters (half-degree squares) are sampled on 30-arc-second cells, 60 x 60 per quarter, from an
// elevation function over a box, or given whole. A sampled quarter's base is its highest elevation
// rounded up to 100 ft, and each sample is rounded up (the file never shows terrain lower than it
// was given), clamped to 1..255; cells without data are 0, and a quarter without any data is left
// out of the bitmap.
//
// Damage for tests: a wrong magic, version or N0, extra bitmap bytes, a changed offset count, raw
// unpacked quarter bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TerrainDatWriter {
public:
    // Feet at a cell centre (degrees), or nothing for no data.
    using Elevation = std::function<std::optional<double>(double latitude, double longitude)>;

    struct Quarter {
        std::int16_t south = 0, north = 0, west = 0, east = 0;  // half degrees
        std::int16_t base = 0;
        std::uint16_t rows = 0, columns = 0;
        std::vector<std::uint8_t> samples;                 // rows x columns, row 0 north
        std::optional<std::vector<std::uint8_t>> rawBytes;  // written instead of the fields
    };

    std::string magic = "ZURIRODEVUZOR";
    std::uint32_t version = 1;
    std::optional<std::uint32_t> n0Override;
    std::uint32_t extraBitmapBytes = 0;
    int offsetCountChange = 0;  // offsets dropped (negative) or repeated (positive)

    // The quarters covering the box (degrees; whole half degrees outward), from the function.
    void addBox(double south, double north, double west, double east, const Elevation& elevation);
    // One quarter at half-degree row (0 at 90 S) and column (0 at 180 W).
    void setQuarter(int row, int column, Quarter quarter);
    // A quarter sampled from the function (nothing kept when it has no data).
    void sampleQuarter(int row, int column, const Elevation& elevation);
    static Quarter quantise(int row, int column, const std::vector<std::optional<double>>& feet);

    std::string build() const;
    std::size_t quarterCount() const { return quarters_.size(); }

private:
    // Keyed by the quarter's place in bit order: tile, sub-tile, quarter.
    std::map<std::uint32_t, Quarter> quarters_;
};

// A u32 stored length, then the unpacked size and the zlib stream of bytes.
std::string packTerrainBlock(const std::string& bytes);
