#pragma once
// A record kind of the tests' own, decoded by a decoder registered for any kind: a body of one
// tag byte (and anything after it) is a record; 0xEE is a body that fails to load; 255 (or 0 for
// kind 13) followed by u16 cell, u16 index is a reference to another cell's record.

#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"

#include <atomic>

class TestRecord : public NavRecord {
public:
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> decoded{0};
    TestRecord(std::uint32_t kind, std::uint8_t tag, bool load) : kind_(kind), tag_(tag)
    {
        if (load) setLoaded();
    }
    std::uint32_t kind() const override { return kind_; }
    float latitude() const override { return 0; }
    float longitude() const override { return 0; }
    void serialise(ObjBufWriter& w) const override { w.writeU8(tag_); }
    std::uint32_t size() const override { return 1; }
    std::uint8_t tag() const { return tag_; }

protected:
    ~TestRecord() override { destroyed.fetch_add(1); }

private:
    std::uint32_t kind_;
    std::uint8_t tag_;
};

inline NavRecord* decodeTestRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint8_t tag = body.readU8();
    if (tag == 255 || (context.kind == 13 && tag == 0)) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    TestRecord::decoded.fetch_add(1);
    return new TestRecord(context.kind, tag, tag != 0xEE);
}

// Registers the double for a kind for the life of the object.
class TestDecoderScope {
public:
    explicit TestDecoderScope(std::uint32_t kind) : kind_(kind) { previous_ = registerNavRecordDecoder(kind, &decodeTestRecord); }
    ~TestDecoderScope() { registerNavRecordDecoder(kind_, previous_); }

private:
    std::uint32_t kind_;
    NavRecordDecoder previous_;
};
