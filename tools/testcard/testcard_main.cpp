// testcard: draws the drawing layer's test card and writes it as a PNG, for a person to look at.
//
//   build/<folder>/tools/testcard [OUTPUT.png]     (default testcard.png)

#include "host/draw_context.h"
#include "host/picture.h"
#include "host/png.h"
#include "test_card.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [OUTPUT.png]\n", argv[0]);
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "testcard.png";
    auto picture = host::Picture::makeRgb32(testcard::kWidth, testcard::kHeight);
    if (!picture) {
        std::fprintf(stderr, "testcard: out of memory\n");
        return 1;
    }
    host::DrawContext dc(picture);
    testcard::drawTestCard(dc);
    std::string error;
    if (!host::writePng(picture->view(), path, error)) {
        std::fprintf(stderr, "testcard: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
