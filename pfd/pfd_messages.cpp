/*
 * Draws at most one flight-display message per frame by walking kPfdMessageSlots in priority
 * order, formatting the slot's text with messageText and boxing it with drawMessage. A slot's word
 * holds the tick at which it was raised; drawPfdMessages draws the first live slot and restamps
 * every later live slot with the present tick, so each waiting message keeps its full display
 * time. Non-acknowledgeable slots, and every slot during demo playback, expire on time. Other
 * acknowledgeable slots stay until acknowledgeNextAlert clears them. The altitude alert is
 * evaluated inside the same walk, just before its own slot is read.
 */
#include "pfd/pfd_messages.h"

#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "menus/soft_key_bar.h"
#include "pfd/altitude_tape.h"
#include "pfd/approach_inputs.h"
#include "pfd/approach_runway.h"
#include "pfd/lateral_mode.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pilot_set_values.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <array>
#include <cmath>
#include <cstdlib>

// Holds zero until updateAltitudeAlert stores the frame's tick; its slot is not acknowledgeable,
// so drawPfdMessages clears it 5 s after it is first shown.
std::atomic<host::Tick> gAltitudeAlertTick{0};
// A timed slot: cleared 5 s after it is shown, never by the ACK.
std::atomic<host::Tick> gWaypointDetailsNoticeTick{0};

namespace {

constexpr host::Colour kMessageWhite = host::rgb(255, 255, 255);
// Display time of every timed slot except the servo failure words.
constexpr std::uint32_t kMessageShowMs = 5000;
// Used only for the servo failure words, and in practice only during playback, the one time an
// acknowledgeable slot is timed.
constexpr std::uint32_t kServoPlaybackMs = 10000;
// The width the servo failure text is centred across.
constexpr int kMessageScreenWidth = 400;
enum MessagePen : int { kMessageYellowPen = 14 };
enum MessageBrush : int { kMessageHollowBrush = 2, kMessageBlackBrush = 3 };

// The message numbers of the slots (1 to 17; the servo failures are four words of slot 1).
enum MessageSlot : int {
    // Slot 1 appears four times in the table, once per servo word, so messageText tells them apart
    // by the servo field, not by the number.
    kSlotServoFailure = 1,
    kSlotEngage = 2,
    kSlotAltimeterCheck = 3,
    kSlotAltitudeAlert = 4,
    kSlotHitsGlideslope = 5,
    kSlotHitsLocalizer = 6,
    kSlotGpsArrival = 7,
    kSlotSapCaptured = 8,
    kSlotLocCourseSet = 9,
    kSlotSetInboundCourse = 10,
    kSlotSapAbandon = 11,
    kSlotAdvisoryStatus = 12,
    kSlotTuneLoc = 13,
    kSlotApproachCancel = 14,
    kSlotSapGlideslopeDisconnect = 15,
    kSlotDemoRecording = 16,
    kSlotWaypointDetails = 17,
};

struct PfdMessageSlot {
    // Selects the text in messageText and the box layout in drawMessage.
    int number;
    // The raise tick, 0 for none; both loops skip a null word.
    std::atomic<host::Tick>* word;
    // An acknowledgeable slot stays up until the ACK, except during playback, and is the only kind
    // hasPendingAlert counts.
    bool acknowledgeable;
    int servo;  // the servo address of a failure word, else -1
};

// Priority order. The words of slots 5, 6, 7, 9, 10, 11, 12 and 13 are raised by the runway
// advisory, the approach runway choice and the autopilot mode keys.
const std::array<PfdMessageSlot, 20> kPfdMessageSlots = {{
    {kSlotServoFailure, &gServoFailureAlerts[0], true, 0},
    {kSlotServoFailure, &gServoFailureAlerts[1], true, 1},
    {kSlotServoFailure, &gServoFailureAlerts[2], true, 2},
    {kSlotServoFailure, &gServoFailureAlerts[3], true, 3},
    {kSlotEngage, &gAutopilotEngageTick, false, -1},
    {kSlotAltimeterCheck, &gFlightLevelCrossingTick, true, -1},
    {kSlotAltitudeAlert, &gAltitudeAlertTick, false, -1},
    {kSlotHitsGlideslope, &gHitsGlideslopeTick, true, -1},
    {kSlotHitsLocalizer, &gHitsLocalizerTick, true, -1},
    {kSlotGpsArrival, &gGpsArrivalTick, false, -1},
    {kSlotSapCaptured, &gSapCapturedMessageTick, false, -1},
    {kSlotLocCourseSet, &gLocCourseSetTick, true, -1},
    {kSlotSetInboundCourse, &gSetInboundCourseTick, false, -1},
    {kSlotSapAbandon, &gSapAbandonTick, true, -1},
    {kSlotAdvisoryStatus, &gAdvisoryStatusTick, false, -1},
    {kSlotTuneLoc, &gTuneLocTick, false, -1},
    {kSlotApproachCancel, &gApproachCancelTick, true, -1},
    {kSlotSapGlideslopeDisconnect, &gSapDisconnectMessageTick, true, -1},
    {kSlotDemoRecording, &gDemoRecordingNoticeTick, false, -1},
    {kSlotWaypointDetails, &gWaypointDetailsNoticeTick, false, -1},
}};

// Masking with 3 maps any int to one of the four names, in servo-address order 0 to 3.
const wchar_t* servoName(int servo)
{
    static constexpr std::array<const wchar_t*, 4> kNames = {L"THROTTLE", L"YAW", L"PITCH", L"ROLL"};
    return kNames[static_cast<std::size_t>(servo & 3)];
}

// Any non-zero demo mode counts as playback.
bool playbackRunning() { return gDemoMode.load(kRelaxed) != 0; }

// Slot 12 counts only while the synthetic approach is on, no runway choice is pending, no runway
// is advised and the advisory reports an error.
bool advisoryStatusApplies()
{
    return gSapState.load(kRelaxed) != 0 && gRunwayChoiceState.load(kRelaxed) == 0 &&
           gAdvisedRunwayEnd.load(kRelaxed) == nullptr && gRunwayAdvisoryError.load(kRelaxed) != 0;
}

// The text of a slot; false when the slot has nothing to say.
bool messageText(const PfdMessageSlot& slot, wchar_t* text, std::size_t size)
{
    switch (slot.number) {
    case kSlotServoFailure:
        // Two lines split by the newline; drawMessage's servo path centres them across the screen
        // width.
        host::formatTo(text, size, L"WARNING -- SERVO FAILURE\nTURN OFF %ls SERVO IMMEDIATELY", servoName(slot.servo));
        break;
    case kSlotEngage:
        // Read at draw time, so the text follows the present engage state, not the state at the
        // moment of raising.
        host::formatTo(text, size, L"%ls", gAutopilotEngaged.load(kRelaxed) != 0 ? L"A/P ENGAGED" : L"A/P DISENGAGED");
        break;
    case kSlotAltimeterCheck: host::formatTo(text, size, L"Check Altimeter Setting"); break;
    case kSlotAltitudeAlert: host::formatTo(text, size, L"Selected Altitude Approaching"); break;
    case kSlotHitsGlideslope: host::formatTo(text, size, L"HITS Using ILS Glideslope Angle"); break;
    case kSlotHitsLocalizer: host::formatTo(text, size, L"HITS Using ILS Localizer Course"); break;
    case kSlotGpsArrival: {
        const AdvisedFinalApproach approach = advisedFinalApproach();  // copied under the advisory mutex
        host::formatTo(text, size, L"GPS Arrival using %hs", approach.endName);
        break;
    }
    case kSlotSapCaptured: host::formatTo(text, size, L"Synthetic Approach Captured"); break;
    case kSlotLocCourseSet: {
        const bool nav2 = gCdi.source.load(kRelaxed) == kNavNav2;
        // When the source has no course slot (negative), 0 rad is formatted; %03d pads the heading
        // to three digits.
        const int course = courseSlotOf(nav2 ? kNavNav2 : kNavNav1);
        const float rad = course >= 0 ? gNavSourceCourses[course].load(kRelaxed) : 0.0f;
        host::formatTo(text, size, L"LOC %ls-Course Set to %03d",
                       gApproachMode.load(kRelaxed) == kApproachLocReverse ? L"Back" : L"Front", roundHeadingRad(rad));
        break;
    }
    case kSlotSetInboundCourse: host::formatTo(text, size, L"Set Inbound Course"); break;
    case kSlotSapAbandon: host::formatTo(text, size, L"Approach Cancelled by A/P Mode Change"); break;
    case kSlotAdvisoryStatus:
        // The status with the advisory's identifier text, read under the advisory mutex.
        advisoryStatusMessage(text, size);
        // An empty status skips the slot without clearing it, so the next slot in order may show
        // this frame.
        if (text[0] == 0) return false;
        break;
    case kSlotTuneLoc:
        host::formatTo(text, size, L"TUNE LOC to %.3f", static_cast<double>(gLandingLocFrequency.load(kRelaxed)));
        break;
    case kSlotApproachCancel:
        // Reason 1 reads GPSV; any other value reads ILS.
        host::formatTo(text, size, L"%ls", gApproachCancelReason.load(kRelaxed) == 1 ? L"GPSV Disconnect" : L"ILS Disconnect");
        break;
    case kSlotSapGlideslopeDisconnect: host::formatTo(text, size, L"Synthetic Glideslope Disconnect"); break;
    case kSlotDemoRecording: host::formatTo(text, size, L"RECORDING DEMO: Select STOP to save"); break;
    case kSlotWaypointDetails: host::formatTo(text, size, L"No Details for Waypoint"); break;
    default: return false;
    }
    // Terminates the buffer at its last element however long the formatted text was.
    text[size - 1] = 0;
    return true;
}

void drawBlinkFrame(host::DrawContext& dc, const host::Rect& box)
{
    // The frame is drawn only on frames with gBlinkOn set, so it flashes with the blink.
    if (gBlinkOn.load(kRelaxed) == 0) return;
    dc.selectPen(gdiPen(kMessageYellowPen));
    dc.selectBrush(gdiBrush(kMessageHollowBrush));
    // One pixel outside the box on every side; the hollow brush leaves the box contents uncovered.
    dc.drawRectangle({box.left - 1, box.top - 1, box.right + 1, box.bottom + 1});
}

// The rows a message box is raised by so that it ends above the soft keys of the last frame (the
// level-mode menu's S&L key, four boxes high, reaches above the message row), as the selected
// value pop-up is.
int raiseAboveSoftKeys(int bottom)
{
    // Example: with a box bottom of 250 and soft keys starting at 240, the box moves up 10 rows; a
    // bottom at or above the limit moves 0.
    const int limit = softKeyTop.load(kRelaxed);
    return bottom > limit ? bottom - limit : 0;
}

// One line in a box from (x, top) to 4 pixels right of the text and 2 below it.
host::Rect messageLineBox(host::DrawContext& dc, int x, int top, const wchar_t* text)
{
    const host::Size size = dc.textExtent(text);
    // The box is the text plus 6 pixels wide and 3 high. Example: 120 by 14 text at (100, 180)
    // gives {100, 180, 226, 197}.
    return {x, top, x + 2 + size.cx + 4, top + 1 + size.cy + 2};
}

void drawMessageLine(host::DrawContext& dc, const host::Rect& box, const wchar_t* text)
{
    dc.fillWithBrush(box, gdiBrush(kMessageBlackBrush));
    // The text sits 2 right and 1 below the box corner; the transparent background that
    // drawMessage sets keeps the black fill behind it.
    dc.drawTextAt(box.left + 2, box.top + 1, text);
}

void drawMessage(host::DrawContext& dc, const PfdMessageSlot& slot, const wchar_t* text)
{
    // The pen, brush, font, colour and background mode saved here are restored in reverse order at
    // the end.
    const host::PenRef pen = dc.pen();
    const host::BrushRef brush = dc.brush();
    const host::FontRef font = dc.selectFont(gdiFont(0));
    const host::Colour colour = dc.setTextColour(kMessageWhite);
    const host::BackgroundMode mode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    host::Rect box{};
    if (slot.number == kSlotServoFailure) {
        host::Rect measure{0, 0, kMessageScreenWidth, 0};
        // kCalcRect only measures the centred, wrapped text within 400 pixels; nothing is drawn.
        dc.drawTextInRect(text, measure, host::dt::kCenter | host::dt::kCalcRect);
        const int width = measure.right - measure.left;
        // Centred with 4 pixels of padding per side. Example: a 300-pixel text gives left 46 and
        // right 354.
        const int left = (kMessageScreenWidth - width) / 2 - 4;
        box = {left, 180, left + width + 8, 180 + (measure.bottom - measure.top) + 4};
        const int up = raiseAboveSoftKeys(box.bottom);
        box.top -= up;
        box.bottom -= up;
        dc.fillWithBrush(box, gdiBrush(kMessageBlackBrush));
        host::Rect textBox{box.left + 4, box.top + 2, box.right - 4, box.bottom};
        dc.drawTextInRect(text, textBox, host::dt::kCenter);
    } else {
        // The longer texts start at x 50 instead of 100.
        const bool wide = slot.number == kSlotSapAbandon || slot.number == kSlotAdvisoryStatus ||
                          slot.number == kSlotDemoRecording;
        box = messageLineBox(dc, wide ? 50 : 100, 180, text);
        const int up = raiseAboveSoftKeys(box.bottom);
        box.top -= up;
        box.bottom -= up;
        drawMessageLine(dc, box, text);
        // When gAutopilotEngaged has its 2 bit set and gPitchTrimCalMax is zero, a second line
        // blinks above the engage box.
        if (slot.number == kSlotEngage && gAutopilotEngaged.load(kRelaxed) != 0 &&
            (gAutopilotEngaged.load(kRelaxed) & 2) != 0 && gPitchTrimCalMax.load(kRelaxed) == 0) {
            const wchar_t* notice = L"PITCH SERVO TRIM NOT CALIBRATED";
            const int height = dc.textExtent(notice).cy + 3;
            // The height equals a line box's height, so the notice ends 2 pixels above the main
            // box.
            const host::Rect above = messageLineBox(dc, box.left, box.top - 2 - height, notice);
            drawMessageLine(dc, above, notice);
            drawBlinkFrame(dc, above);
        }
    }
    drawBlinkFrame(dc, box);

    dc.setBackgroundMode(mode);
    dc.setTextColour(colour);
    // The font is restored only when selecting font 0 returned a previous one.
    if (font) dc.selectFont(font);
    dc.selectBrush(brush);
    dc.selectPen(pen);
}

}  // namespace

void updateAltitudeAlert(host::Tick now)
{
    // Nothing is evaluated while alerting is off or the AHRS data is not current.
    if (gAltitudeAlerting.load(kRelaxed) == 0 || gAhrsCurrent.load(kRelaxed) == 0) return;
    const int selected = gSelectedAltitude.load(kRelaxed);
    // A reference equal to the selected altitude means the alert is already latched; choosing a
    // new altitude rearms it.
    if (gAltitudeAlertReference.load(kRelaxed) == selected) return;
    // Suppressed while both the lateral and vertical functions are set and the missed approach
    // state is 1.
    if (gLateralAutopilotFunctions.load(kRelaxed) != 0 && gVerticalAutopilotFunctions.load(kRelaxed) != 0 &&
        gMissedApproachState.load(kRelaxed) == 1)
        return;
    const double d = static_cast<double>(selected) - gBaroAltitude.load(kRelaxed);
    const double v = gVerticalSpeed.load(kRelaxed);
    // Already within the allowed deviation: latches without raising the alert.
    if (std::fabs(d) <= gMaxAltitudeDeviation.load(kRelaxed)) {
        gAltitudeAlertReference.store(selected, kRelaxed);
        return;
    }
    // Example: at 1200 the reach is 200, so a gap of 150 raises the alert and a gap of 300 waits.
    const double reach = v * 0.16666667;  // feet climbed or descended in 10 s
    // Climbing needs a gap of at least 1 foot; descending needs a negative gap with the reach at
    // or below it.
    if ((v > 0.0 && d >= 1.0 && reach >= d) || (v < 0.0 && d < 0.0 && reach <= d)) {
        gAltitudeAlertReference.store(selected, kRelaxed);
        gAltitudeAlertTick.store(now, kRelaxed);
    }
}

void drawPfdMessages(host::DrawContext& dc)
{
    const host::Tick now = host::tick();
    const bool playback = playbackRunning();
    bool shown = false;
    for (const PfdMessageSlot& slot : kPfdMessageSlots) {
        // Run before its slot is read, so an alert raised now can show in this same frame.
        if (slot.number == kSlotAltitudeAlert) updateAltitudeAlert(now);
        if (!slot.word) continue;
        // The acquire load pairs with the raisers' stores made on their own threads.
        host::Tick raised = slot.word->load(std::memory_order_acquire);
        if (raised == 0) continue;
        // A status that does not apply is skipped and kept, not cleared.
        if (slot.number == kSlotAdvisoryStatus && !advisoryStatusApplies()) continue;
        if (shown) {
            // Waits with its full display time still ahead.
            slot.word->compare_exchange_strong(raised, now, std::memory_order_acq_rel);
            continue;
        }
        const std::uint32_t limit = slot.acknowledgeable && slot.servo >= 0 ? kServoPlaybackMs : kMessageShowMs;
        // Example: a timed slot raised at tick 1000 is cleared on the first frame after 6000.
        const bool timed = !slot.acknowledgeable || playback;
        if (timed && host::isOlderThan(now, raised, limit)) {
            // The clear succeeds only if the word still holds the tick just read; a fresh raise
            // survives.
            slot.word->compare_exchange_strong(raised, 0, std::memory_order_acq_rel);
            continue;
        }
        wchar_t text[128];
        // A slot with no text leaves the frame free for the next slot.
        if (!messageText(slot, text, std::size(text))) continue;
        drawMessage(dc, slot, text);
        shown = true;
    }
}

host::Tick acknowledgeNextAlert()
{
    static constexpr std::array<int, 7> kAckOrder = {kSlotAltimeterCheck, kSlotHitsGlideslope, kSlotHitsLocalizer,
                                                     kSlotLocCourseSet, kSlotSapAbandon, kSlotApproachCancel,
                                                     kSlotSapGlideslopeDisconnect};
    // Servo failure words come first, in address order; exchange clears the word and returns the
    // first non-zero tick.
    for (int servo = 0; servo < 4; ++servo) {
        if (const host::Tick t = gServoFailureAlerts[servo].exchange(0, std::memory_order_acq_rel)) return t;
    }
    // The remaining acknowledgeable numbers in their ACK order; each word is cleared only by its
    // own exchange.
    for (int number : kAckOrder) {
        for (const PfdMessageSlot& slot : kPfdMessageSlots) {
            if (slot.number != number || !slot.word) continue;
            if (const host::Tick t = slot.word->exchange(0, std::memory_order_acq_rel)) return t;
        }
    }
    // Zero means nothing was pending.
    return 0;
}

bool hasPendingAlert()
{
    // During playback nothing is pending, since acknowledgeable slots are timed then.
    if (playbackRunning()) return false;
    for (const PfdMessageSlot& slot : kPfdMessageSlots) {
        if (slot.acknowledgeable && slot.word && slot.word->load(kRelaxed) != 0) return true;
    }
    return false;
}

int onAckKey(int)
{
    acknowledgeNextAlert();
    // With no link, only the local clear happens; otherwise the link is marked dirty with the
    // 0x8000 bit.
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(0x8000);
    return 0;
}
