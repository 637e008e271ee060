#pragma once
// A logbook file's bytes as the unit writes them, for tests that put a logbook on the flash: the
// body (version, export count, entry lines), then its trailer with the CRC-32 of all before it.

#include <zlib.h>

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string logbookFileText(const std::string& body, unsigned update)
{
    std::string text = body + "CHECKTYPE=LOGBOOK\nUPDATE=" + std::to_string(update) + "\n";
    const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char line[32];
    std::snprintf(line, sizeof line, "CRC32=%08lX\n", static_cast<unsigned long>(crc));
    return text + line;
}

}  // namespace testsupport
