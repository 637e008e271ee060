/*
 * Owns the alarm list and turns it into the displayed alarm state each frame. createAlarmManager
 * builds the list from the creation table in group order; updateAlarmDisplay polls it unless the
 * help, SHOW or inhibit view freezes it, and poll publishes the current alarm, the several-new
 * flag and the listed warnings under a recursive mutex that the draw and request methods also
 * take. Key requests act on the current alarm and then forward its id to the display link; the
 * ById calls act only locally. gAlarmState and gNewAlarm carry the outcome to other code.
 */
#include "engine/alarm_manager.h"
#include "menus/soft_key_bar.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "dulink/du_link.h"
#include "engine/alarm.h"
#include "engine/alarm_table.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/status_window.h"
#include "pfd/servo_link.h"
#include "sensors/course_deviation.h"

#include <algorithm>
#include <new>
#include <string_view>

AlarmManager* gAlarmManager = nullptr;
std::atomic<int> gAlarmDisplayActive{0};
std::atomic<int> gAlarmState{0};
std::atomic<int> gAlarmPageState{kAlarmBanner};
std::atomic<int> gInhibitMenuOpen{0};
std::atomic<int> gAlarmShowHeld{0};
std::atomic<PageId> gAlarmSavedPage{PageId::Boot};
std::atomic<int> gPressureAlarmsOnly{0};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// With "F/O-PRS" only the oil-pressure alarms and the auxiliary or analog channels whose function
// is fuel pressure (their warnings) run.
bool runsWithPressureOnly(Alarm& alarm)
{
    // Ids 5 and 6 always run; ids 13 to 24 and 93 to 108 run only when that alarm is a warning;
    // every other id is skipped.
    const std::uint32_t id = alarm.id();
    if (id == 5 || id == 6) return true;
    if ((id >= 13 && id <= 24) || (id >= 93 && id <= 108)) return alarm.isWarning();
    return false;
}

// The drawing tools, made once (drawing allocates nothing per frame).
struct AlarmPaint {
    host::Colour red = host::rgb(255, 0, 0);
    host::Colour yellow = host::rgb(255, 255, 0);
    host::Colour blue = host::rgb(0, 0, 255);
    host::Colour white = host::rgb(255, 255, 255);
    host::Colour black = host::rgb(0, 0, 0);
    host::PenRef redPen = host::Pen::solid(1, red);
    host::PenRef yellowPen = host::Pen::solid(1, yellow);
    host::PenRef blackPen = host::Pen::solid(1, black);
    host::PenRef bluePen = host::Pen::solid(1, blue);
    host::PenRef redWidePen = host::Pen::solid(3, red);
    host::BrushRef redBrush = host::Brush::solid(red);
    host::BrushRef yellowBrush = host::Brush::solid(yellow);
    host::BrushRef blackBrush = host::Brush::solid(black);
};

const AlarmPaint& paint()
{
    static const AlarmPaint p;
    return p;
}

// Font 0, transparent text; restores what it changed.
class AlarmTextScope {
public:
    // Saves the pen, brush, background mode and text colour in effect, and selects font 0 only
    // when it exists, keeping the font it replaced.
    explicit AlarmTextScope(host::DrawContext& dc)
        : dc_(dc), font_(gGdi.fonts[0] ? dc.selectFont(gGdi.fonts[0]) : host::FontRef{}), text_(dc.textColour()),
          mode_(dc.setBackgroundMode(host::BackgroundMode::Transparent)), pen_(dc.pen()), brush_(dc.brush())
    {
    }
    ~AlarmTextScope()
    {
        dc_.selectPen(pen_);
        dc_.selectBrush(brush_);
        dc_.setBackgroundMode(mode_);
        dc_.setTextColour(text_);
        // font_ is empty when font 0 was missing, and then no font is put back.
        if (font_) dc_.selectFont(font_);
    }
    AlarmTextScope(const AlarmTextScope&) = delete;
    AlarmTextScope& operator=(const AlarmTextScope&) = delete;

private:
    host::DrawContext& dc_;
    host::FontRef font_;
    host::Colour text_;
    host::BackgroundMode mode_;
    host::PenRef pen_;
    host::BrushRef brush_;
};

// Blink on: black text on a fill of the severity's colour with a black frame; off: text of that
// colour on black with a frame of it.
void selectSeverityColours(host::DrawContext& dc, bool warning)
{
    const AlarmPaint& p = paint();
    const bool on = gBlinkOn.load(kRelaxed) != 0;
    if (on) {
        dc.setTextColour(p.black);
        dc.selectPen(p.blackPen);
        dc.selectBrush(warning ? p.redBrush : p.yellowBrush);
    } else {
        dc.setTextColour(warning ? p.red : p.yellow);
        dc.selectPen(warning ? p.redPen : p.yellowPen);
        dc.selectBrush(p.blackBrush);
    }
}

void sendAcknowledge(std::uint32_t id)
{
    // Id 0 marks an alarm kept on this display; it is never sent.
    if (id == 0) return;
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAlarmAcknowledge(id);
}

}  // namespace

// Poll and the banner use this to hold back cautions while either capture is set.
bool isApproachActive() { return gApproachCaptured.load(kRelaxed) != 0 || gSapCaptured.load(kRelaxed) != 0; }

bool isAutopilotAlertPending()
{
    for (const auto& alert : gServoFailureAlerts)
        if (alert.load(kRelaxed) != 0) return true;
    return false;
}

AlarmManager::AlarmManager() = default;

AlarmManager::~AlarmManager()
{
    for (int i = 0; i < count_; ++i) delete alarms_[i];
    delete[] alarms_;
}

void AlarmManager::add(Alarm* alarm)
{
    if (!alarm) return;
    // Each add copies into a new array one slot larger, inserting after every alarm of equal or
    // lower group, so the list stays sorted and equal groups keep insertion order. Example: groups
    // 1, 2, 2, 5 and a new 2 go in at index 3. When the allocation fails the list is left as it
    // was.
    Alarm** grown = new (std::nothrow) Alarm*[static_cast<std::size_t>(count_) + 1];
    if (!grown) return;
    int at = 0;
    while (at < count_ && alarms_[at]->group() <= alarm->group()) ++at;
    std::copy(alarms_, alarms_ + at, grown);
    grown[at] = alarm;
    std::copy(alarms_ + at, alarms_ + count_, grown + at + 1);
    delete[] alarms_;
    alarms_ = grown;
    ++count_;
}

bool AlarmManager::poll()
{
    const host::Tick now = host::tick();
    // state: 0 nothing present, 1 only acknowledged alarms present, 2 an unacknowledged one
    // present.
    int state = 0;
    Alarm* current = nullptr;
    bool several = false;
    bool anyNew = false;
    bool anyWarning = false;
    Alarm* warnings[kMaxListedWarnings] = {};
    int warningCount = 0;
    const bool pressureOnly = gPressureAlarmsOnly.load(kRelaxed) != 0;

    for (int i = 0; i < count_; ++i) {
        Alarm& alarm = *alarms_[i];
        // With pressure-only on, a filtered alarm's condition is not even evaluated.
        if (pressureOnly && !runsWithPressureOnly(alarm)) continue;
        const bool holds = alarm.condition();
        const bool acknowledged = alarm.isAcknowledged();
        // An alarm is present while its condition holds or, unacknowledged, for kAlarmHoldMs after
        // it last held; an acknowledged one whose condition ended is reset here so it can raise
        // again. Example: last held at 10000, it is still present at 14999 but not at 15000.
        if (holds) {
            alarm.noteHeld(now);
        } else if (acknowledged) {
            alarm.reset();
            continue;
        } else {
            const host::Tick held = alarm.lastHeldTick();
            if (held == 0 || host::ageMs(now, held) >= kAlarmHoldMs) continue;
        }
        // Inhibited alarms are skipped but keep their acknowledged and held state.
        if (alarm.isInhibited()) continue;
        // Present and acknowledged: raises the state to at least 1 but never becomes current.
        if (acknowledged) {
            state = std::max(state, 1);
            continue;
        }
        state = 2;
        // The first unacknowledged alarm in group order becomes current; any later one only sets
        // several.
        if (anyNew) {
            several = true;
        } else {
            current = &alarm;
        }
        anyNew = true;
        if (alarm.isWarning()) {
            anyWarning = true;
            // Warnings beyond kMaxListedWarnings still set anyWarning but are not listed.
            if (warningCount < kMaxListedWarnings) warnings[warningCount++] = &alarm;
        }
    }

    {
        // One locked step, so a draw or request never mixes this poll's current alarm with another
        // poll's flags; the whole array is copied so no older pointer remains past warningCount.
        Lock lock(mutex_);
        current_ = current;
        severalNew_ = several ? 1 : 0;
        anyNewWarning_ = anyWarning ? 1 : 0;
        std::copy(warnings, warnings + kMaxListedWarnings, warnings_);
        warningCount_ = warningCount;
    }

    int newAlarm = anyNew ? 1 : 0;
    // During an approach, new alarms with no warning among them are hidden (no new-alarm flag,
    // state 0), though the returned true still keeps the alarm display up.
    if (anyNew && !anyWarning && isApproachActive()) {
        newAlarm = 0;
        state = 0;
    }
    gNewAlarm.store(newAlarm, kRelaxed);
    // A pending autopilot alert forces state 2 whatever the alarms say.
    gAlarmState.store(isAutopilotAlertPending() ? 2 : state, kRelaxed);
    return anyNew;
}

Alarm* AlarmManager::current() const
{
    Lock lock(mutex_);
    return current_;
}

bool AlarmManager::severalNew() const
{
    Lock lock(mutex_);
    return severalNew_ != 0;
}

bool AlarmManager::anyNewWarning() const
{
    Lock lock(mutex_);
    return anyNewWarning_ != 0;
}

int AlarmManager::listedWarningCount() const
{
    Lock lock(mutex_);
    return warningCount_;
}

// ---- drawing -----------------------------------------------------------------------------

int drawAlarmBox(host::DrawContext& dc, Alarm& alarm, int y)
{
    // Centres the short name on x 300 in a box 4 px wider and taller than the text, top at y, and
    // returns the y below it so boxes stack. Example: text 40 by 16 at y 40 gives the box 278 to
    // 322, 40 to 60 and returns 60.
    const wchar_t* name = alarm.shortName();
    const std::wstring_view text = name ? std::wstring_view(name) : std::wstring_view();
    const host::Size size = dc.textExtent(text);
    const int w = size.cx;
    const int h = size.cy;
    selectSeverityColours(dc, alarm.isWarning());
    dc.drawRectangle({298 - w / 2, y, 302 + w / 2, y + h + 4});
    dc.drawTextAt(300 - w / 2, y + 2, text);
    return y + h + 4;
}

void AlarmManager::drawBanner(host::DrawContext& dc)
{
    AlarmTextScope scope(dc);
    // During an approach only the listed warnings are drawn, stacked down from y 40; a current
    // caution is not shown.
    if (isApproachActive()) {
        Lock lock(mutex_);
        int y = 40;
        for (int i = 0; i < warningCount_; ++i) y = drawAlarmBox(dc, *warnings_[i], y);
        return;
    }
    bool several = false;
    bool warning = false;
    {
        Lock lock(mutex_);
        several = severalNew_ != 0;
        warning = anyNewWarning_ != 0;
        // One new alarm draws its box at y 40; none draws nothing.
        if (!several) {
            if (current_) drawAlarmBox(dc, *current_, 40);
            return;
        }
    }
    static constexpr std::wstring_view kMultiple = L"Multiple\nAlarms";
    host::Rect measured{0, 0, 0, 0};
    // kCalcRect only measures the two-line text; the later call draws it in a box of that size.
    dc.drawTextInRect(kMultiple, measured, host::dt::kCalcRect | host::dt::kNoPrefix);
    const int w = measured.right - measured.left;
    const int h = measured.bottom - measured.top;
    selectSeverityColours(dc, warning);
    dc.drawRectangle({298 - w / 2, 38, 302 + w / 2, h + 42});
    host::Rect box{300 - w / 2, 40, 300 - w / 2 + w, h + 40};
    dc.drawTextInRect(kMultiple, box, host::dt::kNoPrefix);
}

void AlarmManager::drawTitle(host::DrawContext& dc)
{
    // The alarm is taken under the mutex; the menu engine's lock is taken after it is released
    // (the INHIBIT key holds that lock while it asks the manager). Alarms live until shut-down.
    Alarm* alarm = current();
    if (!alarm) return;
    // Switches the soft keys to the alarm menu and lets the alarm set its first key before
    // drawing.
    setAlarmMenu(true);
    alarm->menu();
    AlarmTextScope scope(dc);
    const wchar_t* title = alarm->title();
    const std::wstring_view text = title ? std::wstring_view(title) : std::wstring_view();
    const host::Size size = dc.textExtent(text);
    const int w = size.cx;
    const int h = size.cy;
    const AlarmPaint& p = paint();
    dc.selectPen(p.redWidePen);
    dc.selectBrush(p.blackBrush);
    // A wide red frame 5 px beyond the text on each side, centred on x 200, with the text at y
    // 160.
    dc.drawRectangle({195 - w / 2, 155, 205 + w / 2, h + 165});
    dc.setTextColour(p.white);
    dc.drawTextAt(200 - w / 2, 160, text);
}

void AlarmManager::drawHelp(host::DrawContext& dc)
{
    Alarm* alarm = current();
    if (!alarm) return;
    setAlarmMenu(true);
    alarm->menu();
    AlarmTextScope scope(dc);
    const wchar_t* help = alarm->helpText();
    const std::wstring_view text = help ? std::wstring_view(help) : std::wstring_view();
    int widest = 0;
    int tallest = 0;
    int lines = 0;
    // Visits each newline-separated piece with its index; text with no newline is one line, and a
    // trailing newline adds an empty last line.
    auto forEachLine = [&text](auto&& visit) {
        std::size_t begin = 0;
        int k = 0;
        while (true) {
            const std::size_t end = text.find(L'\n', begin);
            visit(k++, text.substr(begin, end == std::wstring_view::npos ? std::wstring_view::npos : end - begin));
            if (end == std::wstring_view::npos) break;
            begin = end + 1;
        }
    };
    forEachLine([&](int, std::wstring_view line) {
        const host::Size s = dc.textExtent(line);
        widest = std::max(widest, s.cx);
        tallest = std::max(tallest, s.cy);
        ++lines;
    });
    const AlarmPaint& p = paint();
    const int left = 195 - widest / 2;
    // The block is centred on y 100, from 95 minus half the block height to 105 plus it, and on x
    // 200, each line taking the tallest line's height. Example: 3 lines of 14 px give top 74 and
    // bottom 126.
    const int top = 95 - (lines * tallest) / 2;
    dc.selectPen(p.bluePen);
    dc.selectBrush(p.blackBrush);
    dc.drawRectangle({left, top, 205 + widest / 2, 105 + (lines * tallest) / 2});
    dc.setTextColour(p.red);
    forEachLine([&](int k, std::wstring_view line) { dc.drawTextAt(left + 5, top + 5 + k * tallest, line); });
}

// ---- requests ----------------------------------------------------------------------------

void AlarmManager::acknowledgeCurrent()
{
    std::uint32_t id = 0;
    {
        // The id is sent after the lock is released, so the link call never runs under the mutex.
        Lock lock(mutex_);
        if (!current_) return;
        current_->acknowledge();
        id = current_->id();
    }
    sendAcknowledge(id);
}

void AlarmManager::showCurrent()
{
    Lock lock(mutex_);
    if (current_) current_->show();
}

void AlarmManager::inhibitCurrent(std::uint32_t durationMs)
{
    std::uint32_t id = 0;
    {
        Lock lock(mutex_);
        if (!current_) return;
        current_->inhibit(durationMs);
        // A non-zero duration also acknowledges; 0 ends the inhibit and resets the alarm without
        // acknowledging. The same id and duration go to the link after unlocking.
        if (durationMs != 0) current_->acknowledge();
        id = current_->id();
    }
    if (id == 0) return;
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAlarmInhibit(id, durationMs);
}

bool AlarmManager::inhibitCurrentAtOnce()
{
    // Acts only when the current alarm's inhibitsAtOnce is true, which the base class never is: a
    // flight-long inhibit plus an acknowledge. Otherwise it returns false and sends nothing.
    std::uint32_t id = 0;
    bool done = false;
    {
        Lock lock(mutex_);
        if (current_ && current_->inhibitsAtOnce()) {
            current_->inhibit(kAlarmInhibitFlight);
            current_->acknowledge();
            id = current_->id();
            done = true;
        }
    }
    if (id != 0) {
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAlarmInhibitAtOnce(id);
    }
    return done;
}

Alarm* AlarmManager::findById(std::uint32_t id) const
{
    if (id == 0) return nullptr;  // id 0 stays local
    for (int i = 0; i < count_; ++i)
        if (alarms_[i]->id() == id) return alarms_[i];
    return nullptr;
}

void AlarmManager::acknowledgeById(std::uint32_t id)
{
    // The ById calls act only on this display and send nothing to the link, so a relayed request
    // is not sent back.
    if (Alarm* alarm = findById(id)) alarm->acknowledge();
}

void AlarmManager::inhibitById(std::uint32_t id, std::uint32_t durationMs)
{
    Alarm* alarm = findById(id);
    if (!alarm) return;
    alarm->inhibit(durationMs);
    if (durationMs != 0) alarm->acknowledge();
}

bool AlarmManager::inhibitAtOnceById(std::uint32_t id)
{
    Alarm* alarm = findById(id);
    if (!alarm || !alarm->inhibitsAtOnce()) return false;
    alarm->inhibit(kAlarmInhibitFlight);
    alarm->acknowledge();
    return true;
}

// ---- start-up, frame, STATUS ---------------------------------------------------------------

void createAlarmManager()
{
    AlarmManager* manager = new (std::nothrow) AlarmManager();
    // Out of memory, gAlarmManager stays null, and updateAlarmDisplay then shows no alarms.
    if (!manager) return;
    // A missing alarm leaves its group to the next one: groups that end up empty close up.
    std::int32_t emptyGroups = 0;
    std::int32_t lastGroup = -1;
    bool lastGroupUsed = true;
    // Example: table groups 0, 1, 1, 2, 3 with neither group 1 alarm created: group 2 is added as
    // 1 and group 3 as 2. lastGroupUsed starts true so the first change of group counts nothing.
    for (const AlarmTableEntry& entry : alarmCreationTable()) {
        if (entry.group != lastGroup) {
            if (!lastGroupUsed) ++emptyGroups;
            lastGroup = entry.group;
            lastGroupUsed = false;
        }
        if (Alarm* alarm = createTableAlarm(entry, entry.group - emptyGroups)) {
            manager->add(alarm);
            lastGroupUsed = true;
        }
    }
    gAlarmManager = manager;
}

void destroyAlarmManager()
{
    delete gAlarmManager;
    gAlarmManager = nullptr;
}

void updateAlarmDisplay(host::DrawContext& dc)
{
    const PageId page = currentPage();
    // On settings, setup and upgrade pages no poll runs and the alarm menu is released, so
    // gAlarmState keeps its last value.
    if (page == PageId::SettingsMenu || page == PageId::SetupPage || page == PageId::Upgrade ||
        page == PageId::UpgradeConsole) {
        setAlarmMenu(false);
        return;
    }
    AlarmManager* manager = gAlarmManager;
    if (!manager) {
        gNewAlarm.store(0, kRelaxed);
        gAlarmState.store(isAutopilotAlertPending() ? 2 : 0, kRelaxed);
        return;
    }
    const int pageState = gAlarmPageState.load(kRelaxed);
    // While the alarm display is up and the inhibit menu, help or SHOW view is open, no poll runs,
    // so the current alarm stays fixed under the keys; a poll with nothing new closes the display
    // back to the banner.
    const bool frozen = gAlarmDisplayActive.load(kRelaxed) != 0 &&
                        (gInhibitMenuOpen.load(kRelaxed) != 0 || pageState == kAlarmHelp || pageState == kAlarmShow);
    if (!frozen && !manager->poll()) {
        gAlarmDisplayActive.store(0, kRelaxed);
        gAlarmPageState.store(kAlarmBanner, kRelaxed);
        setAlarmMenu(false);
        return;
    }
    gAlarmDisplayActive.store(1, kRelaxed);
    switch (gAlarmPageState.load(kRelaxed)) {
    case kAlarmBanner: manager->drawBanner(dc); break;
    case kAlarmTitle: manager->drawTitle(dc); break;
    case kAlarmHelp: manager->drawHelp(dc); break;
    default: break;
    }
}

void addAlarmStatusMessages()
{
    AlarmManager* manager = gAlarmManager;
    if (!manager) return;
    for (int i = 0; i < manager->count(); ++i) {
        Alarm* alarm = manager->alarmAt(i);
        // Lists every alarm whose condition holds now, whatever its acknowledgement, inhibit or
        // the pressure-only filter.
        if (alarm->condition()) addStatusMessage(alarm->title());
    }
}
