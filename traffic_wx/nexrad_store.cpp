/*
 * Keeps the radar blocks decoded from NEXRAD products and draws them onto 8-bit pictures.
 * decodeNexradProduct turns a product into blocks and hands each one to storeNexradBlock. That
 * call either replaces the cells of the block already held at that row and column, or links the
 * new block in. Rows are chained in ascending order through up and down, and each row is a
 * circular next/previous ring in cyclic column order. getNexradImageTime and renderNexradAtScale
 * hold the store's mutex while they walk the rows over an area, and they use only blocks whose
 * expiry is within kNexradCurrentMs of the newest expiry seen.
 */
#include "traffic_wx/nexrad_store.h"

#include "base/raster/dib8.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/units.h"
#include "traffic_wx/fisb_uplink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

NexradStore gNexradStore;
// Rises by one for each block linked in at a new row and column; replacing the cells of a block
// already held leaves it as it is.
std::atomic<std::uint32_t> gNexradBlockCount{0};

namespace {

constexpr double kNexradPi = 3.14159265358979323846;
constexpr std::uint32_t kColumns = 450;
// 405000 is 900 × 450, the first block of row 900 (60 degrees, at 15 rows per degree), from which
// advance steps block numbers by two.
constexpr std::uint32_t kWideBlocksFrom = 405000;  // row 900

// Compares in wrapping signed arithmetic, so a block counts as current while its expiry plus
// kNexradCurrentMs has not fallen behind the newest expiry.
bool isCurrent(const NexradBlock& b, host::Tick newest)
{
    return static_cast<std::int32_t>(newest - (b.expiry + kNexradCurrentMs)) <= 0;
}

// Columns fold into -225..224, so 450 columns of 0.8 degree cover the globe. For example, number
// 905 north gives row 2 and column 5, and number 905 south gives row -3, with signedBlockNumber 5
// + 900 = 905. Answers null when allocation fails.
NexradBlock* makeBlock(std::uint32_t number, bool south, host::Tick expiry)
{
    auto* b = new (std::nothrow) NexradBlock;
    if (!b) return nullptr;
    b->blockNumber = number;
    std::int32_t column = static_cast<std::int32_t>(number % kColumns);
    if (column >= 225) column -= static_cast<std::int32_t>(kColumns);
    b->column = column;
    if (south) {
        b->row = -static_cast<std::int32_t>(number / kColumns) - 1;
        b->signedBlockNumber = column - (b->row + 1) * static_cast<std::int32_t>(kColumns);
    } else {
        b->row = static_cast<std::int32_t>(number / kColumns);
        b->signedBlockNumber = static_cast<std::int32_t>(number);
    }
    b->expiry = expiry;
    // A new block is a ring of one until storeNexradBlock links it.
    b->next = b->previous = b;
    return b;
}

// The head of a row (the block the row links go through), or null.
NexradBlock* findRow(std::int32_t row)
{
    // Row numbers rise along up, so the walk moves up while below the target row and down while
    // above it.
    NexradBlock* b = gNexradStore.entry;
    while (b && b->row < row) b = b->up;
    while (b && b->row > row) b = b->down;
    return b && b->row == row ? b : nullptr;
}

NexradBlock* findInRing(NexradBlock* head, std::int32_t column)
{
    NexradBlock* b = head;
    do {
        if (b->column == column) return b;
        b = b->next;
    } while (b != head);
    return nullptr;
}

// Starts from the lowest row and works upward, freeing each ring's other members before its head,
// because the head carries the up link to the next row.
void freeAll(NexradStore& s)
{
    NexradBlock* row = s.entry;
    while (row && row->down) row = row->down;
    while (row) {
        NexradBlock* nextRow = row->up;
        NexradBlock* b = row->next;
        while (b != row) {
            NexradBlock* n = b->next;
            delete b;
            b = n;
        }
        delete row;
        row = nextRow;
    }
    s.entry = nullptr;
    s.newestExpiry = 0;
}

// The first and last row and column of the blocks over a latitude/longitude box.
struct BlockRange {
    std::int32_t firstRow, lastRow, firstColumn, lastColumn;
};

// Rows 900 and above, and below -900, lie at or beyond 60 degrees of latitude.
bool blockWidth2(std::int32_t row) { return row >= 900 || row < -900; }

}  // namespace

NexradStore::~NexradStore() { freeAll(*this); }

void NexradStore::clear()
{
    std::lock_guard lock(mutex);
    freeAll(*this);
}

void storeNexradBlock(NexradBlock* block)
{
    // Takes ownership of the block. A null from a failed makeBlock is ignored, so callers can pass
    // its result straight in.
    if (!block) return;
    NexradStore& s = gNexradStore;
    std::lock_guard lock(s.mutex);
    if (!s.entry) {
        s.entry = block;
        s.newestExpiry = block->expiry;
        block->changed = 1;
        gNexradBlockCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Keeps newestExpiry on the latest expiry stored, which isCurrent measures against.
    if (host::isAhead(s.newestExpiry, block->expiry)) s.newestExpiry = block->expiry;

    NexradBlock* head = findRow(block->row);
    if (head) {
        if (NexradBlock* old = findInRing(head, block->column)) {
            // The block counts as changed when one side has cells and the other has none, when the
            // expiry differs, or when the 64 cell bytes differ.
            bool changed = (old->cells == nullptr) != (block->cells == nullptr) || old->expiry != block->expiry;
            if (!changed && old->cells && std::memcmp(old->cells, block->cells, 64) != 0) changed = true;
            // The held block keeps its place in the links and takes the new cells. The arriving
            // block, left holding the old cells, is deleted and is not counted.
            std::swap(old->cells, block->cells);
            old->expiry = block->expiry;
            if (changed) old->changed = 1;
            delete block;
            return;
        }
        // Into the ring after the block with the largest smaller column (or after the largest).
        NexradBlock* after = nullptr;
        NexradBlock* largest = head;
        NexradBlock* b = head;
        do {
            if (b->column < block->column && (!after || b->column > after->column)) after = b;
            if (b->column > largest->column) largest = b;
            b = b->next;
        } while (b != head);
        // Keeps the ring cyclically sorted. With columns 3, 7 and 10, column 5 goes after 3, and
        // column 1 (smaller than all) goes after 10, between the largest and the smallest.
        if (!after) after = largest;
        block->previous = after;
        block->next = after->next;
        after->next->previous = block;
        after->next = block;
    } else {
        // A new row, linked between its neighbours.
        NexradBlock* below = s.entry;
        while (below->down && below->row > block->row) below = below->down;
        while (below->up && below->up->row < block->row) below = below->up;
        // Example: with rows -3, 2 and 10 and entry at 2, row 5 stops at 2 and goes above it,
        // while row -5 walks down to -3 and goes below it.
        if (below->row < block->row) {
            block->down = below;
            block->up = below->up;
            if (below->up) below->up->down = block;
            below->up = block;
        } else {
            block->up = below;
            block->down = below->down;
            if (below->down) below->down->up = block;
            below->down = block;
        }
    }
    // getNexradImageTime reads this mark and clears it.
    block->changed = 1;
    gNexradBlockCount.fetch_add(1, std::memory_order_relaxed);
}

NexradBlock* findNexradBlock(std::int32_t row, std::int32_t column)
{
    NexradBlock* b = gNexradStore.entry;
    if (!b) return nullptr;
    while (b->row < row && b->up) b = b->up;
    while (b->row > row && b->down) b = b->down;
    // The ring runs in column order from its smallest column to its largest and back round: walk
    // from the row's head toward the column without crossing that turn, stopping before a block
    // beyond it; the block reached is the one wanted or the nearest on the way.
    if (b->column < column) {
        while (b->next->column > b->column && b->next->column <= column) b = b->next;
    } else {
        while (b->previous->column < b->column && b->previous->column >= column) b = b->previous;
    }
    // When the row or column is not held, the result is the nearest block reached, possibly in a
    // neighbouring row, so the caller must compare its row and column.
    return b;
}

void decodeNexradProduct(const ApduHeader& header, const std::uint8_t* bytes, std::size_t count)
{
    if (!bytes || count < 3) return;
    // Bit 7 selects run-length cells and bit 6 the southern numbering. The low 4 bits of byte 0
    // and bytes 1 and 2 form a 20-bit block number.
    const bool runLength = (bytes[0] & 0x80) != 0;
    const bool south = (bytes[0] & 0x40) != 0;
    std::uint32_t number = (std::uint32_t{bytes[0] & 0x0Fu} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
    if (runLength) {
        NexradBlock* b = makeBlock(number, south, header.expiry);
        if (!b) return;
        // The cells start zeroed, so a run that ends before 128 values leaves the rest at value 0.
        b->cells = new (std::nothrow) std::uint8_t[64]();
        if (!b->cells) {
            delete b;
            return;
        }
        int filled = 0;
        // Each byte packs a 3-bit value and a run of (high 5 bits + 1) cells. For example, 0x1A
        // writes value 2 into four cells. Even cell indexes take the high nibble.
        for (std::size_t i = 3; i < count && filled < 128; ++i) {
            const std::uint8_t value = bytes[i] & 7u;
            for (int run = (bytes[i] >> 3) + 1; run > 0 && filled < 128; --run, ++filled)
                b->cells[filled / 2] |= static_cast<std::uint8_t>((filled & 1) ? value : value << 4);
        }
        storeNexradBlock(b);
        return;
    }
    // The short form stores its first block without cells; render draws such a block in colour 0.
    if (count < 4) return;  // the empty-block form reads byte 3
    storeNexradBlock(makeBlock(number, south, header.expiry));
    const auto advance = [&] {
        std::uint32_t n = number + 1;
        // The number wraps within its row: 449 becomes 450, which becomes 0, staying in row 0. In
        // wide rows it then skips one more, so 405000 becomes 405002.
        if (n % kColumns == 0) n -= kColumns;
        if (n >= kWideBlocksFrom) n += 1;
        number = n;
    };
    // The high four bits of byte 3 mark which of the next four blocks are present.
    for (int bit = 4; bit < 8; ++bit) {
        advance();
        if (bytes[3] & (1u << bit)) storeNexradBlock(makeBlock(number, south, header.expiry));
    }
    // The low nibble of byte 3 counts the bitmap bytes that follow, capped at the bytes actually
    // present. Each bit marks one more following block.
    const std::size_t bitmap = std::min<std::size_t>(count - 4, bytes[3] & 0x0Fu);
    for (std::size_t k = 0; k < bitmap; ++k) {
        for (int bit = 0; bit < 8; ++bit) {
            advance();
            if (bytes[4 + k] & (1u << bit)) storeNexradBlock(makeBlock(number, south, header.expiry));
        }
    }
}

host::Tick getNexradImageTime(bool* changed)
{
    const MapView& v = gMapView;
    float north = 0, west = 0, south = 0, east = 0;
    getMapViewBox(convertDistanceFromUser(static_cast<float>(v.queryRadius.load(std::memory_order_relaxed))), &north,
                  &west, &south, &east);
    // Whole bands of 32 rows and 4 columns: both ends are rounded down to the band, and the walk
    // covers the last band whole, so a block in view above the last band's first row still counts
    // (and its change mark still asks for a new picture).
    const std::int32_t firstRow = static_cast<std::int32_t>(std::floor(south * 15.0)) & ~31;
    // Example: a south edge of 40.1 degrees gives row 601, rounded down to 576; a north edge of 41
    // gives row 615, which becomes 608 + 31 = 639. On negative rows the & ~31 also rounds down, so
    // -5 becomes -32.
    const std::int32_t lastRow = (static_cast<std::int32_t>(std::floor(north * 15.0)) & ~31) + 31;
    std::int32_t firstColumn = static_cast<std::int32_t>(std::floor(west * 1.25)) & ~3;
    std::int32_t lastColumn = (static_cast<std::int32_t>(std::floor(east * 1.25)) & ~3) + 3;
    // When west exceeds east, the box crosses the meridian, so every column is taken.
    if (west > east) {  // across the 180 degree meridian
        firstColumn = -225;
        lastColumn = 224;
    }
    NexradStore& s = gNexradStore;
    std::lock_guard lock(s.mutex);
    bool any = false;
    host::Tick oldest = 0;
    NexradBlock* row = s.entry;
    while (row && row->down && row->down->row >= firstRow) row = row->down;
    while (row && row->row < firstRow) row = row->up;
    for (; row && row->row <= lastRow; row = row->up) {
        NexradBlock* b = row;
        do {
            if (b->column >= firstColumn && b->column <= lastColumn && isCurrent(*b, s.newestExpiry)) {
                if (!any || host::isAhead(b->expiry, oldest)) oldest = b->expiry;
                any = true;
                if (b->changed) {
                    // The flag is only ever set to true here, so the caller starts it false.
                    if (changed) *changed = true;
                    b->changed = 0;
                }
            }
            b = b->next;
        } while (b != row);
    }
    // 0 means no current block is in view, so an oldest expiry of exactly 0 is reported as 1.
    return any ? (oldest == 0 ? 1 : oldest) : 0;
}

void renderNexrad(Dib8& picture, double centreLatDeg, double centreLonDeg, const std::uint8_t colours[16],
                  float pixelsPerUnit)
{
    // p ends up as pixels per degree, because renderNexradAtScale places latitudes p pixels apart
    // per degree.
    const double p = convertDistanceToUser(60.0f) * pixelsPerUnit;
    renderNexradAtScale(picture, centreLatDeg, centreLonDeg, colours, p);
}

void renderNexradAtScale(Dib8& picture, double centreLatDeg, double centreLonDeg, const std::uint8_t colours[16],
                         double p)
{
    if (!picture.valid() || !(p > 0.0) || !colours) return;
    const int W = picture.width(), H = picture.height();
    const double southLat = centreLatDeg - (H / 2.0) / p;
    const double northLat = centreLatDeg + (H / 2.0) / p;
    const double cosSouth = std::cos(southLat * kNexradPi / 180.0);
    const double cosNorth = std::cos(northLat * kNexradPi / 180.0);
    // The smaller cosine gives the wider longitude span, so the picture is covered at its poleward
    // edge. The 1e-6 floor keeps halfLon finite at a pole.
    const double cosMin = std::max(1e-6, std::min(std::fabs(cosSouth), std::fabs(cosNorth)));
    const double halfLon = (W / 2.0) / (p * cosMin);
    const std::int32_t firstRow = static_cast<std::int32_t>(std::floor(southLat * 15.0));
    const std::int32_t lastRow = static_cast<std::int32_t>(std::floor(northLat * 15.0));
    const std::int32_t firstColumnAny = static_cast<std::int32_t>(std::floor((centreLonDeg - halfLon) * 1.25));
    const std::int32_t lastColumn = static_cast<std::int32_t>(std::floor((centreLonDeg + halfLon) * 1.25));
    // Longitude pixels use the cosine of the southern edge for every block.
    const double xScale = std::fabs(cosSouth) * p;

    std::uint8_t* bits = picture.bits();
    const int stride = picture.stride();
    NexradStore& s = gNexradStore;
    std::lock_guard lock(s.mutex);
    NexradBlock* row = s.entry;
    while (row && row->down && row->down->row >= firstRow) row = row->down;
    while (row && row->row < firstRow) row = row->up;
    for (; row && row->row <= lastRow; row = row->up) {
        const bool wide = blockWidth2(row->row);
        // Wide blocks start on even columns, so the first column is rounded down to even. For
        // example, -7 becomes -8, which keeps a two-column block that starts left of the view.
        const std::int32_t firstColumn = wide ? (firstColumnAny & ~1) : firstColumnAny;
        const int width = wide ? 2 : 1;
        NexradBlock* b = row;
        do {
            if (b->column >= firstColumn && b->column <= lastColumn && isCurrent(*b, s.newestExpiry)) {
                const double latS = b->row / 15.0, latN = (b->row + 1) / 15.0;
                const double lonW = b->column * 0.8, lonE = (b->column + width) * 0.8;
                const double x0 = W / 2.0 + (lonW - centreLonDeg) * xScale;
                const double x1 = W / 2.0 + (lonE - centreLonDeg) * xScale;
                const double y0 = H / 2.0 - (latN - centreLatDeg) * p;
                const double y1 = H / 2.0 - (latS - centreLatDeg) * p;
                // A pixel is drawn when its centre lies within the block, hence the ceil(x - 0.5)
                // on both edges.
                const int px0 = std::max(0, static_cast<int>(std::ceil(x0 - 0.5)));
                const int px1 = std::min(W, static_cast<int>(std::ceil(x1 - 0.5)));
                const int py0 = std::max(0, static_cast<int>(std::ceil(y0 - 0.5)));
                const int py1 = std::min(H, static_cast<int>(std::ceil(y1 - 0.5)));
                if (px0 < px1 && py0 < py1) {
                    // Bin steps in 16.16 fixed point.
                    const std::int64_t stepX = static_cast<std::int64_t>(32.0 * 65536.0 / (x1 - x0));
                    const std::int64_t stepY = static_cast<std::int64_t>(4.0 * 65536.0 / (y1 - y0));
                    // Sampling starts at the first pixel's centre. A block 64 pixels wide starting
                    // at x0 = 0 gives stepX 32768 and startX 16384, so the first two pixels read
                    // bin 0 and the third reads bin 1.
                    const std::int64_t startX = static_cast<std::int64_t>((px0 + 0.5 - x0) * 32.0 * 65536.0 / (x1 - x0));
                    std::int64_t fy = static_cast<std::int64_t>((py0 + 0.5 - y0) * 4.0 * 65536.0 / (y1 - y0));
                    for (int y = py0; y < py1; ++y, fy += stepY) {
                        // fy counts down from the north edge y0, so bin row 0 is the block's
                        // northmost row. Clamping keeps rounding drift inside the 4 × 32 cells.
                        const int binRow = static_cast<int>(std::clamp<std::int64_t>(fy >> 16, 0, 3));
                        // The bitmap rows run bottom-up, so pixel row y is written at H - 1 - y.
                        std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(H - 1 - y) * stride;
                        std::int64_t fx = startX;
                        for (int x = px0; x < px1; ++x, fx += stepX) {
                            std::uint8_t value = 0;
                            if (b->cells) {
                                const int binColumn = static_cast<int>(std::clamp<std::int64_t>(fx >> 16, 0, 31));
                                // Each bin row takes 16 bytes of two cells, with even columns in
                                // the high nibble, matching the run-length fill order.
                                const std::uint8_t pair = b->cells[binRow * 16 + binColumn / 2];
                                value = (binColumn & 1) ? (pair & 0x0F) : (pair >> 4);
                            }
                            // A block without cells draws colours[0].
                            out[x] = colours[value];
                        }
                    }
                }
            }
            b = b->next;
        } while (b != row);
    }
}
