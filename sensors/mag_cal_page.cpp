/*
 * Runs the magnetometer calibration page around one shared gMagCalPage object. The key handlers
 * (through onPage) and the per-frame updateMagCalPage each lock magCalPageMutex, act on the page,
 * then copy and clear its menuRequest, and apply that request only after the lock is released. The
 * page's state is the message index. The key handlers move it through the confirmation prompts,
 * and run() moves it through the stability wait, the command, the rotation and the outcome, using
 * the unit's snapshot each frame. run() also records a per-degree error and correction sample and
 * draws both traces. Exit only sets gMagCalCloseRequest; the next frame opens the setup page and
 * deletes the page object.
 */
#include "sensors/mag_cal_page.h"

#include "sensors/ahrs_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "sensors/flight_data.h"

#include "base/frame_flags.h"
#include "base/page_id.h"
#include "menus/menu_engine.h"
#include "settings/setup_soft_keys.h"

#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/pen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

MagCalPage* gMagCalPage = nullptr;
std::atomic<int> gMagCalCloseRequest{0};

namespace {
// Timeouts in milliseconds: the stability window, the wait after the command for the run to begin,
// and the shortest run that still counts as finished (a quicker end shows the abort message 12).
// The last is how long a reboot may last before message 9. kStabilityLimit is the largest raw
// swing allowed on each stability channel.
constexpr std::uint32_t kStabilityMs = 12000;
constexpr std::uint32_t kCommandWaitMs = 10000;
constexpr std::uint32_t kQuickAbortMs = 5000;
constexpr std::uint32_t kRebootWaitMs = 30000;
constexpr std::int32_t kStabilityLimit = 10;

// Indexed by message and result; kInterference (23) lies past the table and is served by
// interferenceText().
constexpr const wchar_t* kMessages[MagCalPage::kMessageCount] = {
    L"Push START to begin, or rotate aircraft to view corrections.",
    L"Are you sure?",
    L"Are the aircraft, AHRS, and magnetometer pointing to magnetic north?",
    L"Waiting for gyros to stabilize (this may take a few minutes)...",
    L"Did you set the magnetometer orientation in each AHRS?",
    L"Starting magnetometer calibration...",
    L"Failed to start magnetometer calibration.",
    L"Calibration in progress: Rotate counterclockwise 380 degrees",
    L"AHRS rebooting...",
    L"Not receiving valid data from AHRS.",
    L"Not receiving maint data.  Check serial output.",
    L"Airspeed may be too high for calibration.  Continue?",
    L"AHRS aborted calibration.  Check AHRS and magnetometer operation.",
    L"GREEN: Stored correction",
    L"RED: Calculated error",
    L"Command Failure - Check Serial Output",
    L"Calibration Refused - Airspeed Too High",
    L"Calibration Refused - Bad Magnetic Field",
    L"Calibration Invalid - Checksum failure",
    L"Calibration Invalid - Did not finish",
    L"Calibration Invalid - AHRS rotated too fast",
    L"Calibration Invalid - Maximum correction exceeded",
    L"Calibration Complete",
};

// The interference text, converted once from its 8-bit form and kept for the run.
const std::wstring& interferenceText()
{
    // A function-local static, so the widening runs once, on first use.
    static const std::wstring text = [] {
        const char* narrow = "Magnetic interference detected at magnetometer location.";
        std::wstring w;
        for (const char* p = narrow; *p; ++p) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
        return w;
    }();
    return text;
}

// Any index other than 1 selects unit 0; the slot may be null, so callers test the pointer.
AhrsUnit* unitOf(const MagCalPage& page) { return gAhrsUnits[page.unitIndex == 1 ? 1 : 0]; }
bool unitCurrent(int index) { return (index == 1 ? gAhrs2Current : gAhrs1Current).load(kRelaxed) != 0; }
// The aux-current flag is what this page treats as the magnetometer data being fresh.
bool magDataCurrent(int index) { return (index == 1 ? gAhrs2AuxCurrent : gAhrs1AuxCurrent).load(kRelaxed) != 0; }
AhrsData dataOf(const MagCalPage& page)
{
    const AhrsUnit* u = unitOf(page);
    return u ? u->snapshot() : AhrsData{};
}

constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kRed = host::rgb(255, 0, 0);
constexpr host::Colour kGreen = host::rgb(0, 255, 0);
constexpr host::Colour kGrey = host::rgb(128, 128, 128);

// The main menu is installed first, any prompt menu after it, and the mode is set last.
void applyMenuRequest(const MagCalPage::MenuRequest& r)
{
    if (r.mainMenu) showMagCalMenu();
    if (r.prompt >= 0) showMagCalPrompt(r.prompt);
    if (r.mode >= 0) setMenuMode(r.mode);
}
}  // namespace

std::recursive_mutex& magCalPageMutex()
{
    // Recursive, so the thread holding it may lock it again.
    static std::recursive_mutex m;
    return m;
}

std::wstring MagCalPage::messageText(int message)
{
    if (message == kInterference) return interferenceText();
    return message >= 0 && message < kMessageCount ? kMessages[message] : L"";
}

// ---- keys ---------------------------------------------------------------------------------------

void MagCalPage::onStart()
{
    // Ignored while the command is pending (5) or the rotation runs (7).
    if (message == 5 || message == 7) return;
    const AhrsUnit* u = unitOf(*this);
    // A nonzero interference counter refuses the start with message 17 instead of asking the first
    // question.
    if (u && u->interferenceCounter() != 0) {
        message = 17;
        return;
    }
    message = 1;
    menuRequest.prompt = kPromptSure;
}

void MagCalPage::onConfirmSure()
{
    if (message == 5 || message == 7) return;
    const AhrsData d = dataOf(*this);
    // Units reporting major 0 with minor below 50 skip the orientation question and go straight to
    // magnetic north (2); others are asked about orientation (4) first.
    if (d.softwareMajor == 0 && d.softwareMinor < 50) {
        message = 2;
        menuRequest.prompt = kPromptNorth;
    } else {
        message = 4;
        menuRequest.prompt = kPromptOrientation;
    }
}

void MagCalPage::onConfirmOrientation()
{
    message = 2;
    menuRequest.prompt = kPromptNorth;
}

void MagCalPage::confirmedNorth()
{
    menuRequest.mainMenu = true;
    menuRequest.mode = 0;
    // Starts the wait (message 3). The start tick times how long magnetometer data have been
    // missing, and a zero reference tick makes the next sampled frame take a new baseline.
    stabilityStartTick = host::tick();
    stabilityReferenceTick = 0;
    message = 3;
}

void MagCalPage::onConfirmNorth()
{
    // With valid airspeed the pilot must also accept the airspeed warning (11) before the wait
    // begins.
    if (dataOf(*this).airspeedValid) {
        message = 11;
        menuRequest.prompt = kPromptAirspeed;
        return;
    }
    confirmedNorth();
}

void MagCalPage::onConfirmAirspeed() { confirmedNorth(); }

void MagCalPage::onCancel()
{
    // Any NO answer returns here: the main menu in mode 4 with the opening message.
    menuRequest.mainMenu = true;
    menuRequest.mode = 4;
    message = 0;
}

void MagCalPage::clearTraces()
{
    std::fill(std::begin(errorTrace), std::end(errorTrace), 0);
    std::fill(std::begin(correctionTrace), std::end(correctionTrace), 0);
}

// ---- frame --------------------------------------------------------------------------------------

void MagCalPage::run(host::DrawContext& dc)
{
    AhrsUnit* u = unitOf(*this);
    const AhrsData d = u ? u->snapshot() : AhrsData{};
    const MagnetometerData m = u ? u->magnetometerData() : MagnetometerData{};
    const bool current = unitCurrent(unitIndex) && u;
    const bool magCurrent = magDataCurrent(unitIndex) && u;
    const host::Tick now = host::tick();

    // Sampling.
    const bool sampling = current && magCurrent;
    int index = 0;
    if (sampling) {
        const double headingDeg = d.heading * 180.0 / std::numbers::pi;
        // Truncates toward zero, then wraps into 0..359: -10.2° gives -10, then (360-10)%360 =
        // 350; -0.5° gives 0.
        index = ((360 + static_cast<int>(headingDeg)) % 360 + 360) % 360;
        const double magHeading = std::fmod(m.heading + 2.0 * std::numbers::pi, 2.0 * std::numbers::pi);
        // Wraps the difference into [-pi, pi). For example, magnetometer 10° and AHRS 350° give
        // 200° after fmod, minus 180°, which is +20°.
        double diff = std::fmod(magHeading - d.heading + 3.0 * std::numbers::pi, 2.0 * std::numbers::pi) - std::numbers::pi;
        const int errorDeg = static_cast<int>(diff * 180.0 / std::numbers::pi);
        // Clamped to int8; draw() halves the value, so ±127 reaches y 37 and y 163 around the axis
        // at 100.
        errorTrace[index] = static_cast<std::int8_t>(std::clamp(errorDeg, -128, 127));
        correctionTrace[index] = m.headingCorrection;
    }

    // The wait for still sensors.
    if (message == 3) {
        if (sampling) {
            // This is the first sampled frame of a window. It stores the three raw values as the
            // baseline and starts the window at the unit's secondTick, or at now when that is 0.
            if (stabilityReferenceTick == 0) {
                for (int k = 0; k < 3; ++k) {
                    stabilityBaseline[k] = m.stabilityRaw[k];
                    stabilityDeviation[k] = 0;
                }
                stabilityReferenceTick = u->secondTick.load(kRelaxed);
                if (stabilityReferenceTick == 0) stabilityReferenceTick = now;
            } else {
                for (int k = 0; k < 3; ++k)
                    stabilityDeviation[k] = std::max(stabilityDeviation[k], std::abs(m.stabilityRaw[k] - stabilityBaseline[k]));
                // Once the window has passed, three deviations all within 10 send the command and
                // show message 5. Otherwise the reference is cleared, so a new baseline and window
                // begin.
                if (host::isOlderThan(now, stabilityReferenceTick, kStabilityMs)) {
                    if (stabilityDeviation[0] <= kStabilityLimit && stabilityDeviation[1] <= kStabilityLimit &&
                        stabilityDeviation[2] <= kStabilityLimit) {
                        commandTick = now;
                        message = 5;
                        u->magCalCommand.store(1, kRelaxed);
                    } else {
                        stabilityReferenceTick = 0;
                    }
                }
            }
        }
        // Apart from sampling, 12 s with no magnetometer data ends the wait with message 10.
        if (magCurrent) {
            stabilityStartTick = now;
        } else if (host::ageMs(now, stabilityStartTick) >= kStabilityMs) {
            menuRequest.mode = 4;
            message = 10;
        }
    }

    int shown = message;
    // Without fresh data the prompts stay shown. A running calibration (7) is taken as a reboot
    // (8), which shows 9 once 30 s have passed; every other state shows 9.
    if (!current) {
        if (message == 1 || message == 4 || message == 2) {
            shown = message;
        } else if (message == 7) {
            menuRequest.mode = 4;
            rebootTick = now;
            message = 8;
            shown = 8;
        } else if (message == 8) {
            shown = host::ageMs(now, rebootTick) >= kRebootWaitMs ? 9 : 8;
        } else {
            shown = 9;
        }
        result = kNoResult;
        calibrationEnded = 0;
    } else {
        // The unit's in-progress flag drives state 7. When it drops during 7, the run ends: an end
        // within 5 s without the failed flag shows abort 12, any other end shows 0. When it rises
        // in any other state, 7 begins and the run timer restarts.
        if (message == 7 && !d.fineMagCalInProgress) {
            menuRequest.mode = 4;
            calibrationEnded = 1;
            message = (!d.fineMagCalFailed && host::ageMs(now, runningStartTick) < kQuickAbortMs) ? 12 : 0;
        } else if (d.fineMagCalInProgress && message != 7) {
            menuRequest.mode = 0;
            message = 7;
            result = kNoResult;
            runningStartTick = now;
        }
        // No start within 10 s of the command shows 16 when airspeed is valid, else 6.
        if (message == 5 && host::ageMs(now, commandTick) >= kCommandWaitMs) {
            menuRequest.mode = 4;
            message = d.airspeedValid ? 16 : 6;
        }
        // Data are back after a reboot, so the calibration counts as ended.
        if (message == 8) {
            calibrationEnded = 1;
            message = 0;
        }
        const std::int32_t interference = u->interferenceCounter();
        // Interference replaces only the idle message 0, and 0 returns once the counter clears.
        if (message == 0 && interference != 0) {
            message = kInterference;
        } else if (message == kInterference && interference == 0) {
            message = 0;
        }

        // The result line.
        if (result == 15 && magCurrent) result = kNoResult;
        if ((result == 16 || result == 17) && message != result) result = kNoResult;
        if (result == 22 && (message != 0 || d.fineMagCalFailed || d.invalidFineMagCal || !magCurrent))
            result = kNoResult;
        // Outside a run, the first matching cause wins. An invalid calibration maps the validity
        // byte 0 to 19, 1 to 21 and 2 to 20; any other byte gives 20 after an ended run, else 18.
        if (message != 7 && result == kNoResult) {
            if (d.fineMagCalFailed) {
                result = 21;
            } else if (d.invalidFineMagCal) {
                switch (u->calibrationValidByte.load(kRelaxed)) {
                case 0: result = 19; break;
                case 1: result = 21; break;
                case 2: result = 20; break;
                default: result = calibrationEnded ? 20 : 18; break;
                }
            } else if (!magCurrent && message != 8) {
                result = 15;
            } else if (message == 17) {
                result = 17;
            } else if (message == 16) {
                result = 16;
            } else if (message == 0) {
                result = 22;
            }
        }
        shown = message;
    }
    draw(dc, shown, d, index, sampling);
}

void MagCalPage::draw(host::DrawContext& dc, int shownMessage, const AhrsData&, int sampleIndex, bool sampling)
{
    const host::PictureRef& picture = dc.picture();
    // Falls back to 400x240 when the context has no picture.
    const int width = picture ? picture->width() : 400;
    const int height = picture ? picture->height() : 240;
    const host::Colour oldText = dc.setTextColour(kWhite);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::PenRef oldPen = dc.pen();
    const int lineHeight = dc.textExtent(L"0").cy;

    host::Rect titleBox{0, 0, width, lineHeight};
    dc.drawTextInRect(host::format(L"Magnetometer #%d Calibration", unitIndex + 1), titleBox,
                      host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);

    auto line = [&dc](int x0, int y0, int x1, int y1) {
        dc.setPosition({x0, y0});
        dc.drawLineTo({x1, y1});
    };
    // The plot's x is degree + 1, so 1..360. Its y is 100 minus half the sample, inside 36..164.
    // The grey lines at ±2 and ±15 pixels mark sample values ±4 and ±30.
    dc.selectPen(host::Pen::solid(1, kWhite));
    line(0, 36, 0, 164);
    line(1, 100, 361, 100);
    dc.drawTextAt(2, 36, L"+127\u00B0");
    dc.drawTextAt(2, 164 - lineHeight, L"-127\u00B0");
    dc.drawTextAt(362, 100 - lineHeight / 2, L"359\u00B0");
    dc.selectPen(host::Pen::solid(1, kGrey));
    for (int y : {98, 102, 85, 115}) line(1, y, 361, y);
    // The cursor on the current degree blinks with gBlinkOn.
    if (sampling && gBlinkOn.load(kRelaxed)) {
        dc.selectPen(host::Pen::solid(1, kWhite));
        line(sampleIndex + 1, 36, sampleIndex + 1, 164);
    }
    for (int i = 0; i < 360; ++i) {
        // Zero samples are skipped, so degrees not yet passed draw nothing.
        if (errorTrace[i] != 0) dc.plot({i + 1, 100 - errorTrace[i] / 2}, kRed);
        if (correctionTrace[i] != 0) dc.plot({i + 1, 100 - correctionTrace[i] / 2}, kGreen);
    }
    dc.setTextColour(kGreen);
    dc.drawTextAt(0, 177, kMessages[13]);
    dc.setTextColour(kRed);
    dc.drawTextAt(200, 177, kMessages[14]);

    dc.setTextColour(kWhite);
    int messageTop = 200;
    // A result is drawn under the title and at y 200, pushing the state message down to 212.
    if (result != kNoResult) {
        host::Rect under{0, lineHeight, width, 2 * lineHeight};
        dc.drawTextInRect(messageText(result), under, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
        dc.drawTextAt(0, 200, messageText(result));
        messageTop = 212;
    }
    host::Rect area{0, messageTop, width, height};
    dc.drawTextInRect(messageText(shownMessage), area, host::dt::kWordBreak | host::dt::kNoPrefix);

    // Restores the caller's pen, background mode and text colour.
    dc.selectPen(oldPen);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
}

// ---- page ---------------------------------------------------------------------------------------

void openMagCalPage(int unitIndex)
{
    {
        std::lock_guard lock(magCalPageMutex());
        // Clears a pending close, so a reopen before the next frame is not undone. An open page
        // keeps its traces and state and only changes unit.
        gMagCalCloseRequest.store(0, kRelaxed);
        if (!gMagCalPage) {
            gMagCalPage = new MagCalPage(unitIndex == 1 ? 1 : 0);
        } else {
            gMagCalPage->unitIndex = unitIndex == 1 ? 1 : 0;
        }
    }
    // Menu calls come after the page lock is released; showMagCalMenu takes the menu engine's
    // mutex.
    showMagCalMenu();
    setMenuMode(4);
    setMenuPinned(true);
    gCurrentPage.store(PageId::MagCal, kRelaxed);
}

void closeMagCalPage()
{
    std::lock_guard lock(magCalPageMutex());
    delete gMagCalPage;
    gMagCalPage = nullptr;
}

void updateMagCalPage(host::DrawContext& dc)
{
    // The close requested by EXIT is carried out here: the setup page opens before the object is
    // deleted.
    if (gMagCalCloseRequest.load(kRelaxed)) {
        gMagCalCloseRequest.store(0, kRelaxed);
        openSetupPage();
        closeMagCalPage();
        return;
    }
    MagCalPage::MenuRequest request;
    {
        std::lock_guard lock(magCalPageMutex());
        if (!gMagCalPage) return;
        gMagCalPage->run(dc);
        // Copied and cleared under the lock, then applied outside it.
        request = gMagCalPage->menuRequest;
        gMagCalPage->menuRequest = {};
    }
    applyMenuRequest(request);
}

// ---- the page's keys (menu tables) --------------------------------------------------------------

namespace {
// Runs a key action on the page under its lock (nothing when no page exists), then applies the
// request outside it; returns 0 for the menu table.
template <class Action>
int onPage(Action action)
{
    MagCalPage::MenuRequest request;
    {
        std::lock_guard lock(magCalPageMutex());
        if (!gMagCalPage) return 0;
        action(*gMagCalPage);
        request = gMagCalPage->menuRequest;
        gMagCalPage->menuRequest = {};
    }
    applyMenuRequest(request);
    return 0;
}
}  // namespace

int startMagCalibration(int) { return onPage([](MagCalPage& p) { p.onStart(); }); }
int clearMagCalibration(int) { return onPage([](MagCalPage& p) { p.clearTraces(); }); }
// Only flags the close; the next updateMagCalPage call carries it out.
int exitMagCalibration(int)
{
    gMagCalCloseRequest.store(1, kRelaxed);
    return 0;
}
void answerMagCalPrompt(int prompt, bool yes)
{
    onPage([prompt, yes](MagCalPage& p) {
        // Every NO cancels, whatever the prompt.
        if (!yes) return p.onCancel();
        switch (prompt) {
        case MagCalPage::kPromptSure: p.onConfirmSure(); break;
        case MagCalPage::kPromptOrientation: p.onConfirmOrientation(); break;
        case MagCalPage::kPromptNorth: p.onConfirmNorth(); break;
        case MagCalPage::kPromptAirspeed: p.onConfirmAirspeed(); break;
        default: break;
        }
    });
}
