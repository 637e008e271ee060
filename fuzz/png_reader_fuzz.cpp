// The host layer's PNG reader (host::readPng) over arbitrary file bytes, written to a file of the
// temporary unit root. Checked: a refused file leaves the picture untouched and says why; a read
// picture is within the size limits, has one pixel per place and no bits above the 24 of RGB.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "host/png.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = (fuzz::unitRoot() / "picture.png").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }
    host::Image picture(3, 2, 0x123456);
    std::string error;
    const bool ok = host::readPng(path, picture, error);
    if (!ok) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(picture.width == 3 && picture.height == 2 && picture.pixels.size() == 6);
        for (host::Pixel32 p : picture.pixels) FUZZ_CHECK(p == 0x123456);
        return 0;
    }
    FUZZ_CHECK(picture.width > 0 && picture.height > 0 && picture.width <= 16384 && picture.height <= 16384);
    FUZZ_CHECK(static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) <= (16u << 20));
    FUZZ_CHECK(picture.pixels.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (host::Pixel32 p : picture.pixels) FUZZ_CHECK((p >> 24) == 0);
    return 0;
}
