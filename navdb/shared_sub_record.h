#pragma once
// The version-3 sub-records that navaids, fixes and airports carry: SharedSubRecord (navaids,
// fixes, airports) and NavFixSubRecord (navaids, fixes). Nothing in the system reads their fields;
// they are decoded so that the record decodes, kept with it and written back unchanged.
//
// A list is a chain of nodes owned through `next`. Reading a list appends each new node at the
// tail before testing that its body was complete, so a half-read node is freed with its record.

#include "navdb/obj_buf.h"
#include "navdb/record_text.h"

#include <cstdint>
#include <memory>

struct SharedSubRecord {
    std::uint8_t firstCode = 0;
    std::uint8_t secondCode = 0;
    RecordText text;
    std::uint8_t twoCharCode[2] = {};
    std::int8_t firstSignedCode = 0;
    std::int8_t secondSignedCode = 0;
    std::unique_ptr<SharedSubRecord> next;
    std::uint16_t valueA = 0;
    std::uint8_t codeA = 0;
    std::uint16_t valueB = 0;
    std::uint8_t codeB = 0;
    std::uint32_t valueC = 0;
    std::uint8_t codeC = 0;
    std::uint32_t valueD = 0;
    std::uint8_t codeD = 0;
    std::uint16_t valueE = 0;
    std::uint16_t valueF = 0;
    std::int32_t valueG = 0;
    bool loaded = false;

    // Reads the body; loaded stays false when a string cannot be allocated. Throws obj_buf_eof.
    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;  // 2 + string size + 28
};

struct NavFixSubRecord {
    RecordText firstText;
    std::unique_ptr<NavFixSubRecord> next;
    std::uint16_t number = 0;
    std::uint8_t code = 0;
    std::uint8_t fourCharCode[4] = {};
    std::int8_t firstSignedCode = 0;
    std::int8_t secondSignedCode = 0;
    std::uint8_t twoCharCode[2] = {};
    RecordText secondText;
    std::uint8_t secondTwoCharCode[2] = {};
    std::uint16_t values[6] = {};
    std::uint32_t valueH = 0;
    std::uint8_t codeH = 0;
    std::uint32_t valueI = 0;
    std::uint8_t codeI = 0;
    std::uint32_t valueJ = 0;
    std::uint8_t codeJ = 0;
    std::uint16_t lastValue = 0;
    bool loaded = false;

    void read(ObjBufReader& reader);
    void serialise(ObjBufWriter& writer) const;
    std::uint32_t size() const;  // first string size + 11 + second string size + 31
};

// A count byte and that many nodes appended to `head`'s list. False when a node could not be
// allocated or did not load (the nodes read so far, the partial one included, stay in the list).
bool readSharedSubRecords(ObjBufReader& reader, std::unique_ptr<SharedSubRecord>& head);
bool readNavFixSubRecords(ObjBufReader& reader, std::unique_ptr<NavFixSubRecord>& head);
// The count byte and the nodes in list order.
void writeSharedSubRecords(ObjBufWriter& writer, const SharedSubRecord* head);
void writeNavFixSubRecords(ObjBufWriter& writer, const NavFixSubRecord* head);
// 1 for the count plus the nodes' sizes.
std::uint32_t sharedSubRecordsSize(const SharedSubRecord* head);
std::uint32_t navFixSubRecordsSize(const NavFixSubRecord* head);
// Number of nodes of a list.
std::uint32_t sharedSubRecordCount(const SharedSubRecord* head);
std::uint32_t navFixSubRecordCount(const NavFixSubRecord* head);
