/*
 * Rotates one paletted picture into another by inverse mapping: each destination pixel is traced
 * back to a source pixel in 16.16 fixed point, and pixels that fall outside the source become
 * index 0. The destination is walked in 64 x 64 tiles, but each tile row recomputes its start from
 * the tile's own coordinates, so the result does not depend on the tiling. Rows are stored
 * bottom-up in both pictures.
 */
#include "base/raster/dib8_rotate.h"

#include "base/raster/dib8.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

void rotateDib8(Dib8& destination, const Dib8& source, float angle, int, int, int sourceWidth, int sourceHeight, int,
                int, int destinationWidth, int destinationHeight)
{
    // Cosine and sine scaled by 65536; angle 0 gives c = 65536 and s = 0, so u advances one source
    // pixel per destination pixel.
    const std::int32_t c = static_cast<std::int32_t>(std::cos(angle) * 65536.0f);
    const std::int32_t s = static_cast<std::int32_t>(std::sin(angle) * 65536.0f);
    // The source centre plus half a pixel, so the later >> 16 rounds instead of truncating;
    // sourceWidth 100 gives 50 * 65536 + 32768.
    const std::int32_t x0 = (sourceWidth / 2) * 65536 + 32768;
    const std::int32_t y0 = (sourceHeight / 2) * 65536 + 32768;
    // The requested sizes are clamped to the pictures' real sizes, so no row or column beyond
    // either picture is touched.
    const int dw = std::min(destinationWidth, destination.width());
    const int dh = std::min(destinationHeight, destination.height());
    const std::uint32_t sw = static_cast<std::uint32_t>(std::min(sourceWidth, source.width()));
    const std::uint32_t sh = static_cast<std::uint32_t>(std::min(sourceHeight, source.height()));
    const std::uint8_t* src = source.bits();
    std::uint8_t* dst = destination.bits();
    if (!src || !dst) return;
    const std::int32_t srcStride = source.stride(), dstStride = destination.stride();
    const std::int32_t srcHeight = source.height(), dstHeight = destination.height();
    constexpr int kTile = 64;
    // 32-bit wrapping arithmetic, as the fixed-point stepping has always done.
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    for (int ty = 0; ty < dh; ty += kTile) {
        for (int tx = 0; tx < dw; tx += kTile) {
            const int yEnd = std::min(ty + kTile, dh), xEnd = std::min(tx + kTile, dw);
            const std::int64_t ddx0 = tx - destinationWidth / 2;
            for (int y = ty; y < yEnd; ++y) {
                const std::int64_t ddy = y - destinationHeight / 2;
                std::int32_t u = wrap(x0 + c * ddx0 + s * ddy);
                std::int32_t v = wrap(y0 - s * ddx0 + c * ddy);
                // Destination row y is stored at dstHeight - 1 - y, because rows run bottom-up in
                // memory.
                std::uint8_t* out = dst + static_cast<std::size_t>(dstHeight - 1 - y) * dstStride;
                for (int x = tx; x < xEnd; ++x) {
                    // Shifting a negative u gives a negative value, which becomes huge as
                    // unsigned, so the single su < sw test rejects both sides.
                    const std::uint32_t su = static_cast<std::uint32_t>(u >> 16);
                    const std::uint32_t sv = static_cast<std::uint32_t>(v >> 16);
                    out[x] = su < sw && sv < sh ? src[static_cast<std::size_t>(srcHeight - 1 - static_cast<std::int32_t>(sv)) * srcStride + su] : 0;
                    // One step right adds c to u and subtracts s from v, which matches the start
                    // formulas with ddx0 raised by one.
                    u = wrap(static_cast<std::int64_t>(u) + c);
                    v = wrap(static_cast<std::int64_t>(v) - s);
                }
            }
        }
    }
}
