#include "pfd/servo_link.h"

ServoLink* gServoLink = nullptr;

void updateAutopilotEngageState(ServoLink*) {}
