#pragma once
// Owned 8-bit strings of database records: NUL-terminated, C allocator, null for "none" (a
// length byte of 0 in a body). Helpers to read, copy and size them.

#include "navdb/obj_buf.h"

#include <cstdlib>
#include <memory>

struct RecordTextFree {
    void operator()(char* p) const { std::free(p); }
};
using RecordText = std::unique_ptr<char, RecordTextFree>;

// Reads a length-byte string into `out` (null for length 0). False when the allocation fails;
// throws obj_buf_eof when the body ends early.
inline bool readRecordText(ObjBufReader& reader, RecordText& out)
{
    char* p = nullptr;
    const bool ok = reader.readString(p);
    out.reset(p);
    return ok;
}

// A copy of `s` (null stays null). `ok` turns false when the allocation fails.
RecordText copyRecordText(const char* s, bool& ok);
