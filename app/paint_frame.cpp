#include "app/paint_frame.h"

#include "app/frame_flight_logic.h"
#include "app/menus/main_menu.h"
#include "app/page_dispatch.h"
#include "app/program_lifecycle.h"
#include "app/validity_flags.h"
#include "base/back_buffer.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/persist/damaged_files.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/main_watchdog.h"
#include "dulink/demo_files.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "engine/alarm_manager.h"
#include "engine/engine_page.h"
#include "host/event.h"
#include "host/guard.h"
#include "host/memory_order.h"
#include "host/window.h"
#include "io/analog_input_board.h"
#include "io/arinc.h"
#include "io/peripheral_drivers.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "map/map_view.h"
#include "map/terrain_overlay.h"
#include "menus/soft_key_bar.h"
#include "menus/status_window.h"
#include "navdb/built_in_airspaces.h"
#include "navdb/database_manager.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "plan/flight_plan.h"
#include "plan/flight_plan_files.h"
#include "plan/waypoint_editor.h"
#include "sensors/ahrs_status_messages.h"
#include "sensors/ahrs_units.h"
#include "sensors/flight_data.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/choice_item.h"
#include "settings/engine_statistics.h"
#include "settings/map_settings.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/upgrade_console.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

std::atomic<int> gFrameFaultCount{0};
std::atomic<PageId> gPageBeforeConfiguring{PageId::Boot};
std::atomic<host::Tick> gStateMarkTick{0};
std::atomic<host::Tick> gLastStateSaveTick{0};

namespace {

// The frame's own state between frames (UI thread only).
struct FrameState {
    host::Tick trimCheckTick = 0;
    bool trimPresence[4] = {false, false, false, false};
    bool ahrsWasCurrent = false;
};
FrameState frame;

// Where the damaged-file notices stand in the STATUS window's list since its last rebuild (UI
// thread only): the first line's index and how many.
struct DamagedNoticeLines {
    int first = 0;
    int count = 0;
};
DamagedNoticeLines gDamagedNoticeLines;

// The damaged-file notices the STATUS window drew whole in this frame, each with what its text box
// held then (UI thread only). A notice is told once the frame is complete, when nothing drawn after
// the window (a soft-key box, an alarm box, a pop-up) covered any of its line.
struct DrawnNotice {
    std::size_t index = 0;  // in damagedFileNotices()
    host::Rect box;
    std::vector<std::uint32_t> pixels;  // the box's pixels, row by row
};
std::vector<DrawnNotice> gNoticesDrawn;

// One guarded section: a fault is captured and written to FAULT.LOG with the section's range,
// counted, and the frame goes on with the next section.
template <class Body, class Recovery>
void section(int firstLine, int lastLine, Body body, Recovery recovery)
{
    runGuardedRegion(firstLine, lastLine, body, [&recovery] {
        recovery();
        onFrameSectionFault();
    });
}

template <class Body>
void section(int firstLine, int lastLine, Body body)
{
    runGuardedRegion(firstLine, lastLine, body, [] { onFrameSectionFault(); });
}

bool oneOf(PageId page, std::initializer_list<PageId> pages)
{
    for (PageId p : pages)
        if (p == page) return true;
    return false;
}

host::DrawContext& backDc() { return *gBackBuffer.dc; }

// Section 2.2, on the Configuring frame: applies the saved configuration.
void applyConfigurationChange()
{
    traceCall("gSerialRebindRequest");
    gSerialRebindRequest.store(1, kRelaxed);
    if (gVirtualGps2.load(kRelaxed)) gGps2PlanSource.store(1, kRelaxed);
    if (DULink* link = gDULink.load(std::memory_order_acquire)) {
        traceCall("DULink::refreshUnitNumber");
        link->refreshUnitNumber();
    }
    traceCall("updateAnalogFunctions");
    updateAnalogFunctions();
    traceCall("setupMainMenu");
    setupMainMenu();
    if (ChoiceItem* item = gResetOilHoursOnNextSaveItem; item && item->value() == 1) {
        traceCall("resetOilHours");
        item->setValue(0);
        resetEngineTime();
        if (StateSaver* saver = gStateSaver) {
            saver->requestSaveNow();
            saver->markDirty();
        }
    }
    if (EnginePage* page = gEnginePage) {
        traceCall("EnginePage::layout");
        page->layout(backDc());
    }
    traceCall("rebuildTasCorrectionTable");
    rebuildTasCorrectionTable();
    traceCall("freePfdTapeRegions");
    freePfdTapeRegions();
    traceCall("layoutPfdTapes");
    layoutPfdTapes(backDc(), gPfdLayoutMode.load(kRelaxed), gPfdLayoutAhrsFlag.load(kRelaxed));
    if (gTrackHeadingDisplaySize.load(kRelaxed) != gBankScaleSizeUsed.load(kRelaxed)) {
        traceCall("computeAttitudeGeometry");
        computeAttitudeGeometry(gPfdFullGeometry);
        computeAttitudeGeometry(gPfdNarrowGeometry);
    }
    traceCall("sendArincConfig");
    sendArincConfig();
    traceCall("setupRadioFlipLines");
    setupRadioFlipLines();
    traceCall("updateBuiltInAirspaceEnables");
    updateBuiltInAirspaceEnables();
    if (gTerrainEnabled.load(kRelaxed)) {
        traceCall("requestTerrainLoad");
        requestTerrainLoad();
    }
    if (SettingsStore* store = gSettingsStore) {
        traceCall("SettingsStore::save");
        store->save(1);
    }
    setCurrentPage(gPageBeforeConfiguring.load(kRelaxed));
}

void housekeeping(host::Tick now)
{
    // 1. Periodic state mark.
    if (host::ageMs(now, gStateMarkTick.load(kRelaxed)) >= 60000) {
        if (StateSaver* saver = gStateSaver) {
            traceCall("StateSaver::markDirty");
            saver->markDirty();
        }
        gStateMarkTick.store(now, kRelaxed);
    }

    // 2. Configuration change, once the pilot has left the set-up pages. With no TAS
    // corrections page there is nothing to compare the current set-up page with.
    const PageId page = currentPage();
    SetupPage* tasPage = gTasCorrectionsPage;
    const bool tasShown = tasPage && gCurrentSetupPage.load(kRelaxed) == tasPage;
    if (gSettingsModified.load(kRelaxed) &&
        !oneOf(page, {PageId::SettingsMenu, PageId::SetupPage, PageId::LimitsDiffer, PageId::MagCal}) && !tasShown) {
        if (page != PageId::Configuring) {
            traceCall("Configuring");
            gPageBeforeConfiguring.store(page, kRelaxed);
            setCurrentPage(PageId::Configuring);
        } else {
            applyConfigurationChange();
        }
    }

    // 3. Serial rebinding; the first one ends the Boot page.
    if (gSerialRebindRequest.load(std::memory_order_acquire)) {
        traceCall("bindSerialDrivers");
        bindSerialDrivers();
        if (gAdsbGpsAssignment.load(kRelaxed) != 0 && !(gAdsb && gAdsb->hasInputPort())) {
            gAdsbGpsAssignment.store(0, kRelaxed);
        }
        traceCall("setupMainMenu");
        setupMainMenu();
        traceCall("selectSteeringProfile");
        selectSteeringProfile();
        if (currentPage() == PageId::Boot) {
            setCurrentPage(PageId::Status);
            traceCall("showPageMenu");
            showPageMenu();
            traceCall("startDatabaseManager");
            startDatabaseManager();
        }
    }

    // 4. Trim and flap sensors, at most every 3 s while the link is connected.
    DULink* link = gDULink.load(std::memory_order_acquire);
    if (link && link->isConnected() && host::ageMs(now, frame.trimCheckTick) >= 3000) {
        frame.trimCheckTick = now;
        const bool present[4] = {isFlapSensorPresent(), isAileronTrimSensorPresent(), isElevatorTrimSensorPresent(),
                                 isRudderTrimSensorPresent()};
        bool changed = false;
        for (int i = 0; i < 4; ++i) changed = changed || present[i] != frame.trimPresence[i];
        if (changed) {
            for (int i = 0; i < 4; ++i) frame.trimPresence[i] = present[i];
            if (EnginePage* page = gEnginePage) page->layout(backDc());
            layoutPfdSideIndicators(gPfdFullGeometry);
        }
    }
}

}  // namespace

void navigationSource()
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->applyReceivedPlans();
    const int side = selectedGpsSide();
    const bool ownPlan = (side == 1 && gGps1PlanSource.load(kRelaxed) == 1) ||
                         (side == 2 && gGps2PlanSource.load(kRelaxed) == 1);
    if (ownPlan) {
        traceCall("navigateActiveLeg");
        navigateActiveLeg();
        gInternalPlanActive.store(1, kRelaxed);
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = gPlanDestination;
        gDestinationSource.store(&gPlanDestination, kRelaxed);
    } else {
        gInternalPlanActive.store(0, kRelaxed);
    }
}

namespace {

// In-flight state save: on the ground whenever the state is dirty; in flight it waits for steady
// flight, at most 120 s, unless a save-now is requested or the Engine page is shown.
void inFlightStateSave(host::Tick now)
{
    StateSaver* saver = gStateSaver;
    const PageId page = currentPage();
    if (!saver || !saver->isDirty() || oneOf(page, {PageId::Upgrade, PageId::UpgradeConsole, PageId::MagCal})) return;
    if (gLastStateSaveTick.load(kRelaxed) == 0) gLastStateSaveTick.store(now, kRelaxed);
    const bool unsteady =
        (gAhrsCurrent.load(kRelaxed) && gAhrsData.snapshot().altitudeValid && gSteadyFlight.load(kRelaxed) == 0) ||
        (gPositionValid.load(kRelaxed) && gSteadyTrack.load(kRelaxed) == 0);
    const bool skip = !saver->hasSaveNowRequest() && gInFlight.load(kRelaxed) &&
                      host::ageMs(now, gLastStateSaveTick.load(kRelaxed)) < 120000 &&
                      (gAlarmDisplayActive.load(kRelaxed) || (page != PageId::Engine && unsteady));
    if (skip) return;
    gLastStateSaveTick.store(0, kRelaxed);
    traceCall("StateSaver::save");
    saver->save(1, 1);
}

void flightLogic(host::Tick now)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) {
        // A changed "Inter-Display Link ID" takes effect on the next frame.
        link->refreshUnitNumber();
        link->updateFreshness();
    }
    if (host::Event* event = gPositionValidEvent) {
        if (gPositionValid.load(kRelaxed)) {
            event->set();
        } else {
            event->reset();
        }
    }
    updateFlightLogic();
    const bool ahrsCurrent = gAhrsCurrent.load(kRelaxed) != 0;
    if (frame.ahrsWasCurrent && !ahrsCurrent) signalAltEncOutputs();
    frame.ahrsWasCurrent = ahrsCurrent;
    updateNavigationAndSteering();
    inFlightStateSave(now);
    updateBlinkPhase();
    updateWindTriangle();
    updateTrackMarker();
}

void overlays(host::Tick now)
{
    host::DrawContext& dc = backDc();
    const PageId page = currentPage();

    // 1. STATUS window.
    drawStatusWindowOverlay(dc, now);

    // 2. Flight recording.
    if (DemoRecorder* recorder = gDemoRecorder) {
        if (gAutomaticStartStop.load(kRelaxed) != 0) {
            recorder->noteMissingSources(!gEngineDataValid.load(kRelaxed), !gAhrsCurrent.load(kRelaxed),
                                         !gPositionValid.load(kRelaxed));
            recorder->autoRecord();
        }
        if (gDemoRecording.load(kRelaxed)) recorder->checkSaveLimits();
    }

    // 3. Recording banner.
    const int saving = gDemoSaving.load(kRelaxed);
    if (saving != 0) {
        const bool inFlight = gInFlight.load(kRelaxed) != 0;
        if (!inFlight || host::isWithin(now, gDemoSaveStartTick.load(kRelaxed), 5000)) {
            traceCall("demoBanner");
            host::FontRef oldFont = dc.selectFont(gGdi.fonts[0]);
            const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 255));
            const host::Colour oldBack = dc.setBackgroundColour(host::rgb(0, 0, 255));
            const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Opaque);
            dc.drawTextAt(0, 0, saving == 1 ? L"Demo: Waiting for USB" : L"Saving Demo...");
            dc.setBackgroundMode(oldMode);
            dc.setBackgroundColour(oldBack);
            dc.setTextColour(oldText);
            if (oldFont) dc.selectFont(oldFont);
        }
        if (!(inFlight && saving == 1)) host::sleep(100);
    }

    // 4. Alarms, except on the pages that show none.
    if (!oneOf(page, {PageId::Boot, PageId::Configuring, PageId::Status, PageId::SettingsMenu, PageId::SetupPage,
                      PageId::LimitsDiffer, PageId::UpgradeConsole, PageId::MagCal, PageId::FeedbackReport})) {
        traceCall("updateAlarmDisplay");
        updateAlarmDisplay(dc);
    } else {
        gNewAlarm.store(0, kRelaxed);
        gAlarmState.store(3, kRelaxed);
    }
}

}  // namespace

void onFrameSectionFault() { gFrameFaultCount.fetch_add(1, kRelaxed); }

void updateBlinkPhase() { gBlinkOn.store(host::tick() % 1000 < 500 ? 1 : 0, kRelaxed); }

int paintFrame(host::Window* window)
{
    if (!gBackBuffer.dc) return 0;

    // A frame after a faulting one leaves the Main client unkicked, so a section that faults in
    // every frame is reported and, after the critical time-out, restarts the unit.
    if (gFrameFaultCount.load(kRelaxed) != 0) {
        gFrameFaultCount.store(0, kRelaxed);
    } else {
        watchMainThread();
    }

    section(2982, 2995, [] {
        const PageId page = currentPage();
        if (page != PageId::UpgradeConsole && page != PageId::Configuring) {
            if (UpgradeConsole* console = gUpgradeConsole.exchange(nullptr, std::memory_order_acq_rel)) {
                console->semaphore.release();
            }
        }
    });

    const host::Tick now = host::tick();

    section(3002, 3271, [now] { housekeeping(now); });
    section(3275, 3306, [] { navigationSource(); });
    section(3310, 3326, [now] { updateFreshnessFlags(now); });
    section(3329, 3340, [] {});
    section(3343, 3367, [now] { updateValidityFlags(now); });
    section(3370, 3681, [now] { flightLogic(now); });
    section(3685, 3688, [] {
        traceCall("updateActiveRoute");
        updateActiveRoute();
    });
    section(3692, 4030, [] { updateApproachAndNavigation(); });

    // After a fault in the drawing the whole back buffer is black.
    section(4042, 5383, [now] { drawPage(backDc(), currentPage(), now); }, [] {
        backDc().fillArea({0, 0, gBackBuffer.width, gBackBuffer.height}, host::AreaOp::Black);
    });

    section(5387, 5476, [now] { overlays(now); });
    section(5797, 5800, [] {
        traceCall("drawSoftKeyBar");
        drawSoftKeyBar(backDc());
        // The frame is complete: the STATUS window's notices still whole in it are told.
        tellStatusWindowNoticesLeftWhole(backDc());
    });

    if (window) window->present(gBackBuffer.bitmap->view());
    const PageId page = currentPage();
    if (page == PageId::Status || page == PageId::UpgradeConsole) host::sleep(250);
    if (window) window->invalidate(false);
    if (gFrameFaultCount.load(kRelaxed) == 0) unwatchMainThread();
    return 0;
}

namespace {

void addLines(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines) addStatusMessage(line);
}

}  // namespace

namespace {

std::vector<std::uint32_t> boxPixels(const host::Picture& picture, const host::Rect& box)
{
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()));
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) pixels.push_back(picture.valueAt(x, y));
    return pixels;
}

bool boxStillHolds(const host::Picture& picture, const DrawnNotice& notice)
{
    std::size_t i = 0;
    for (int y = notice.box.top; y < notice.box.bottom; ++y)
        for (int x = notice.box.left; x < notice.box.right; ++x)
            if (picture.valueAt(x, y) != notice.pixels[i++]) return false;
    return true;
}

}  // namespace

void drawStatusWindowOverlay(host::DrawContext& dc, host::Tick now)
{
    gNoticesDrawn.clear();
    if (!gStatusWindowShown.load(kRelaxed)) return;
    if (host::ageMs(now, gLastStatusRefreshTick.load(kRelaxed)) >= 5000) refreshStatusMessages();
    const StatusWindowLines shown = drawStatusWindow(dc);
    const host::PictureRef& picture = dc.picture();
    if (!picture) return;
    const int first = std::max(shown.first, gDamagedNoticeLines.first);
    const int end = std::min(shown.end, gDamagedNoticeLines.first + gDamagedNoticeLines.count);
    for (int i = first; i < end; ++i) {
        const host::Rect& box = shown.boxes[static_cast<std::size_t>(i - shown.first)];
        try {
            gNoticesDrawn.push_back(
                {static_cast<std::size_t>(i - gDamagedNoticeLines.first), box, boxPixels(*picture, box)});
        } catch (const std::bad_alloc&) {
            break;  // the lines not noted count as not shown in this frame
        }
    }
}

void tellStatusWindowNoticesLeftWhole(host::DrawContext& dc)
{
    const host::PictureRef& picture = dc.picture();
    for (const DrawnNotice& notice : gNoticesDrawn)
        if (picture && boxStillHolds(*picture, notice)) markDamagedFileNoticesTold(notice.index, 1);
    gNoticesDrawn.clear();
}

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
    if (const Logbook* book = gLogbook; book && book->lastSaveFailed()) {
        addStatusMessage(L"Logbook: Last Save Failed");
    }
    if (lastPlanSaveFailed()) addStatusMessage(L"Flight Plans: Last Save Failed");
    if (lastUserWaypointSaveFailed()) addStatusMessage(L"User Waypoints: Last Save Failed");
    // Files of the pilot's sets found damaged and kept aside (or not) in this run: told once the
    // window has shown them (overlays), listed for the whole run.
    const std::vector<std::wstring> damaged = damagedFileNotices();
    const std::size_t before = statusMessageCount();
    addLines(damaged);
    // A line lost for want of memory would shift the others: then none counts as shown.
    gDamagedNoticeLines.first = static_cast<int>(before);
    gDamagedNoticeLines.count = statusMessageCount() - before == damaged.size() ? static_cast<int>(damaged.size()) : 0;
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
