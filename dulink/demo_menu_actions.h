#pragma once
// "SEND LIMITS" of the "LIMITS DIFFER FROM OTHER DISPLAYS" page (DULink::sendLimitsToOthers).
// The flight recorder's keys are in dulink/demo_select_page.h, the logbook page's in
// dulink/logbook.h.

int sendLimitsToOthers(int = 0);
