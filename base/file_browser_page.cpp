// The file browser page: title bar, the drive and listing messages, six entries with their icons,
// the selected one framed, scroll triangles and the selected entry's description.
#include "base/file_browser.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/text.h"
#include "host/time.h"

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr std::wstring_view kWaitingText = L"Waiting for USB storage device...";
constexpr std::wstring_view kSearchingText = L"Searching for files...";
constexpr std::wstring_view kEmptyText = L"USB storage device is empty.";
constexpr std::wstring_view kUpOneLevel = L"Up One Level";
constexpr std::wstring_view kFolderDescription = L"Folder";
// Names longer than this are cut when drawn.
constexpr std::size_t kMaxNameChars = 127;
// The page's frames slow down while the scan thread works.
constexpr std::uint32_t kBusyPauseMs = 250;
// This is how long a frame waits for the list's mutex; on a time-out it draws only the title.
constexpr std::uint32_t kListLockMs = 250;

using Selected = SelectedPenBrush;

}  // namespace

void drawFileBrowserPage(FileBrowser& browser, host::DrawContext& dc, int left, int top, int right)
{
    // The font, colour and background are swapped in here and restored after body. The font is
    // swapped only when font 6 exists.
    const host::FontRef oldFont = gGdi.fonts[6] ? dc.selectFont(gGdi.fonts[6]) : nullptr;
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int h = dc.textExtent(L"W").cy;

    // Every early return in body falls through to the restoring code below.
    auto body = [&] {
        // Title bar.
        {
            Selected s(dc, gGdi.pens[18], gGdi.brushes[1]);
            dc.drawRectangle({left, top, right + 1, top + h});
            host::Rect titleBox{left, top, right + 1, top + h};
            // A null title draws an empty bar.
            const std::wstring title = host::widen(browser.title() ? browser.title() : "");
            dc.drawTextInRect(title, titleBox, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine |
                                                   host::dt::kNoPrefix);
        }
        const int state = browser.state();
        if (state == FileBrowser::kWaitingForDrive || state == FileBrowser::kListingRequested) {
            dc.drawTextAt(40, top + h + 2, state == FileBrowser::kWaitingForDrive ? kWaitingText : kSearchingText);
            host::sleep(kBusyPauseMs);
            // States 2 and 3 return without taking the mutex, since the list may be being rebuilt.
            return;
        }
        if (state != FileBrowser::kListed) return;

        host::Mutex& mutex = browser.mutex();
        if (!host::acquired(mutex.wait(kListLockMs))) return;
        // The list is read in place under the mutex rather than copied with entries(), and
        // released on every path out.
        const std::vector<FileBrowserEntry>& entries = browser.entries_;
        if (entries.empty()) {
            dc.drawTextAt(40, top + h + 2, kEmptyText);
            mutex.release();
            return;
        }
        const int a = (h - 4) / 2;
        const int y0 = top + h;
        const int first = browser.firstVisible();
        const int selection = browser.selection();
        // The upper triangle's last argument is whether entries lie above the window.
        drawListTriangle(dc, {a + 40, y0 + 2}, {a + 36, y0 + 11}, {a + 44, y0 + 11}, first > 0);

        std::wstring_view description;
        bool haveDescription = false;
        int y = y0 + 12;
        int shown = 0;
        const int count = static_cast<int>(entries.size());
        // Up to six rows are drawn from firstVisible, each h + 1 pixels lower. E.g. 9 entries with
        // first 5 draw entries 5-8, so shown is 4.
        for (int i = first; i < count && shown < FileBrowser::kVisibleEntries; ++i, ++shown, y += h + 1) {
            const FileBrowserEntry& entry = entries[static_cast<std::size_t>(i)];
            // Row 0 below the root draws the built-in up text and icon instead of the entry's
            // name.
            const bool up = i == 0 && browser.listedUpEntry_;
            std::wstring_view text = up ? kUpOneLevel : std::wstring_view(entry.name);
            if (text.size() > kMaxNameChars) text = text.substr(0, kMaxNameChars);
            {
                Selected s(dc, gGdi.pens[14], nullptr);
                if (up) drawUpOneLevelIcon(dc, y, h);
                else if (entry.folder) drawFolderIcon(dc, y, h);
            }
            dc.drawTextAt(h + 40, y, text);
            // Only the selected row gets the frame, and only it sets the description.
            if (i == selection) {
                const int width = dc.textExtent(text).cx;
                Selected s(dc, gGdi.pens[1], gGdi.brushes[2]);
                dc.drawRectangle({h + 40 - 2, y, h + 40 + width + 2, y + h});
                // A folder always shows "Folder"; a file shows the client's text, or nothing when
                // that is empty.
                haveDescription = entry.folder || !entry.description.empty();
                description = entry.folder ? kFolderDescription : std::wstring_view(entry.description);
            }
        }
        const int y1 = y;
        // The lower triangle's flag is true when entries lie below the window: first + shown <
        // count.
        drawListTriangle(dc, {a + 40, y1 + 11}, {a + 36, y1 + 2}, {a + 44, y1 + 2}, first + shown < count);
        dc.drawTextAt(h + 40, y1 + 11, L"Description:");
        if (haveDescription) dc.drawTextAt(h + 40, y1 + 11 + h, description);
        mutex.release();
    };
    body();

    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    if (oldFont) dc.selectFont(oldFont);
}
