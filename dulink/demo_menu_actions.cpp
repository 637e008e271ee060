#include "dulink/demo_menu_actions.h"

int playDemo(int) { return 0; }
int recordDemo(int) { return 0; }
int stopDemo(int) { return 0; }
int openLogbook(int) { return 0; }
int sendLimitsToOthers(int) { return 0; }
