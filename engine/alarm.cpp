/*
 * Supplies the shared alarm behaviour: acknowledge and reset both clear the last-held tick,
 * inhibit records a start and a duration that isInhibited checks and ends lazily, and menu writes
 * the alarm menu's first key. Each state word is its own relaxed atomic, so no two of them change
 * together.
 */
#include "engine/alarm.h"

#include "base/page_id.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"

Alarm::Alarm(std::uint32_t id, std::int32_t group, const wchar_t* shortName, const wchar_t* title,
             const wchar_t* helpText)
    : id_(id), group_(group), shortName_(shortName), title_(title), helpText_(helpText)
{
}

Alarm::~Alarm() = default;

void Alarm::acknowledge()
{
    acknowledged_.store(1, kRelaxed);
    lastHeld_.store(0, kRelaxed);
}

bool Alarm::isAcknowledged() { return acknowledged_.load(kRelaxed) != 0; }

void Alarm::reset()
{
    acknowledged_.store(0, kRelaxed);
    lastHeld_.store(0, kRelaxed);
}

bool Alarm::isWarning() { return false; }
const wchar_t* Alarm::shortName() { return shortName_; }
const wchar_t* Alarm::title() { return title_; }
const wchar_t* Alarm::helpText() { return helpText_; }
void Alarm::show() { setCurrentPage(PageId::Engine); }

void Alarm::inhibit(std::uint32_t durationMs)
{
    if (durationMs == 0) {
        inhibitStart_.store(0, kRelaxed);
        inhibitDuration_.store(0, kRelaxed);
        reset();
        return;
    }
    const host::Tick now = host::tick();
    inhibitDuration_.store(durationMs, kRelaxed);
    // A start of 0 means no inhibit, so one begun on tick 0 is stored as 1.
    inhibitStart_.store(now != 0 ? now : 1, kRelaxed);
}

bool Alarm::isInhibited()
{
    const host::Tick start = inhibitStart_.load(kRelaxed);
    if (start == 0) return false;
    const std::uint32_t duration = inhibitDuration_.load(kRelaxed);
    if (duration == kAlarmInhibitFlight) return true;
    // Example: start 1000, duration 3000: at tick 3999 the age 2999 still inhibits; at 4000 the
    // inhibit ends on the next line and the alarm is reset.
    if (host::ageMs(host::tick(), start) < duration) return true;
    inhibit(0);
    return false;
}

bool Alarm::inhibitsAtOnce() { return false; }

MenuItem* Alarm::menu() { return setFirstAlarmKey(kMenuMomentary, L"SHOW"); }

MenuItem* Alarm::setFirstAlarmKey(std::uint32_t kind, const wchar_t* label)
{
    MenuItem* menu = gMenuServices.alarmMenu;
    if (!menu) return nullptr;
    std::lock_guard lock(gMenuEngine.mutex);
    // Fields are written only when they differ; the label is compared by pointer, not by text.
    if (menu[0].kind != kind) menu[0].kind = kind;
    if (menu[0].label != label) menu[0].label = label;
    return menu;
}
