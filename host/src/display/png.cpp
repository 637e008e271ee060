/*
 * Holds pictures as 0xRRGGBB pixels in an Image and moves them to and from PNG files through
 * libpng's simplified API, as 8-bit RGB with no alpha. Both directions refuse sizes outside fixed
 * limits before allocating. writePng writes a ".part" file beside the path and renames it into
 * place, so a failed write does not leave a half-written file at the path.
 */
#include "host/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

// kMaxSide limits each side for reading and writing; kMaxPixels, 16 Mi, further limits the area of
// a picture read.
constexpr int kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 16u << 20;

bool viewIsSound(const FrameView& v)
{
    return v.pixels != nullptr && v.width > 0 && v.height > 0 && v.width <= kMaxSide && v.height <= kMaxSide &&
           v.stridePixels >= v.width;
}

}  // namespace

Image::Image(int w, int h, Pixel32 fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w > 0 && h > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0), fill)
{
    // A non-positive side gives an empty image with both sides zero: Image(0, 5) has width 0,
    // height 0 and no pixels.
    if (pixels.empty()) width = height = 0;
}

Image Image::copyOf(const FrameView& view)
{
    // A null, empty, oversized or short-strided view yields an empty Image.
    if (!viewIsSound(view)) return {};
    Image img(view.width, view.height);
    // Copied row by row, since the view's stride may be wider than its width.
    for (int y = 0; y < view.height; ++y)
        std::memcpy(&img.at(0, y), view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.stridePixels),
                    sizeof(Pixel32) * static_cast<std::size_t>(view.width));
    return img;
}

bool writePng(const FrameView& view, const std::string& path, std::string& error)
{
    if (!viewIsSound(view)) {
        error = "cannot write " + path + ": the picture is empty or malformed";
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 3);
    std::size_t i = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const Pixel32 p = view.at(x, y);
            // The top byte is dropped: pixel 0x12345678 is written as the bytes 0x34, 0x56, 0x78.
            rgb[i++] = static_cast<std::uint8_t>(p >> 16);
            rgb[i++] = static_cast<std::uint8_t>(p >> 8);
            rgb[i++] = static_cast<std::uint8_t>(p);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(view.width);
    image.height = static_cast<png_uint_32>(view.height);
    image.format = PNG_FORMAT_RGB;
    const std::string temp = path + ".part";
    // The row stride is width * 3 bytes, matching the packed rgb buffer built above.
    const int ok = png_image_write_to_file(&image, temp.c_str(), 0, rgb.data(), view.width * 3, nullptr);
    if (!ok) {
        error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        std::error_code ec;
        // The partial temporary file is removed so nothing stale is left beside the path.
        std::filesystem::remove(temp, ec);
        return false;
    }
    png_image_free(&image);
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Image& out, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Checked before PNG_IMAGE_SIZE sizes the buffer, so a header claiming a huge picture
    // allocates nothing.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
        static_cast<std::uint64_t>(image.width) * image.height > kMaxPixels) {
        error = "cannot read " + path + ": picture of " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels is out of range";
        png_image_free(&image);
        return false;
    }
    // Asking for RGB makes libpng convert any stored format; transparent pixels are composed onto
    // the black background passed below.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    Image img(static_cast<int>(image.width), static_cast<int>(image.height));
    std::size_t i = 0;
    for (auto& p : img.pixels) {
        p = (static_cast<Pixel32>(rgb[i]) << 16) | (static_cast<Pixel32>(rgb[i + 1]) << 8) | rgb[i + 2];
        i += 3;
    }
    png_image_free(&image);
    // out changes only on success; on any failure it keeps its old contents.
    out = std::move(img);
    return true;
}

}  // namespace host
