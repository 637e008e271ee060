#pragma once
// The flight recorder's menu actions, and "SEND LIMITS" of the "LIMITS DIFFER FROM OTHER
// DISPLAYS" page (DULink::sendLimitsToOthers). Playback selection and recording are not built
// yet: those actions do nothing. (The logbook page's keys are in dulink/logbook.h.)

int playDemo(int = 0);
int recordDemo(int = 0);
int stopDemo(int = 0);
int sendLimitsToOthers(int = 0);
