#include "sensors/ahrs_menu_actions.h"

int getAhrsChoice(int) { return 0; }
int selectAhrsDual(int) { return 0; }
int selectAhrs1(int) { return 0; }
int selectAhrs2(int) { return 0; }

#include "sensors/ahrs_units.h"

bool secondAhrsHasInputPort() { return gAhrsUnits[1] != nullptr && gAhrsUnits[1]->hasReadPort(); }
int loadAhrsSoftwareFromUsb(int) { return 0; }
int loadAhrsSoftwareFromLast(int) { return 0; }
int editTasCalibration(int) { return 0; }
int startTasCalibration(int) { return 0; }
int readyTasCalibration(int) { return 0; }
int exitTasCalibration(int) { return 0; }
int finishTasCalibration(int) { return 0; }
int deleteTasCalibration(int) { return 0; }
