#pragma once
// A shape point of the map's layer caches as offsets from the layer's origin (1/1024 nm east and
// south, or 1/1024 pixel in grid mode). The map database records keep their projected points in
// this form; the map's projection (plan/map_projection.h) makes and converts them.

#include <cstdint>

struct LayerOffset {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
