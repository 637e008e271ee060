#include "engine/alarm_manager.h"

AlarmManager* gAlarmManager = nullptr;
std::atomic<int> gAlarmShown{0};

void createAlarmManager() {}

void destroyAlarmManager()
{
    delete gAlarmManager;
    gAlarmManager = nullptr;
}

void updateAlarmDisplay(host::DrawContext&) {}
