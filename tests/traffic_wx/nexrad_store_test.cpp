// FIS-B NEXRAD blocks: run-length and empty-block APDUs, the grid's rows and rings, change marks,
// currency within 10 minutes of the newest block (across the tick wrap), and renderNexrad into a
// paletted picture against a reviewed golden.
#include "base/raster/dib8.h"
#include "plan/map_view_state.h"
#include "sim/fisb_sim.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/nexrad_store.h"

#include "host/geometry.h"
#include "host/palette.h"
#include "host/time.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct NexradFixture : ::testing::Test {
    NexradFixture() { gNexradStore.clear(); }
    ~NexradFixture() override { gNexradStore.clear(); }
    static void decode(const sim::FisbBytes& b, host::Tick expiry = 1000000)
    {
        ApduHeader h;
        h.productId = 63;
        h.expiry = expiry;
        decodeNexradProduct(h, b.data(), b.size());
    }
    static int cell(const NexradBlock* b, int i) { return (b->cells[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F; }
    static NexradBlock* at(std::int32_t row, std::int32_t column)
    {
        NexradBlock* b = findNexradBlock(row, column);
        return b && b->row == row && b->column == column ? b : nullptr;
    }
};

TEST_F(NexradFixture, RunLengthFillsAtMost128Cells)
{
    decode(sim::nexradRunLength(100 * 450 + 10, false, {{3, 100}, {5, 100}}));
    decode(sim::nexradRunLength(100 * 450 + 11, false, {{6, 10}}));
    std::lock_guard lock(gNexradStore.mutex);
    NexradBlock* full = at(100, 10);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->cells, nullptr);
    EXPECT_EQ(cell(full, 0), 3);
    EXPECT_EQ(cell(full, 99), 3);
    EXPECT_EQ(cell(full, 100), 5);
    EXPECT_EQ(cell(full, 127), 5);
    NexradBlock* part = at(100, 11);
    ASSERT_NE(part, nullptr);
    int zeros = 0;
    for (int i = 0; i < 128; ++i) zeros += cell(part, i) == 0;
    EXPECT_EQ(zeros, 118);
    EXPECT_EQ(cell(part, 9), 6);
}

TEST_F(NexradFixture, ThreeByteFormsAndSouthernBlocks)
{
    decode({0x80, 0x00, 0x05});  // run-length with no runs: an all-zero block
    decode({0x00, 0x00, 0x06});  // empty-block form needs byte 3: refused
    decode(sim::nexradRunLength(300, true, {{1, 128}}));
    std::lock_guard lock(gNexradStore.mutex);
    NexradBlock* zero = at(0, 5);
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(zero->cells, nullptr);
    EXPECT_EQ(cell(zero, 0), 0);
    EXPECT_EQ(at(0, 6), nullptr);
    NexradBlock* south = at(-1, -150);
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->signedBlockNumber, -150);
}

TEST_F(NexradFixture, EmptyBlocksWrapWithinTheirRow)
{
    // Block 449 (column -1 of row 0), bitmap bit 0 (the fifth block after it) and the flag bits.
    decode(sim::nexradEmpty(449, false, 0x10, {0x01}));
    std::lock_guard lock(gNexradStore.mutex);
    NexradBlock* first = at(0, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cells, nullptr);
    EXPECT_NE(at(0, 0), nullptr) << "449 + 1 wraps to block 0 of the same row";
    EXPECT_EQ(at(1, 0), nullptr);
    EXPECT_NE(at(0, 4), nullptr) << "bitmap bit 0: the fifth block";
    EXPECT_EQ(at(0, 1), nullptr);
}

TEST_F(NexradFixture, ChangeMarks)
{
    const auto block = sim::nexradRunLength(200 * 450 + 20, false, {{2, 64}, {4, 64}});
    decode(block);
    {
        std::lock_guard lock(gNexradStore.mutex);
        at(200, 20)->changed = 0;
    }
    decode(block);
    {
        std::lock_guard lock(gNexradStore.mutex);
        EXPECT_EQ(at(200, 20)->changed, 0u) << "equal cells and time";
    }
    decode(sim::nexradRunLength(200 * 450 + 20, false, {{2, 63}, {4, 65}}));
    std::lock_guard lock(gNexradStore.mutex);
    EXPECT_EQ(at(200, 20)->changed, 1u);
}

TEST_F(NexradFixture, RowsAndRingsStayOrdered)
{
    for (int row : {50, 10, 30, -5, 70})
        for (int col : {100, -100, 0, 224, -225}) decode(sim::nexradRunLength(static_cast<std::uint32_t>(std::abs(row < 0 ? -row - 1 : row) * 450 + (col < 0 ? col + 450 : col)), row < 0, {{1, 1}}));
    std::lock_guard lock(gNexradStore.mutex);
    NexradBlock* b = gNexradStore.entry;
    while (b->down) b = b->down;
    int last = -1000, rows = 0;
    for (; b; b = b->up, ++rows) {
        EXPECT_GT(b->row, last);
        last = b->row;
        int n = 0;
        NexradBlock* c = b;
        do {
            ++n;
            c = c->next;
        } while (c != b);
        EXPECT_EQ(n, 5);
    }
    EXPECT_EQ(rows, 5);
    for (int row : {50, 10, 30, -5, 70})
        for (int col : {100, -100, 0, 224, -225}) EXPECT_NE(at(row, col), nullptr) << row << " " << col;
}

TEST_F(NexradFixture, FindReturnsTheNearestBlockReachedOnTheWay)
{
    // Row 100 holds columns -20, 10, 20 and 30, its head the first stored (20); row 102 holds 5.
    for (int col : {20, -20, 10, 30}) decode(sim::nexradRunLength(static_cast<std::uint32_t>(100 * 450 + (col < 0 ? col + 450 : col)), false, {{1, 1}}));
    decode(sim::nexradRunLength(102 * 450 + 5, false, {{1, 1}}));
    struct Case {
        std::int32_t row, column, wantRow, wantColumn;
    };
    const Case cases[] = {
        {100, 10, 100, 10},  {100, 30, 100, 30},   {100, -20, 100, -20},  // present
        {100, 25, 100, 20},  {100, 28, 100, 20},                          // ahead of the head, between
        {100, 35, 100, 30},  {100, 224, 100, 30},                         // beyond the largest column
        {100, 15, 100, 20},  {100, 5, 100, 10},    {100, -5, 100, 10},    // behind the head
        {100, -100, 100, -20},                                            // before the smallest column
        {101, 30, 100, 30},  {103, 0, 102, 5},                            // row absent: in the nearest row reached
    };
    std::lock_guard lock(gNexradStore.mutex);
    for (const Case& c : cases) {
        const NexradBlock* b = findNexradBlock(c.row, c.column);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->row, c.wantRow) << c.row << " " << c.column;
        EXPECT_EQ(b->column, c.wantColumn) << c.row << " " << c.column;
    }
}

TEST_F(NexradFixture, StaleBlocksAreNeitherPaintedNorTimed)
{
    host::ManualClock clock(0xFFFFFFFFu - 100000u);
    const std::uint8_t colours[16] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
    // Two blocks side by side near 47.5 N 122.4 W; the older one more than 10 minutes behind the
    // newest, across the tick wrap.
    const std::uint32_t n = sim::nexradBlockAt(47.5, -122.4);
    const host::Tick newest = clock.now() + 700000u;
    decode(sim::nexradRunLength(n, false, {{7, 128}}), newest - 600001u);
    decode(sim::nexradRunLength(n + 1, false, {{3, 128}}), newest);
    Dib8 picture(400, 240);
    ASSERT_TRUE(picture.valid());
    std::memset(picture.bits(), 255, static_cast<std::size_t>(picture.size()));
    const double lonWest = (static_cast<int>(n % 450) - 450) * 0.8;
    renderNexradAtScale(picture, 47.5 + 1 / 30.0, lonWest + 0.8, colours, 240.0);
    int seven = 0, three = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) {
            seven += picture.getPixel(x, y) == 70;
            three += picture.getPixel(x, y) == 30;
        }
    EXPECT_EQ(seven, 0);
    EXPECT_GT(three, 1000);
}

// The image time of the blocks around the map centre: bands of 32 rows and 4 columns, the last
// band walked whole; the smallest expiry of the current blocks in view; change marks taken once.
TEST_F(NexradFixture, ImageTimeOfTheBlocksInView)
{
    struct View {
        View()
        {
            gMapView.centreLatDeg.store(710.5f / 15.0f);
            gMapView.centreLonDeg.store(-122.0f);
            gMapView.queryRadius.store(10);
        }
        ~View()
        {
            gMapView.centreLatDeg.store(0.0f);
            gMapView.centreLonDeg.store(0.0f);
            gMapView.queryRadius.store(0);
        }
    } view;
    bool changed = false;
    EXPECT_EQ(getNexradImageTime(&changed), 0u);
    EXPECT_FALSE(changed);
    // Row 710 lies above 704, the first row of the box's only band; the far block is older.
    decode(sim::nexradRunLength(sim::nexradBlockAt(0.01, 10.0), false, {{1, 128}}), 500000);
    decode(sim::nexradRunLength(sim::nexradBlockAt(710.5 / 15.0, -122.0), false, {{2, 128}}), 600000);
    ASSERT_NE(at(710, -153), nullptr);
    EXPECT_EQ(getNexradImageTime(&changed), 600000u);
    EXPECT_TRUE(changed);
    changed = false;
    EXPECT_EQ(getNexradImageTime(&changed), 600000u);
    EXPECT_FALSE(changed) << "the mark was taken";
    decode(sim::nexradRunLength(sim::nexradBlockAt(710.5 / 15.0, -122.0), false, {{3, 128}}), 600000);
    EXPECT_EQ(getNexradImageTime(&changed), 600000u);
    EXPECT_TRUE(changed) << "other cells";
}

TEST_F(NexradFixture, RenderGolden)
{
    // A storm cell over four blocks with a ring of intensities, an empty block beside it.
    using host::nearestPaletteIndex;
    using host::rgb;
    const std::uint8_t colours[16] = {nearestPaletteIndex(rgb(40, 40, 40)),   nearestPaletteIndex(rgb(0, 120, 0)),
                                      nearestPaletteIndex(rgb(0, 200, 0)),    nearestPaletteIndex(rgb(200, 200, 0)),
                                      nearestPaletteIndex(rgb(255, 140, 0)),  nearestPaletteIndex(rgb(255, 0, 0)),
                                      nearestPaletteIndex(rgb(180, 0, 0)),    nearestPaletteIndex(rgb(255, 0, 255))};
    const std::uint32_t base = sim::nexradBlockAt(47.5, -122.4);
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            std::vector<std::pair<int, int>> runs;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 32; ++c) {
                    const double x = (dc * 32 + c) - 32.0, y = (dr * 4 + (3 - r)) - 4.0;
                    const int v = std::max(1, 7 - static_cast<int>(std::sqrt(x * x / 16.0 + y * y) * 1.5));
                    runs.emplace_back(v, 1);
                }
            decode(sim::nexradRunLength(base + static_cast<std::uint32_t>(dr * 450 + dc), false, runs));
        }
    decode(sim::nexradEmpty(base + 2, false, 0, {}));
    Dib8 picture(400, 240);
    ASSERT_TRUE(picture.valid());
    std::memset(picture.bits(), nearestPaletteIndex(rgb(0, 0, 80)), static_cast<std::size_t>(picture.size()));
    const double lonWest = (static_cast<int>(base % 450) - 450) * 0.8;
    // 250 pixels a degree of latitude: the cell's four blocks (two rows, two columns of 0.8
    // degrees) left of centre, the empty block right of them.
    renderNexradAtScale(picture, (static_cast<int>(base / 450) + 1) / 15.0, lonWest + 1.2, colours, 250.0);
    std::vector<host::Pixel32> pixels(400 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) pixels[static_cast<std::size_t>(y * 400 + x)] = host::toPixel32(host::systemPalette()[picture.getPixel(x, y)]);
    EXPECT_TRUE(golden::matches(host::FrameView{pixels.data(), 400, 240, 400}, "traffic_wx/nexrad-render"));
}

}  // namespace
