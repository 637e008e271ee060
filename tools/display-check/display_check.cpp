// display-check: opens the program window with a moving test picture, to check by hand (or
// headless, by snapshot) that frames reach the screen and the bezel's bytes come out.
//
//   build/<folder>/tools/display-check/display-check --host-root=DIR [--host-display=window] ...
//
// Takes the same host options as the programs. The picture: colour bars, a square that moves one
// pixel a frame, and at the bottom seven lamps that light while the matching soft key (1 to 5)
// or knob push (left, right) is held according to the bytes the bezel sent. Every bezel byte is
// printed. Close the window (or let --host-frames / --host-run-ms end it) to stop.

#include "host/bezel.h"
#include "host/geometry.h"
#include "host/window.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

std::atomic<std::uint32_t> gHeld{0};  // bit per control, from the bytes

void onBezelByte(std::uint8_t b)
{
    std::printf("bezel byte %u\n", b);
    std::fflush(stdout);
    for (int i = 0; i < host::kBezelControlCount; ++i) {
        const auto c = static_cast<host::BezelControl>(i);
        if (b == host::pressByte(c)) gHeld.fetch_or(1u << i);
        if (b == host::releaseByte(c)) gHeld.fetch_and(~(1u << i));
    }
}

void fillRect(std::vector<host::Pixel32>& px, const host::Rect& r, host::Pixel32 colour)
{
    const host::Rect c = r.intersect({0, 0, host::kScreenWidth, host::kScreenHeight});
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) px[static_cast<std::size_t>(y) * host::kScreenWidth + x] = colour;
}

}  // namespace

int programMain()
{
    host::setBezelSink(onBezelByte);
    std::vector<host::Pixel32> back(host::kScreenWidth * host::kScreenHeight);
    host::WindowClass cls;
    cls.title = "EFIS";
    cls.onPaint = [&](host::Window& w, bool) {
        const host::Pixel32 bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
        for (int i = 0; i < 8; ++i) fillRect(back, {i * 50, 0, i * 50 + 50, 160}, bars[i]);
        fillRect(back, {0, 160, host::kScreenWidth, host::kScreenHeight}, 0x202020);
        const int x = static_cast<int>(w.frames() % (host::kScreenWidth - 20));
        fillRect(back, {x, 170, x + 20, 190}, 0xFFA000);
        const std::uint32_t held = gHeld.load();
        for (int i = 0; i < host::kBezelControlCount; ++i) {
            const host::Rect r = host::bezelControlRect(static_cast<host::BezelControl>(i));
            fillRect(back, {r.left, 205, r.right, 235}, (held >> i) & 1 ? 0x00FF00 : 0x404040);
        }
        w.present({back.data(), host::kScreenWidth, host::kScreenHeight, host::kScreenWidth});
        w.invalidate();
    };
    std::string error;
    auto window = host::Window::create(cls, error);
    if (!window) {
        std::fprintf(stderr, "display-check: %s\n", error.c_str());
        return 16;
    }
    std::printf("display-check: %s\n", window->headless() ? "headless" : "window open");
    std::fflush(stdout);
    const int code = window->run();
    std::printf("display-check: %llu frames, exit code %d\n", static_cast<unsigned long long>(window->frames()), code);
    host::setBezelSink({});
    return code;
}
