#pragma once
// The "AHRS" choice of the flight-display menu ("DUAL", "AHRS-1", "AHRS-2"). The AHRS selection
// is not built yet: the choice in force is "DUAL" and the entries do nothing.

int getAhrsChoice(int = 0);
int selectAhrsDual(int = 0);
int selectAhrs1(int = 0);
int selectAhrs2(int = 0);
