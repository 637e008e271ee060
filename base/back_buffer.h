#pragma once
// The back buffer: the 400 x 240 off-screen picture every page draws into, with its drawing
// context, which the frame copies to the window.

#include "host/draw_context.h"
#include "host/picture.h"

#include <memory>

namespace host { class Window; }

struct BackBuffer {
    int height = 240;
    int width = 400;
    host::PictureRef bitmap;
    std::unique_ptr<host::DrawContext> dc;  // null until made
};

extern BackBuffer gBackBuffer;

// Makes the picture and its context, fills it black and stores the size. The window is not
// used. False (nothing made) when the picture cannot be made.
bool createBackBuffer(host::Window* window, int width, int height);
// Drops the context, then the picture.
void destroyBackBuffer();
