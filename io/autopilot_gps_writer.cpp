#include "io/autopilot_gps_writer.h"

std::atomic<AutopilotGpsWriter*> gAutopilotGpsWriter{nullptr};
