#pragma once
// Conversion of settings from files written by older versions: the engine dials, bar graphs and
// engine statistics of the old fixed dial layout, and the autopilot gains that were stored in a
// tenth of their present scale.

#include "settings/setup_item.h"

#include <cstdint>

// Filled while a file loads, from keys that no current item has (each value is atoi of the text).
struct SettingsMigrationRecord {
    int oldDialLayout = 1;  // 1 by key 53, 0 by key 573 ("Dial #1 Source")
    int key53 = 3000;
    int key54 = 2200;
    // Keys 55 and 56 (the old manifold-pressure and fuel-flow dial ends, in whole units) are
    // multiplied by 10 into the dials' tenths. Without the key the dial keeps its own end, 40.0 in
    // Hg and 36.0 gal/h: a default of 400 or 360 here would become 400.0 and 360.0, a dial whose
    // whole travel is an unreadable smear.
    int key55 = 0;
    int key56 = 0;
    int key57 = 75;
    int key107 = 1;
    int key108 = 1;
    int key111 = 1;
    int key112 = 1;
    int key482 = 0;
    int key113 = 0;
    int key322 = 0;
    int key361 = 0;
    int key362 = 0;
    int key363 = 0;
    int key374 = 0;
    int key570 = 0;
    int key632 = 0;
    int key516 = 0;
    int key517 = 0;
    // Bit 0: key 986 ("Roll Rate Gain") was read; bit 1: key 1000 ("Roll Servo Gain").
    unsigned gainKeysSeen = 0;

    // Notes a loaded line; true when the key is one the record keeps.
    bool note(SettingKey key, const char* text);
};

// Runs after every file that loaded: converts the old dial layout when the record says so, and
// scales the gains of a file that held key 986 without key 1000. An item whose page was not built
// (its pointer null) is skipped.
void migrateOldSettings(const SettingsMigrationRecord& record);

// The parts, for tests.
void migrateEngineDials(const SettingsMigrationRecord& record);
void migrateBarGraphs(const SettingsMigrationRecord& record);
void restartEngineStatistics();
void migrateAutopilotGains(const SettingsMigrationRecord& record);
