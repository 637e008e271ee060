#pragma once
// The "AHRS" choice of the flight-display menu ("DUAL", "AHRS-1", "AHRS-2"): the current choice
// is gAhrsSource (getAhrsSource), and each entry sets it (0, 1, 2).

int getAhrsChoice(int = 0);
int selectAhrsDual(int = 0);
int selectAhrs1(int = 0);
int selectAhrs2(int = 0);

// The AHRS and air-data maintenance keys of the set-up pages (each defined beside its page, named
// below).
// True when the second AHRS unit exists and has an input port.
bool secondAhrsHasInputPort();
// "USB" and "LAST" of the AHRS load source menu: the pending load item's source (setup_pages/
// software_load_items.cpp).
int loadAhrsSoftwareFromUsb(int = 0);
int loadAhrsSoftwareFromLast(int = 0);
// The true-airspeed calibration keys (setup_pages/tas_corrections_page.cpp).
int editTasCalibration(int = 0);
int startTasCalibration(int = 0);
int readyTasCalibration(int = 0);
int exitTasCalibration(int = 0);
int finishTasCalibration(int = 0);
int deleteTasCalibration(int = 0);
// The magnetometer calibration page's keys (sensors/mag_cal_page.cpp): START, CLEAR, EXIT, and the
// answer to a question (prompt 0 "Are you sure?", 1 orientation, 2 pointing north, 3 airspeed).
int startMagCalibration(int = 0);
int clearMagCalibration(int = 0);
int exitMagCalibration(int = 0);
void answerMagCalPrompt(int prompt, bool yes);
// Magnetometer calibration (page 15): "START", "CLEAR", "EXIT", pinned; its four prompts
// (0 to 3) "YES", "NO", pinned, exit item "NO"; an answer goes back to the calibration keys.
int showMagCalMenu(int = 0);
void showMagCalPrompt(int prompt);
bool isMagCalPrompt();
