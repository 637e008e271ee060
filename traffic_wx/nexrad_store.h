#pragma once
// FIS-B regional NEXRAD (product 63): one radar block per APDU, kept in gNexradStore, a grid of
// rows (linked by latitude) each holding a ring of blocks ordered by column. A block is 4 arc
// minutes high and 0.8 degrees wide (two columns wide from 60 degrees on) and holds 32 x 4 bins
// of 3-bit intensity as 128 4-bit cells, two a byte, first cell in the high nibble.
//
// Threads: the ADSB::reader thread stores blocks; the weather render thread reads them. Both hold
// the store mutex for the whole walk, rendering included. Blocks are never removed while the
// program runs: one that is no longer current (more than 10 minutes behind the newest) is ignored.
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct ApduHeader;
class Dib8;

struct NexradBlock {
    std::uint32_t blockNumber = 0;
    std::int32_t signedBlockNumber = 0;
    std::int32_t row = 0;
    std::int32_t column = 0;
    host::Tick expiry = 0;
    std::uint8_t* cells = nullptr;  // 64 bytes, or null for an empty block
    NexradBlock* up = nullptr;      // a block of the next higher row
    NexradBlock* down = nullptr;    // a block of the next lower row
    NexradBlock* next = nullptr;    // the next block of the row (ring, ascending column)
    NexradBlock* previous = nullptr;
    std::uint32_t changed = 0;

    ~NexradBlock() { delete[] cells; }
};

struct NexradStore {
    std::mutex mutex;
    NexradBlock* entry = nullptr;
    host::Tick newestExpiry = 0;
    ~NexradStore();
    // Frees every block (tests).
    void clear();
};
extern NexradStore gNexradStore;
extern std::atomic<std::uint32_t> gNexradBlockCount;

inline constexpr std::uint32_t kNexradCurrentMs = 600000;

// Product 63 (at least 3 bytes; the empty-block form needs 4).
void decodeNexradProduct(const ApduHeader& header, const std::uint8_t* bytes, std::size_t count);
// Takes the block (freed when a block already holds its place).
void storeNexradBlock(NexradBlock* block);
// The block at (row, column), or the nearest one reached: the row's links are followed toward the
// row, then its ring toward the column, and the last block passed is returned (caller holds the
// store mutex; null for an empty store).
NexradBlock* findNexradBlock(std::int32_t row, std::int32_t column);
// The oldest expiry tick of the current blocks in view (0: none); `changed` set when one of them
// changed since the last call.
host::Tick getNexradImageTime(bool* changed);
// Paints the current blocks into the picture centred on (latitude, longitude) degrees at a map
// scale (pixels per display distance unit: the scale the caller records the picture under, not
// the map's scale read again, which a zoom may have changed meanwhile); colours indexed by cell
// value (empty blocks take entry 0).
void renderNexrad(Dib8& picture, double centreLatDeg, double centreLonDeg, const std::uint8_t colours[16],
                  float pixelsPerUnit);
// The same with an explicit scale (pixels per degree of latitude).
void renderNexradAtScale(Dib8& picture, double centreLatDeg, double centreLonDeg, const std::uint8_t colours[16],
                         double pixelsPerDegree);
