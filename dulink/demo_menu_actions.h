#pragma once
// The logbook's menu actions, and "SEND LIMITS" of the "LIMITS DIFFER FROM OTHER DISPLAYS" page
// (DULink::sendLimitsToOthers). The flight recorder's keys are in dulink/demo_select_page.h. The
// logbook page is not built yet: its actions do nothing.

int openLogbook(int = 0);
int sendLimitsToOthers(int = 0);
// The logbook page's keys. The logbook page is not built yet: downloads send nothing, the edited
// field and flight type are not stored, the knob functions return 0.
int onLogbookKnob(int code);
int onLogbookValueKnob(int code);
int downloadNewLogbookEntries(int = 0);
int downloadAllLogbookEntries(int = 0);
// The field the value edit changes: 0 passengers, 1 fuel added, 2 oil added.
int selectLogbookField(int field);
int setLogbookFlightTypeVfr(int = 0);
int setLogbookFlightTypeIfr(int = 0);
int saveLogbookValue(int = 0);
int cancelLogbookValue(int = 0);
