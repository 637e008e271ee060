/*
 * Owns the off-screen picture and its drawing context. The size fields change only when creation
 * succeeds.
 */
#include "base/back_buffer.h"

BackBuffer gBackBuffer;

bool createBackBuffer(host::Window*, int width, int height)
{
    host::PictureRef picture = host::Picture::makeRgb32(width, height);
    if (!picture) return false;
    auto dc = std::make_unique<host::DrawContext>(picture);
    dc->fillArea(picture->bounds(), host::AreaOp::Black);
    gBackBuffer.bitmap = std::move(picture);
    gBackBuffer.dc = std::move(dc);
    gBackBuffer.width = width;
    gBackBuffer.height = height;
    return true;
}

void destroyBackBuffer()
{
    // The context goes before the picture it draws into.
    gBackBuffer.dc.reset();
    gBackBuffer.bitmap.reset();
}
