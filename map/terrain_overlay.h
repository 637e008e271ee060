#pragma once
// The terrain colouring overlay: an 800 x 800 paletted picture around the map centre that colours
// the terrain by its height below the aircraft (red within 500 ft below or higher, yellow the next
// 500 ft, dark green the next 1000 ft, blue hatch where there are no data), rotated with the map and
// drawn transparently over it. It is built in slices of whole database blocks (about one second of
// work a call) on the map render thread, which also runs it on pages without a map so that
// gTerrainThreat, the terrain alarm's input, stays current.
//
// Everything in gTerrainOverlay is touched only under gTerrainMutex (the render thread for its
// whole call; the database manager through the release hook before it deletes the database).

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }
class Dib8;
class TerrainRegion;

struct TerrainOverlay {
    int state = 0;  // 0 start a build, 1 drawing blocks, 2 finishing
    int block = 0;
    int row = 0;
    int rowToggle = 0;
    int centreLon120 = 0, centreLat120 = 0;  // 1/120 degree
    int width = 0, height = 0;
    int maskBytes = 0;
    std::uint8_t* mask = nullptr;
    Dib8* copyPicture = nullptr;
    Dib8* picture = nullptr;
    std::uint8_t colourRed = 0, colourGreen = 0, colourYellow = 0, colourBlue = 0, colourHatch = 0, colourBlack = 0;
    float builtScale = 0.0f;
    std::uint8_t* rowBuffer = nullptr;  // 2 x width band values
    TerrainRegion* region = nullptr;
};

extern TerrainOverlay gTerrainOverlay;
// 1 when the last complete build found red terrain within two minutes' flight of the map centre.
// Written on the render thread, read by the terrain alarm.
extern std::atomic<int> gTerrainThreat;

// One slice of the build; draws into dc when the terrain background is shown on a map page.
void drawTerrainOverlay(host::DrawContext& dc);
// Allocates the pictures and buffers (side 2 x max(width, height)); all or none.
void createTerrainOverlayBuffers(host::DrawContext& dc, int width, int height);
// Shut-down: frees the region, the pictures and the buffers.
void freeTerrainOverlayBuffers();
// Moves the last build's picture to the map centre snapped to the 1/120-degree grid (state 0).
// grid: the grid drawing with twice the grid factor (4, 2 or 1).
void shiftTerrainOverlay(bool grid, int factorTimes2);
// rotateDib8: base/raster/dib8_rotate.h.
// The terrain database's STATUS line, if its state has one.
void addTerrainStatusMessage();
// Size of the open terrain file in bytes, 0xFFFFFFFF when none is open.
std::uint32_t getTerrainFileSize();
