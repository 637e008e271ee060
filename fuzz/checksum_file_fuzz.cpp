// The checksum file reader over arbitrary file bytes (a checksum file comes from the USB stick as
// well as from the flash volume).
//
// Input: the file's bytes.
// Checked: the reader answers exactly when the text holds a second line (lines cut as a 511-byte
// line buffer cuts them); each value is the number its line starts with (blanks skipped, a '-'
// negating modulo 2^32, a number past 32 bits clamped); bytes after the second line change
// nothing; the installer's text for any three values reads back as its length and sum.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "common/checksum_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLineMax = 511;
const wchar_t* const kPath = L"\\FlashFX Disk\\CHECKSUM\\Riduzeru.exe";

// The line that starts at pos: up to and including a LF, at most 511 bytes.
std::string_view lineAt(std::string_view text, std::size_t pos)
{
    std::size_t end = pos;
    while (end < text.size() && end - pos < kLineMax && text[end] != '\n') ++end;
    if (end < text.size() && end - pos < kLineMax) ++end;  // the LF
    return text.substr(pos, end - pos);
}

std::uint32_t lineValue(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    std::uint64_t value = 0;
    bool digits = false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        digits = true;
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    if (!digits) return 0;
    return negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value)) : static_cast<std::uint32_t>(value);
}

std::optional<ChecksumFileValues> readBytes(std::string_view text)
{
    fuzz::putFlashFile("CHECKSUM/Riduzeru.exe",
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return readChecksumFile(kPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool folder = [] {
        std::filesystem::create_directories(fuzz::unitRoot() / "fs" / "FlashFX Disk" / "CHECKSUM");
        return true;
    }();
    (void)folder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ChecksumFileValues> values = readBytes(text);

    const std::string_view first = lineAt(text, 0);
    const bool twoLines = !first.empty() && first.size() < text.size();
    FUZZ_CHECK(values.has_value() == twoLines);
    if (values) {
        const std::string_view second = lineAt(text, first.size());
        FUZZ_CHECK(values->length == lineValue(first));
        FUZZ_CHECK(values->sum == lineValue(second));
        // What follows the second line is not read.
        const std::size_t used = first.size() + second.size();
        if (used < text.size()) {
            std::string cut(text.substr(0, used));
            cut += text.back() == '7' ? "9" : "7";
            const std::optional<ChecksumFileValues> again = readBytes(cut);
            FUZZ_CHECK(again && again->length == values->length && again->sum == values->sum);
        }
    }

    // The installer's own text reads back.
    fuzz::Input input(data, size);
    const std::uint32_t length = input.u32(), sum = input.u32(), crc = input.u32();
    const std::optional<ChecksumFileValues> written = readBytes(formatChecksumFile(length, sum, crc));
    FUZZ_CHECK(written && written->length == length && written->sum == sum);
    return 0;
}
