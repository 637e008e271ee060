/*
 * Reads, writes and sizes three fixed-layout version-3 airport items, each a run of strings and
 * fixed-width fields. For each item, read, serialise and size walk the same fields in the same
 * order, so size equals what serialise emits. A field added to one of the three must be added to
 * the other two.
 */
#include "navdb/airport_v3_items.h"

void AirportChainItem::read(ObjBufReader& r)
{
    // Each later string is read as readRecordText(...) && ok with the call first, so a failed
    // allocation never skips a read and the reader stays on field boundaries.
    bool ok = readRecordText(r, text1);
    flags = r.readU16();
    code1 = r.readU8();
    ok = readRecordText(r, text2) && ok;
    ok = readRecordText(r, text3) && ok;
    r.readBytes(bytes1, 2);
    code2 = r.readU8();
    code3 = r.readU8();
    r.readBytes(bytes2, 4);
    code4 = r.readU8();
    value1 = r.readU16();
    ok = readRecordText(r, text4) && ok;
    r.readBytes(bytes3, 2);
    code5 = r.readU8();
    code6 = r.readU8();
    value2 = r.readI32();
    for (std::uint16_t& v : values) v = r.readU16();
    code7 = r.readU8();
    value3 = r.readU32();
    code8 = r.readU8();
    value4 = r.readU32();
    code9 = r.readU8();
    value5 = r.readU32();
    value6 = r.readU16();
    value7 = r.readI16();
    ok = readRecordText(r, text5) && ok;
    code10 = static_cast<std::int8_t>(r.readU8());
    r.readBytes(bytes4, 2);
    r.readBytes(codes, 6);
    loaded = ok;
}

void AirportChainItem::serialise(ObjBufWriter& w) const
{
    w.writeString(text1.get());
    w.writeU16(flags);
    w.writeU8(code1);
    w.writeString(text2.get());
    w.writeString(text3.get());
    w.writeBytes(bytes1, 2);
    w.writeU8(code2);
    w.writeU8(code3);
    w.writeBytes(bytes2, 4);
    w.writeU8(code4);
    w.writeU16(value1);
    w.writeString(text4.get());
    w.writeBytes(bytes3, 2);
    w.writeU8(code5);
    w.writeU8(code6);
    w.writeI32(value2);
    for (std::uint16_t v : values) w.writeU16(v);
    w.writeU8(code7);
    w.writeU32(value3);
    w.writeU8(code8);
    w.writeU32(value4);
    w.writeU8(code9);
    w.writeU32(value5);
    w.writeU16(value6);
    // value7 goes out as its 16-bit pattern, which readI16 turns back into the same signed value.
    w.writeU16(static_cast<std::uint16_t>(value7));
    w.writeString(text5.get());
    w.writeU8(static_cast<std::uint8_t>(code10));
    w.writeBytes(bytes4, 2);
    w.writeBytes(codes, 6);
}

std::uint32_t AirportChainItem::size() const
{
    // 58 is the fixed fields: 14 bytes for flags through value1, 16 for bytes3 through values,
    // three 1+4 code/value pairs (15), and 13 for value6 through codes.
    return stringFieldSize(text1.get()) + stringFieldSize(text2.get()) + stringFieldSize(text3.get()) +
           stringFieldSize(text4.get()) + stringFieldSize(text5.get()) + 58;
}

void AirportEntryTable::read(ObjBufReader& r)
{
    const bool ok = readRecordText(r, text);
    r.readBytes(bytes, 2);
    code1 = r.readU8();
    code2 = r.readU8();
    code3 = static_cast<std::int8_t>(r.readU8());
    code4 = r.readU8();
    entryCount = 0;
    // At least one entry is read, and reading stops after the first whose a is 0, so that
    // terminator is kept and counted; with no zero it stops at seven. For example, a values 5, 9,
    // 0 give entryCount 3.
    while (entryCount < kMaxEntries) {
        Entry& e = entries[entryCount];
        e.a = r.readU16();
        e.b = r.readU16();
        e.c = r.readU16();
        e.d = r.readU8();
        ++entryCount;
        if (e.a == 0) break;
    }
    loaded = ok;
}

void AirportEntryTable::serialise(ObjBufWriter& w) const
{
    w.writeString(text.get());
    w.writeBytes(bytes, 2);
    w.writeU8(code1);
    w.writeU8(code2);
    w.writeU8(static_cast<std::uint8_t>(code3));
    w.writeU8(code4);
    // At least one entry: a reader always reads the first.
    for (std::uint32_t i = 0; i < writtenEntries(); ++i) {
        w.writeU16(entries[i].a);
        w.writeU16(entries[i].b);
        w.writeU16(entries[i].c);
        w.writeU8(entries[i].d);
    }
}

// The 6 is the two bytes and four codes; each entry is a, b, c at 2 bytes each plus d.
std::uint32_t AirportEntryTable::size() const { return stringFieldSize(text.get()) + 6 + 7u * writtenEntries(); }

void RunwayEndPoint::read(ObjBufReader& r)
{
    const bool ok = readRecordText(r, text);
    code = r.readU8();
    latitude = r.readI32();
    longitude = r.readI32();
    value1 = r.readU32();
    value2 = r.readU16();
    value3 = r.readI32();
    loaded = ok;
}

void RunwayEndPoint::serialise(ObjBufWriter& w) const
{
    w.writeString(text.get());
    w.writeU8(code);
    w.writeI32(latitude);
    w.writeI32(longitude);
    w.writeU32(value1);
    w.writeU16(value2);
    w.writeI32(value3);
}

// The 19 is code (1), latitude, longitude, value1 and value3 (4 each) and value2 (2).
std::uint32_t RunwayEndPoint::size() const { return stringFieldSize(text.get()) + 19; }
