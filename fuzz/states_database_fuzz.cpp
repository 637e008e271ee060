// The state outline database reader over arbitrary bytes. Input: byte 0 picks the mode. Even: the
// rest is a whole states.db (header, offsets, shared point table, cells). Odd: the rest is the
// unpacked kind-0 block of cell 65 in an otherwise sound one-cell file with a shared point table
// of 16 points. Every record of the cell is asked for (with the references it holds), a few
// queries run, and every record found is written back.
// Checked: nothing reads or writes out of bounds (the sanitizers); query totals match the pairs
// iterated; every returned record is loaded, of kind 0, has only run indices below the shared
// point count, writes exactly size() bytes, and is released once.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "host/file.h"
#include "navdb/obj_buf.h"
#include "navdb/states_database.h"

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kStatesFuzzCell = 65;
constexpr std::uint32_t kStatesFuzzPoints = 16;

void statesFuzzPut32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void statesFuzzSet32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

std::vector<std::uint8_t> statesFuzzPack(const std::uint8_t* data, std::size_t size)
{
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, data, static_cast<uLong>(size), 1);
    packed.resize(packedSize);
    return packed;
}

std::string statesFuzzOneCellFile(const std::uint8_t* block, std::size_t size)
{
    std::string s = "ZUVSTATESDB";
    statesFuzzPut32(s, 1);
    statesFuzzPut32(s, 0);
    s.append({'\xE8', '\x07', 1, 5, 0});  // 2024-01-05, no title
    const std::size_t offsets = s.size();
    s.append(2048 * 4 + 4, '\0');
    statesFuzzSet32(s, offsets + 4 * kStatesFuzzCell, static_cast<std::uint32_t>(s.size()));
    const std::vector<std::uint8_t> packed = statesFuzzPack(block, size);
    s.push_back(1);
    s.push_back(0);
    statesFuzzPut32(s, static_cast<std::uint32_t>(packed.size()));
    statesFuzzPut32(s, static_cast<std::uint32_t>(size));
    s.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    // The shared points: a small square grid around the cell.
    std::vector<std::uint8_t> points;
    for (std::uint32_t i = 0; i < kStatesFuzzPoints; ++i)
        for (std::uint32_t word : {0x08000000u + i * 0x100000u, 0x04000000u + (i % 4) * 0x100000u})
            for (int k = 0; k < 4; ++k) points.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
    const std::vector<std::uint8_t> table = statesFuzzPack(points.data(), points.size());
    statesFuzzSet32(s, offsets + 2048 * 4, static_cast<std::uint32_t>(s.size()));
    statesFuzzPut32(s, kStatesFuzzPoints);
    statesFuzzPut32(s, static_cast<std::uint32_t>(table.size()));
    s.append(reinterpret_cast<const char*>(table.data()), table.size());
    return s;
}

void statesFuzzCheckRecord(const StatesDatabase& db, StatesRecord* record)
{
    FUZZ_CHECK(record->loaded());
    FUZZ_CHECK(record->kind() == 0);
    auto* polygon = static_cast<StatesPolygon*>(record);
    for (std::uint32_t p = 0; p < polygon->polygonCount(); ++p) {
        const StatesPolygonEntry& entry = polygon->polygon(p);
        for (std::uint32_t q = 0; q < entry.partCount; ++q)
            for (std::uint32_t r = 0; r < entry.parts[q].runCount; ++r)
                FUZZ_CHECK(entry.parts[q].runs[r].start < db.sharedPointCount() &&
                           entry.parts[q].runs[r].end < db.sharedPointCount());
    }
    std::vector<std::uint8_t> out(record->size() + 8);
    ObjBufWriter writer(out.data());
    record->serialise(writer);
    FUZZ_CHECK(static_cast<std::size_t>(writer.position() - out.data()) == record->size());
}

void statesFuzzExercise(StatesDatabase& db)
{
    for (std::uint32_t cell : {0u, 5u, kStatesFuzzCell, 2047u}) {
        for (std::uint32_t kind : {0u, 1u}) {
            for (std::uint32_t index = 0; index < 64; ++index) {
                if (StatesRecord* r = db.getRecord(cell, kind, index)) {
                    statesFuzzCheckRecord(db, r);
                    releaseStateOutline(r);
                }
            }
        }
    }
    const GeoAngle32 boxes[][4] = {
        {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
        {0x10000000, 0x03000000, 0x07000000, 0x06000000},
        {0x10000000, 0x7F000000, -0x10000000, -0x7F000000},
    };
    for (const auto& box : boxes) {
        NavQueryResultPtr r(db.queryArea(box[0], box[1], box[2], box[3], 0));
        if (!r) continue;
        std::uint32_t n = 0;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) {
            ++n;
            if (StatesRecord* record = db.getRecord(it.cell(), 0, it.index())) {
                statesFuzzCheckRecord(db, record);
                releaseStateOutline(record);
            }
        }
        FUZZ_CHECK(n == r->total());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::string file;
    if (data[0] % 2 == 0) file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    else file = statesFuzzOneCellFile(data + 1, size - 1);
    const std::filesystem::path path = fuzz::unitRoot() / "fs" / "FlashFX Disk" / "states.db";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    {
        host::File f = host::File::open(L"\\FlashFX Disk\\states.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        StatesDatabase header;
        const int status = header.readHeader(f);
        FUZZ_CHECK(status >= 0 && status <= 4);
        FUZZ_CHECK(status != 0 || header.dateText() != nullptr);
    }
    host::File f = host::File::open(L"\\FlashFX Disk\\states.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    StatesDatabase db;
    if (db.open(f)) {
        FUZZ_CHECK(!f.isOpen());
        (void)db.verify();
        statesFuzzExercise(db);
        host::File back = db.takeFileHandle();
    } else {
        FUZZ_CHECK(f.isOpen());
    }
    return 0;
}
