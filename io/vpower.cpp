#include "io/vpower.h"

VPower* gVPower = nullptr;
