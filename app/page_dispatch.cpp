/*
 * Draws one display page per frame: drawPage switches on the PageId and combines a black fill,
 * page routines, the map block and the flight display block, tracing each routine's name before
 * calling it. Map pages take two steps: applyMapLayout switches the renderer's layout under its
 * render mutex with a bounded wait and records it in gAppliedMapLayout, then copyMapPicture asks
 * for a render and copies the front bitmap under the blit mutex. The flight display lays its tapes
 * out again whenever its layout mode or AHRS version changes. gAppliedMapLayout carries over
 * between frames: a layout switch that cannot get the mutex leaves the old value, and the page
 * shows black with the loading banner until a later frame succeeds.
 */
#include "app/page_dispatch.h"

#include "app/feedback_report.h"
#include "base/back_buffer.h"
#include "base/file_browser.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/test_hooks.h"
#include "dulink/demo_recorder.h"
#include "dulink/logbook.h"
#include "engine/checklists.h"
#include "engine/engine_page.h"
#include "host/memory_order.h"
#include "io/backlight_knob.h"
#include "io/pic_programmer.h"
#include "map/map_page.h"
#include "map/map_pages.h"
#include "map/map_renderer.h"
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_drawing.h"
#include "plan/flight_plan.h"
#include "sensors/flight_data.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/setup_menu_state.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/upgrade_console.h"
#include "traffic_wx/wx500.h"

// The map layout number last passed through setMapLayout. It starts at 0, so a first frame on Map,
// which asks for layout 0, skips setMapLayout.
std::atomic<int> gAppliedMapLayout{0};

namespace {

// ORed in by withLayoutFlag only; the other flag values passed to setMapLayout stay below it.
constexpr int kLayoutFlagBit = 0x100;  // bit 8: the flight display's layout flag is set

// Read from the back buffer on each call, so every page routine uses the buffer's current size.
int width() { return gBackBuffer.width; }
int height() { return gBackBuffer.height; }

// Covers the whole back buffer; pages that paint every pixel themselves, such as UpgradeConsole
// and the copied map picture, skip it.
void black(host::DrawContext& dc)
{
    traceCall("black");
    dc.fillArea({0, 0, width(), height()}, host::AreaOp::Black);
}

// A full-screen page routine: black, then routine(dc, 0, 0, width - 1, height - 1).
template <class Routine>
void fullScreen(host::DrawContext& dc, const char* name, Routine routine)
{
    black(dc);
    traceCallRect(name, 0, 0, width() - 1, height() - 1);
    routine(dc, 0, 0, width() - 1, height() - 1);
}

void dimLevel(host::DrawContext& dc)
{
    traceCall("drawDimLevel");
    drawDimLevel(dc);
}

// False when no TAS corrections page exists (null pointer), even if the current setup page is also
// null.
bool tasCorrectionsShown()
{
    return gTasCorrectionsPage && gCurrentSetupPage.load(kRelaxed) == gTasCorrectionsPage;
}

// The terrain computation on pages without a map (after the dim level on Pfd, PfdEngine, Engine).
void terrainRequest()
{
    // A render is asked for only when terrain is enabled, its alarm is on and the status is 5 or
    // 6; the 50 passed here differs from the 100 the map pages pass.
    const int status = gTerrainStatus.load(kRelaxed);
    if (gTerrainEnabled.load(kRelaxed) && gTerrainAlarm.load(kRelaxed) && (status == 5 || status == 6)) {
        traceCall("terrainRequest");
        requestMapRender(50);
    }
}

// Step 1 of the map block: applies layout L when it is not in force (bounded wait for the render
// mutex). Returns whether L is in force now.
bool applyMapLayout(host::DrawContext& dc, int layout, int left, int flags)
{
    // Nothing is done when the layout is already in force, so the mutex is taken only on a change.
    if (gAppliedMapLayout.load(kRelaxed) != layout) {
        host::Mutex* mutex = gMapRenderer.renderMutex.get();
        // A missing mutex, or a wait that does not succeed within 100, leaves the old layout in
        // force; the caller then sees false and draws black with the banner instead.
        if (mutex && host::acquired(mutex->wait(100))) {
            traceCall("setMapLayout");
            setMapLayout(dc, left, 0, width() - 1, height() - 1, flags);
            // Recorded while the render mutex is still held, so no render runs between the layout
            // change and its record.
            gAppliedMapLayout.store(layout, kRelaxed);
            mutex->release();
        }
    }
    return gAppliedMapLayout.load(kRelaxed) == layout;
}

// Step 2: asks for a render (at most 100 ms), then copies the last finished picture, with the
// loading banner over a picture 10 s old or older (or when none was finished yet).
void copyMapPicture(host::DrawContext& dc, host::Tick now)
{
    MapRenderer& r = gMapRenderer;
    // The request comes before the copy, so the picture copied is the last one finished, not the
    // one just asked for.
    requestMapRender(100);
    // With no blit mutex or no front bitmap there is nothing to copy: the frame gets black and the
    // banner, and the render tick is not checked.
    if (!r.blitMutex || !r.frontBitmap) {
        black(dc);
        traceCall("drawMapLoadingBanner");
        drawMapLoadingBanner(dc);
        return;
    }
    // Unlike the render mutex, this wait has no bound; the copy and the age check both happen
    // under it.
    r.blitMutex->wait();
    dc.copyFrom(0, 0, width(), height(), *r.frontBitmap, 0, 0);
    const host::Tick rendered = gMapRenderTick.load(kRelaxed);
    // A render tick of 0 counts as no picture finished yet, so the banner shows over whatever the
    // front bitmap holds.
    if (rendered == 0 || host::isOlderThan(now, rendered, 10000)) {
        traceCall("drawMapLoadingBanner");
        drawMapLoadingBanner(dc);
    }
    r.blitMutex->release();
}

// The map page block without the dim level: copy (or black and banner), map page, runway advisory.
void mapBlock(host::DrawContext& dc, host::Tick now, int layout, int left, int flags)
{
    if (applyMapLayout(dc, layout, left, flags)) {
        copyMapPicture(dc, now);
        traceCall("drawMapPage");
        drawMapPage(dc);
        // The runway advisory uses the full flight display geometry and heading box even on map
        // pages, and runs only with a valid position.
        if (gPositionValid.load(kRelaxed)) {
            traceCall("updateRunwayAdvisory");
            updateRunwayAdvisory(dc, gPfdFullGeometry, gPfdHeadingBox);
        }
    } else {
        black(dc);
        traceCall("drawMapLoadingBanner");
        drawMapLoadingBanner(dc);
    }
}

// For example, flags 5 with the flight display's layout flag set become 0x105; with it clear they
// pass through as 5.
int withLayoutFlag(int flags) { return gPfdLayoutFlag.load(kRelaxed) ? flags | kLayoutFlagBit : flags; }

// The flight display block; full geometry on Pfd, narrow on the split pages.
void flightDisplayBlock(host::DrawContext& dc, PageId page)
{
    // Layout 0 and the full geometry on Pfd only; PfdEngine, PfdMap and PfdHsi all use layout 1
    // and the narrow geometry.
    const bool full = page == PageId::Pfd;
    const int layout = full ? 0 : 1;
    const PfdGeometry& g = full ? gPfdFullGeometry : gPfdNarrowGeometry;
    const int version = gAhrsNewVersion.load(kRelaxed);
    // The tapes' regions are freed and laid out again when either the layout mode or the AHRS
    // version differs from what was last laid out.
    if (gPfdLayoutMode.load(kRelaxed) != layout || gPfdLayoutAhrsFlag.load(kRelaxed) != version) {
        traceCall("freePfdTapeRegions");
        freePfdTapeRegions();
        traceCall("layoutPfdTapes");
        layoutPfdTapes(dc, layout, version);
    }
    // The split pages are not blacked here because splitMapPage has already drawn the map picture,
    // or black, beneath the flight display.
    if (page != PageId::PfdMap && page != PageId::PfdHsi) black(dc);
    // Annunciator position 0 draws the autopilot annunciators right after the airspeed tape; any
    // other value draws them after the vertical speed indicator, so later drawings overlap them
    // differently.
    const bool annunciatorsFirst = gAnnunciatorPosition.load(kRelaxed) == 0;
    traceCall("drawAttitudeIndicator");
    drawAttitudeIndicator(dc, g, gPfdHeadingBox);
    drawWindVector(dc, gPfdWindBox.forLayout(!full));
    drawFlightPathMarker(dc, g, gPfdHeadingBox, gPfdVerticalSpeedBox);
    drawAirspeedTape(dc);
    if (annunciatorsFirst) drawAutopilotAnnunciators(dc, g, gPfdAltitudeBox);
    drawHeadingTape(dc, gPfdHeadingBox.forLayout(g));
    drawSpeedBox(dc);
    drawAltitudeTape(dc, gPfdAltitudeBox);
    drawVerticalSpeedIndicator(dc, gPfdVerticalSpeedBox);
    if (!annunciatorsFirst) drawAutopilotAnnunciators(dc, g, gPfdAltitudeBox);
    traceCall("drawAoaIndicator");
    drawAoaIndicator(dc, g);
    // PfdEngine adds engine page variant 2 before the timer and popup; the TAS corrections setup
    // page is drawn over Pfd only.
    if (page == PageId::Pfd || page == PageId::PfdEngine) {
        if (page == PageId::PfdEngine) {
            traceCall("drawEnginePage(2)");
            drawEnginePage(dc, 2);
        }
        traceCall("drawFlightTimer");
        drawFlightTimer(dc, g);
        drawSelectedValuePopup(dc);
        if (page == PageId::Pfd && tasCorrectionsShown()) {
            traceCall("drawCurrentSetupPage");
            drawCurrentSetupPage(dc);
        }
    }
}

// PfdMap and PfdHsi: map picture on the right, narrow flight display on the left.
void splitMapPage(host::DrawContext& dc, host::Tick now, PageId page, int layout, int flags)
{
    // The map takes the area from x = 242 rightwards; the flight display is drawn over the left
    // part afterwards.
    const bool applied = applyMapLayout(dc, layout, 242, flags);
    if (applied) {
        copyMapPicture(dc, now);
    } else {
        black(dc);
    }
    flightDisplayBlock(dc, page);
    // The map page overlay, or the banner, is drawn after the flight display, so it lies on top of
    // it; the timer and popup then use the narrow geometry.
    if (applied) {
        traceCall("drawMapPage");
        drawMapPage(dc);
    } else {
        traceCall("drawMapLoadingBanner");
        drawMapLoadingBanner(dc);
    }
    traceCall("drawFlightTimer");
    drawFlightTimer(dc, gPfdNarrowGeometry);
    drawSelectedValuePopup(dc);
    dimLevel(dc);
}

void bootPage(host::DrawContext& dc)
{
    // A nonzero PIC firmware state shows only the loader screen; bootPage does no black fill on
    // that path.
    if (gPicFirmwareState.load(kRelaxed) != 0) {
        traceCall("drawPicLoaderScreen");
        drawPicLoaderScreen(dc);
        return;
    }
    black(dc);
    drawConfiguringText(dc);
}

}  // namespace

// The font, text colour and background mode are restored afterwards, the font only when the
// previous one was non-null, so callers keep their own drawing state.
void drawConfiguringText(host::DrawContext& dc)
{
    traceCall("Configuring...");
    host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(0, 0, L"Configuring...");
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    if (oldFont) dc.selectFont(oldFont);
}

void drawPage(host::DrawContext& dc, PageId page, host::Tick now)
{
    switch (page) {
    case PageId::Status:
        black(dc);
        traceCall("drawPowerUpStatusPage");
        drawPowerUpStatusPage(dc);
        break;
    case PageId::Pfd:
    case PageId::PfdEngine:
        flightDisplayBlock(dc, page);
        dimLevel(dc);
        terrainRequest();
        break;
    case PageId::Engine:
        black(dc);
        traceCall("drawEnginePage(0)");
        drawEnginePage(dc, 0);
        traceCall("checkObstacleProximity");
        checkObstacleProximity();
        dimLevel(dc);
        terrainRequest();
        break;
    case PageId::Map:
        // Each map page passes its own layout number and flags: Map 0 and 0, MapCircle 3 and 1,
        // MapHsi 4 and 3, MapNorthUp and MapCursor 5 and 5.
        mapBlock(dc, now, 0, 0, withLayoutFlag(0));
        dimLevel(dc);
        break;
    case PageId::MapCircle:
        mapBlock(dc, now, 3, 0, withLayoutFlag(1));
        dimLevel(dc);
        break;
    case PageId::MapHsi:
        mapBlock(dc, now, 4, 0, withLayoutFlag(3));
        dimLevel(dc);
        break;
    case PageId::MapNorthUp:
    case PageId::MapCursor:
        mapBlock(dc, now, 5, 0, withLayoutFlag(5));
        dimLevel(dc);
        break;
    case PageId::Wx500:
        // WX500 view 0 uses layout 7 with flags 0x10; any other view uses layout 8 with flags
        // 0x20.
        if (gWx500View.load(kRelaxed) == 0) {
            mapBlock(dc, now, 7, 0, withLayoutFlag(0x10));
        } else {
            mapBlock(dc, now, 8, 0, withLayoutFlag(0x20));
        }
        dimLevel(dc);
        break;
    case PageId::MapEngine:
        // MapEngine starts the map at x = 144 and never adds the layout flag; the engine page
        // variant 1 and the messages are then drawn over the map.
        mapBlock(dc, now, 2, 144, 0);
        traceCall("drawEnginePage(1)");
        drawEnginePage(dc, 1);
        traceCall("drawPfdMessages");
        drawPfdMessages(dc);
        dimLevel(dc);
        break;
    case PageId::PfdMap:
        // PfdMap and PfdHsi share the split routine and differ in layout (1 or 6) and flags (0 or
        // 3); the split routine draws the dim level itself.
        splitMapPage(dc, now, page, 1, 0);
        break;
    case PageId::PfdHsi:
        splitMapPage(dc, now, page, 6, 3);
        break;
    case PageId::SettingsMenu:
        black(dc);
        traceCall("drawSettingsMenu");
        drawSettingsMenu(dc);
        break;
    case PageId::SetupPage:
    case PageId::LimitsDiffer:
        black(dc);
        traceCall("drawCurrentSetupPage");
        drawCurrentSetupPage(dc);
        break;
    case PageId::Upgrade:
        black(dc);
        traceCall("startUpgrade");
        startUpgrade(dc);
        break;
    case PageId::UpgradeConsole:
        // No black fill on this page: without a console or its bitmap nothing at all is drawn for
        // the frame.
        if (UpgradeConsole* console = gUpgradeConsole.load(std::memory_order_acquire); console && console->bitmap) {
            traceCall("copyUpgradeConsole");
            dc.copyFrom(0, 0, width(), height(), *console->bitmap, 0, 0);
        }
        break;
    case PageId::MagCal:
        black(dc);
        traceCall("updateMagCalPage");
        updateMagCalPage(dc);
        break;
    case PageId::ObjectDetails:
        fullScreen(dc, "drawObjectDetailsPage", drawObjectDetailsPage);
        break;
    case PageId::SetComFreq:
        fullScreen(dc, "drawSetComPage", drawSetComPage);
        break;
    case PageId::SetNavFreq:
        fullScreen(dc, "drawSetNavPage", drawSetNavPage);
        break;
    case PageId::SelectObjectAtCursor:
        fullScreen(dc, "drawSelectObjectPage", drawSelectObjectPage);
        break;
    case PageId::SelectDemo:
        fullScreen(dc, "drawDemoSelectPage", drawDemoSelectPage);
        break;
    case PageId::Configuring:
        black(dc);
        drawConfiguringText(dc);
        break;
    case PageId::FlightPlan:
        fullScreen(dc, "drawFlightPlanPages", drawFlightPlanPages);
        break;
    case PageId::NearestAirports:
    case PageId::NearestWeatherFreq:
    case PageId::NearestNavaids:
    case PageId::NearestMetar:
        fullScreen(dc, "drawNearestPage", drawNearestPage);
        break;
    case PageId::GpsStatus:
        fullScreen(dc, "drawGpsStatusPage", drawGpsStatusPage);
        break;
    case PageId::Checklists:
        fullScreen(dc, "drawChecklistPage", drawChecklistPage);
        break;
    case PageId::Logbook:
        black(dc);
        // Black comes first, so with no logbook the page stays black.
        if (Logbook* book = gLogbook) {
            traceCallRect("Logbook::drawPage", 0, 0, width() - 1, height() - 1);
            book->drawPage(dc, 0, 0, width() - 1, height() - 1);
        }
        break;
    case PageId::FeedbackReport:
        fullScreen(dc, "drawFeedbackPage", drawFeedbackPage);
        break;
    case PageId::FileBrowser:
        black(dc);
        // The browser pointer is read with acquire ordering; with none the page stays black, and
        // the routine receives no bottom edge.
        if (FileBrowser* browser = gActiveFileBrowser.load(std::memory_order_acquire)) {
            traceCallRect("drawFileBrowserPage", 0, 0, width() - 1, height() - 1);
            drawFileBrowserPage(*browser, dc, 0, 0, width() - 1);
        }
        break;
    case PageId::Boot:
    // Any page id without its own case, Boot included, draws the boot page.
    default:
        bootPage(dc);
        break;
    }
}
