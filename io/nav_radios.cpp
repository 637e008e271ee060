#include "io/nav_radios.h"

bool getNavRadio1Indications(int&, bool&, int&, bool&, bool&) { return false; }
bool getNavRadio2Indications(int&, bool&, int&, bool&, bool&) { return false; }
bool getNavRadio1Cdi(int&) { return false; }
bool getNavRadio2Cdi(int&) { return false; }
bool getNavRadio1FromTo(bool&, bool&) { return false; }
bool getNavRadio2FromTo(bool&, bool&) { return false; }
bool getNavRadio1Radials(int&, bool&) { return false; }
bool getNavRadio2Radials(int&, bool&) { return false; }
bool getActiveNavFrequency(int, int&) { return false; }
