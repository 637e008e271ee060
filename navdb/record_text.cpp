/*
 * Copies record strings with the C allocator. ok is written only on failure, so callers set it
 * true first.
 */
#include "navdb/record_text.h"

#include <cstring>

RecordText copyRecordText(const char* s, bool& ok)
{
    if (!s) return RecordText();
    const std::size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p) {
        ok = false;
        return RecordText();
    }
    std::memcpy(p, s, n + 1);
    return RecordText(p);
}
