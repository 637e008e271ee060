#pragma once
// The bytes of one whole zlib stream, inflated; nothing when the bytes are not exactly one
// complete stream (trailing bytes included).

#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

inline std::optional<std::string> inflateWhole(std::string_view compressed)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string in(compressed);
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buffer[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace testsupport
