// The power-up status page (page Status): a column of console lines that report the program's
// integrity and version, the sensor software, the navigation database and the communication state
// of every configured device, with warnings in colour; it leaves for the main page once the
// aircraft moves. Page state lives here and is used by the UI thread only.

#include "setup_pages/maintenance_pages.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "dulink/analog_dimmer.h"
#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "engine/engine_monitor_reader.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/format.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "io/arinc.h"
#include "io/pic_controller.h"
#include "io/vpower.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/engine_data.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/backlight_level.h"
#include "settings/general_settings.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"
#include "setup_pages/upgrade_console.h"
#include "traffic_wx/wx500.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr host::Colour kPowerUpRed = host::rgb(255, 0, 0);
constexpr host::Colour kPowerUpYellow = host::rgb(255, 255, 0);

// The lightning detector's intro: 0 not started, 1 showing its status picture, 2 closing it,
// 3 done.
enum PowerUpIntro : int { kIntroNotStarted = 0, kIntroShowing = 1, kIntroClosing = 2, kIntroDone = 3 };
constexpr std::uint32_t kIntroMs = 2000;

// Between frames (UI thread only).
struct PowerUpPageState {
    int intro = kIntroNotStarted;
    host::Tick introTick = 0;
    bool firstFrameSeen = false;
    host::Tick firstFrameTick = 0;
    int keepTop = 0;             // this frame: the damaged-file lines end here; a later line
                                 // that does not fit restarts below them
    bool screenCleared = false;  // this frame: a line that did not fit cleared the whole screen
};
PowerUpPageState gPowerUpPage;

// The damaged-file notices the last whole frame of the page showed (the first this many); the key
// panel's thread reads it when the pilot accepts the page, maybe while the next frame is drawn.
std::atomic<std::size_t> gPowerUpNoticesShown{0};

// The console's lines. One that does not fit clears the screen below the damaged-file lines and
// starts again there, so that those stay in sight; with no room below them it clears the whole
// screen, and the lines drawn before it are gone from this frame.
void pageLineColored(host::DrawContext& dc, std::wstring_view text, int& y, host::Colour colour)
{
    const int before = y;
    if (drawConsoleLineColored(dc, text, y, colour, gPowerUpPage.keepTop) == 0 && before != 0)
        gPowerUpPage.screenCleared = true;
}

void pageLine(host::DrawContext& dc, std::wstring_view text, int& y)
{
    pageLineColored(dc, text, y, host::rgb(255, 255, 255));
}

bool powerUpAhrsCommunicating(const AhrsUnit& unit, host::Tick now)
{
    const host::Tick t = unit.packetTick.load(std::memory_order_relaxed);
    return t != 0 && host::isWithin(now, t, 2000);
}

// The GPS line's state from a receiver's own navigation record.
const wchar_t* powerUpGpsState(int receiver, host::Tick now)
{
    GpsNavRecord nav;
    {
        std::lock_guard lock(receiver == 0 ? gGps1RecordMutex : gGps2RecordMutex);
        nav = receiver == 0 ? gGps1Nav : gGps2Nav;
    }
    if (host::isWithin(now, nav.tick, 10000)) return nav.valid ? L"OK" : L"FLAGGED";
    return L"FAIL";
}

bool powerUpGpsShown(int receiver)
{
    const GpsReceiver* r = gGpsReceivers[receiver];
    return (r != nullptr && r->hasReadPort()) || gAdsbGpsAssignment.load(std::memory_order_relaxed) == receiver + 1;
}

// While a WX-500 is bound the page first shows the detector's status picture for 2 s with the
// soft keys hidden, and holds the database load back by 2 s more. True while the intro takes the
// whole frame.
bool powerUpWx500Intro(host::DrawContext& dc, host::Tick now)
{
    WX500* wx = gWX500;
    if (gPowerUpPage.intro == kIntroNotStarted) {
        if (wx == nullptr || !wx->hasReader()) return false;
        gPowerUpPage.intro = kIntroShowing;
        gPowerUpPage.introTick = now;
        gDatabaseStartDelay.fetch_add(2, std::memory_order_relaxed);
        setMenuMode(kMenuHidden);
    }
    if (gPowerUpPage.intro == kIntroShowing) {
        int y = 0;
        pageLine(dc, L"WX-500 Stormscope interface", y);
        if (wx != nullptr) wx->drawStatusPicture(dc, 0, y);
        if (host::ageMs(now, gPowerUpPage.introTick) >= kIntroMs) gPowerUpPage.intro = kIntroClosing;
        return true;
    }
    if (gPowerUpPage.intro == kIntroClosing) {
        if (wx != nullptr) wx->freeStatusPicture();
        setMenuMode(kMenuPage);
        gPowerUpPage.intro = kIntroDone;
    }
    return false;
}

// The level the page raises a dim backlight to: from it up, the screen can be read in daylight.
constexpr std::uint8_t kReadableBacklight = 64;

void powerUpBacklightRule(host::Tick now)
{
    if (!gPowerUpPage.firstFrameSeen) {
        gPowerUpPage.firstFrameSeen = true;
        gPowerUpPage.firstFrameTick = now;
    }
    if (host::ageMs(now, gPowerUpPage.firstFrameTick) < 10000) return;
    int expected = 0;
    if (!gBrightnessOrigin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
    if (gBacklightLevel.load(std::memory_order_relaxed) >= kReadableBacklight) return;
    if (gAnalogDimmerAssigned.load(std::memory_order_relaxed) != 0) return;
    if (const DULink* link = gDULink.load(std::memory_order_acquire))
        if (copyLinkAnalogState(*link).dimmerInControl) return;
    gBacklightLevel.store(kReadableBacklight, std::memory_order_relaxed);
    if (PicController* pic = gPicController.load(std::memory_order_acquire)) pic->setBrightness(kReadableBacklight);
}

// Whether the screen is lit to be read in this frame: a backlight at the level the page raises a
// dim one to or above, or at a level the pilot's own dimmer sets (the panel dimmer's analog input
// in control, or the other display's dimmer or DIM knob over the link). A dim level kept from a
// night flight is not: the page raises it only after 10 s, and nothing on it could be read before.
bool powerUpScreenReadable()
{
    if (gBacklightLevel.load(std::memory_order_relaxed) >= kReadableBacklight) return true;
    bool holding = false;
    std::uint8_t level = 0;
    if (readAnalogDimmer(holding, level) && holding) return true;
    if (readRelayedBacklight(level)) return true;
    return gBrightnessOrigin.load(std::memory_order_relaxed) == 2;
}

void powerUpDatabaseLines(host::DrawContext& dc, int& y)
{
    const int status = gNavDatabaseStatus.load(std::memory_order_relaxed);
    pageLine(dc,
             host::format(L"Navigation database integrity check: %s",
                          status > 0 ? L"PASS" : status == 0 ? L"(running)" : L"FAIL"),
             y);
    if (status < 0) {
        pageLineColored(dc, L"NO NAVIGATION DATABASE", y, kPowerUpRed);
        return;
    }
    const NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (db == nullptr) {
        pageLine(dc, L"Loading database...", y);
        return;
    }
    pageLine(dc, db->title() ? host::format(L"%hs", db->title()) : std::wstring(L"Untitled"), y);
    if (db->cycle() != 0) pageLine(dc, host::format(L"Cycle: %04u", db->cycle()), y);
    const char* effective = db->effectiveDateText();
    std::wstring line = host::format(L"Effective: %hs", effective && effective[0] ? effective : "UNKNOWN");
    if (db->endDateText() != nullptr) line += host::format(L" to %hs", db->endDateText());
    pageLine(dc, line, y);
    if (db->endYear() != 0 && gDemoMode.load(std::memory_order_relaxed) == 0) {
        std::uint32_t now = 0;
        if (gUtcClock.now(now)) {
            CalendarTime c;
            c.yearsSince1900 = static_cast<int>(db->endYear()) - 1900;
            c.month = static_cast<int>(db->endMonth()) - 1;
            c.dayOfMonth = static_cast<int>(db->endDay());
            if (now > calendarToSeconds(c) + kSecondsPerDay) pageLineColored(dc, L"DATABASE EXPIRED", y, kPowerUpRed);
        }
    }
}

// Damaged files found at start-up (or since), first on the page: the settings in use when
// Settings.dat was damaged, then one line per damaged file. Returns how many notices it drew.
std::size_t powerUpDamagedFileLines(host::DrawContext& dc, int& y)
{
    if (const SettingsStore* store = gSettingsStore) {
        if (const wchar_t* path = store->damagedFileName()) {
            std::wstring_view name(path);
            const std::size_t cut = name.find_last_of(L'\\');
            if (cut != std::wstring_view::npos) name.remove_prefix(cut + 1);
            pageLineColored(dc, std::wstring(name) + L" damaged: FACTORY SETTINGS IN USE", y, kPowerUpRed);
        }
    }
    const std::vector<std::wstring> notices = damagedFileNotices();
    for (const std::wstring& line : notices) pageLineColored(dc, line, y, kPowerUpRed);
    return notices.size();
}

void powerUpLeaveWhenMoving(host::Tick now)
{
    const AhrsData ahrs = gAhrsData.snapshot();
    bool leave = false;
    if (ahrs.packetTick != 0 && host::isWithin(now, ahrs.packetTick, 2000)) {
        leave = ahrs.airspeedValid && ahrs.airspeed > 50.0f;
    } else if (gPositionValid.load(std::memory_order_relaxed) != 0) {
        float groundSpeed = 0.0f;
        {
            std::lock_guard lock(gGpsNavMutex);
            groundSpeed = gGpsNav.groundSpeed;
        }
        leave = groundSpeed > 25.0f;
    }
    if (!leave) return;
    const PageId page = static_cast<PageId>(gRestoredPage.load(std::memory_order_relaxed));
    switch (page) {
    case PageId::Pfd: case PageId::PfdEngine: case PageId::PfdMap: case PageId::PfdHsi:
        gCurrentPage.store(page, std::memory_order_relaxed);
        gLastPfdPage.store(page, std::memory_order_relaxed);
        break;
    case PageId::Map: case PageId::MapHsi: case PageId::MapCircle: case PageId::MapNorthUp:
    case PageId::Wx500:
        gCurrentPage.store(page, std::memory_order_relaxed);
        gLastMapPage.store(page, std::memory_order_relaxed);
        break;
    case PageId::Engine: case PageId::MapEngine:
        gCurrentPage.store(page, std::memory_order_relaxed);
        gLastEngPage.store(page, std::memory_order_relaxed);
        break;
    default:
        break;
    }
    showPageMenu();
}

}  // namespace

void resetPowerUpStatusPage()
{
    gPowerUpPage = PowerUpPageState{};
    gPowerUpNoticesShown.store(0, std::memory_order_relaxed);
}

void acceptPowerUpStatusNotices() { markDamagedFileNoticesTold(gPowerUpNoticesShown.load(std::memory_order_relaxed)); }

void drawPowerUpStatusPage(host::DrawContext& dc)
{
    const host::Tick now = host::tick();
    gPowerUpPage.keepTop = 0;
    gPowerUpPage.screenCleared = false;
    if (powerUpWx500Intro(dc, now)) {
        gPowerUpNoticesShown.store(0, std::memory_order_relaxed);
        noteDamagedFileNoticesShown(0, now);
        return;
    }
    int y = 0;
    powerUpBacklightRule(now);

    const std::size_t notices = powerUpDamagedFileLines(dc, y);
    gPowerUpPage.keepTop = y;
    pageLine(dc, L"EFIS Vantrel Series I JL Power Up", y);
    const int integrity = gProgramIntegrity.load(std::memory_order_relaxed);
    pageLine(dc,
             host::format(L"EFIS software integrity check: %s",
                          integrity > 0 ? L"PASS" : integrity == 0 ? L"(running)" : L"FAIL"),
             y);
    pageLine(dc, host::format(L"EFIS software version: %u%s  Date: %s", 36u, L".00", L"2018-02-27"), y);

    // AHRS software versions.
    const bool ahrs2Configured = gAhrsUnits[1] != nullptr && gAhrsUnits[1]->hasReadPort();
    for (int u = 0; u < 2; ++u) {
        const AhrsUnit* unit = gAhrsUnits[u];
        if (unit == nullptr || !unit->hasReadPort()) continue;
        const wchar_t* suffix = u == 1 ? L"2" : ahrs2Configured ? L"1" : L"";
        // The version comes with the unit's status packet: until one has arrived (an airborne
        // start hears attitude packets first) it is as unknown as for a silent unit.
        const AhrsData data = unit->snapshot();
        if (!powerUpAhrsCommunicating(*unit, now) || data.statusTick == 0) {
            pageLine(dc, host::format(L"AHRS%s software version: unknown", suffix), y);
            continue;
        }
        const unsigned major = data.softwareMajor;
        const unsigned minor = data.softwareMinor;
        std::wstring line = major == 0 ? host::format(L"AHRS%s software version: %u", suffix, minor)
                                       : host::format(L"AHRS%s software version: %u.%u", suffix, major, minor);
        if (major * 256 + minor < 17) line += L" SOFTWARE IS OLD";
        pageLine(dc, line, y);
    }

    powerUpDatabaseLines(dc, y);

    const int units = gDistanceUnit.load(std::memory_order_relaxed);
    pageLine(dc,
             host::format(L"Speed/Distance units: %s", units == 1   ? L"MPH, statute miles"
                                                       : units == 2 ? L"KMH, kilometers"
                                                                    : L"Knots, nautical miles"),
             y);

    // Power-distribution unit: the VP-X while its data is within its expiry, the VP-200 while it
    // has a status.
    if (const VPower* power = gVPower; power != nullptr && power->hasReaderPort()) {
        const bool vpx = power->variant() != 0;
        bool ok = false;
        if (vpx) {
            const host::Tick until = power->unitDataExpiry();
            ok = until != 0 && host::isAhead(now, until);
        } else {
            ok = power->hasStatus();
        }
        pageLine(dc, host::format(L"%s Communication: %s", vpx ? L"VP-X" : L"VP-200", ok ? L"OK" : L"FAIL"), y);
    }

    // AHRS communication.
    for (int u = 0; u < 2; ++u) {
        const AhrsUnit* unit = gAhrsUnits[u];
        if (unit == nullptr || !unit->hasReadPort()) continue;
        const wchar_t* suffix = u == 1 ? L"2" : ahrs2Configured ? L"1" : L"";
        pageLine(dc,
                 host::format(L"AHRS%s Communication: %s", suffix,
                              powerUpAhrsCommunicating(*unit, now) ? L"OK" : L"FAIL"),
                 y);
        if (unit->snapshot().badOrientationData)
            pageLineColored(dc, host::format(L"AHRS%s ORIENTATION NOT SET", suffix), y, kPowerUpRed);
        const int sync = getMagCalSyncState(u);
        if (sync == 3 || sync == 4)
            pageLineColored(dc, host::format(L"AHRS%s Magnetometer cal data not synchronized.", suffix), y,
                            kPowerUpRed);
    }

    // GPS.
    const bool gps2Shown = powerUpGpsShown(1);
    if (powerUpGpsShown(0))
        pageLine(dc, host::format(L"GPS%s Communication: %s", gps2Shown ? L"1" : L"", powerUpGpsState(0, now)), y);
    if (gps2Shown) pageLine(dc, host::format(L"GPS2 Communication: %s", powerUpGpsState(1, now)), y);

    // Engine monitor.
    if (const EngineMonitorReader* reader = gEngineMonitorReader; reader != nullptr && reader->isAttached()) {
        const host::Tick t = gEngineData.receiveTick();
        pageLine(dc, host::format(L"OKU Communication: %s", t != 0 && host::isWithin(now, t, 5000) ? L"OK" : L"FAIL"),
                 y);
    }

    // Display-unit link.
    if (const DULink* link = gDULink.load(std::memory_order_acquire); link != nullptr && link->isConnected()) {
        std::wstring state;
        if (!link->peerHeardRecently())
            state = L"FAIL";
        else if (!link->isPrimary())
            state = L"NO PRIMARY";
        else {
            const unsigned number = link->unitNumber() & 0xFF;
            state = number == 0 ? L"NO LINK ID (Auto)" : number == 1 ? L"OK (Primary)" : host::format(L"OK (%u)", number);
        }
        pageLine(dc, host::format(L"Inter-Display Communication: %s", state.c_str()), y);
    }

    // ARINC 429 module: only while its port is bound (a version reported before stays known).
    if (const ARINC* arinc = gArinc.load(std::memory_order_acquire); arinc != nullptr && arinc->isReaderBound()) {
        std::uint16_t version = 0;
        if (arinc->getVersion(version) && version != 0 && version < 19)
            pageLine(dc, host::format(L"ARINC software version: %u -- UPDATE RECOMMENDED", unsigned{version}), y);
    }

    // Lightning detector.
    if (const WX500* wx = gWX500; wx != nullptr && wx->hasReader()) {
        const host::Tick t = wx->lastStatusTick();
        pageLine(dc, host::format(L"WX-500 Communication: %s", t != 0 && host::isWithin(now, t, 7000) ? L"OK" : L"FAIL"),
                 y);
    }

    // Autopilot.
    if (const ServoLink* servos = gServoLink.load(std::memory_order_acquire);
        servos != nullptr && servos->hasInputPort() && servos->hasOutputPort()) {
        const bool pitchAnswers = servos->heardRecently(2);  // answered within 3100 ms
        const bool rollUnset = gServoDirection[3].load(std::memory_order_relaxed) == 0;
        const bool pitchUnset = gServoDirection[2].load(std::memory_order_relaxed) == 0;
        // Pitch trim not calibrated: "Servo Pitch Trim Max" not above "Servo Pitch Trim Min".
        const bool trimUncalibrated =
            gPitchTrimCalMax.load(std::memory_order_relaxed) <= gPitchTrimCalMin.load(std::memory_order_relaxed);
        bool warned = false;
        if (rollUnset || (pitchUnset && pitchAnswers)) {
            pageLineColored(dc, L"A/P Disabled -- Servo Direction Not Set", y, kPowerUpRed);
            warned = true;
        } else if (pitchAnswers && trimUncalibrated) {
            pageLineColored(dc, L"Pitch Servo Trim Not Calibrated", y, kPowerUpYellow);
            warned = true;
        }
        if (warned) pageLine(dc, L"See SET MENU, A/P Maintenance", y);
    }

    if (host::fileInfo(L"\\FlashFX Disk\\FAULT.LOG")) {
        pageLine(dc, L"*** Feedback Report Generated -- Push FEED BACK for options ***", y);
        enableStatusFeedbackKey();  // also for a fault log written while the page shows
    }

    // The notices stand on screen in this frame unless a line cleared them away (there were more
    // than the screen holds). What an ACCEPT tells changes here only, once the frame is whole.
    // Their time on screen counts only while it is lit to be read.
    const std::size_t shown = gPowerUpPage.screenCleared ? 0 : notices;
    gPowerUpNoticesShown.store(shown, std::memory_order_relaxed);
    noteDamagedFileNoticesShown(powerUpScreenReadable() ? shown : 0, now);

    // A unit started in the air leaves the page in this frame, after its lines are drawn: the new
    // page's layout pop-up stands under the last line instead of over the title.
    placeLayoutPopup(0, y);
    powerUpLeaveWhenMoving(now);
}
