#pragma once
// The flight recorder's and the logbook's menu actions. Playback selection, recording and the
// logbook page are not built yet: each action does nothing.

int playDemo(int = 0);
int recordDemo(int = 0);
int stopDemo(int = 0);
int openLogbook(int = 0);
int sendLimitsToOthers(int = 0);
