#pragma once
// The upgrade console: an off-screen picture of the back buffer's size on which the upgrade
// thread writes lines of text. The frame shows it on page UpgradeConsole; when another page is
// shown (and at shut-down) the console's semaphore is released once and the pointer forgotten,
// and the upgrade thread, which waits on that semaphore, deletes it.

#include "host/draw_context.h"
#include "host/geometry.h"
#include "host/picture.h"
#include "host/semaphore.h"

#include <atomic>
#include <memory>
#include <string_view>

struct UpgradeConsole {
    std::unique_ptr<host::DrawContext> dc;
    host::PictureRef bitmap;
    host::PictureRef displaced;  // the context's own picture, put back on destruction
    host::Semaphore semaphore{0, 1};
    std::atomic<int> nextLineY{0};  // the y of the next line, advanced by printUpgradeConsole
};

// Null when no upgrade runs.
extern std::atomic<UpgradeConsole*> gUpgradeConsole;

// A new console (black, next line at y 0) or null when its picture cannot be made.
UpgradeConsole* createUpgradeConsole();
void destroyUpgradeConsole(UpgradeConsole* console);

// Writes one line in white (or the given colour) with font 0, transparent, at x 0 and y
// position; clears the surface first and restarts at 0 when the line would reach the bottom.
// Advances position by the line's height. With top above 0 the lines above top stay: the surface
// is cleared from top down and the lines restart there (from 0 when the line does not fit below
// top either). drawConsoleLineColored returns the position the line was written at.
void drawConsoleLine(host::DrawContext& dc, std::wstring_view text, int& position);
int drawConsoleLineColored(host::DrawContext& dc, std::wstring_view text, int& position, host::Colour colour,
                           int top = 0);
// A text that may be wider than the screen: broken at spaces into lines that fit (a single word
// wider than the screen stands alone), each written as drawConsoleLine does.
void drawConsoleWrapped(host::DrawContext& dc, std::wstring_view text, int& position);
