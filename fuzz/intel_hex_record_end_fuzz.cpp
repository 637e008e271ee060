// findIntelHexRecordEnd over arbitrary images and start positions: the result is size - 1 when no
// whole record header lies at or after the start, else the position of a ':' at or after the start
// plus twice its length field plus 9; it never reads outside the image.
//
// Input: two bytes of start position (little-endian), then the image.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "sensors/ahrs_upgrade_file.h"

#include <memory>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t from = data[0] | (data[1] << 8);
    // A copy of exactly the image's size, so that a read past it is caught.
    const std::size_t n = size - 2;
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[n == 0 ? 1 : n]);
    if (n > 0) std::memcpy(image.get(), data + 2, n);
    const std::size_t end = findIntelHexRecordEnd(n == 0 ? nullptr : image.get(), n, from);
    if (n == 0) {
        FUZZ_CHECK(end == 0);
        return 0;
    }
    std::size_t colon = from;
    while (colon < n && image[colon] != ':') ++colon;
    if (colon + 3 >= n) {
        FUZZ_CHECK(end == n - 1);
    } else {
        FUZZ_CHECK(end >= colon + 9 && end <= colon + 9 + 2 * 255);
        FUZZ_CHECK((end - colon - 9) % 2 == 0);
    }
    return 0;
}
