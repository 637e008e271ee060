// The terrain database over arbitrary bytes: construction and region loading. Input: byte 0 picks
// the mode. Even: the rest is a whole Terrain.dat. Odd: the rest is the unpacked bytes of the
// second of two quarters of an otherwise sound file (the first quarter is sound and the test block
// is the second, so damaged quarters reach loadRegion).
// Checked: nothing reads or writes out of bounds (the sanitizers); valid and bad are never both
// set; a region holds no more entries than present quarters, each a block with its samples; every
// block is freed once the regions are deleted.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "host/file.h"
#include "navdb/terrain_database.h"

#include <zlib.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string pack(const std::string& bytes)
{
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
              1);
    std::string out;
    put32(out, static_cast<std::uint32_t>(packedSize + 4));
    put32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(reinterpret_cast<const char*>(packed.data()), packedSize);
    return out;
}

// Quarters 0 and 1 of sub-tile 56 of tile 476 (45.0-45.5 N, 94.0-93.0 W).
std::string twoQuarterFile(const std::string& second)
{
    std::string bitmap((648 + 100 + 4 + 7) / 8, '\0');
    auto set = [&](int i) { bitmap[static_cast<std::size_t>(i / 8)] |= static_cast<char>(1 << (i % 8)); };
    set(476);
    set(648 + 56);
    set(748);
    set(749);
    std::string first;
    for (int v : {90, 91, -188, -187, 3000}) {
        first.push_back(static_cast<char>(v & 0xFF));
        first.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    for (int v : {4, 4}) {
        first.push_back(static_cast<char>(v));
        first.push_back(0);
    }
    first.append(16, '\x80');
    const std::string a = pack(first), b = pack(second);
    std::string offsets;
    put32(offsets, 4);
    put32(offsets, static_cast<std::uint32_t>(4 + a.size()));
    std::string s = "ZURIRODEVUZOR";
    put32(s, 1);
    put32(s, 748);
    s += pack(bitmap);
    s += pack(offsets);
    s.append(4, '\0');
    s += a;
    s += b;
    return s;
}

void exercise(TerrainDatabase& db)
{
    const float boxes[][4] = {
        {45.7f, -93.9f, 45.2f, -93.1f}, {90.0f, -180.0f, -90.0f, 180.0f}, {0.4f, 179.5f, 0.1f, -179.5f},
        {46.0f, -95.0f, 44.0f, -92.0f}, {-45.0f, 10.0f, 45.0f, 9.0f},
    };
    std::vector<TerrainRegion*> regions;
    for (const auto& b : boxes) {
        TerrainRegion* r = db.loadRegion(b[0], b[1], b[2], b[3]);
        if (!r) continue;
        FUZZ_CHECK(r->count() > 0 && r->count() <= db.presentQuarterCount() * 2);
        for (int i = 0; i < r->count(); ++i) {
            const TerrainBlock& block = r->block(i);
            FUZZ_CHECK(block.rows > 0 && block.columns > 0 && block.heights);
            volatile std::int16_t last = block.height(block.rows - 1, block.columns - 1);
            (void)last;
        }
        regions.push_back(r);
    }
    for (TerrainRegion* r : regions) delete r;
    FUZZ_CHECK(db.loadedBlockCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::unitRoot();
    if (size < 1) return 0;
    std::string file;
    if (data[0] % 2 == 0)
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    else
        file = twoQuarterFile(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::filesystem::path path = fuzz::unitRoot() / "fs" / "FlashFX Disk" / "Terrain.dat";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    host::File f = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    std::atomic<float> progress{-1.0f};
    TerrainDatabase db(f, &progress);
    FUZZ_CHECK(!(db.valid() && db.bad()));
    FUZZ_CHECK(progress.load() >= 0.0f && progress.load() <= 100.0f);
    if (db.valid()) {
        FUZZ_CHECK(progress.load() == 100.0f);
        exercise(db);
        // The background check reads every block once more, as the manager's worker does.
        for (int i = 0; i < db.presentQuarterCount() && i < 64; ++i) db.checkBlock(static_cast<std::size_t>(i));
        FUZZ_CHECK(db.checkBlock(static_cast<std::size_t>(db.presentQuarterCount())) ==
                   TerrainDatabase::BlockCheck::failed);
    }
    return 0;
}
