#pragma once
// The alarm manager as the start-up, the shut-down and the frame use it. Not built yet: no
// manager is created, so no alarm is polled or shown.

#include <atomic>

namespace host { class DrawContext; }

class AlarmManager {
public:
    virtual ~AlarmManager() = default;
    std::atomic<bool> bannerShown{false};
    std::atomic<int> outputState{0};
};

extern AlarmManager* gAlarmManager;
// Set while an alarm is being shown.
extern std::atomic<int> gAlarmShown;

void createAlarmManager();
void destroyAlarmManager();
// Polls the alarms and draws the banner (nothing yet).
void updateAlarmDisplay(host::DrawContext& dc);
