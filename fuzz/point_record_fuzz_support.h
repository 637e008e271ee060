#pragma once
// What the airport, navaid and fix fuzz targets share. Input: byte 0 bit 0 picks nav.db version 3
// (else 2), byte 1 is the nav.db flags byte, the rest is one record body. The kind's decoder runs
// on it. Checked: nothing reads or writes out of bounds (the sanitizers), nothing leaks; a loaded
// record writes exactly size() bytes, no more than the body held, and those bytes decode again to
// a loaded record of the same size.

#include "fuzz_support.h"

#include "navdb/nav_record_factory.h"

#include <cstring>
#include <vector>

namespace fuzz {

inline NavRecord* decodePointRecordForFuzz(std::uint32_t kind, std::uint32_t version, std::uint32_t flags,
                                           const std::uint8_t* body, std::size_t size)
{
    NavDecodeContext context;
    context.navVersion = version;
    context.navFlags = flags;
    context.kind = kind;
    context.latitude = 0x21C3A000;
    context.longitude = -0x57F0F000;
    NavRecordDecoder decoder = navRecordDecoder(kind);
    FUZZ_CHECK(decoder != nullptr);
    ObjBufReader reader(body, static_cast<std::uint32_t>(size));
    NavRecord* record = nullptr;
    try {
        record = decoder(context, reader);
    } catch (const obj_buf_eof&) {
        return nullptr;
    }
    if (record && !record->loaded()) {
        record->release();
        return nullptr;
    }
    return record;
}

inline std::vector<std::uint8_t> serialisePointRecordForFuzz(const NavRecord& record)
{
    const std::uint32_t size = record.size();
    std::vector<std::uint8_t> out(size + 64, 0xA5);
    ObjBufWriter writer(out.data());
    record.serialise(writer);
    FUZZ_CHECK(writer.position() == out.data() + size);
    for (std::size_t i = size; i < out.size(); ++i) FUZZ_CHECK(out[i] == 0xA5);
    out.resize(size);
    return out;
}

inline void fuzzPointRecord(std::uint32_t kind, const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1u << 21)) return;
    const std::uint32_t version = (data[0] & 1) ? 3 : 2;
    const std::uint32_t flags = data[1];
    NavRecord* record = decodePointRecordForFuzz(kind, version, flags, data + 2, size - 2);
    if (!record) return;
    FUZZ_CHECK(record->kind() == kind);
    const std::vector<std::uint8_t> first = serialisePointRecordForFuzz(*record);
    FUZZ_CHECK(first.size() <= size - 2);
    record->release();
    NavRecord* again = decodePointRecordForFuzz(kind, version, flags, first.data(), first.size());
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->size() == first.size());
    again->release();
}

}  // namespace fuzz
