#include "sensors/ahrs_menu_actions.h"

int getAhrsChoice(int) { return 0; }
int selectAhrsDual(int) { return 0; }
int selectAhrs1(int) { return 0; }
int selectAhrs2(int) { return 0; }
