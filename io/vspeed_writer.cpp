#include "io/vspeed_writer.h"

VSpeedWriter* gVSpeedWriter = nullptr;
