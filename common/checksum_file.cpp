#include "common/checksum_file.h"

#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/numbers.h"

#include <array>

namespace {

// The longest line read, as the readers have always read it (a 512-byte line buffer).
constexpr std::size_t kLineMax = 511;

// Reads a line as fgets would with a 512-byte buffer: up to and including LF, at most 511
// characters. Empty when the end of the text comes before any character.
std::optional<std::string_view> nextLine(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size()) return std::nullopt;
    std::size_t end = pos;
    while (end < text.size() && end - pos < kLineMax) {
        if (text[end++] == '\n') break;
    }
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    return line;
}

}  // namespace

std::wstring checksumFilePath(std::wstring_view coveredPath)
{
    std::wstring_view name = coveredPath;
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) name = name.substr(slash + 1);
    std::wstring path(host::volumePath(host::volumeOf(coveredPath)));
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += L"CHECKSUM\\";
    path += name;
    return path;
}

std::optional<ChecksumFileValues> readChecksumFile(std::wstring_view path)
{
    host::File file = host::File::open(path, host::Access::read, host::Share::readWrite, host::Disposition::openExisting);
    if (!file) return std::nullopt;
    // Two lines of at most 511 characters each lie within the first 1022 bytes.
    std::array<char, 2 * kLineMax> bytes{};
    std::size_t have = 0;
    while (have < bytes.size()) {
        const host::IoResult r = file.read(bytes.data() + have, bytes.size() - have);
        if (!r || r.bytes == 0) break;
        have += r.bytes;
    }
    const std::string_view text(bytes.data(), have);
    std::size_t pos = 0;
    const auto first = nextLine(text, pos);
    const auto second = nextLine(text, pos);
    if (!first || !second) return std::nullopt;
    return ChecksumFileValues{host::parseUInt32(*first).value, host::parseUInt32(*second).value};
}

std::string formatChecksumFile(std::uint32_t length, std::uint32_t sum, std::uint32_t crc32)
{
    return host::format("%u\r\n%u\r\n%u\r\n", length, sum, crc32);
}

bool writeChecksumFile(std::wstring_view path, std::uint32_t length, std::uint32_t sum, std::uint32_t crc32)
{
    const std::string text = formatChecksumFile(length, sum, crc32);
    host::File file = host::File::open(path, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!file) return false;
    const host::IoResult r = file.write(text.data(), text.size());
    return file.close() && r.ok && r.bytes == text.size();
}
