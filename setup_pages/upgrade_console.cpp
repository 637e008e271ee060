#include "setup_pages/upgrade_console.h"

#include "base/back_buffer.h"
#include "base/gdi_resources.h"

#include <new>

std::atomic<UpgradeConsole*> gUpgradeConsole{nullptr};

UpgradeConsole* createUpgradeConsole()
{
    auto* console = new (std::nothrow) UpgradeConsole;
    if (!console) return nullptr;
    console->bitmap = host::Picture::makeRgb32(gBackBuffer.width, gBackBuffer.height);
    if (!console->bitmap) {
        delete console;
        return nullptr;
    }
    console->dc = std::make_unique<host::DrawContext>();
    console->displaced = console->dc->selectPicture(console->bitmap);
    console->dc->fillArea(console->bitmap->bounds(), host::AreaOp::Black);
    console->nextLineY = 0;
    return console;
}

void destroyUpgradeConsole(UpgradeConsole* console)
{
    if (!console) return;
    if (console->dc && console->displaced) console->dc->selectPicture(console->displaced);
    console->bitmap.reset();
    console->dc.reset();
    delete console;
}

void drawConsoleLineColored(host::DrawContext& dc, std::wstring_view text, int& position, host::Colour colour)
{
    const host::Colour oldColour = dc.setTextColour(colour);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);

    constexpr unsigned kFlags = host::dt::kSingleLine | host::dt::kNoPrefix;
    host::Rect measure{0, 0, 0, 0};
    dc.drawTextInRect(text, measure, kFlags | host::dt::kCalcRect);
    const int lineHeight = measure.height();
    if (position + lineHeight >= gBackBuffer.height) {
        dc.fillArea({0, 0, gBackBuffer.width, gBackBuffer.height}, host::AreaOp::Black);
        position = 0;
    }
    host::Rect line{0, position, gBackBuffer.width, position + lineHeight};
    dc.drawTextInRect(text, line, kFlags);
    position += lineHeight;

    if (oldFont) dc.selectFont(oldFont);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
}

void drawConsoleLine(host::DrawContext& dc, std::wstring_view text, int& position)
{
    drawConsoleLineColored(dc, text, position, host::rgb(255, 255, 255));
}
