#include "app/run_time_menus.h"

bool isServoTestPrompt() { return false; }
bool isServoDirectionMenu() { return false; }
bool isAhrsLoadSourceMenu() { return false; }
