/*
 * Menu handlers ignore their argument; the three selections set gAhrsSource and return 0.
 */
#include "sensors/ahrs_menu_actions.h"

#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"

int getAhrsChoice(int) { return getAhrsSource(); }
int selectAhrsDual(int)
{
    setAhrsSourceDual();
    return 0;
}
int selectAhrs1(int)
{
    setAhrsSource1();
    return 0;
}
int selectAhrs2(int)
{
    setAhrsSource2();
    return 0;
}

bool secondAhrsHasInputPort() { return gAhrsUnits[1] != nullptr && gAhrsUnits[1]->hasReadPort(); }
