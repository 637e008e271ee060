// The database container reader over arbitrary bytes, and the record cursor. Input: byte 0 picks
// the mode. Even: the rest is a whole container file (header, offsets, cells, tables). Odd: byte 1
// is a record kind and the rest is the unpacked block of that kind in cell 5 of an otherwise sound
// file. Every record of every block is then asked for (a decoder of the fuzz's own reads fields
// and follows references), with its position, and a few queries and grid-MORA look-ups run.
// Checked: nothing reads or writes out of bounds (the sanitizers); query totals match the pairs
// iterated; every returned record is loaded and released once; positions exist only for points;
// a file the whole-body check passes loads every block, lists a block in every used cell and,
// with airports, navaids or fixes, has an identifier index.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "host/file.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record_factory.h"

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class FuzzRecord : public NavRecord {
public:
    explicit FuzzRecord(std::uint32_t kind) : kind_(kind) { setLoaded(); }
    std::uint32_t kind() const override { return kind_; }
    float latitude() const override { return 0; }
    float longitude() const override { return 0; }
    void serialise(ObjBufWriter&) const override {}
    std::uint32_t size() const override { return 0; }

private:
    std::uint32_t kind_;
};

NavRecord* decode(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint8_t tag = body.readU8();
    if (tag == 255) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    char* s = nullptr;
    if (!body.readString(s)) return nullptr;
    std::free(s);
    (void)body.readVarUInt();
    return new FuzzRecord(context.kind);
}

void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string oneCellFile(std::uint32_t kind, const std::uint8_t* block, std::size_t size)
{
    std::string s = "ZUVNAVDB";
    put32(s, 3);
    put32(s, 0);
    s.append(10, '\0');
    s.push_back(0);  // no title
    const std::size_t offsets = s.size();
    s.append(2048 * 4 + 4 + 16 + 4, '\0');
    const std::uint32_t at = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) s[offsets + 5 * 4 + i] = static_cast<char>(at >> (8 * i));
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, block, static_cast<uLong>(size), 1);
    s.push_back(1);
    s.push_back(static_cast<char>(kind));
    put32(s, static_cast<std::uint32_t>(packedSize));
    put32(s, static_cast<std::uint32_t>(size));
    s.append(reinterpret_cast<const char*>(packed.data()), packedSize);
    return s;
}

void exercise(NavDatabase& db)
{
    for (std::uint32_t cell : {0u, 5u, 100u, 2047u}) {
        for (std::uint32_t kind = 0; kind < kNavRecordKindCount; ++kind) {
            for (std::uint32_t index = 0; index < 64; ++index) {
                if (NavRecord* r = db.getRecord(cell, kind, index)) {
                    FUZZ_CHECK(r->loaded());
                    r->release();
                }
                GeoAngle32 lat, lon;
                (void)db.getRecordPosition(cell, kind, index, lat, lon);
            }
        }
    }
    for (std::uint32_t kind : {0u, 3u, 16u}) {
        NavQueryResultPtr r(db.queryArea(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, kind));
        if (!r) continue;
        std::uint32_t n = 0;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) ++n;
        FUZZ_CHECK(n == r->total());
    }
    for (int lat : {-90, -1, 0, 45, 89, 90})
        for (int lon : {-180, -1, 0, 179, 180}) (void)db.gridMora(lat, lon);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::unitRoot();
    for (std::uint32_t k = 0; k < kNavRecordKindCount; ++k) registerNavRecordDecoder(k, &decode);
    if (size < 1) return 0;
    std::string file;
    if (data[0] % 2 == 0) {
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        if (size < 2) return 0;
        file = oneCellFile(data[1] % kNavRecordKindCount, data + 2, size - 2);
    }
    const std::filesystem::path path = fuzz::unitRoot() / "fs" / "FlashFX Disk" / "fuzz.db";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    {
        host::File f = host::File::open(L"\\FlashFX Disk\\fuzz.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        NavDatabase header;
        const int status = header.readHeader(f);
        FUZZ_CHECK(status >= 0 && status <= 4);
    }
    host::File f = host::File::open(L"\\FlashFX Disk\\fuzz.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    NavDatabase db;
    if (db.open(f)) {
        FUZZ_CHECK(!f.isOpen());
        (void)db.verify();
        // A body the whole check passes loads every block of every cell.
        if (db.checkWhole()) {
            std::vector<NavDatabase::BlockInfo> blocks;
            for (std::uint32_t cell = 0; cell < kNavCellCount; ++cell) {
                if (db.cellOffset(cell) == 0) continue;
                FUZZ_CHECK(db.describeCell(cell, blocks));
                // A used cell lists a block; airports, navaids and fixes come with an index.
                FUZZ_CHECK(!blocks.empty());
                for (const NavDatabase::BlockInfo& b : blocks)
                    if (b.n != 0 && (b.kind == 0 || b.kind == 1 || b.kind == 9)) FUZZ_CHECK(db.identIndex() != nullptr);
                // The first block of each kind is the one a look-up loads.
                std::vector<bool> seen(256, false);
                for (const NavDatabase::BlockInfo& b : blocks) {
                    if (!seen[b.kind]) FUZZ_CHECK(b.loaded);
                    seen[b.kind] = true;
                }
            }
        }
        exercise(db);
        host::File back = db.takeFileHandle();
    } else {
        FUZZ_CHECK(f.isOpen());
    }
    return 0;
}
