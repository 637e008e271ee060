#pragma once
// The items that version-3 airports carry: AirportChainItem (in chains), AirportEntryTable and
// RunwayEndPoint (in a runway end). Nothing in the system reads their fields; each is read,
// kept and written back unchanged. Each item has its own loaded flag, false when a string could
// not be allocated; reading throws obj_buf_eof when the body ends early.

#include "navdb/obj_buf.h"
#include "navdb/record_text.h"

#include <cstdint>

struct AirportChainItem {
    RecordText text1;
    std::uint16_t flags = 0;  // bit 9 (0x200) closes the chain it is appended to
    std::uint8_t code1 = 0;
    RecordText text2;
    RecordText text3;
    std::uint8_t bytes1[2] = {};
    std::uint8_t code2 = 0;
    std::uint8_t code3 = 0;
    std::uint8_t bytes2[4] = {};
    std::uint8_t code4 = 0;
    std::uint16_t value1 = 0;
    RecordText text4;
    std::uint8_t bytes3[2] = {};
    std::uint8_t code5 = 0;
    std::uint8_t code6 = 0;
    std::int32_t value2 = 0;
    std::uint16_t values[4] = {};
    std::uint8_t code7 = 0;
    std::uint32_t value3 = 0;
    std::uint8_t code8 = 0;
    std::uint32_t value4 = 0;
    std::uint8_t code9 = 0;
    std::uint32_t value5 = 0;
    std::uint16_t value6 = 0;
    std::int16_t value7 = 0;
    RecordText text5;
    std::int8_t code10 = 0;
    std::uint8_t bytes4[2] = {};
    std::uint8_t codes[6] = {};
    bool loaded = false;

    static constexpr std::uint16_t kClosesChain = 0x200;

    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;  // its five strings' sizes + 58
};

struct AirportEntryTable {
    struct Entry {
        std::uint16_t a = 0, b = 0, c = 0;
        std::uint8_t d = 0;
    };
    static constexpr std::uint32_t kMaxEntries = 7;

    RecordText text;
    std::uint8_t bytes[2] = {};
    std::uint8_t code1 = 0;
    std::uint8_t code2 = 0;
    std::int8_t code3 = 0;
    std::uint8_t code4 = 0;
    Entry entries[kMaxEntries];
    std::uint8_t entryCount = 0;  // read: up to and including the first whose `a` is 0, at most 7
    bool loaded = false;

    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;  // string size + 6 + 7 per entry

private:
    std::uint32_t writtenEntries() const { return entryCount ? entryCount : 1; }
};

struct RunwayEndPoint {
    RecordText text;
    std::uint8_t code = 0;
    std::int32_t latitude = 0;   // GeoAngle32, kept as read
    std::int32_t longitude = 0;  // GeoAngle32, kept as read
    std::uint32_t value1 = 0;
    std::uint16_t value2 = 0;
    std::int32_t value3 = 0;
    bool loaded = false;

    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;  // string size + 19
};
