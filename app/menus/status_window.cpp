#include "app/menus/status_window.h"

#include "engine/alarm_manager.h"

#include "base/persist/damaged_files.h"
#include "base/gdi_resources.h"
#include "menus/menu_engine.h"
#include "base/demo_mode.h"
#include "dulink/demo_files.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/memory_order.h"
#include "io/serial_ports.h"
#include "map/terrain_overlay.h"
#include "pfd/servo_link.h"
#include "plan/waypoint_editor.h"
#include "sensors/ahrs_status_messages.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <mutex>

std::atomic<bool> gStatusWindowShown{false};
std::atomic<host::Tick> gLastStatusRefreshTick{0};
std::atomic<int> gStatusScroll{0};

namespace {

// The list (UI thread only).
std::vector<std::wstring> gMessages;

MenuItem gStatusMenu[] = {
    {kMenuButton, L"CLOSE", &closeStatusWindow},
    {kMenuEnd},
};

MenuItem gStatusKnobMenu[] = {
    {kMenuKnob2Default, L"SCROLL", &scrollStatusWindow},
    {kMenuEnd},
};

void addLines(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines) addStatusMessage(line);
}

}  // namespace

void addStatusMessage(const wchar_t* text)
{
    if (text) addStatusMessage(std::wstring(text));
}

void addStatusMessage(std::wstring text)
{
    try {
        gMessages.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        // Out of memory: this line is lost, the earlier ones stay.
    }
}

void clearStatusMessages()
{
    gMessages.clear();
    gMessages.shrink_to_fit();
}

std::vector<std::wstring> statusMessages() { return gMessages; }

void refreshStatusMessages()
{
    clearStatusMessages();
    addAlarmStatusMessages();
    addLines(serialPortFaultMessages());
    addAhrsStatusMessages();
    addTerrainStatusMessage();
    if (const WX500* wx = gWX500; wx && wx->hasReader()) wx->addStatusMessages();
    if (const ServoLink* servos = gServoLink.load(std::memory_order_acquire);
        servos && servos->hasInputPort() && servos->hasOutputPort()) {
        addServoStatusMessages();
    }
    // A save that failed must not pass unnoticed: the file keeps its older contents and the
    // next change tries again.
    if (SettingsStore* store = gSettingsStore; store && store->lastSaveFailed()) {
        addStatusMessage(L"Settings: Last Save Failed");
    }
    if (StateSaver* saver = gStateSaver; saver && saver->lastSaveFailed()) {
        addStatusMessage(L"Saved State: Last Save Failed");
    }
    // Files of the pilot's sets found damaged and kept aside (or not) in this run.
    const std::vector<std::wstring> damaged = damagedFileNotices();
    addLines(damaged);
    markDamagedFileNoticesTold(damaged.size());
    addPlanStatusMessages();
    if (gDemoPlaying.load(kRelaxed)) addStatusMessage(L"DEMO: Playing");
    if (gDemoRecording.load(kRelaxed)) addStatusMessage(L"DEMO: Recording");
    const int saving = gDemoSaving.load(kRelaxed);
    if (saving == 1) {
        addStatusMessage(L"DEMO: Waiting for USB");
    } else if (saving != 0) {
        addStatusMessage(L"DEMO: Saving");
    }
    // A recording whose file could not be written is still held; STOP or the next limit retries.
    if (gDemoSaveFailed.load(kRelaxed)) addStatusMessage(L"DEMO: Save Failed");
    gLastStatusRefreshTick.store(host::tick(), kRelaxed);
}

int openStatusWindow(int)
{
    gStatusScroll.store(0, kRelaxed);
    // The key handlers run on the key panel's thread while the frame may be drawing the list:
    // the list is rebuilt by the frame, before the first drawing (its refresh tick made stale).
    gLastStatusRefreshTick.store(host::tick() - 10000, kRelaxed);
    gStatusWindowShown.store(true, std::memory_order_release);
    setStatusWindowMenu(true);
    return 0;
}

int closeStatusWindow(int)
{
    gStatusWindowShown.store(false, kRelaxed);
    setStatusWindowMenu(false);
    return 0;
}

int scrollStatusWindow(int code)
{
    if (code == kKnobStepOneWay) {
        int scroll = gStatusScroll.load(kRelaxed);
        if (scroll > 0) gStatusScroll.store(scroll - 1, kRelaxed);
    } else if (code == kKnobStepOtherWay) {
        gStatusScroll.fetch_add(1, kRelaxed);
    }
    return 1;
}

MenuItem* statusWindowMenu() { return gStatusMenu; }
MenuItem* statusWindowKnobMenu() { return gStatusKnobMenu; }

void drawStatusWindow(host::DrawContext& dc)
{
    const host::PictureRef& picture = dc.picture();
    const int w = picture ? picture->width() : 400;
    const int h = picture ? picture->height() : 240;
    dc.fillArea({0, 0, w, h}, host::AreaOp::Black);

    host::FontRef oldFont = gGdi.fonts[0] ? dc.selectFont(gGdi.fonts[0]) : host::FontRef{};
    const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::PenRef oldPen = dc.pen();
    host::BrushRef oldBrush = dc.brush();

    // A scroll position beyond the last message comes back to the last one.
    const int count = static_cast<int>(gMessages.size());
    int scroll = std::clamp(gStatusScroll.load(kRelaxed), 0, std::max(count - 1, 0));
    gStatusScroll.store(scroll, kRelaxed);

    const host::Size title = dc.textExtent(L"STATUS");
    const int t = title.cy;
    if (gGdi.brushes[1]) dc.selectBrush(gGdi.brushes[1]);
    if (gGdi.pens[18]) dc.selectPen(gGdi.pens[18]);
    dc.drawRectangle({0, 0, w, t});
    host::Rect titleBox{0, 0, w, t};
    dc.drawTextInRect(L"STATUS", titleBox, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);

    auto mark = [&dc](std::initializer_list<host::Point> points, bool more) {
        if (gGdi.pens[1]) dc.selectPen(gGdi.pens[1]);
        if (const host::BrushRef& b = gGdi.brushes[more ? 4 : 3]) dc.selectBrush(b);
        const host::Point p[3] = {points.begin()[0], points.begin()[1], points.begin()[2]};
        dc.drawPolygon(p);
    };
    mark({{4, t}, {0, t + 9}, {8, t + 9}}, scroll != 0);

    int y = t + 2;
    int index = scroll;
    while (index < count) {
        dc.drawTextAt(10, y, gMessages[static_cast<std::size_t>(index)]);
        ++index;
        if (y + t > h - 1) break;
        y += t;
    }
    mark({{4, h}, {0, h - 9}, {8, h - 9}}, index < count);

    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
    if (oldFont) dc.selectFont(oldFont);
}
