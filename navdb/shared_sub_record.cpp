/*
 * Reads, writes and sizes the two version-3 sub-record kinds and their count-prefixed lists. Each
 * node's read, serialise and size walk the same fields in the same order. The list helpers chain
 * nodes through next, so a record frees whole lists through their head.
 */
#include "navdb/shared_sub_record.h"

#include <new>

void SharedSubRecord::read(ObjBufReader& r)
{
    firstCode = r.readU8();
    secondCode = r.readU8();
    // A failed text allocation does not stop the read: the remaining fields are still consumed
    // before the node is left not loaded.
    const bool textOk = readRecordText(r, text);
    r.readBytes(twoCharCode, 2);
    firstSignedCode = static_cast<std::int8_t>(r.readU8());
    secondSignedCode = static_cast<std::int8_t>(r.readU8());
    valueA = r.readU16();
    codeA = r.readU8();
    valueB = r.readU16();
    codeB = r.readU8();
    valueC = r.readU32();
    codeC = r.readU8();
    valueD = r.readU32();
    codeD = r.readU8();
    valueE = r.readU16();
    valueF = r.readU16();
    valueG = r.readI32();
    if (!textOk) {
        text.reset();
        return;
    }
    loaded = true;
}

void SharedSubRecord::serialise(ObjBufWriter& w) const
{
    w.writeU8(firstCode);
    w.writeU8(secondCode);
    w.writeString(text.get());
    w.writeBytes(twoCharCode, 2);
    w.writeU8(static_cast<std::uint8_t>(firstSignedCode));
    w.writeU8(static_cast<std::uint8_t>(secondSignedCode));
    w.writeU16(valueA);
    w.writeU8(codeA);
    w.writeU16(valueB);
    w.writeU8(codeB);
    w.writeU32(valueC);
    w.writeU8(codeC);
    w.writeU32(valueD);
    w.writeU8(codeD);
    w.writeU16(valueE);
    w.writeU16(valueF);
    w.writeI32(valueG);
}

// The 28 fixed bytes after the string are the two-char code 2, signed codes 2, A 3, B 3, C 5, D 5,
// E 2, F 2 and G 4. The leading 2 are the two code bytes.
std::uint32_t SharedSubRecord::size() const { return 2 + stringFieldSize(text.get()) + 28; }

void NavFixSubRecord::read(ObjBufReader& r)
{
    bool ok = readRecordText(r, firstText);
    number = r.readU16();
    code = r.readU8();
    r.readBytes(fourCharCode, 4);
    firstSignedCode = static_cast<std::int8_t>(r.readU8());
    secondSignedCode = static_cast<std::int8_t>(r.readU8());
    r.readBytes(twoCharCode, 2);
    // The text is read before the &&, so the second string is consumed even when the first failed;
    // the other order would skip it and misalign every later field.
    ok = readRecordText(r, secondText) && ok;
    r.readBytes(secondTwoCharCode, 2);
    for (std::uint16_t& v : values) v = r.readU16();
    valueH = r.readU32();
    codeH = r.readU8();
    valueI = r.readU32();
    codeI = r.readU8();
    valueJ = r.readU32();
    codeJ = r.readU8();
    lastValue = r.readU16();
    if (!ok) {
        firstText.reset();
        secondText.reset();
        return;
    }
    loaded = true;
}

void NavFixSubRecord::serialise(ObjBufWriter& w) const
{
    w.writeString(firstText.get());
    w.writeU16(number);
    w.writeU8(code);
    w.writeBytes(fourCharCode, 4);
    w.writeU8(static_cast<std::uint8_t>(firstSignedCode));
    w.writeU8(static_cast<std::uint8_t>(secondSignedCode));
    w.writeBytes(twoCharCode, 2);
    w.writeString(secondText.get());
    w.writeBytes(secondTwoCharCode, 2);
    for (std::uint16_t v : values) w.writeU16(v);
    w.writeU32(valueH);
    w.writeU8(codeH);
    w.writeU32(valueI);
    w.writeU8(codeI);
    w.writeU32(valueJ);
    w.writeU8(codeJ);
    w.writeU16(lastValue);
}

std::uint32_t NavFixSubRecord::size() const
{
    return stringFieldSize(firstText.get()) + 11 + stringFieldSize(secondText.get()) + 31;
}

namespace {

template <typename Node>
bool readSubRecordList(ObjBufReader& reader, std::unique_ptr<Node>& head)
{
    std::unique_ptr<Node>* tail = &head;
    while (*tail) tail = &(*tail)->next;
    // A single count byte limits one read to 255 nodes.
    const std::uint32_t count = reader.readU8();
    for (std::uint32_t i = 0; i < count; ++i) {
        tail->reset(new (std::nothrow) Node());
        Node* node = tail->get();
        // An allocation failure stops the list, and the earlier nodes are kept.
        if (!node) return false;
        tail = &node->next;  // appended before its body is read: a half-read node goes with the list
        node->read(reader);
        if (!node->loaded) return false;
    }
    return true;
}

template <typename Node>
void writeSubRecordList(ObjBufWriter& writer, const Node* head)
{
    std::uint32_t count = 0;
    for (const Node* n = head; n; n = n->next.get()) ++count;
    writer.writeU8(static_cast<std::uint8_t>(count));
    // Nodes go out in list order after the count, so a reader rebuilds the same chain.
    for (const Node* n = head; n; n = n->next.get()) n->serialise(writer);
}

template <typename Node>
std::uint32_t subRecordListSize(const Node* head)
{
    // Starts at 1 for the count byte: an empty list is sized as 1 and written as a single 0.
    std::uint32_t size = 1;
    for (const Node* n = head; n; n = n->next.get()) size += n->size();
    return size;
}

template <typename Node>
std::uint32_t subRecordCount(const Node* head)
{
    std::uint32_t count = 0;
    for (const Node* n = head; n; n = n->next.get()) ++count;
    return count;
}

}  // namespace

bool readSharedSubRecords(ObjBufReader& reader, std::unique_ptr<SharedSubRecord>& head)
{
    return readSubRecordList(reader, head);
}
bool readNavFixSubRecords(ObjBufReader& reader, std::unique_ptr<NavFixSubRecord>& head)
{
    return readSubRecordList(reader, head);
}
void writeSharedSubRecords(ObjBufWriter& writer, const SharedSubRecord* head) { writeSubRecordList(writer, head); }
void writeNavFixSubRecords(ObjBufWriter& writer, const NavFixSubRecord* head) { writeSubRecordList(writer, head); }
std::uint32_t sharedSubRecordsSize(const SharedSubRecord* head) { return subRecordListSize(head); }
std::uint32_t navFixSubRecordsSize(const NavFixSubRecord* head) { return subRecordListSize(head); }
std::uint32_t sharedSubRecordCount(const SharedSubRecord* head) { return subRecordCount(head); }
std::uint32_t navFixSubRecordCount(const NavFixSubRecord* head) { return subRecordCount(head); }
