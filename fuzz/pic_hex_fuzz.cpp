// The co-processor program file's line reader and Intel HEX record check over arbitrary file bytes.
//
// Checked: the lines cover the file in order without overlap, each within it, each longer than
// nothing, no line sends a NUL byte and its CR / LF run is at its end; a file the check passes ends
// with the end-of-file record on its last line and every line's digits sum to 0 modulo 256; a
// failure names a line that exists.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "io/pic_hex_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> image(data, size);
    std::size_t pos = 0;
    std::size_t lines = 0;
    PicHexLine line;
    PicHexLine last;
    while (nextPicHexLine(image, pos, line)) {
        FUZZ_CHECK(line.start >= pos);
        FUZZ_CHECK(line.length > 0);
        FUZZ_CHECK(line.textLength <= line.length);
        FUZZ_CHECK(line.start + line.length <= size);
        FUZZ_CHECK(line.next >= line.start + line.length && line.next <= size);
        for (std::size_t i = line.start; i < line.start + line.length; ++i) FUZZ_CHECK(data[i] != 0);
        for (std::size_t i = line.start; i < line.start + line.textLength; ++i)
            FUZZ_CHECK(data[i] != '\r' && data[i] != '\n');
        for (std::size_t i = line.start + line.textLength; i < line.start + line.length; ++i)
            FUZZ_CHECK(data[i] == '\r' || data[i] == '\n');
        for (std::size_t i = pos; i < line.start; ++i) FUZZ_CHECK(data[i] == 0);
        pos = line.next;
        last = line;
        ++lines;
    }
    for (std::size_t i = pos; i < size; ++i) FUZZ_CHECK(data[i] == 0);

    const PicHexCheckResult result = checkPicHexImage(image);
    if (result.status == PicHexCheck::ok) {
        FUZZ_CHECK(lines > 0 && result.records == lines && result.failedLine == 0);
        FUZZ_CHECK(beginsWithEndOfFile(image, last));
        // Every record's bytes sum to 0 modulo 256.
        pos = 0;
        while (nextPicHexLine(image, pos, line)) {
            unsigned sum = 0;
            FUZZ_CHECK(line.textLength % 2 == 1 && data[line.start] == ':');
            for (std::size_t i = line.start + 1; i + 1 < line.start + line.textLength; i += 2) {
                const int high = hexDigit(data[i]);
                const int low = hexDigit(data[i + 1]);
                FUZZ_CHECK(high >= 0 && low >= 0);
                sum += static_cast<unsigned>(high * 16 + low);
            }
            FUZZ_CHECK((sum & 0xFF) == 0);
            pos = line.next;
        }
    } else {
        FUZZ_CHECK(result.failedLine >= 1 && result.failedLine <= (lines > 0 ? lines : 1));
        FUZZ_CHECK(picHexCheckName(result.status)[0] != '\0');
    }
    return 0;
}
