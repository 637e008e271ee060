// test-cost: long
// Single-bit flips over the tables of the sample's nav.db (built from sample/ourairports with the
// invented hazards, in a box across two cells): the cell offset table, every cell directory and the unpacked identifier
// index (every padding byte of a short identifier among them). No flip may pass open, the spot
// check and the whole check and still change what the database answers (its records by area,
// kind and place, its identifier index, and what a search for each of its identifiers finds).
// Flips in the header's title and date texts change no record: they pass, and are counted apart.
// Besides: the identifier index offset zeroed, alone and with each cell's block count zeroed.
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/obj_buf.h"
#include "support/unit_root_fixture.h"
#include "tools/navdb-build/navdb_build.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

std::uint32_t le32At(const std::string& b, std::size_t at)
{
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

void put32At(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

class NavDbFlipSweep : public UnitRootFixture {
protected:
    std::string sound;  // the built file
    std::string soundAnswers;
    std::size_t offsetsAt = 0;  // the cell offset table

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        navdbbuild::SourceTables tables;
        std::string why;
        ASSERT_TRUE(navdbbuild::readSourceTables(std::string(RZ_SOURCE_DIR) + "/sample/ourairports", tables, &why)) << why;
        navdbbuild::BuildOptions options;
        options.inventedHazards = true;
        // Around the invented hazards, across the meridian -123.75 that parts two cells, north to
        // the NDB "K" (Ediz Hook, 48.14N: an identifier of one character, two bytes of padding):
        // small enough that a check takes milliseconds under the sanitizers.
        options.box = navdbbuild::LatLonBox{47.0, 48.15, -124.2, -122.3};
        ASSERT_TRUE(navdbbuild::buildNavDb(tables, options, sound, nullptr, &why)) << why;
        // magic 8, version 4, flags 4, version-3 fields 10, title length and title.
        offsetsAt = 8 + 4 + 4 + 10 + 1 + static_cast<std::uint8_t>(sound[26]);
        if (le32At(sound, 12) & 1) offsetsAt += 16;
        bool passes = false;
        soundAnswers = answersOf(sound, passes);
        ASSERT_TRUE(passes);
        ASSERT_FALSE(soundAnswers.empty());
        std::printf("sweep file: %zu bytes\n", sound.size());
    }

    // Every record of every kind over the globe (cell, index, point or box and serialised body),
    // then every identifier index entry; empty when the file does not pass the whole check.
    std::string answersOf(const std::string& bytes, bool& passes)
    {
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        NavDatabase db;
        passes = f && db.open(f) && db.verify() && db.checkWhole();
        std::string out;
        if (!passes) {
            if (db.isOpen()) host::File back = db.takeFileHandle();
            return out;
        }
        auto add = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
        for (std::uint32_t kind = 0; kind < 256; ++kind) {
            NavQueryResult* result = db.queryArea(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, kind);
            if (!result) continue;
            NavQueryIterator it;
            for (it.begin(*result); !it.atEnd(); it.next()) {
                const std::uint32_t where[3] = {kind, it.cell(), it.index()};
                add(where, sizeof where);
                GeoAngle32 a = 0, b = 0, c = 0, d = 0;
                if (db.getRecordPosition(it.cell(), kind, it.index(), a, b)) {
                    add(&a, 4);
                    add(&b, 4);
                }
                if (db.getRecordBox(it.cell(), kind, it.index(), a, b, c, d)) {
                    const GeoAngle32 box[4] = {a, b, c, d};
                    add(box, sizeof box);
                }
                if (NavRecord* record = db.getRecord(it.cell(), kind, it.index())) {
                    std::vector<std::uint8_t> body(record->size() + 16);
                    ObjBufWriter w(body.data());
                    record->serialise(w);
                    add(body.data(), static_cast<std::size_t>(w.position() - body.data()));
                    record->release();
                } else {
                    out += "(none)";
                }
            }
            NavQueryResult::free(result);
        }
        if (NavIdentIndex* index = db.identIndex()) {
            std::vector<std::string> idents;
            index->forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t i) {
                out += std::to_string(kind) + ident + ":" + std::to_string(cell) + ":" + std::to_string(i) + ";";
                idents.emplace_back(ident);
            });
            // What a search answers for each identifier the walk reads shorter than three
            // characters: a search pads the sought identifier with NUL bytes, the walk reads up to
            // the first NUL, so only such an identifier can read the same and be found by none.
            // (Any other change to an entry changes the walk's text.)
            idents.erase(std::remove_if(idents.begin(), idents.end(), [](const std::string& i) { return i.size() >= 3; }),
                         idents.end());
            std::sort(idents.begin(), idents.end());
            idents.erase(std::unique(idents.begin(), idents.end()), idents.end());
            for (const std::string& ident : idents) {
                out += ident + "=";
                for (std::uint32_t n = 0;; ++n) {
                    const NavIdentMatch m = index->find(ident.c_str(), n);
                    if (!m.found()) break;
                    out += std::to_string(m.kind) + ":" + std::to_string(m.cell) + ":" + std::to_string(m.index) + ";";
                }
            }
        }
        host::File back = db.takeFileHandle();
        return out;
    }

    struct Tally {
        int tried = 0;
        int passed = 0;   // passed the check, answers unchanged
        int harmful = 0;  // passed the check with other answers
    };

    void tryBytes(const std::string& bytes, Tally& tally, const std::string& what)
    {
        ++tally.tried;
        bool passes = false;
        const std::string answers = answersOf(bytes, passes);
        if (!passes) return;
        if (answers == soundAnswers) {
            ++tally.passed;
            return;
        }
        ++tally.harmful;
        ADD_FAILURE() << what << " passes the whole check and changes what the database answers";
    }

    void flipFileBit(std::size_t at, int bit, Tally& tally, const std::string& what)
    {
        std::string bytes = sound;
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
        tryBytes(bytes, tally, what + " byte " + std::to_string(at) + " bit " + std::to_string(bit));
    }
};

TEST_F(NavDbFlipSweep, NoTableFlipPassesWithOtherAnswers)
{
    NavDatabase db;
    {
        put("nav.db", sound);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
    }
    std::vector<std::uint32_t> used;
    for (std::uint32_t cell = 0; cell < kNavCellCount; ++cell)
        if (db.cellOffset(cell) != 0) used.push_back(cell);
    ASSERT_GE(used.size(), 2u);  // the box spans two cells
    const std::uint32_t identAt = db.identIndexOffset();
    ASSERT_NE(identAt, 0u);
    ASSERT_EQ(db.moraOffset(0) | db.moraOffset(1) | db.moraOffset(2) | db.moraOffset(3), 0);
    ASSERT_EQ(db.sharedTableOffset(), 0u);  // the identifier index is the file's last part
    host::File back = db.takeFileHandle();

    // 1. The cell offset table: every bit of every used cell's offset, and every bit of a few
    // empty cells' offsets.
    Tally offsets;
    for (std::uint32_t cell : used)
        for (int bit = 0; bit < 32; ++bit) flipFileBit(offsetsAt + 4 * cell + bit / 8, bit % 8, offsets, "offset of a used cell");
    for (std::uint32_t cell : {0u, 1000u, 2047u})
        if (db.cellOffset(cell) == 0)
            for (int bit = 0; bit < 32; ++bit) flipFileBit(offsetsAt + 4 * cell + bit / 8, bit % 8, offsets, "offset of an empty cell");

    // 2. Every cell directory: every bit of its count byte and of each block's kind byte and two
    // sizes.
    Tally directories;
    for (std::uint32_t cell : used) {
        std::size_t at = static_cast<std::size_t>(db.cellOffset(cell));
        const std::uint32_t count = static_cast<std::uint8_t>(sound[at]);
        for (int bit = 0; bit < 8; ++bit) flipFileBit(at, bit, directories, "block count");
        ++at;
        for (std::uint32_t i = 0; i < count; ++i) {
            for (std::size_t k = 0; k < 9; ++k)
                for (int bit = 0; bit < 8; ++bit) flipFileBit(at + k, bit, directories, k == 0 ? "block kind" : "block size");
            at += 9 + le32At(sound, at + 1);
        }
    }

    // 3. The identifier index, unpacked: each flip is packed again in place of the sound index.
    // Every bit of each group's header (kind, length class, size) and of its first run's prefix,
    // count and first entry (suffix, cell, index); one bit of every 97th byte besides.
    const std::uint32_t storedSize = le32At(sound, identAt);
    const std::uint32_t unpackedSize = le32At(sound, identAt + 4);
    std::vector<std::uint8_t> index(unpackedSize);
    uLongf length = unpackedSize;
    ASSERT_EQ(uncompress(index.data(), &length, reinterpret_cast<const Bytef*>(sound.data()) + identAt + 8, storedSize), Z_OK);
    ASSERT_EQ(identAt + 8 + storedSize, sound.size());
    std::vector<std::pair<std::size_t, int>> indexBits;
    int groups = 0;
    for (std::size_t at = 0; at + 6 <= index.size(); ++groups) {
        const std::uint32_t lengthClass = index[at + 1];
        ASSERT_TRUE(lengthClass >= 3 && lengthClass <= 5);
        const std::size_t p = lengthClass == 5 ? 3 : 2, q = lengthClass - p;
        std::size_t countBytes = 1;
        while (index[at + 6 + p + countBytes - 1] & 0x80) ++countBytes;
        for (std::size_t k = 0; k < 6 + p + countBytes + q + 4 && at + k < index.size(); ++k)
            for (int bit = 0; bit < 8; ++bit) indexBits.push_back({at + k, bit});
        at += 6 + le32At(std::string(index.begin() + static_cast<long>(at) + 2, index.begin() + static_cast<long>(at) + 6), 0);
    }
    EXPECT_GE(groups, 2);
    for (std::size_t at = 0; at < index.size(); at += 97) indexBits.push_back({at, static_cast<int>(at % 8)});
    // Every bit of every NUL byte that pads a short identifier (in its run's prefix or its suffix).
    std::size_t paddingBytes = 0;
    for (std::size_t at = 0; at + 6 <= index.size();) {
        const std::size_t lengthClass = index[at + 1];
        const std::size_t p = lengthClass == 5 ? 3 : 2, q = lengthClass - p;
        const std::size_t end = at + 6 + le32At(std::string(index.begin() + static_cast<long>(at) + 2, index.begin() + static_cast<long>(at) + 6), 0);
        for (std::size_t run = at + 6; run < end;) {
            std::size_t count = 0, shift = 0, r = run + p;
            for (;; shift += 7) {
                count |= static_cast<std::size_t>(index[r] & 0x7F) << shift;
                if (!(index[r++] & 0x80)) break;
            }
            for (std::size_t e = 0; e < count; ++e, r += q + 4) {
                std::uint8_t ident[5] = {};
                std::size_t place[5] = {};
                for (std::size_t k = 0; k < p + q; ++k) {
                    place[k] = k < p ? run + k : r + (k - p);
                    ident[k] = index[place[k]];
                }
                for (std::size_t k = 1; k < p + q; ++k) {
                    if (ident[k] != 0) continue;
                    ++paddingBytes;
                    for (int bit = 0; bit < 8; ++bit) indexBits.push_back({place[k], bit});
                }
            }
            run = r;
        }
        at = end;
    }
    EXPECT_GT(paddingBytes, 0u) << "no identifier shorter than three characters";
    std::sort(indexBits.begin(), indexBits.end());
    indexBits.erase(std::unique(indexBits.begin(), indexBits.end()), indexBits.end());
    Tally identifiers;
    for (const auto& [at, bit] : indexBits) {
        std::vector<std::uint8_t> flipped = index;
        flipped[at] ^= static_cast<std::uint8_t>(1 << bit);
        std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(flipped.size())));
        uLongf packedLength = static_cast<uLongf>(packed.size());
        ASSERT_EQ(compress(packed.data(), &packedLength, flipped.data(), static_cast<uLong>(flipped.size())), Z_OK);
        std::string bytes = sound.substr(0, identAt);
        std::string sizes(8, '\0');
        put32At(sizes, 0, static_cast<std::uint32_t>(packedLength));
        put32At(sizes, 4, unpackedSize);
        bytes += sizes;
        bytes.append(reinterpret_cast<const char*>(packed.data()), packedLength);
        tryBytes(bytes, identifiers, std::string("identifier index byte ").append(std::to_string(at)) + " bit " + std::to_string(bit));
    }

    // 4. The header's title and dates, one bit a byte: a flip there changes no record, and passes.
    Tally header;
    for (std::size_t at = 16; at < offsetsAt; ++at) flipFileBit(at, static_cast<int>(at % 8), header, "header");

    // 5. The identifier index offset zeroed (read as a file without an index), alone and with each
    // used cell's block count zeroed as well (a run of zeros over the end of the tables and the
    // first directory).
    Tally zeroed;
    std::string noIndex = sound;
    put32At(noIndex, offsetsAt + 4 * kNavCellCount, 0);
    tryBytes(noIndex, zeroed, "identifier index offset zeroed");
    for (std::uint32_t cell : used) {
        std::string bytes = noIndex;
        bytes[static_cast<std::size_t>(db.cellOffset(cell))] = 0;
        tryBytes(bytes, zeroed, "identifier index offset and cell " + std::to_string(cell) + "'s block count zeroed");
    }

    for (const auto& [name, t] : {std::pair<const char*, Tally&>{"cell offsets", offsets}, {"cell directories", directories},
                                  {"identifier index", identifiers}, {"header", header}, {"zeroed", zeroed}})
        std::printf("%-18s %5d flips, %4d pass with the same answers, %d with other answers\n", name, t.tried, t.passed,
                    t.harmful);
    EXPECT_GE(used.size(), 2u);
    EXPECT_GT(directories.tried, 100);
    EXPECT_GT(identifiers.tried, 200);
    EXPECT_GT(header.passed, 0);  // the title and date texts
    EXPECT_EQ(zeroed.passed, 0);
}

}  // namespace
