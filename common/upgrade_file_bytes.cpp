/*
 * Reads a whole upgrade file into memory from offset 0: the reported size bounds and sizes the
 * buffer, reads fill it, and an early end shrinks it to the bytes read.
 */
#include "common/upgrade_file_bytes.h"

#include <new>

bool readUpgradeFileBytes(host::File& file, std::size_t maxBytes, std::vector<std::uint8_t>& out)
{
    if (!file.seek(0, host::SeekFrom::start)) return false;
    const auto size = file.size();
    if (!size || *size == 0 || *size > maxBytes) return false;
    try {
        out.resize(static_cast<std::size_t>(*size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t got = 0;
    while (got < out.size()) {
        const host::IoResult r = file.read(out.data() + got, out.size() - got);
        if (!r) return false;
        if (r.bytes == 0) break;
        got += r.bytes;
    }
    out.resize(got);
    return true;
}
