/*
 * Draws a full-screen text console into an off-screen RGB picture the size of the back buffer.
 * createUpgradeConsole allocates it, selects it into its own draw context and clears it to black;
 * destroyUpgradeConsole puts the displaced picture back before freeing. Each draw call writes one
 * line at a caller-held y position and then advances it. When the next line would pass the bottom,
 * the area from a given top row down is cleared and drawing restarts there. drawConsoleWrapped
 * first breaks long text at spaces.
 */
#include "setup_pages/upgrade_console.h"

#include "base/back_buffer.h"
#include "base/gdi_resources.h"

#include <new>
#include <string_view>
#include <vector>

std::atomic<UpgradeConsole*> gUpgradeConsole{nullptr};

UpgradeConsole* createUpgradeConsole()
{
    // Allocation failure yields null instead of an exception.
    auto* console = new (std::nothrow) UpgradeConsole;
    if (!console) return nullptr;
    console->bitmap = host::Picture::makeRgb32(gBackBuffer.width, gBackBuffer.height);
    // If the picture cannot be made, the partly built console is freed and null is returned.
    if (!console->bitmap) {
        delete console;
        return nullptr;
    }
    console->dc = std::make_unique<host::DrawContext>();
    // Keeps the picture that was selected before so destroy can put it back.
    console->displaced = console->dc->selectPicture(console->bitmap);
    console->dc->fillArea(console->bitmap->bounds(), host::AreaOp::Black);
    console->nextLineY = 0;
    return console;
}

void destroyUpgradeConsole(UpgradeConsole* console)
{
    if (!console) return;
    // The original picture is reselected before the console's own bitmap is released.
    if (console->dc && console->displaced) console->dc->selectPicture(console->displaced);
    console->bitmap.reset();
    console->dc.reset();
    delete console;
}

// Returns the y at which the line was drawn. For example, with height 480, a 16-pixel line and
// position 470: 486 ≥ 480, so the area is cleared and the line drawn at `top` (say 100). If top is
// 0, or top + 16 reaches 480, the clear starts at 0.
int drawConsoleLineColored(host::DrawContext& dc, std::wstring_view text, int& position, host::Colour colour, int top)
{
    const host::Colour oldColour = dc.setTextColour(colour);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);

    constexpr unsigned kFlags = host::dt::kSingleLine | host::dt::kNoPrefix;
    host::Rect measure{0, 0, 0, 0};
    // kCalcRect only measures the line's height; nothing is drawn.
    dc.drawTextInRect(text, measure, kFlags | host::dt::kCalcRect);
    const int lineHeight = measure.height();
    if (position + lineHeight >= gBackBuffer.height) {
        const int from = top > 0 && top + lineHeight < gBackBuffer.height ? top : 0;
        dc.fillArea({0, from, gBackBuffer.width, gBackBuffer.height}, host::AreaOp::Black);
        position = from;
    }
    const int at = position;
    host::Rect line{0, position, gBackBuffer.width, position + lineHeight};
    dc.drawTextInRect(text, line, kFlags);
    position += lineHeight;

    if (oldFont) dc.selectFont(oldFont);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    return at;
}

void drawConsoleLine(host::DrawContext& dc, std::wstring_view text, int& position)
{
    drawConsoleLineColored(dc, text, position, host::rgb(255, 255, 255));
}

// Breaks text greedily at spaces. If only "aa bb" of "aa bb cc" fits the width, the lines are "aa
// bb" and "cc". A first word wider than the screen stays whole on its own line.
void drawConsoleWrapped(host::DrawContext& dc, std::wstring_view text, int& position)
{
    // Selects the same font the line drawer uses, so widths are measured as they will be drawn.
    host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);
    auto fits = [&dc](std::wstring_view line) { return dc.textExtent(line).cx <= gBackBuffer.width; };
    std::vector<std::wstring_view> lines;
    while (!text.empty()) {
        std::size_t cut = text.size();
        if (!fits(text)) {
            // The last space at which the line still fits; else the end of the first word.
            std::size_t space = text.find(L' ');
            cut = space == std::wstring_view::npos ? text.size() : space;
            // Moves the cut to each later space for as long as the prefix before it still fits.
            while (space != std::wstring_view::npos && fits(text.substr(0, space))) {
                cut = space;
                space = text.find(L' ', space + 1);
            }
        }
        std::wstring_view line = text.substr(0, cut);
        while (!line.empty() && line.back() == L' ') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    }
    if (oldFont) dc.selectFont(oldFont);
    // Empty input still draws one blank line, which moves the position down one line height.
    if (lines.empty()) lines.push_back(text);
    for (std::wstring_view line : lines) drawConsoleLine(dc, line, position);
}
