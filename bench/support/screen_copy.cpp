/*
 * Measures once per process the average time of copying a 400 x 240 RGB32 picture onto another of
 * the same size over 2000 rounds; later calls return the stored figure.
 */
#include "bench/support/screen_copy.h"

#include "host/draw_context.h"
#include "host/picture.h"

#include <chrono>

namespace bench {

double fullScreenCopyNs()
{
    static const double ns = [] {
        host::PictureRef source = host::Picture::makeRgb32(400, 240);
        host::DrawContext dc(host::Picture::makeRgb32(400, 240));
        constexpr int kRounds = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) dc.copyFrom(0, 0, 400, 240, *source, 0, 0);
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / kRounds;
    }();
    return ns;
}

}  // namespace bench
