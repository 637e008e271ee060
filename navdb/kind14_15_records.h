/*
 * Declares two NavRecord types that are built from a body stream read in a fixed field order and
 * that keep each field as read. Their serialise and size mirror that order. Each record's position
 * does not come from the body: it comes from the block's point table and is held as float degrees.
 * A record whose texts did not all read is not marked loaded, and its texts are reset.
 */
#pragma once
// Kind 14 and kind 15 point records of nav.db. The system carries their fields (reads and
// writes them) without giving them meaning, so they are named by position and width. Only the
// identifier lookups hand them out.

#include "navdb/geo_angle.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/record_text.h"

#include <cstdint>

// Holds one kind 14 record: four texts and a run of fixed-width values and codes in body order,
// plus its point position.
class Kind14Record final : public NavRecord {
public:
    // Stream constructor: position words from the point table, the body. Throws obj_buf_eof when
    // the body ends early (the texts read so far are freed); loaded() when every text allocated.
    Kind14Record(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Kind14); }
    // Converted from the point table's angle words at construction, because the body holds no
    // position.
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    // The texts are reset when any of them failed to read.
    const char* firstText() const { return first_.get(); }
    const char* secondText() const { return second_.get(); }
    const char* thirdText() const { return third_.get(); }
    const char* fourthText() const { return fourth_.get(); }
    std::uint16_t valueA() const { return valueA_; }
    std::uint8_t codeA() const { return codeA_; }
    std::int32_t valueB() const { return valueB_; }
    // Points at exactly three bytes with no terminator, so it is not a C string.
    const std::uint8_t* threeCharCode() const { return code3_; }
    std::int8_t codeB() const { return codeB_; }
    float valueC() const { return valueC_; }
    std::uint32_t valueD() const { return valueD_; }
    std::int8_t codeD() const { return codeD_; }
    std::uint32_t valueE() const { return valueE_; }
    std::uint8_t codeE() const { return codeE_; }
    std::uint32_t valueF() const { return valueF_; }
    std::uint8_t codeF() const { return codeF_; }
    // Points at two bytes, likewise unterminated.
    const std::uint8_t* twoCharCode() const { return code2_; }
    std::int8_t codeG() const { return codeG_; }
    std::int8_t codeH() const { return codeH_; }

private:
    // The private destructor means only NavRecord's own code, such as release, can destroy the
    // record, so holders call release.
    ~Kind14Record() override = default;

    RecordText first_, second_;
    std::uint16_t valueA_ = 0;
    std::uint8_t codeA_ = 0;
    std::int32_t valueB_ = 0;
    std::uint8_t code3_[3] = {};
    std::int8_t codeB_ = 0;
    // These come from the point table and not from the body, unlike the fields around them.
    float latitude_ = 0, longitude_ = 0;
    float valueC_ = 0;
    std::uint32_t valueD_ = 0;
    std::int8_t codeD_ = 0;
    std::uint32_t valueE_ = 0;
    std::uint8_t codeE_ = 0;
    std::uint32_t valueF_ = 0;
    std::uint8_t codeF_ = 0;
    RecordText third_;
    std::uint8_t code2_[2] = {};
    std::int8_t codeG_ = 0, codeH_ = 0;
    RecordText fourth_;
};

// Holds one kind 15 record: two texts around a fixed run of codes and values, plus its point
// position.
class Kind15Record final : public NavRecord {
public:
    // Reads like Kind14Record's constructor: every field is read, and the record is loaded only
    // when both texts read.
    Kind15Record(GeoAngle32 latitude, GeoAngle32 longitude, const void* body, std::uint32_t length);

    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Kind15); }
    float latitude() const override { return latitude_; }
    float longitude() const override { return longitude_; }
    void serialise(ObjBufWriter& writer) const override;
    std::uint32_t size() const override;

    const char* firstText() const { return first_.get(); }
    const char* secondText() const { return second_.get(); }
    const std::uint8_t* twoCharCode() const { return code2_; }
    std::uint8_t codeA() const { return codeA_; }
    // Points at four bytes, unterminated.
    const std::uint8_t* fourCharCode() const { return code4_; }
    float valueB() const { return valueB_; }
    std::uint32_t valueC() const { return valueC_; }
    std::uint16_t valueD() const { return valueD_; }
    const std::uint8_t* threeCharCode() const { return code3_; }

private:
    // Destroyed only through release, as for Kind14Record.
    ~Kind15Record() override = default;

    RecordText first_;
    std::uint8_t code2_[2] = {};
    std::uint8_t codeA_ = 0;
    std::uint8_t code4_[4] = {};
    // Float degrees from the point table, while the other fields follow the body's order.
    float latitude_ = 0, longitude_ = 0;
    float valueB_ = 0;
    std::uint32_t valueC_ = 0;
    std::uint16_t valueD_ = 0;
    std::uint8_t code3_[3] = {};
    RecordText second_;
};

// The factory's decoders of kinds 14 and 15.
NavRecord* decodeKind14Record(const NavDecodeContext& context, ObjBufReader& body);
NavRecord* decodeKind15Record(const NavDecodeContext& context, ObjBufReader& body);
