#pragma once
// The alarm manager: owns every alarm, polls them once per frame, decides which are new, and shows
// them (a banner in the upper right, a title box with its own soft-key menu, a help box, and a
// "show" mode that switches to the cause's page). The pilot acknowledges an alarm or inhibits it;
// acknowledgements and inhibits of alarms with an id other than 0 go to the other displays over
// the display link, and theirs arrive by id.
//
// Outputs: gAlarmState (0 none, 1 only acknowledged alarms, 2 a new alarm or a pending autopilot
// alert; the co-processor's alarm output: off, on, toggling; 3 on the pages without alarms leaves
// the output as it was), gNewAlarm (the "MSG" key; menus/soft_key_bar.h) and gAlarmDisplayActive
// (the in-flight save waits while it is set).
//
// Threads: the poll and the drawing run on the UI thread; the key handlers on the key panel's
// thread reach the current alarm under the manager's mutex and call the link after releasing it;
// the by-id requests run on the link's reader thread without the mutex. Every word below is atomic.

#include "base/page_id.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace host { class DrawContext; }
class Alarm;

// The alarm display's words (0 at start).
extern std::atomic<int> gAlarmDisplayActive;
extern std::atomic<int> gAlarmState;
// 0 banner, 1 title box with the alarm menu, 2 help box, 3 show (nothing of the alarm drawn).
enum AlarmPageState : int { kAlarmBanner = 0, kAlarmTitle = 1, kAlarmHelp = 2, kAlarmShow = 3 };
extern std::atomic<int> gAlarmPageState;
extern std::atomic<int> gInhibitMenuOpen;
extern std::atomic<int> gAlarmShowHeld;
extern std::atomic<PageId> gAlarmSavedPage;
// The "ALARMS" choice: 0 "ALL", 1 "F/O-PRS" (only the oil- and fuel-pressure alarms run).
extern std::atomic<int> gPressureAlarmsOnly;

class AlarmManager {
public:
    static constexpr int kMaxListedWarnings = 10;

    AlarmManager();
    virtual ~AlarmManager();
    AlarmManager(const AlarmManager&) = delete;
    AlarmManager& operator=(const AlarmManager&) = delete;

    // Takes ownership; inserts after every alarm of an equal or lower group. A null alarm, or an
    // array that cannot be grown, changes nothing. Start-up only (before the frame runs).
    void add(Alarm* alarm);
    // Once per frame (UI thread): true when a new alarm is present.
    bool poll();
    void drawBanner(host::DrawContext& dc);
    void drawTitle(host::DrawContext& dc);
    void drawHelp(host::DrawContext& dc);

    // Key handlers' operations on the current alarm.
    void acknowledgeCurrent();
    void showCurrent();
    void inhibitCurrent(std::uint32_t durationMs);
    bool inhibitCurrentAtOnce();
    // Another display's requests: the first alarm with the id; nothing is sent back.
    void acknowledgeById(std::uint32_t id);
    void inhibitById(std::uint32_t id, std::uint32_t durationMs);
    bool inhibitAtOnceById(std::uint32_t id);

    int count() const { return count_; }
    Alarm* alarmAt(int index) const { return index >= 0 && index < count_ ? alarms_[index] : nullptr; }
    // What the last poll stored (under the mutex).
    Alarm* current() const;
    bool severalNew() const;
    bool anyNewWarning() const;
    int listedWarningCount() const;

private:
    Alarm* findById(std::uint32_t id) const;

    Alarm** alarms_ = nullptr;
    std::int32_t count_ = 0;
    mutable std::recursive_mutex mutex_;
    Alarm* current_ = nullptr;
    std::uint32_t severalNew_ = 0;
    std::uint32_t anyNewWarning_ = 0;
    Alarm* warnings_[kMaxListedWarnings] = {};
    std::int32_t warningCount_ = 0;
};

extern AlarmManager* gAlarmManager;

// True while the autopilot flies an approach (either of its two approach-captured flags).
bool isApproachActive();
// True while any of the four autopilot and servo alerts is pending.
bool isAutopilotAlertPending();

void createAlarmManager();
void destroyAlarmManager();
// The frame's alarm step: polls (unless the pilot reads the help, holds SHOW or picks an inhibit)
// and draws the banner, title or help box.
void updateAlarmDisplay(host::DrawContext& dc);
// One alarm box (short name) at y; returns the y below it.
int drawAlarmBox(host::DrawContext& dc, Alarm& alarm, int y);
// Appends the title of every alarm whose condition holds now to the STATUS list.
void addAlarmStatusMessages();
