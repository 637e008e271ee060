#pragma once
// A whole file in one read: tests that read program images byte by byte through stream iterators
// spend seconds on it in the unoptimised sanitizer builds.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace testsupport
