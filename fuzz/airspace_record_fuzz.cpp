// The airspace (kind 3) and kind-16 area decoders on arbitrary bodies. Input: byte 0 bit 0 picks
// kind 16 (else kind 3), the rest is one record body; references find no database and give
// nothing. Checked: nothing reads or writes out of bounds and nothing leaks (the sanitizers); a
// loaded record has at most 2 floats, an element array that matches its count and whose elements
// each have a type 0..4, writes exactly size() bytes, no more than the body held, and those
// bytes decode again to a loaded record of the same size and element count.
// fuzz-max-len: 4096

#include "point_record_fuzz_support.h"

#include "navdb/airspace_record.h"

namespace {

int airspaceFuzzElementCount(const NavRecord& r)
{
    if (r.kind() == 16) {
        const auto& k = static_cast<const Kind16AreaRecord&>(r);
        for (int i = 0; i < k.boundaryElementCount(); ++i) FUZZ_CHECK(k.boundaryElement(i)->type() <= 4);
        FUZZ_CHECK(k.boundaryElement(k.boundaryElementCount()) == nullptr);
        return k.boundaryElementCount();
    }
    const auto& a = static_cast<const AirspaceRecord&>(r);
    FUZZ_CHECK(a.floatCount() <= 2);
    FUZZ_CHECK(a.subtype() == 0 || a.subtype() == 1);
    FUZZ_CHECK(a.numericCode() == 0);
    for (int i = 0; i < a.boundaryElementCount(); ++i) {
        const BoundaryElement* e = a.boundaryElement(i);
        FUZZ_CHECK(e && e->type() <= 4 && e->loaded());
        (void)e->boundingBox();
    }
    FUZZ_CHECK(a.boundaryElement(a.boundaryElementCount()) == nullptr);
    (void)a.outlineBounds();
    return a.boundaryElementCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 21)) return 0;
    const std::uint32_t kind = (data[0] & 1) ? 16 : 3;
    NavRecord* record = fuzz::decodePointRecordForFuzz(kind, 3, 0, data + 1, size - 1);
    if (!record) return 0;
    FUZZ_CHECK(record->kind() == kind);
    const int elements = airspaceFuzzElementCount(*record);
    const std::vector<std::uint8_t> first = fuzz::serialisePointRecordForFuzz(*record);
    FUZZ_CHECK(first.size() <= size - 1);
    record->release();
    NavRecord* again = fuzz::decodePointRecordForFuzz(kind, 3, 0, first.data(), first.size());
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->size() == first.size());
    FUZZ_CHECK(airspaceFuzzElementCount(*again) == elements);
    again->release();
    return 0;
}
