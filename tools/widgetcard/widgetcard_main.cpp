// widgetcard: draws the engine widget card in both blink phases and writes them as PNGs, for a
// person to look at.
//
//   build/<folder>/tools/widgetcard [PREFIX]     (default widgetcard: widgetcard-blink-on.png, ...-off.png)

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/png.h"
#include "widget_card.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [PREFIX]\n", argv[0]);
        return 2;
    }
    const std::string prefix = argc == 2 ? argv[1] : "widgetcard";
    auto picture = host::Picture::makeRgb32(widgetcard::kWidth, widgetcard::kHeight);
    if (!picture) {
        std::fprintf(stderr, "widgetcard: out of memory\n");
        return 1;
    }
    host::DrawContext dc(picture);
    createGdiResources(dc);
    for (bool blink : {true, false}) {
        widgetcard::drawEngineWidgetCard(dc, blink);
        const std::string path = prefix + (blink ? "-blink-on.png" : "-blink-off.png");
        std::string error;
        if (!host::writePng(picture->view(), path, error)) {
            std::fprintf(stderr, "widgetcard: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    deleteGdiResources();
    return 0;
}
