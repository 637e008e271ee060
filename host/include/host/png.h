#pragma once
// PNG files of 32-bit screen pictures: snapshots of the window and golden pictures of tests.
// Files are written as 8-bit RGB without alpha; any PNG can be read (palette, grey, 16-bit and
// alpha are converted to RGB; transparent parts come out black).

#include "host/geometry.h"

#include <string>
#include <vector>

namespace host {

// A picture that owns its pixels (0x00RRGGBB, rows top-down, no padding).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel32> pixels;

    Image() = default;
    Image(int w, int h, Pixel32 fill = 0);
    // A copy of a view (the view's own padding is dropped).
    static Image copyOf(const FrameView& view);
    FrameView view() const { return {pixels.data(), width, height, width}; }
    Pixel32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
    Pixel32& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

// Writes the view as a PNG. The file is written beside its final name and then renamed, so a
// reader never sees half a file and a failed write leaves an older file as it was.
// Returns false with a message in error (bad view, folder missing, disk full).
bool writePng(const FrameView& view, const std::string& path, std::string& error);

// Reads a PNG. Returns false with a message in error (and out untouched) for a missing,
// truncated or bad file, and for pictures wider or higher than 16384 pixels or of more than
// 16 Mi pixels in all.
bool readPng(const std::string& path, Image& out, std::string& error);

}  // namespace host
